#include "benchregistry.h"
#include "benchwindow.h"
#include "ready.h"

#include "app/quon3.h"
#include "checker/checker.h"
#include "checker/markupcheck.h"
#include "checkerpane/checkercontroller.h"
#include "checkerpane/checkerpane.h"
#include "codec/cp932.h"

#include <tidy/tidy.h>
#include <tidy/tidybuffio.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using namespace vorni;

void waitMs(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

// A page of lines lines as CP932 with CR LF: Japanese and ASCII, an unknown element,
// a character reference without its ";" and an image without alt every hundredth
// line, references to files that are there and some that are not.
QString makeText(int lines)
{
    QString text = QStringLiteral("<html>\r\n<head>\r\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=Shift_JIS\">\r\n"
                                  "<title>大きなページ</title>\r\n</head>\r\n<body>\r\n");
    for (int i = 0; i < lines; ++i) {
        if (i % 100 == 50)
            text += QStringLiteral("<p>行 %1 の<foo>知られていない要素</foo>と&nbsp文字参照<img src=\"img/missing%1.png\"></p>\r\n").arg(i);
        else
            text += QStringLiteral("<p>ホームページの本文です。Vorni で書いた行 %1 、<a href=\"page.htm\">全角と半角</a>の文字。</p>\r\n")
                        .arg(i, 6, 10, QLatin1Char('0'));
    }
    return text + QStringLiteral("</body>\r\n</html>\r\n");
}

// The page open in a shown window, saved in a folder of its own with its template.
struct PageWindow
{
    QTemporaryDir dir;
    QString path;
    std::unique_ptr<Quon3> window;
    explicit PageWindow(int lines)
    {
        bench::writeTemplate(dir.path(), "<html>\r\n<body>\r\n</body>\r\n</html>\r\n");
        path = dir.filePath(QStringLiteral("page.htm"));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        QByteArray bytes;
        Cp932::instance().encode(makeText(lines), bytes, false);
        f.write(bytes);
        f.close();
        window = std::make_unique<Quon3>(makeQtPlatform(), dir.path());
        window->startup(path);
        bench::waitUntilLoaded(*window);
        window->resize(1200, 800);
        window->show();
        waitMs(200);
        window->editor().setFocus();
    }
    CheckerController &controller() { return *window->findChild<CheckerController *>(); }
};

// Tidy alone over the same bytes, with the same rules, its messages into a buffer:
// what any program that checks a page with tidy does at the least.
void tidyAlone(const QString &text, const MarkupRules &rules)
{
    const QByteArray bytes = text.toUtf8();
    TidyDoc doc = tidyCreate();
    TidyBuffer errors;
    tidyBufInit(&errors);
    tidySetErrorBuffer(doc, &errors);
    for (const auto &[name, value] : rules.tidyOptions)
        tidyOptParseValue(doc, name.constData(), value.constData());
    tidyParseString(doc, bytes.constData());
    tidyCleanAndRepair(doc);
    tidyRunDiagnostics(doc);
    tidyRelease(doc);
    tidyBufFree(&errors);
}

// From the check asked for (F7) to its rows in the pane, on a 1 MB page with faults
// (the middle of five runs). Floor: tidy's own run over the same bytes.
bench::Result checkCase()
{
    PageWindow page(10000);
    CheckerController &c = page.controller();
    QSignalSpy shown(&c, &CheckerController::reportShown);
    std::vector<double> owns;
    std::vector<double> floors;
    const QString text = page.window->editor().Text();
    const MarkupRules rules = markupRules(text);
    int rows = 0;
    for (int run = 0; run < 5; ++run) {
        floors.push_back(bench::timeMs([&] { tidyAlone(text, rules); }));
        QElapsedTimer t;
        t.start();
        page.window->click(QStringLiteral("mnuCheck"));
        // Idle in the event loop as the program does, until the rows are in.
        if (shown.size() <= run)
            shown.wait(60000);
        // The rows painted, as the user sees them.
        c.pane()->repaint();
        owns.push_back(double(t.nsecsElapsed()) / 1e6);
        rows = c.pane()->model().rowCount();
    }
    std::printf("check-1mb: %d rows, %s\n", rows, qPrintable(c.pane()->windowTitle()));
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    bench::Result r{median(owns), median(floors)};
    if (shown.size() != 5 || rows < 300)
        r.ms = -1; // no rows, or not every check shown: the figure would flatter
    page.window->hide();
    return r;
}

void typeKey(QWidget *target, int i)
{
    const QChar c = QLatin1Char(char('a' + i % 26));
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A + i % 26, Qt::NoModifier, c);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A + i % 26, Qt::NoModifier, c);
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
    QApplication::processEvents();
}

