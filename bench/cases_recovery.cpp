#include "benchregistry.h"
#include "benchwindow.h"
#include "ready.h"

#include "app/quon3.h"
#include "codec/cp932.h"
#include "recovery/recoverycontroller.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QSaveFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

using namespace vorni;

// The 20 MB page of the document cases: ~200,000 lines, CP932 with CR LF.
QByteArray makePage()
{
    const QString line = QStringLiteral("<p>ホームページの本文です。Vorni で書いた行 %1 、全角と半角の文字が混ざっています。</p>\r\n");
    QString text;
    text.reserve(21 * 1024 * 1024);
    for (int i = 0; i < 200000; ++i)
        text += line.arg(i, 6, 10, QLatin1Char('0'));
    QByteArray bytes;
    Cp932::instance().encode(text, bytes, false);
    return bytes;
}

void waitMs(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Two windows with the page open in the middle, shown: one keeping its unsaved work
// with the usual delays, one without.
struct Windows
{
    QTemporaryDir dir;
    QString page = dir.filePath(QStringLiteral("big.htm"));
    QString recovery = dir.filePath(QStringLiteral("recovery"));
    std::unique_ptr<Quon3> on;
    std::unique_ptr<Quon3> off;

    Windows()
    {
        QFile f(page);
        f.open(QIODevice::WriteOnly);
        f.write(makePage());
        f.close();
        bench::writeTemplate(dir.path());
        on = open(true);
        off = open(false);
    }
    ~Windows()
    {
        for (Quon3 *w : {on.get(), off.get()}) {
            w->editor().clearModified();
            w->hide();
        }
    }
    std::unique_ptr<Quon3> open(bool keep)
    {
        auto w = std::make_unique<Quon3>(makeQtPlatform(), dir.path());
        if (keep)
            w->keepUnsavedWork(recovery);
        w->startup(page);
        bench::waitUntilLoaded(*w);
        w->resize(1000, 700);
        w->show();
        EditorControl &e = w->editor();
        e.setSelStart(e.TextLength() / 2);
        e.ensureCaretVisible();
        waitMs(100);
        return w;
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

struct Typing
{
    double totalMs = 0;
    double slowestMs = 0;
};

// Forty keys at a typist's pace (one every 100, 150 or 200 ms: six seconds, long
// enough for snapshots while typing goes on), then a pause that ends in one. Each key
// counts from the moment it is due to the moment the editor has handled and painted
// it, so a copy of the text that makes a key wait is charged to that key; the idle
// time between keys is not.
Typing typeAtPace(Quon3 &w)
{
    static constexpr qint64 kGapsMs[] = {100, 150, 200};
    Typing t;
    QElapsedTimer clock;
    clock.start();
    qint64 due = 0;
    for (int i = 0; i < 40; ++i) {
        while (clock.nsecsElapsed() < due)
            QApplication::processEvents(QEventLoop::AllEvents, 1);
        typeKey(&w.editor(), i);
        const double ms = double(clock.nsecsElapsed() - due) / 1e6;
        t.totalMs += ms;
        t.slowestMs = std::max(t.slowestMs, ms);
        due += kGapsMs[i % 3] * 1'000'000;
    }
    waitMs(2500);
    return t;
}

bench::Result typingCase()
{
    Windows windows;
    int written = 0;
    QObject::connect(windows.on->unsavedWork(), &RecoveryController::writeEnded, [&written] { ++written; });
    Typing on{1e300, 0}, off{1e300, 0};
    for (int run = 0; run < 2; ++run) {
        const Typing a = typeAtPace(*windows.off);
        const Typing b = typeAtPace(*windows.on);
        off = {std::min(off.totalMs, a.totalMs), std::max(off.slowestMs, a.slowestMs)};
        on = {std::min(on.totalMs, b.totalMs), std::max(on.slowestMs, b.slowestMs)};
    }
    std::printf("type-20mb-recovery: slowest key %.1f ms (without recovery %.1f ms; %s), %d snapshots written\n",
                on.slowestMs, off.slowestMs, on.slowestMs <= 16 ? "none over 16 ms" : "OVER 16 ms", written);
    bench::Result r{on.totalMs, off.totalMs};
    // Nothing kept: nothing measured.
    if (written < 4)
        r.ms = -1;
    return r;
}

// From a change to the recovery file on disk: the copy of the text, its write, the
// flush and the rename. The delays before a snapshot (a pause in typing, at most two
// seconds) are the program's choice and not counted. Floor: the text taken and
// written with QSaveFile, which flushes it to disk too.
bench::Result writeCase()
{
    Windows windows;
    Quon3 &w = *windows.on;
    RecoveryController &control = *w.unsavedWork();
    int key = 0;
    const QString floorTarget = windows.dir.filePath(QStringLiteral("floor.bin"));
    bench::Result r = bench::bestOf(3, [&] {
        typeKey(&w.editor(), key++);
        control.snapshotNow();
        control.waitForWrites();
    }, [&] {
        const QString text = w.editor().textDocument().flatText();
        QSaveFile file(floorTarget);
        file.open(QIODevice::WriteOnly);
        file.write(reinterpret_cast<const char *>(text.constData()), text.size() * 2);
        file.commit();
    });
    if (!control.store().hasFile() || QFileInfo(control.store().filePath()).size() < 20 * 1000 * 1000)
        r.ms = -1; // no file of the page's size written: say so
    // The part the keys could wait for: the copy of the text, taken on the UI thread.
    double copyMs = 1e300;
    for (int i = 0; i < 3; ++i)
        copyMs = std::min(copyMs, bench::timeMs([&] { w.editor().textDocument().flatText(); }));
    std::printf("recovery-write-20mb: the copy of the text on the UI thread %.1f ms\n", copyMs);
    return r;
}

bench::Register typingReg("type-20mb-recovery", typingCase);
bench::Register writeReg("recovery-write-20mb", writeCase);

} // namespace
