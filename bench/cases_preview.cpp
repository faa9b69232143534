#include "benchregistry.h"
#include "benchwindow.h"
#include "procmemory.h"
#include "ready.h"

#include "app/quon3.h"
#include "codec/cp932.h"
#include "preview/previewcontroller.h"
#include "preview/previewview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QMainWindow>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolBar>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using namespace vorni;

QTemporaryDir &settingsDir()
{
    static QTemporaryDir dir;
    return dir;
}

// The preview's settings go to a folder of this run, never the user's.
QSettings settings()
{
    QStandardPaths::setTestModeEnabled(true);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir().path());
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Vorni"), QStringLiteral("Vorni"));
}

void waitMs(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

bool engineMapped()
{
    QFile f(QStringLiteral("/proc/self/maps"));
    return f.open(QIODevice::ReadOnly) && f.readAll().contains("libQt6WebEngineCore");
}

// A GL driver in this process: Mesa's (software or not) with the LLVM it compiles with,
// or a vendor's. Qt's dispatch libraries (libGL, libGLX, libEGL) load none by themselves.
bool glDriverMapped()
{
    QFile f(QStringLiteral("/proc/self/maps"));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray maps = f.readAll();
    for (const char *name : {"_dri.so", "libgallium", "libLLVM", "libGLX_mesa", "libEGL_mesa", "libnvidia-gl"})
        if (maps.contains(name))
            return true;
    return false;
}

double residentMb()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * 4096.0 / (1024 * 1024) : 0;
}

// A page of about 1 MB: 10,000 lines of Japanese and ASCII, CP932 with CR LF.
QByteArray makePage()
{
    QString text = QStringLiteral("<html><head><meta charset=\"Shift_JIS\"></head><body>\r\n");
    for (int i = 0; i < 10000; ++i)
        text += QStringLiteral("<p>ホームページの本文です。Vorni で書いた行 %1 、全角と半角。</p>\r\n").arg(i, 6, 10, QLatin1Char('0'));
    text += QStringLiteral("</body></html>\r\n");
    QByteArray bytes;
    Cp932::instance().encode(text, bytes, false);
    return bytes;
}

struct Folder
{
    QTemporaryDir dir;
    Folder()
    {
        bench::writeTemplate(dir.path(), "<html>\r\n<body>\r\n</body>\r\n</html>\r\n");
    }
};

QString writePage(const Folder &folder)
{
    const QString path = folder.dir.filePath(QStringLiteral("page.htm"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(makePage());
    return path;
}

// The 1 MB page open in a shown window, its editor focused, the pane not yet shown.
struct PageWindow
{
    Folder folder;
    QString path = writePage(folder);
    Quon3 window{makeQtPlatform(), folder.dir.path()};
    PageWindow()
    {
        window.startup(path);
        bench::waitUntilLoaded(window);
        window.resize(1200, 800);
        window.show();
        waitMs(200);
        window.editor().setFocus();
    }
};

void typeKey(QWidget *target, int i)
{
    const QChar c = QLatin1Char(char('a' + i % 26));
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A + i % 26, Qt::NoModifier, c);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A + i % 26, Qt::NoModifier, c);
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
    QApplication::processEvents();
}

// Bursts of keys at a typist's everyday pace, 5 to 10 a second (one every 100, 150 or
// 200 ms), so that the pause after many a key is long enough for the pane to start an
// update and the next key lands while the engine loads and lays the page out; a longer
// pause between bursts lets the last update finish. Each key counts from the moment it
// is due to the moment the editor has handled and painted it: whatever the pane does
// in between and makes a key wait for the program is charged to that key; the idle
// time between keys is not.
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
            due += kGapsMs[(burst + i) % 3] * 1'000'000;
        }
        waitMs(600);
    }
    return ms;
}

