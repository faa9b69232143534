#include "benchregistry.h"
#include "benchwindow.h"
#include "ready.h"

#include "app/quon3.h"
#include "codec/cp932.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>
#include <cstdio>
#include <sys/resource.h>

namespace {

using namespace vorni;

// A minified page: bytes of CP932 markup in one line, or the same markup broken into
// lines of about 100 characters (a CR LF after every cell).
QByteArray makePage(qint64 bytes, bool oneLine)
{
    const QString cell = QStringLiteral("<td class=\"c%1\"><a href=\"#k%1\">セル %1 の文字</a></td>");
    QByteArray out;
    out.reserve(bytes + 4096);
    QString chunk;
    for (int i = 0; out.size() < bytes;) {
        chunk.clear();
        for (int j = 0; j < 1000; ++j, ++i) {
            chunk += cell.arg(i % 100000, 5, 10, QLatin1Char('0'));
            if (!oneLine)
                chunk += QLatin1String("\r\n");
        }
        Cp932::instance().encode(chunk, out, false);
    }
    out.truncate(bytes);
    // Cut at a whole character: the last cell may lose its tail.
    while (!out.isEmpty() && (uchar(out.back()) >= 0x80 || out.back() == '\r'))
        out.chop(1);
    return out;
}

struct Fixture
{
    QTemporaryDir dir;
    std::unique_ptr<Quon3> window;
    QString loaded;

    Fixture()
    {
        bench::writeTemplate(dir.path());
        window = std::make_unique<Quon3>(makeQtPlatform(), dir.path());
        window->startup(QString());
        window->show();
        window->activateWindow();
        window->editor().SetFocus();
        QApplication::processEvents();
    }

    // The file of that size and shape, written once.
    QString file(qint64 bytes, bool oneLine)
    {
        const QString path = dir.filePath(QStringLiteral("%1-%2.htm").arg(bytes).arg(oneLine ? "line" : "lines"));
        if (!QFile::exists(path)) {
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            f.write(makePage(bytes, oneLine));
        }
        return path;
    }

    // Opens the file as the user would and waits until it is shown.
    void open(const QString &path)
    {
        window->mainModule().OpenDocument(path);
        bench::waitUntilLoaded(*window);
        QApplication::processEvents();
        loaded = path;
    }
};

Fixture &fixture()
{
    return bench::lasting<Fixture>();
}

constexpr qint64 k10Mb = 10LL * 1024 * 1024;
constexpr qint64 k2Mb = 2LL * 1024 * 1024;

bench::Result openCase()
{
    Fixture &f = fixture();
    const QString line = f.file(k10Mb, true);
    const QString lines = f.file(k10Mb, false);
    qsizetype lineLength = 0;
    bench::Result r = bench::bestOf(2, [&] {
        f.open(line);
        lineLength = f.window->editor().TextLength();
    }, [&] { f.open(lines); });
    if (lineLength < k10Mb / 2)
        r.ms = -1;
    return r;
}

// Keys typed one by one in the middle of the text, each handled and painted.
double typeMs(Fixture &f, const QString &path, int keys)
{
    if (f.loaded != path)
        f.open(path);
    EditorControl &editor = f.window->editor();
    editor.setSelStart(editor.TextLength() / 2);
    editor.ensureCaretVisible();
    QApplication::processEvents();
    const double ms = bench::timeMs([&] {
        for (int i = 0; i < keys; ++i) {
            const QString text(QChar(QLatin1Char(char('a' + i % 26))));
            QKeyEvent press(QEvent::KeyPress, Qt::Key_A + i % 26, Qt::NoModifier, text);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_A + i % 26, Qt::NoModifier, text);
            QApplication::sendEvent(&editor, &press);
            QApplication::sendEvent(&editor, &release);
            QApplication::processEvents();
        }
    });
    // The next open must not stop to ask about saving.
    editor.clearModified();
    return ms / keys;
}

bench::Result typeCase(qint64 bytes, const char *name)
{
    Fixture &f = fixture();
    const QString line = f.file(bytes, true);
    const QString lines = f.file(bytes, false);
    constexpr int kKeys = 10;
    bench::Result r{1e300, 1e300};
    for (int run = 0; run < 2; ++run) {
        r.floorMs = std::min(r.floorMs, typeMs(f, lines, kKeys));
        r.ms = std::min(r.ms, typeMs(f, line, kKeys));
    }
    std::printf("%s: %.2f ms a key (floor %.2f ms a key)\n", name, r.ms, r.floorMs);
    return r;
}

double cpuMs()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// CPU used per second while the window stands open with the caret blinking in the
// middle of the text.
double idleMsPerSecond(Fixture &f, const QString &path)
{
    f.open(path);
    EditorControl &editor = f.window->editor();
    editor.SetFocus();
    editor.setSelStart(editor.TextLength() / 2);
    editor.ensureCaretVisible();
    QApplication::processEvents();
    constexpr int kSeconds = 3;
    const double before = cpuMs();
    QEventLoop loop;
    QTimer::singleShot(kSeconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    return (cpuMs() - before) / kSeconds;
}

bench::Result idleCase()
{
    Fixture &f = fixture();
    bench::Result r;
    r.floorMs = idleMsPerSecond(f, f.file(k10Mb, false));
    r.ms = idleMsPerSecond(f, f.file(k10Mb, true));
    std::printf("idle-long-line-10mb: %.1f CPU ms a second (floor %.1f)\n", r.ms, r.floorMs);
    return r;
}

bench::Register openReg("open-long-line-10mb", openCase);
bench::Register type10Reg("type-long-line-10mb", [] { return typeCase(k10Mb, "type-long-line-10mb"); });
bench::Register type2Reg("type-long-line-2mb", [] { return typeCase(k2Mb, "type-long-line-2mb"); });
bench::Register idleReg("idle-long-line-10mb", idleCase);

} // namespace
