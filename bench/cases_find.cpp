#include "benchregistry.h"
#include "benchwindow.h"
#include "ready.h"
#include "document/linebreaks.h"

#include "app/quon3.h"
#include "app/statusline.h"
#include "codec/cp932.h"
#include "editing/findform.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QCheckBox>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTextBlock>
#include <QTemporaryDir>
#include <QTextDocument>
#include <cstdio>

namespace {

using namespace vorni;

// The dialog's reports are noted, not shown.
using bench::NotedMessages;

const QString kWord = QStringLiteral("検索語");
const QString kOtherWord = QStringLiteral("置換語");
const QString kMark = QStringLiteral("目印の語XYZ");

// lines lines of 100 bytes each in CP932 (62 characters with CR LF), so 100,000 lines
// make 10 MB; each holds kWord once, and the last line but one kMark when asked for.
QString makeText(int lines, bool withMark)
{
    const QString line = QStringLiteral("<p>ホームページの本文 %1 です。") + kWord
                         + QStringLiteral(" を含む行で、全角と半角の文字が混ざっています。abcdef</p>");
    QString text;
    text.reserve(qsizetype(lines) * 104);
    for (int i = 0; i < lines; ++i) {
        text += line.arg(i, 6, 10, QLatin1Char('0'));
        if (withMark && i == lines - 2)
            text += kMark;
        text += QLatin1String("\r\n");
    }
    return text;
}

struct Fixture
{
    QTemporaryDir dir;
    NotedMessages *messages = nullptr;
    std::unique_ptr<Quon3> window;
    QString loaded;

    Fixture()
    {
        bench::writeTemplate(dir.path());
        Platform platform = bench::notedPlatform(messages);
        window = std::make_unique<Quon3>(std::move(platform), dir.path());
        window->startup(QString());
        window->show();
        QApplication::processEvents();
    }

    // Opens text as a document, as the user would.
    void load(const QString &name, const QString &text)
    {
        if (loaded == name)
            return;
        const QString path = dir.filePath(name);
        QByteArray bytes;
        Cp932::instance().encode(text, bytes, false);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        f.close();
        window->mainModule().OpenDocument(path);
        bench::waitUntilLoaded(*window);
        window->editor().setSelStart(0);
        QApplication::processEvents();
        loaded = name;
    }