bench::Result typingCase()
{
    settings().clear();
    PageWindow page;
    Quon3 &w = page.window;
    w.editor().setSelStart(w.editor().Text().indexOf(QStringLiteral("<p>")) + 3);
    auto *controller = w.findChild<PreviewController *>();
    // Shown once first, so that the engine's start-up is not charged to the typing.
    controller->setShown(true);
    if (!controller->pane() || !controller->pane()->isWorking()) {
        std::fprintf(stderr, "type-20mb-preview: the pane could not start: %s\n",
                     controller->pane() ? qPrintable(controller->pane()->note()) : "no pane");
        return {-1, 1};
    }
    QElapsedTimer t;
    t.start();
    while (controller->pane()->renderCount() == 0 && t.elapsed() < 30000)
        waitMs(10);
    bench::Result r{1e300, 1e300};
    int rendersWhileTyping = 0;
    for (int run = 0; run < 3; ++run) {
        controller->setShown(false);
        // Long enough for the last update of the shown run to end: its work must not
        // be charged to the keys typed with the pane hidden.
        waitMs(1500);
        r.floorMs = std::min(r.floorMs, typeBursts(w));
        controller->setShown(true);
        waitMs(1500);
        const int before = controller->pane()->renderCount();
        r.ms = std::min(r.ms, typeBursts(w));
        rendersWhileTyping += controller->pane()->renderCount() - before;
    }
    if (rendersWhileTyping == 0)
        r.ms = -1; // the pane never followed the typing: the figure would flatter
    controller->setShown(false);
    w.hide();
    settings().clear();
    return r;
}

// Waits until the page shows text (read back through its DOM, as a user would see it):
// the milliseconds from start, or -1 after 10 s.
double untilShown(PreviewView &pane, const QString &text, const QElapsedTimer &start)
{
    const QString probe = QStringLiteral("document.body ? document.body.innerText.indexOf('%1') >= 0 : false").arg(text);
    bool shown = false;
    while (!shown && start.elapsed() < 10000) {
        bool answered = false;
        pane.runScript(probe, [&](const QVariant &v) {
            shown = v.toBool();
            answered = true;
        });
        while (!answered && start.elapsed() < 10000)
            QApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return shown ? double(start.nsecsElapsed()) / 1e6 : -1;
}

// A word typed at the top of the 1 MB page, from its last key to the word in the
// rendered page (the middle of five runs). Floor: the same page with the word handed to
// the pane directly, from the hand-over to the word in the page: the engine's own time
// for the page, without the pause that waits for the typing to stop.
bench::Result updateCase()
{
    settings().clear();
    PageWindow page;
    Quon3 &w = page.window;
    auto *controller = w.findChild<PreviewController *>();
    controller->setShown(true);
    PreviewView *pane = controller->pane();
    if (!pane || !pane->isWorking())
        return {-1, 1};
    QElapsedTimer t;
    t.start();
    while (pane->renderCount() == 0 && t.elapsed() < 30000)
        waitMs(10);
    std::vector<double> owns;
    std::vector<double> floors;
    const int top = w.editor().Text().indexOf(QStringLiteral("<p>")) + 3;
    for (int run = 0; run < 5; ++run) {
        waitMs(800);
        const QString word = QStringLiteral("qz%1x").arg(run);
        QString text = w.editor().Text();
        text.insert(top, QStringLiteral("hand") + word);
        QByteArray bytes;
        Cp932::instance().encode(text, bytes, false);
        QElapsedTimer handed;
        handed.start();
        pane->render(bytes, page.path, QStringLiteral("Shift_JIS"));
        const double floor = untilShown(*pane, QStringLiteral("hand") + word, handed);
        waitMs(800);
        w.editor().setSelStart(top);
        for (QChar c : QStringLiteral("key") + word) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, c);
            QApplication::sendEvent(&w.editor(), &press);
        }
        QElapsedTimer typed;
        typed.start();
        const double own = untilShown(*pane, QStringLiteral("key") + word, typed);
        if (floor < 0 || own < 0)
            return {-1, 1};
        floors.push_back(floor);
        owns.push_back(own);
        std::fprintf(stderr, "preview-update-1mb: run %d, key to page %.0f ms, page alone %.0f ms\n", run, own, floor);
        w.editor().Undo();
    }
    controller->setShown(false);
    w.hide();
    settings().clear();
    // The middle run of each: the limit is for every update, not the luckiest one.
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    return {median(owns), median(floors)};
}

