/*
 * Times typing and paging inside a 20 MB page with the line numbers shown, against the same keys
 * with them hidden. Both cases work on the window that fixture() hands out, so each puts the caret
 * in place before every timed run. onAgainstOff() alternates the two settings and gives -1 for the
 * time when the text areas differ, the margin was not painted or numbersShown() fails. The cases
 * print the cost of one key or page but return that of a whole run.
 */
#include "benchregistry.h"
#include "benchwindow.h"
#include "ready.h"

#include "app/quon3.h"
#include "codec/cp932.h"
#include "editor/linenumbermargin.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <cstdio>

namespace {

using namespace vorni;

using bench::PaintCounter;

// 20 MB of HTML as CP932 with CR LF: ~190,000 lines of tags and Japanese text.
QString makePage()
{
    QString text = QStringLiteral("<!DOCTYPE html>\r\n<html>\r\n");
    const QString line = QStringLiteral("<p class=\"本文\" id=p%1>ホームページ&amp;本文&#12354;です <a href='x.htm'>リンク</a></p>");
    // With six digits for i (42 gives id=p000042) each line has 78 characters with its CR LF. The
    // 190,000 lines make about 14.8 million, which fits the reserved room, so the text does not
    // regrow.
    text.reserve(21 * 1024 * 1024);
    for (int i = 0; i < 190000; ++i) {
        text += line.arg(i, 6, 10, QLatin1Char('0'));
        text += QLatin1String("\r\n");
    }
    text += QStringLiteral("</html>\r\n");
    return text;
}

// Members are destroyed in reverse order: the paint counter goes first, then the window, and the
// directory last, after the window that opened a page in it.
struct Fixture
{
    QTemporaryDir dir;
    QString page;
    std::unique_ptr<Quon3> window;
    PaintCounter viewPaints;

    Fixture()
    {
        page = dir.filePath(QStringLiteral("page.htm"));
        QByteArray bytes;
        Cp932::instance().encode(makePage(), bytes, false);
        bench::writeFile(page, bytes);
        bench::writeTemplate(dir.path());
        window = std::make_unique<Quon3>(makeQtPlatform(), dir.path());
        window->startup(QString());
        window->show();
        editor().viewport()->installEventFilter(&viewPaints);
        QApplication::processEvents();
        window->mainModule().OpenDocument(page);
        bench::waitUntilLoaded(*window);
        QApplication::processEvents();
    }

    EditorControl &editor() { return window->editor(); }

