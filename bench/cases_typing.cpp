#include "benchregistry.h"
#include "benchwindow.h"
#include "ready.h"

#include "app/quon3.h"
#include "codec/cp932.h"
#include "typinghelp/completionpopup.h"
#include "typinghelp/htmlnames.h"
#include "typinghelp/typinghelp.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QListWidget>
#include <QTemporaryDir>
#include <cstdio>

namespace {

using namespace vorni;

constexpr double kFrameMs = 16.7;

// 20 MB of an HTML5 page as CP932 with CR LF: ~190,000 lines of text and markup, with a
// div opened every 19 lines and never closed, 10,000 of them open at the end.
QString makePage()
{
    QString text = QStringLiteral("<!DOCTYPE html>\r\n<html>\r\n<body>\r\n");
    const QString line = QStringLiteral("<p class=\"本文\" id=p%1>ホームページ&amp;本文です <a href='x.htm'>リンク</a> <b>太字</b></p>");
    text.reserve(21 * 1024 * 1024);
    for (int i = 0; i < 190000; ++i) {
        if (i % 19 == 0)
            text += QStringLiteral("<div class=\"s%1\">\r\n").arg(i / 19);
        text += line.arg(i, 6, 10, QLatin1Char('0'));
        text += QLatin1String("\r\n");
    }
    return text;
}

struct Fixture
{
    QTemporaryDir dir;
    QString page;
    std::unique_ptr<Quon3> window;

    Fixture()
    {
        page = dir.filePath(QStringLiteral("page.htm"));
        write(page, makePage());
        bench::writeTemplate(dir.path());
        window = std::make_unique<Quon3>(makeQtPlatform(), dir.path());
        window->startup(QString());
        window->show();
        window->activateWindow();
        editor().SetFocus();
        window->mainModule().OpenDocument(page);
        bench::waitUntilLoaded(*window);
        QApplication::processEvents();
    }

    static void write(const QString &path, const QString &text)
    {
        QByteArray bytes;
        Cp932::instance().encode(text, bytes, false);
        bench::writeFile(path, bytes);
    }

    EditorControl &editor() { return window->editor(); }
    TypingHelp &help() { return *editor().findChild<TypingHelp *>(); }

    void helpOn(bool on)
    {
        help().setEnabled(on);
        QApplication::processEvents();
    }

    // Takes away what a run wrote between from and the caret, and puts the caret at from.
    void undoRun(qsizetype from, qsizetype length)
    {
        EditorControl &e = editor();
        e.setSelStart(from);
        e.setSelLength(length);
        e.setSelText(QString());
        e.setSelStart(from);
        e.ensureCaretVisible();
        QApplication::processEvents();
    }
};

Fixture &fixture()
{
    return bench::lasting<Fixture>();
}

void key(QWidget *w, QChar c)
{
    const int code = c.isLetter() ? Qt::Key_A + (c.toLower().unicode() - u'a') : c.unicode();
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, QString(c));
    QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, QString(c));
    QApplication::sendEvent(w, &press);
    QApplication::sendEvent(w, &release);
    QApplication::processEvents();
}

// Best of runs, the help on for the case and off for the floor, set before each.
template <typename Prepare, typename Work>
bench::Result onAgainstOff(int runs, Prepare prepare, Work work)
{
    Fixture &f = fixture();
    bench::Result r{1e300, 1e300};
    for (int i = 0; i < runs; ++i) {
        f.helpOn(false);
        prepare();
        r.floorMs = std::min(r.floorMs, bench::timeMs(work));
        f.helpOn(true);
        prepare();
        r.ms = std::min(r.ms, bench::timeMs(work));
    }
    return r;
}