// Start to the window painted: Quon3 created, the first document set, shown.
double startWindow(const QString &programFolder, bool waitForPage, bool *paneMade)
{
    QElapsedTimer t;
    t.start();
    Quon3 w(makeQtPlatform(), programFolder);
    w.startup(QString());
    w.show();
    QApplication::processEvents();
    w.repaint();
    auto *controller = w.findChild<PreviewController *>();
    if (waitForPage) {
        while (controller->pane() && controller->pane()->isWorking() && controller->pane()->renderCount() == 0
               && t.elapsed() < 30000)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    const double ms = double(t.nsecsElapsed()) / 1e6;
    *paneMade = controller->pane() != nullptr;
    w.hide();
    return ms;
}

// Floor: the same widgets a user waits for, a main window with its toolbar and an
// editor holding the template, without the commands and the menu table.
double startBare()
{
    QElapsedTimer t;
    t.start();
    QMainWindow w;
    w.resize(699, 489);
    auto *bar = new QToolBar(&w);
    w.addToolBar(bar);
    auto *editor = new EditorControl(&w);
    w.setCentralWidget(editor);
    editor->setSelText(QStringLiteral("<html>\r\n<body>\r\n</body>\r\n</html>\r\n"));
    w.show();
    QApplication::processEvents();
    w.repaint();
    const double ms = double(t.nsecsElapsed()) / 1e6;
    w.hide();
    return ms;
}

bench::Result startupCase()
{
    settings().clear();
    Folder folder;
    bool paneMade = false;
    bench::Result r{1e300, 1e300};
    const double before = residentMb();
    for (int i = 0; i < 5; ++i) {
        r.floorMs = std::min(r.floorMs, startBare());
        r.ms = std::min(r.ms, startWindow(folder.dir.path(), false, &paneMade));
        if (paneMade)
            r.ms = -1; // nothing of the pane may exist when it was never shown
    }
    std::fprintf(stderr, "startup: resident memory %+.1f MB over five window starts, pane never shown\n",
                 residentMb() - before);
    // Run first (before any other case), the peak is that of a start, the floor's bare
    // windows included; its limit is 45 MB (a bare QPlainTextEdit starts in about 33 MB).
    const bool gl = glDriverMapped();
    std::fprintf(stderr, "startup: peak resident memory %.1f MB, GL driver %s\n", bench::statusMb("VmHWM"),
                 gl ? "loaded" : "not loaded");
    if (engineMapped() || gl)
        r.ms = -1; // the engine or its GL was loaded although nothing showed the pane
    return r;
}

bench::Result startupShownCase()
{
    Folder folder;
    bool paneMade = false;
    // Floor: the start without the pane; own: the pane remembered as shown, until the
    // page is drawn. The engine's first start in this process is the one measured.
    settings().clear();
    bench::Result r;
    r.floorMs = startWindow(folder.dir.path(), false, &paneMade);
    settings().setValue(QStringLiteral("Preview/Shown"), true);
    const double before = residentMb();
    r.ms = startWindow(folder.dir.path(), true, &paneMade);
    if (!paneMade)
        r.ms = -1;
    std::fprintf(stderr, "startup-preview-shown: resident memory %+.1f MB with the pane shown\n", residentMb() - before);
    settings().clear();
    return r;
}

bench::Register typingReg("type-20mb-preview", typingCase);
bench::Register updateReg("preview-update-1mb", updateCase);
bench::Register startupReg("startup", startupCase, bench::Register::First);
bench::Register startupShownReg("startup-preview-shown", startupShownCase, bench::Register::First);

} // namespace
