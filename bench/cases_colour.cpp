/*
 * Measures what syntax colouring costs in the editor by timing the same work twice in one shared
 * window, first with colouring off for the floor, then on. A case takes the window from fixture(),
 * hands onAgainstOff an untimed preparation and the timed work, then checks the state left by the
 * last coloured run. When that check fails it sets ms to -1, so a fast but wrong run gives no
 * figure. Cases open the document they need themselves, since the window keeps whatever the case
 * before left in it.
 */
#include "benchregistry.h"
#include "benchwindow.h"
#include "ready.h"

#include "app/quon3.h"
#include "codec/cp932.h"
#include "editing/findform.h"
#include "highlight/tagcolouring.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <cstdio>

namespace {

using namespace vorni;

using bench::NotedMessages;
using bench::PaintCounter;

// 20 MB of HTML of every kind the colouring knows, as CP932 with CR LF: a doctype, a
// comment over two lines, then ~190,000 lines of tags, attributes, values,
// references and Japanese text.
QString makePage()
{
    // The page's own comment closes on the fourth line, so the numbered lines from index 4 on
    // start outside any comment. commentAtTopCase relies on that.
    QString text = QStringLiteral("<!DOCTYPE html>\r\n<html>\r\n<!-- 注釈は\r\n二行に渡る -->\r\n");
    const QString line = QStringLiteral("<p class=\"本文\" id=p%1>ホームページ&amp;本文&#12354;です <a href='x.htm'>リンク</a></p>");
    // Reserved once for the whole text, so that the appends below need not regrow the string.
    text.reserve(21 * 1024 * 1024);
    for (int i = 0; i < 190000; ++i) {
        // Padded to six digits (42 gives p000042), so all the numbered lines are equally long.
        text += line.arg(i, 6, 10, QLatin1Char('0'));
        text += QLatin1String("\r\n");
    }
    text += QStringLiteral("</html>\r\n");
    return text;
}

// Both words are three characters long, and neither text holds the second one at the start, so a
// replacement can be undone by swapping them.
const QString kWord = QStringLiteral("検索語");
const QString kOtherWord = QStringLiteral("置換語");

// Each line holds kWord exactly once, which is why replaceAllCase expects a count of exactly
// 100000.
QString makeReplaceText()
{
    const QString line = QStringLiteral("<p class=\"x\">ホームページの本文 %1 です。") + kWord
                         + QStringLiteral(" を含む行で、<b>全角</b>と半角の文字&amp;が混ざっています。</p>");
    QString text;
    for (int i = 0; i < 100000; ++i) {
        text += line.arg(i, 6, 10, QLatin1Char('0'));
        text += QLatin1String("\r\n");
    }
    return text;
}

// Members are destroyed in reverse order, so the counter goes before the window it watches, and
// the window before the directory it was started on.
struct Fixture
{
    QTemporaryDir dir;
    QString page;
    QString replacePage;
    NotedMessages *messages = nullptr;
    std::unique_ptr<Quon3> window;
    PaintCounter counter;

    Fixture()
    {
        page = dir.filePath(QStringLiteral("page.htm"));
        replacePage = dir.filePath(QStringLiteral("replace.htm"));
        write(page, makePage());
        write(replacePage, makeReplaceText());
        bench::writeTemplate(dir.path());
        // messages is set here, because the platform itself is moved into the window on the next
        // line. replaceAllCase reads the program's reports through this pointer.
        Platform platform = bench::notedPlatform(messages);
        window = std::make_unique<Quon3>(std::move(platform), dir.path());
        window->startup(QString());
        window->show();
        // The filter sits on the viewport because a scroll area's paint events go there, not to
        // the editor widget.
        editor().viewport()->installEventFilter(&counter);
        QApplication::processEvents();
    }

    static void write(const QString &path, const QString &text)
    {
        QByteArray bytes;
        Cp932::instance().encode(text, bytes, false);
        bench::writeFile(path, bytes);
    }

    EditorControl &editor() { return window->editor(); }
    // Looked up by object name at each call and dereferenced at once, so the editor must already
    // have its colouring child under this name.
    TagColouring &colouring() { return *editor().findChild<TagColouring *>(QStringLiteral("tagColouring")); }

    void colour(bool on)
    {
        // The events are run here so that repainting after the switch is over before any timing
        // starts.
        colouring().setEnabled(on);
        QApplication::processEvents();
    }

    void open(const QString &path)
    {
        window->mainModule().OpenDocument(path);
        bench::waitUntilLoaded(*window);
        QApplication::processEvents();
    }