// Text typed in the middle of the page, a space every third key: each space makes the
// help walk back over the text before the caret to see whether it stands in a tag.
bench::Result typeMiddleCase()
{
    Fixture &f = fixture();
    EditorControl &e = f.editor();
    const QString keys = QString(QStringLiteral("ab ")).repeated(70);
    const qsizetype where = e.TextLength() / 2;
    bool typed = false;
    const auto prepare = [&] {
        if (typed)
            f.undoRun(where, keys.size());
        typed = true;
        e.setSelStart(where);
        e.ensureCaretVisible();
        QApplication::processEvents();
    };
    bool right = true;
    bench::Result r = onAgainstOff(9, prepare, [&] {
        for (QChar c : keys)
            key(&e, c);
        right = right && e.textRange(where, where + keys.size()) == keys && !f.help().popup().isVisible();
    });
    e.clearModified();
    std::printf("type-middle-20mb-completing: %.3f ms a key (help off %.3f ms a key)\n", r.ms / keys.size(),
                r.floorMs / keys.size());
    if (!right)
        r.ms = -1;
    return r;
}

// "</" at the end of the page: the innermost of the 10,000 open divs is closed. The
// floor types the same end tag, "</div>", key by key with the help off.
bench::Result closeTagCase()
{
    Fixture &f = fixture();
    EditorControl &e = f.editor();
    const qsizetype end = e.TextLength();
    const auto prepare = [&] {
        if (e.TextLength() > end)
            f.undoRun(end, e.TextLength() - end);
        e.setSelStart(end);
        e.ensureCaretVisible();
        QApplication::processEvents();
    };
    bool right = true;
    bool floorRun = true;
    bench::Result r = onAgainstOff(5, prepare, [&] {
        for (QChar c : floorRun ? QStringLiteral("</div>") : QStringLiteral("</"))
            key(&e, c);
        right = right && e.textRange(end, e.TextLength()) == QStringLiteral("</div>") && e.SelStart() == end + 6;
        floorRun = !floorRun;
    });
    prepare();
    e.clearModified();
    std::printf("close-tag-20mb: \"</\" %.2f ms (\"</div>\" typed with the help off %.2f ms), %s a frame\n", r.ms,
                r.floorMs, r.ms <= kFrameMs ? "within" : "over");
    if (!right)
        r.ms = -1;
    return r;
}

// From "<" to the list shown: "<" and "d" typed in the middle of the page. The floor
// types them with the help off and shows a plain list of the same names at the caret.
bench::Result popupCase()
{
    Fixture &f = fixture();
    EditorControl &e = f.editor();
    const qsizetype where = e.TextLength() / 2;
    QListWidget plain(&e);
    plain.setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint);
    plain.setAttribute(Qt::WA_ShowWithoutActivating);
    plain.setFocusPolicy(Qt::NoFocus);
    QStringList names;
    for (const QString &n : HtmlNames::instance().elements(DocumentKind::Html5)) {
        if (n.startsWith(QLatin1Char('d')))
            names << n;
    }
    bool floorRun = true;
    bool right = true;
    const auto prepare = [&] {
        plain.hide();
        if (e.textRange(where, where + 2) == QStringLiteral("<d"))
            f.undoRun(where, 2);
        e.setSelStart(where);
        e.ensureCaretVisible();
        QApplication::processEvents();
    };
    bench::Result r = onAgainstOff(5, prepare, [&] {
        key(&e, QLatin1Char('<'));
        key(&e, QLatin1Char('d'));
        if (floorRun) {
            plain.clear();
            plain.addItems(names);
            QRect at = e.cursorRect();
            at.moveTopLeft(e.viewport()->mapToGlobal(at.topLeft()));
            plain.setGeometry(at.left(), at.bottom() + 1, 120, 10 * plain.sizeHintForRow(0) + 2 * plain.frameWidth());
            plain.show();
            QApplication::processEvents();
        } else {
            right = right && f.help().popup().isVisible() && f.help().popup().entries() == names;
        }
        floorRun = !floorRun;
    });
    prepare();
    e.clearModified();
    std::printf("popup-20mb: %.2f ms from \"<\" to the list (help off, a plain list %.2f ms), %s a frame\n", r.ms,
                r.floorMs, r.ms <= kFrameMs ? "within" : "over");
    if (!right)
        r.ms = -1;
    return r;
}

bench::Register typeReg("type-middle-20mb-completing", typeMiddleCase);
bench::Register closeReg("close-tag-20mb", closeTagCase);
bench::Register popupReg("popup-20mb", popupCase);

} // namespace
