#include "benchregistry.h"
#include "procmemory.h"
#include "bigpage.h"

#include "codec/cp932.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

// The program run as a process on a page, as the user starts it: the time until its
// window is first painted, until the page is ready, and the process's peak of memory
// then. The program is vorni-bench-launch, the program's own main with a watch that
// says when (launchwatch.cpp); the floor is vorni-bench-floor, a bare window that reads
// and decodes the same bytes.

namespace {

struct Run
{
    double shownMs = -1;
    double readyMs = -1;
    double peakMb = -1;
};

// The programs copied into a folder of their own with the template, so that what the
// program writes beside itself (the recent files) stays there.
struct Installed
{
    QTemporaryDir dir;
    QString launcher = dir.filePath(QStringLiteral("vorni-bench-launch"));
    QString floor = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("vorni-bench-floor"));
    QString onePage = dir.filePath(QStringLiteral("one-line.htm"));
    qsizetype onePageLength = 0;
    int homes = 0;

    Installed()
    {
        const QDir bin(QCoreApplication::applicationDirPath());
        QFile::copy(bin.filePath(QStringLiteral("vorni-bench-launch")), launcher);
        QFile::copy(QStringLiteral(VORNI_TEMPLATE), dir.filePath(QStringLiteral("Autoload.htm")));
        const QString one = QStringLiteral("<html><head><meta charset=\"Shift_JIS\"></head><body>一行のページ</body></html>\r\n");
        QByteArray bytes;
        vorni::Cp932::instance().encode(one, bytes, false);
        QFile f(onePage);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        onePageLength = one.size();
    }

    // Settings, data and runtime folders of the run's own: nothing of the user's is read
    // or written, nothing is left over.
    QString newHome()
    {
        const QString home = dir.filePath(QStringLiteral("home%1").arg(++homes));
        for (const char *sub : {"config", "data", "cache", "runtime"})
            QDir().mkpath(home + QLatin1Char('/') + QLatin1String(sub));
        QFile::setPermissions(home + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return home;
    }
};

Installed &installed()
{
    static Installed *i = nullptr;
    if (!i) {
        i = new Installed;
        vorni::bench::atExit([] { delete i; i = nullptr; });
    }
    return *i;
}

// Starts program on page and waits for its lines; the peak is read once it is ready,
// then the process is ended.
Run runOnce(const QString &program, const QString &page, qsizetype length)
{
    constexpr int kTimeoutMs = 300000;
    const QString home = installed().newHome();
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
    env.insert(QStringLiteral("VORNI_BENCH_READY_LENGTH"), QString::number(length));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(home);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    Run run;
    QElapsedTimer t;
    t.start();
    process.start(program, {page});
    while (run.readyMs < 0 && t.elapsed() < kTimeoutMs) {
        if (!process.canReadLine() && !process.waitForReadyRead(1000)) {
            if (process.state() == QProcess::NotRunning)
                break;
            continue;
        }
        while (process.canReadLine()) {
            const QByteArray line = process.readLine().trimmed();
            const double ms = double(t.nsecsElapsed()) / 1e6;
            if (line == "shown" && run.shownMs < 0)
                run.shownMs = ms;
            else if (line == "ready")
                run.readyMs = ms;
        }
    }
    if (run.readyMs >= 0)
        run.peakMb = vorni::bench::statusMb("VmHWM", process.processId());
    process.kill();
    process.waitForFinished();
    QDir(home).removeRecursively();
    return run;
}

// The runs of a program on a page so far, as many more made as asked for.
const std::vector<Run> &runs(bool floor, int megabytes, int count)
{
    static std::map<std::pair<bool, int>, std::vector<Run>> made;
    std::vector<Run> &all = made[{floor, megabytes}];
    Installed &i = installed();
    while (int(all.size()) < count) {
        const bool one = megabytes == 0;
        const QString page = one ? i.onePage : vorni::bench::bigPage(megabytes).path;
        const qsizetype length = one ? i.onePageLength : vorni::bench::bigPage(megabytes).textLength;
        all.push_back(runOnce(floor ? i.floor : i.launcher, page, length));
    }
    return all;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    if (v.empty() || v.front() < 0)
        return -1; // a run that never got there
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

template <typename Field>
double medianOf(const std::vector<Run> &all, Field field)
{
    std::vector<double> v;
    for (const Run &r : all)
        v.push_back(r.*field);
    return median(v);
}

// The peak of memory once the page is ready, for pages of 5, 20, 80 and 200 MB and one
// of a line; the figure is the 200 MB page's.
vorni::bench::Result peakMemoryCase()
{
    vorni::bench::Result r{-1, -1, "MB"};
    double smallest = -1;
    for (int megabytes : {0, 5, 20, 80, 200}) {
        const double own = medianOf(runs(false, megabytes, 1), &Run::peakMb);
        const double floor = medianOf(runs(true, megabytes, 1), &Run::peakMb);
        if (megabytes == 0) {
            std::printf("peak-memory-open: one-line page: %.0f MB (a bare window %.0f MB)\n", own, floor);
            continue;
        }
        const double fileMb = vorni::bench::bigPage(megabytes).bytes / 1048576.0;
        std::printf("peak-memory-open: %3d MB page: %.0f MB, %.2f MB per MB of file (reading and decoding in a bare "
                    "window %.0f MB, %.2f per MB)\n",
                    megabytes, own, own / fileMb, floor, floor / fileMb);
        if (megabytes == 5)
            smallest = own;
        if (megabytes == 200 && smallest > 0)
            std::printf("peak-memory-open: from 5 to 200 MB the peak grows by %.2f MB per MB of file\n",
                        (own - smallest) / (fileMb - vorni::bench::bigPage(5).bytes / 1048576.0));
        if (megabytes == 200)
            r = {own, floor, "MB"};
    }
    return r;
}

// From the process's start to its window's first paint, with a page of megabytes given;
// the floor is a bare main window's first paint.
vorni::bench::Result windowShownCase(int megabytes)
{
    const std::vector<Run> &own = runs(false, megabytes, 3);
    const std::vector<Run> &floor = runs(true, megabytes, 3);
    std::printf("window-shown-%dmb:", megabytes);
    for (const Run &run : own)
        std::printf(" %.0f", run.shownMs);
    std::printf(" ms (a bare window");
    for (const Run &run : floor)
        std::printf(" %.0f", run.shownMs);
    std::printf(" ms)\n");
    return {medianOf(own, &Run::shownMs), medianOf(floor, &Run::shownMs)};
}

// From the process's start to the 200 MB page ready (ready.h).
vorni::bench::Result startReadyCase()
{
    const std::vector<Run> &own = runs(false, 200, 3);
    const std::vector<Run> &floor = runs(true, 200, 3);
    std::printf("start-ready-200mb:");
    for (const Run &run : own)
        std::printf(" %.0f", run.readyMs);
    std::printf(" ms (a bare window reading and decoding");
    for (const Run &run : floor)
        std::printf(" %.0f", run.readyMs);
    std::printf(" ms)\n");
    return {medianOf(own, &Run::readyMs), medianOf(floor, &Run::readyMs)};
}

vorni::bench::Register peakReg("peak-memory-open", peakMemoryCase);
vorni::bench::Register shown20Reg("window-shown-20mb", [] { return windowShownCase(20); });
vorni::bench::Register shownReg("window-shown-200mb", [] { return windowShownCase(200); });
vorni::bench::Register readyReg("start-ready-200mb", startReadyCase);

} // namespace