    int colouredShown() { return colouring().colouredLines(); }
    int lines() { return editor().textDocument().buffer().lineCount(); }
};

// The cases and onAgainstOff call this separately and must reach the same window: one switches the
// colouring, the other checks its result.
Fixture &fixture()
{
    return bench::lasting<Fixture>();
}

// sendEvent delivers directly, and the events run afterwards let the repaint happen, so a timed
// key includes its painting.
void key(QWidget *w, int k, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString &text = QString())
{
    QKeyEvent press(QEvent::KeyPress, k, mods, text);
    QKeyEvent release(QEvent::KeyRelease, k, mods, text);
    QApplication::sendEvent(w, &press);
    QApplication::sendEvent(w, &release);
    QApplication::processEvents();
}

// Best of runs, colouring on for the case and off for the floor, set before each so
// that switching costs neither.
template <typename Prepare, typename Work>
bench::Result onAgainstOff(int runs, Prepare prepare, Work work)
{
    Fixture &f = fixture();
    // Larger than any real time, so the first run replaces both values.
    bench::Result r{1e300, 1e300};
    for (int i = 0; i < runs; ++i) {
        f.colour(false);
        prepare();
        r.floorMs = std::min(r.floorMs, bench::timeMs(work));
        // Colouring comes second and stays on after the loop, so the callers' checks see a
        // coloured view.
        f.colour(true);
        prepare();
        r.ms = std::min(r.ms, bench::timeMs(work));
    }
    return r;
}

bench::Result openCase()
{
    Fixture &f = fixture();
    bench::Result r = onAgainstOff(3, [] {}, [&] { f.open(f.page); });
    const int coloured = f.colouredShown();
    std::printf("open-20mb-coloured: %d lines coloured, states known for %d of %d lines\n", coloured,
                f.colouring().knownLines(), f.lines());
    if (coloured == 0 || coloured > 100 || f.colouring().knownLines() > 100)
        r.ms = -1; // nothing coloured, or more than the first screen worked on
    return r;
}

bench::Result typingCase(bool atEnd)
{
    constexpr int kKeys = 200;
    Fixture &f = fixture();
    f.open(f.page);
    EditorControl &e = f.editor();
    // Taken once, before anything is typed, so every run types at, and clears from, the same
    // offset.
    const qsizetype where = atEnd ? e.TextLength() : e.TextLength() / 2;
    int paintsBefore = 0;
    bool typed = false;
    // Every run types into the same line: the view lays a line out anew on each key, at a
    // cost that grows with its length, so the keys of an earlier run are taken away.
    const auto prepare = [&] {
        // The first run has nothing to take away. With five runs timed twice, the 200 keys are
        // typed ten times and removed nine times.
        if (typed) {
            e.setSelStart(where);
            e.setSelLength(kKeys);
            e.setSelText(QString());
        }
        typed = true;
        e.setSelStart(where);
        e.ensureCaretVisible();
        QApplication::processEvents();
        // Read after the pending events, so paints caused by the removal and the scrolling do not
        // count as paints of typed keys.
        paintsBefore = f.counter.paints;
    };
    bool painted = true;
    bench::Result r = onAgainstOff(5, prepare, [&] {
        for (int i = 0; i < kKeys; ++i)
            key(&e, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        // Requires at least one paint a key, 200 a run; keys whose paints were merged would look
        // cheaper than they are.
        painted = painted && f.counter.paints - paintsBefore >= kKeys;
    });
    std::printf("%s: %.3f ms a key (uncoloured %.3f ms a key)\n", atEnd ? "type-end-20mb" : "type-middle-20mb",
                r.ms / kKeys, r.floorMs / kKeys);
    if (!painted || f.colouredShown() == 0)
        r.ms = -1;
    return r;
}

bench::Result ctrlEndCase()
{
    Fixture &f = fixture();
    EditorControl &e = f.editor();
    // Each run opens anew, so no state below the first screen is known.
    bench::Result r = onAgainstOff(3, [&] { f.open(f.page); }, [&] { key(&e, Qt::Key_End, Qt::ControlModifier); });
    // The page ends in CR LF, so the last line but one is checked, the last with text. The caret
    // must also have reached the end.
    const bool right = f.colouring().holdsColours(f.lines() - 2) && e.SelStart() == e.TextLength();
    std::printf("ctrl-end-20mb: first screen %.1f ms (uncoloured %.1f ms)\n", r.ms, r.floorMs);
    if (!right)
        r.ms = -1;
    return r;
}

bench::Result pagingCase()
{
    constexpr int kPages = 20;
    Fixture &f = fixture();
    EditorControl &e = f.editor();
    // Starting from the end leaves room for 20 pages upwards, and the cost of getting there stays
    // out of the time.
    const auto prepare = [&] {
        f.open(f.page);
        key(&e, Qt::Key_End, Qt::ControlModifier);
    };
    bench::Result r = onAgainstOff(3, prepare, [&] {
        for (int i = 0; i < kPages; ++i)
            key(&e, Qt::Key_PageUp);
    });
    std::printf("page-up-20mb: %.2f ms a page (uncoloured %.2f ms a page)\n", r.ms / kPages, r.floorMs / kPages);
    if (f.colouredShown() == 0)
        r.ms = -1;
    return r;
}

template <class T>
T *control(FindForm &form, const char *name)
{
    // Gives null when no child has both this type and this name; the callers dereference the
    // result directly.
    return form.findChild<T *>(QLatin1String(name));
}

void edit(FindForm &form, const char *name, const QString &text)
{
    QLineEdit *field = control<QComboBox>(form, name)->lineEdit();
    field->setText(text);
    // setText does not emit textEdited, which Qt keeps for the user's own edits, so it is emitted
    // by hand.
    emit field->textEdited(text);
}

bench::Result replaceAllCase()
{
    Fixture &f = fixture();
    f.open(f.replacePage);
    f.editor().setSelStart(0);
    // The click must come first, since the form is looked up and dereferenced on the next line.
    f.window->click(QStringLiteral("mnuFind"));
    FindForm &form = *f.window->dialogs().find<FindForm>();
    // Flips after each timing, so the next one finds 100000 matches again. The floor thus replaces
    // kWord, the coloured run turns it back, and six timings restore the text.
    bool forward = true;
    bool right = true;
    bench::Result r = onAgainstOff(3, [] {}, [&] {
        f.messages->texts.clear();
        edit(form, "Combo1(0)", forward ? kWord : kOtherWord);
        edit(form, "Combo1(1)", forward ? kOtherWord : kWord);
        QComboBox *direction = control<QComboBox>(form, "Combo2");
        direction->setCurrentIndex(0);
        // Setting the index from code does not emit activated, so the choice is reported by hand.
        emit direction->activated(0);
        control<QPushButton>(form, "Command1(2)")->click();
        QApplication::processEvents();
        right = right && f.messages->texts == QStringList{QStringLiteral("100000個を置換しました")};
        forward = !forward;
    });
    form.hide();
    if (!right)
        r.ms = -1;
    return r;
}

// Opening a comment near the top (below the page's own comment) turns every line
// below into comment: what is shown is recoloured at the next paint, the rest only
// when it is shown.
bench::Result commentAtTopCase()
{
    Fixture &f = fixture();
    EditorControl &e = f.editor();
    const QString opener = QStringLiteral("<!--");
    const auto prepare = [&] {
        f.open(f.page);
        // Lines count from 0, so 4 is the fifth line, the first after the page's own comment. The
        // empty selection just places the caret.
        const qsizetype fifth = e.textDocument().buffer().lineStart(4);
        e.selectFlat(fifth, fifth);
        QApplication::processEvents();
    };
    bench::Result r = onAgainstOff(3, prepare, [&] {
        for (QChar c : opener)
            key(&e, Qt::Key_unknown, Qt::NoModifier, QString(c));
    });
    // The tenth line now shows as comment, and no state below the view was worked out.
    const bool shown = f.colouring().holdsColours(10);
    const QList<QTextLayout::FormatRange> formats = f.colouring().formats(10);
    // The size is tested before formats[0] is read. A single range from 0 over the line's full
    // length means no tag colours are left in it.
    const bool comment = shown && formats.size() == 1 && formats[0].start == 0
                         && formats[0].length == e.textDocument().buffer().lineLength(10)
                         && formats[0].format == TagColouring::formatFor(TagSpanKind::Comment, e.palette());
    std::printf("comment-at-top-20mb: %.2f ms a key (uncoloured %.2f ms a key), states known for %d lines\n",
                r.ms / opener.size(), r.floorMs / opener.size(), f.colouring().knownLines());
    if (!comment || f.colouring().knownLines() > 200)
        r.ms = -1;
    return r;
}

bench::Register openReg("open-20mb-coloured", openCase);
// The lambdas fix atEnd, so one function serves as two cases.
bench::Register typeEndReg("type-end-20mb-coloured", [] { return typingCase(true); });
bench::Register typeMiddleReg("type-middle-20mb-coloured", [] { return typingCase(false); });
bench::Register ctrlEndReg("ctrl-end-20mb-coloured", ctrlEndCase);
bench::Register pagingReg("page-up-20mb-coloured", pagingCase);
bench::Register replaceReg("replace-all-100k-coloured", replaceAllCase);
bench::Register commentReg("comment-at-top-20mb-coloured", commentAtTopCase);

} // namespace