    FindForm &form()
    {
        window->click(QStringLiteral("mnuFind"));
        return *window->dialogs().find<FindForm>();
    }
};

Fixture &fixture()
{
    return bench::lasting<Fixture>();
}

template <class T>
T *control(FindForm &form, const char *name)
{
    return form.findChild<T *>(QLatin1String(name));
}

// A user's edit of a field: the text changes and the field reports the edit.
void edit(FindForm &form, const char *name, const QString &text)
{
    QLineEdit *field = control<QComboBox>(form, name)->lineEdit();
    field->setText(text);
    emit field->textEdited(text);
}

void chooseWholeText(FindForm &form)
{
    QComboBox *direction = control<QComboBox>(form, "Combo2");
    direction->setCurrentIndex(0);
    emit direction->activated(0);
}

bench::Result replaceAllCase()
{
    Fixture &f = fixture();
    const QString text = makeText(100000, false);
    f.load(QStringLiteral("replace.htm"), text);
    FindForm &form = f.form();
    QTextDocument bare;
    bare.setPlainText(normaliseLineBreaks(text));

    // Each run turns every occurrence into the other word, so the runs alternate.
    bool forward = true;
    bool bareForward = true;
    bool right = true;
    bench::Result r = bench::bestOf(3, [&] {
        f.messages->texts.clear();
        edit(form, "Combo1(0)", forward ? kWord : kOtherWord);
        edit(form, "Combo1(1)", forward ? kOtherWord : kWord);
        chooseWholeText(form);
        control<QPushButton>(form, "Command1(2)")->click();
        QApplication::processEvents();
        right = right && f.messages->texts == QStringList{QStringLiteral("100000個を置換しました")};
        forward = !forward;
    }, [&] {
        const QString from = bareForward ? kWord : kOtherWord;
        const QString to = bareForward ? kOtherWord : kWord;
        QTextCursor group(&bare);
        group.beginEditBlock();
        for (QTextCursor c = bare.find(from); !c.isNull(); c = bare.find(from, c))
            c.insertText(to);
        group.endEditBlock();
        bareForward = !bareForward;
    });
    form.hide();
    if (!right || f.window->editor().textDocument().flatText() != bare.toRawText())
        r.ms = -1; // wrong count or text: say so rather than print a flattering figure
    return r;
}

// Replace All with 正規表現 ticked, groups in the replacement, against the same
// floor: every occurrence of one text replaced in a bare QTextDocument.
bench::Result replaceAllRegexCase()
{
    Fixture &f = fixture();
    const QString text = makeText(100000, false);
    f.loaded.clear();
    f.load(QStringLiteral("replace.htm"), text);
    FindForm &form = f.form();
    control<QCheckBox>(form, "Check1(2)")->setChecked(true);
    QTextDocument bare;
    bare.setPlainText(normaliseLineBreaks(text));
    bool forward = true;
    bool bareForward = true;
    bool right = true;
    bench::Result r = bench::bestOf(3, [&] {
        f.messages->texts.clear();
        edit(form, "Combo1(0)", forward ? QStringLiteral("(検索)(語)") : QStringLiteral("(置換)(語)"));
        edit(form, "Combo1(1)", forward ? QStringLiteral("置換\\2") : QStringLiteral("検索\\2"));
        chooseWholeText(form);
        control<QPushButton>(form, "Command1(2)")->click();
        QApplication::processEvents();
        right = right && f.messages->texts == QStringList{QStringLiteral("100000個を置換しました")};
        forward = !forward;
    }, [&] {
        const QString from = bareForward ? kWord : kOtherWord;
        const QString to = bareForward ? kOtherWord : kWord;
        QTextCursor group(&bare);
        group.beginEditBlock();
        for (QTextCursor c = bare.find(from); !c.isNull(); c = bare.find(from, c))
            c.insertText(to);
        group.endEditBlock();
        bareForward = !bareForward;
    });
    control<QCheckBox>(form, "Check1(2)")->setChecked(false);
    form.hide();
    if (!right || f.window->editor().textDocument().flatText() != bare.toRawText())
        r.ms = -1;
    f.window->editor().clearModified();
    f.loaded.clear();
    return r;
}

bench::Result findNextCase()
{
    Fixture &f = fixture();
    const QString text = makeText(200000, true);
    f.load(QStringLiteral("find.htm"), text);
    FindForm &form = f.form();
    edit(form, "Combo1(0)", kMark);
    EditorControl &editor = f.window->editor();
    const qsizetype expected = text.indexOf(kMark, 0, Qt::CaseInsensitive);
    qsizetype floorFound = -1;
    bool right = true;
    // Each search starts with the view at the top; the user waits until the match is
    // scrolled to and painted. The floor finds it in a copy of the text and shows it in
    // the same view.
    const auto top = [&] {
        editor.setSelStart(0);
        editor.ensureCaretVisible();
        QApplication::processEvents();
    };
    bench::Result r{1e300, 1e300};
    for (int run = 0; run < 5; ++run) {
        top();
        r.floorMs = std::min(r.floorMs, bench::timeMs([&] {
            floorFound = text.indexOf(kMark, 0, Qt::CaseInsensitive);
            const Document &d = editor.textDocument();
            editor.selectFlat(d.toFlat(floorFound), d.toFlat(floorFound + kMark.size()));
            QApplication::processEvents();
        }));
        top();
        r.ms = std::min(r.ms, bench::timeMs([&] {
            chooseWholeText(form);
            control<QPushButton>(form, "Command1(0)")->click();
            QApplication::processEvents();
        }));
        right = right && editor.SelStart() == expected && f.messages->texts.isEmpty();
    }
    form.hide();
    if (!right || floorFound != expected)
        r.ms = -1;
    return r;
}

// The same search with 正規表現 ticked: a pattern the mark alone matches. The user
// searches after an edit, so the editor's text is read anew; the floor is Qt's own
// regular-expression search of the document, block by block, shown in the same view.
// A second search with no edit between, and the pattern over a copy of the text held
// beforehand, are printed beside it.
bench::Result findNextRegexCase()
{
    Fixture &f = fixture();
    const QString text = makeText(200000, true);
    f.load(QStringLiteral("find.htm"), text);
    FindForm &form = f.form();
    const QString pattern = QStringLiteral("目印の語[A-Z]+");
    edit(form, "Combo1(0)", pattern);
    control<QCheckBox>(form, "Check1(2)")->setChecked(true);
    EditorControl &editor = f.window->editor();
    const qsizetype expected = text.indexOf(kMark, 0, Qt::CaseInsensitive);
    const QRegularExpression re(pattern, QRegularExpression::CaseInsensitiveOption);
    qsizetype floorFound = -1;
    qsizetype heldFound = -1;
    bool right = true;
    const auto top = [&] {
        editor.setSelStart(0);
        editor.ensureCaretVisible();
        QApplication::processEvents();
    };
    // A key typed at the top and taken back: the text is what it was, but changed.
    const auto touch = [&] {
        editor.setSelStart(0);
        editor.setSelText(QStringLiteral("x"));
        editor.setSelStart(0);
        editor.setSelLength(1);
        editor.setSelText(QString());
    };
    const auto click = [&] {
        chooseWholeText(form);
        control<QPushButton>(form, "Command1(0)")->click();
        QApplication::processEvents();
    };
    // Qt's search needs Qt's document: the same text in one, made beforehand.
    QTextDocument plain;
    plain.setPlainText(normaliseLineBreaks(text));
    bench::Result r{1e300, 1e300};
    double againMs = 1e300;
    double heldMs = 1e300;
    for (int run = 0; run < 5; ++run) {
        top();
        r.floorMs = std::min(r.floorMs, bench::timeMs([&] {
            const QTextCursor c = plain.find(re, QTextCursor(&plain));
            // Qt's positions are flat ones: a line break counts one.
            editor.selectFlat(c.selectionStart(), c.selectionEnd());
            floorFound = editor.SelStart();
            QApplication::processEvents();
        }));
        heldMs = std::min(heldMs, bench::timeMs([&] { heldFound = re.match(text).capturedStart(); }));
        touch();
        top();
        r.ms = std::min(r.ms, bench::timeMs(click));
        right = right && editor.SelStart() == expected && editor.SelLength() == kMark.size();
        top();
        againMs = std::min(againMs, bench::timeMs(click));
        right = right && editor.SelStart() == expected && f.messages->texts.isEmpty();
    }
    control<QCheckBox>(form, "Check1(2)")->setChecked(false);
    form.hide();
    editor.clearModified();
    std::printf("find-next-20mb-regex: after an edit %.1f ms, again %.1f ms; Qt's document search %.1f ms, "
                "the pattern over a held copy %.1f ms\n",
                r.ms, againMs, r.floorMs, heldMs);
    if (!right || floorFound != expected || heldFound != expected)
        r.ms = -1;
    return r;
}

// Minified pages come as one line: Replace All there must cost about what the same
// replacements cost on short lines, in the same window through the same dialog.
bench::Result replaceAllOneLineCase()
{
    Fixture &f = fixture();
    QString line;
    QString lines;
    for (int i = 0; i < 100000; ++i) {
        line += QStringLiteral("<b>") + kWord + QStringLiteral("</b>");
        lines += QStringLiteral("<b>") + kWord + QStringLiteral("</b>\r\n");
    }
    bool right = true;
    const auto replaceAll = [&](const QString &name, const QString &text) {
        f.loaded.clear();
        f.load(name, text);
        FindForm &form = f.form();
        f.messages->texts.clear();
        edit(form, "Combo1(0)", kWord);
        edit(form, "Combo1(1)", kOtherWord);
        chooseWholeText(form);
        const double ms = bench::timeMs([&] {
            control<QPushButton>(form, "Command1(2)")->click();
            QApplication::processEvents();
        });
        form.hide();
        QString after = text;
        after.replace(kWord, kOtherWord);
        right = right && f.messages->texts == QStringList{QStringLiteral("100000個を置換しました")}
                && f.window->editor().Text() == after;
        f.window->editor().clearModified();
        return ms;
    };
    bench::Result r{1e300, 1e300};
    for (int run = 0; run < 2; ++run) {
        r.floorMs = std::min(r.floorMs, replaceAll(QStringLiteral("lines.htm"), lines));
        r.ms = std::min(r.ms, replaceAll(QStringLiteral("oneline.htm"), line));
    }
    f.loaded.clear();
    if (!right)
        r.ms = -1;
    return r;
}

// Shift+Left: the selection of everything shrinks by one character per move.
void moves(QWidget *editor, int count)
{
    for (int i = 0; i < count; ++i) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Left, Qt::ShiftModifier);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Left, Qt::ShiftModifier);
        QApplication::sendEvent(editor, &press);
        QApplication::sendEvent(editor, &release);
        QApplication::processEvents();
    }
}