    void numbers(bool on)
    {
        // The events are processed here so that the margin and the text area have their new sizes
        // when the caller reads them.
        editor().setLineNumbersShown(on);
        QApplication::processEvents();
    }
};

Fixture &fixture()
{
    return bench::lasting<Fixture>();
}

// Processing the events after each key puts the repaint it asks for inside the timed work and
// keeps it from merging with the next key's; typingCase() counts on this.
void key(QWidget *w, int k, const QString &text = QString())
{
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
    QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
    QApplication::sendEvent(w, &release);
    QApplication::processEvents();
}

// Best of runs with the numbers shown for the case and hidden for the floor, switched
// before each so that switching costs neither. For the floor the window is narrower by
// the margin, so that the text is as wide, wraps into the same rows and is painted
// over the same area. done checks each run with numbers.
template <typename Prepare, typename Work, typename Done>
bench::Result onAgainstOff(int runs, Prepare prepare, Work work, Done done)
{
    Fixture &f = fixture();
    EditorControl &e = f.editor();
    const QSize wide = f.window->size();
    bench::Result r{1e300, 1e300};
    bool right = true;
    for (int i = 0; i < runs; ++i) {
        f.window->resize(wide);
        f.numbers(true);
        // Both sizes must be read while the numbers are shown. With a window 1000 wide and a
        // margin of 40, the floor then runs in a window 960 wide.
        const int margin = e.lineNumberMargin()->width();
        const QSize text = e.viewport()->size();
        f.numbers(false);
        f.window->resize(wide.width() - margin, wide.height());
        QApplication::processEvents();
        right = right && e.viewport()->size() == text;
        prepare();
        r.floorMs = std::min(r.floorMs, bench::timeMs(work));
        f.window->resize(wide);
        f.numbers(true);
        prepare();
        // Installed after prepare(), so that only paints during the work count. The count is
        // tested before done(), because numbersShown() repaints the margin itself.
        PaintCounter marginPaints;
        e.lineNumberMargin()->installEventFilter(&marginPaints);
        r.ms = std::min(r.ms, bench::timeMs(work));
        right = right && e.viewport()->size() == text && marginPaints.paints > 0 && done();
    }
    if (!right)
        r.ms = -1;
    return r;
}

// The numbers last painted are those of the lines shown, the first one's right.
bool numbersShown(EditorControl &e)
{
    e.lineNumberMargin()->repaint();
    const QList<LineNumberMargin::Painted> &painted = e.lineNumberMargin()->painted();
    if (painted.isEmpty())
        return false;
    // Painted lines count from 1, buffer lines from 0. The row limit allows for one partly visible
    // row: a height of 490 with a spacing of 20 gives 24 + 1 = 25.
    const int first = int(painted.constFirst().line) - 1;
    const int rows = e.viewport()->height() / e.fontMetrics().lineSpacing() + 1;
    return first >= e.firstShownLine() && painted.size() <= rows
           && e.cursorRect(e.textDocument().buffer().lineStart(first)).top() == painted.constFirst().top;
}

bench::Result typingCase()
{
    constexpr int kKeys = 200;
    Fixture &f = fixture();
    EditorControl &e = f.editor();
    const qsizetype where = e.TextLength() / 2;
    int paintsBefore = 0;
    bool typed = false;
    bool painted = true;
    // Every run types into the same line; the keys of the run before are taken away.
    const auto prepare = [&] {
        if (typed) {
            e.setSelStart(where);
            e.setSelLength(kKeys);
            e.setSelText(QString());
        }
        typed = true;
        e.setSelStart(where);
        e.ensureCaretVisible();
        QApplication::processEvents();
        paintsBefore = f.viewPaints.paints;
    };
    const auto work = [&] {
        for (int i = 0; i < kKeys; ++i)
            key(&e, Qt::Key_A, QStringLiteral("a"));
        // Each key must have led to at least one paint of the text on average, otherwise the
        // result becomes -1.
        painted = painted && f.viewPaints.paints - paintsBefore >= kKeys;
    };
    bench::Result r = onAgainstOff(7, prepare, work, [&] { return numbersShown(e); });
    std::printf("type-middle-20mb-numbers: %.3f ms a key (numbers hidden %.3f ms a key)\n", r.ms / kKeys,
                r.floorMs / kKeys);
    if (!painted)
        r.ms = -1;
    e.clearModified();
    return r;
}

bench::Result pagingCase()
{
    constexpr int kPages = 40;
    Fixture &f = fixture();
    EditorControl &e = f.editor();
    const auto prepare = [&] {
        // Every run starts again a third into the text, so all of them page through the same
        // lines.
        e.setSelStart(e.TextLength() / 3);
        e.ensureCaretVisible();
        QApplication::processEvents();
    };
    const auto work = [&] {
        for (int i = 0; i < kPages; ++i)
            key(&e, Qt::Key_PageDown);
    };
    bench::Result r = onAgainstOff(5, prepare, work, [&] { return numbersShown(e); });
    std::printf("page-down-20mb-numbers: %.2f ms a page (numbers hidden %.2f ms a page)\n", r.ms / kPages,
                r.floorMs / kPages);
    return r;
}

bench::Register typingReg("type-middle-20mb-numbers", typingCase);
bench::Register pagingReg("page-down-20mb-numbers", pagingCase);

} // namespace