// Bursts of keys at a typist's pace (one every 100, 150 or 200 ms), each burst with one
// pause a little longer than the checker's, so that a check starts (its copy of the
// text taken) and the next key lands while it runs. Each key counts from the moment it
// is due to the moment the editor has handled it; the idle time between keys does not.
double typeBursts(Quon3 &w)
{
    static constexpr qint64 kGapsMs[] = {100, 150, 200};
    double ms = 0;
    for (int burst = 0; burst < 4; ++burst) {
        QElapsedTimer clock;
        clock.start();
        qint64 due = 0;
        for (int i = 0; i < 15; ++i) {
            while (clock.nsecsElapsed() < due)
                QApplication::processEvents(QEventLoop::AllEvents, 1);
            typeKey(&w.editor(), i);
            ms += double(clock.nsecsElapsed() - due) / 1e6;
            const qint64 gap = i == 7 ? CheckerController::kPauseMs + 30 : kGapsMs[(burst + i) % 3];
            due += gap * 1'000'000;
        }
        waitMs(300);
    }
    return ms;
}

void waitForQuiet(CheckerController &c)
{
    QElapsedTimer t;
    t.start();
    while (c.isChecking() && t.elapsed() < 120000)
        waitMs(20);
}

// Keys typed into the middle of a page with live checking on, against the same keys
// with it off (the pane shown both times; the best of three runs each). Up to the
// live limit checks follow the typing; over it (a 20 MB page) they must not, and the
// pane must say that F7 checks it.
bench::Result typingCase(int lines, const char *name)
{
    PageWindow page(lines);
    Quon3 &w = *page.window;
    CheckerController &c = page.controller();
    EditorControl &e = w.editor();
    const bool follows = e.TextLength() <= CheckerController::kLiveLimit;
    e.setSelStart(e.TextLength() / 2);
    e.ensureCaretVisible();
    c.setShown(true);
    QSignalSpy started(&c, &CheckerController::checkStarted);
    bench::Result r{1e300, 1e300};
    qsizetype startedWhileTyping = 0;
    bool told = true;
    for (int run = 0; run < 3; ++run) {
        c.setLive(false);
        waitForQuiet(c);
        r.floorMs = std::min(r.floorMs, typeBursts(w));
        c.setLive(true);
        c.checkNow();
        waitForQuiet(c);
        const qsizetype before = started.size();
        r.ms = std::min(r.ms, typeBursts(w));
        startedWhileTyping += started.size() - before;
        told = told && c.pane()->notice().isEmpty() == follows;
    }
    std::printf("%s: %lld characters, %lld checks started while typing, %d rows%s\n", name, (long long)e.TextLength(),
                (long long)startedWhileTyping, c.pane()->model().rowCount(), follows ? "" : ", checked on F7 only");
    // A check that never followed the typing below the limit would flatter the figure;
    // one that did over it, or no word of it in the pane, is the fault measured here.
    if ((startedWhileTyping > 0) != follows || !told)
        r.ms = -1;
    c.setLive(false);
    waitForQuiet(c);
    w.hide();
    return r;
}

bench::Register checkReg("check-1mb", checkCase);
bench::Register typingReg("type-20mb-checking", [] { return typingCase(200000, "type-20mb-checking"); });
// Just under the live limit: checks follow the typing, each over a copy of 2 MB.
bench::Register typing2Reg("type-2mb-checking", [] { return typingCase(27000, "type-2mb-checking"); });

} // namespace