bench::Result caretCase()
{
    constexpr int kMoves = 200;
    Fixture &f = fixture();
    const QString text = makeText(200000, true);
    f.load(QStringLiteral("find.htm"), text);
    EditorControl &editor = f.window->editor();
    QPlainTextEdit bare;
    bare.resize(editor.size());
    bare.setPlainText(normaliseLineBreaks(text));
    bare.show();
    QApplication::processEvents();

    f.window->click(QStringLiteral("mnuAllSelect"));
    bare.selectAll();
    QApplication::processEvents();
    bench::Result r = bench::bestOf(3, [&] { moves(&editor, kMoves); }, [&] { moves(&bare, kMoves); });
    // Everything but the last 3 * kMoves characters stays selected, and copy says so.
    const bool right = editor.anchorFlat() == 0
                       && editor.caretFlat() == editor.textDocument().buffer().length() - 3 * kMoves
                       && f.window->action(QStringLiteral("mnuCopy"))->isEnabled();
    bare.hide();
    std::printf("caret-20mb: %d moves, %.3f ms a move (floor %.3f ms a move)\n", kMoves, r.ms / kMoves,
                r.floorMs / kMoves);
    if (!right)
        r.ms = -1;
    return r;
}

// The same caret moves with the status bar shown, against the window with the bar
// hidden (which neither updates nor paints it) and shorter by the bar's height, so that
// the editor paints the same area in both; alternating, in the same run.
bench::Result statusCaretCase()
{
    constexpr int kMoves = 2000;
    constexpr int kRuns = 9;
    Fixture &f = fixture();
    const QString text = makeText(200000, true);
    f.load(QStringLiteral("find.htm"), text);
    EditorControl &editor = f.window->editor();
    QStatusBar *bar = f.window->statusBar();
    f.window->click(QStringLiteral("mnuAllSelect"));
    QApplication::processEvents();
    const QSize withBar = f.window->size();
    const QSize withoutBar(withBar.width(), withBar.height() - bar->height());
    bool sameEditor = true;
    QSize floorEditor;
    bench::Result r{1e300, 1e300};
    for (int i = 0; i < kRuns; ++i) {
        bar->hide();
        f.window->resize(withoutBar);
        QApplication::processEvents();
        floorEditor = editor.size();
        r.floorMs = std::min(r.floorMs, bench::timeMs([&] { moves(&editor, kMoves); }));
        bar->show();
        f.window->resize(withBar);
        QApplication::processEvents();
        sameEditor = sameEditor && editor.size() == floorEditor;
        r.ms = std::min(r.ms, bench::timeMs([&] { moves(&editor, kMoves); }));
    }
    // The bar names the caret's line and column, as the document counts them, by the
    // next frame.
    const StatusLine *status = bar->findChild<StatusLine *>();
    QElapsedTimer waited;
    waited.start();
    while (status && status->pending() && waited.elapsed() < 1000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const TextBuffer &buffer = editor.textDocument().buffer();
    const qsizetype caret = editor.caretFlat();
    const int line = buffer.lineAt(caret);
    const qsizetype column = caret - buffer.lineStart(line) + 1;
    const QLabel *position = bar->findChild<QLabel *>(QStringLiteral("staPosition"));
    const bool right = caret == buffer.length() - 2 * kRuns * kMoves && position
                       && position->text() == QStringLiteral("%1 行、%2 列").arg(line + 1).arg(column);
    if (!right)
        std::printf("status-caret-20mb: caret at %lld (line %d, column %lld), the bar says %s\n", qlonglong(caret), line + 1,
                    qlonglong(column), position ? qPrintable(position->text()) : "nothing");
    if (!sameEditor)
        std::printf("status-caret-20mb: the editor is %dx%d with the bar, %dx%d without\n", editor.width(), editor.height(),
                    floorEditor.width(), floorEditor.height());
    std::printf("status-caret-20mb: %d moves, %.3f ms a move (bar hidden %.3f ms a move), editor %dx%d\n", kMoves, r.ms / kMoves,
                r.floorMs / kMoves, editor.width(), editor.height());
    if (!right || !sameEditor)
        r.ms = -1;
    return r;
}

bench::Register replaceAllReg("replace-all-100k", replaceAllCase);
bench::Register replaceAllRegexReg("replace-all-100k-regex", replaceAllRegexCase);
bench::Register findNextReg("find-next-20mb", findNextCase);
bench::Register findNextRegexReg("find-next-20mb-regex", findNextRegexCase);
bench::Register caretReg("caret-20mb", caretCase);
bench::Register statusCaretReg("status-caret-20mb", statusCaretCase);
bench::Register oneLineReg("replace-all-one-line", replaceAllOneLineCase);

} // namespace
