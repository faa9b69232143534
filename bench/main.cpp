/*
 * Holds the registry of benchmark cases and runs them, printing one result line for each. The
 * lists live in function-local statics, created at the first call, so objects at namespace scope
 * in other files can use them before main() starts. main() puts the runFirst() names ahead of the
 * rest, which follow in the map's alphabetical order, then filters, runs and prints, and calls the
 * cleanups last.
 */
#include "benchregistry.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace vorni::bench {

std::map<std::string, Case> &cases()
{
    static std::map<std::string, Case> all;
    return all;
}

std::set<std::string> &namedOnly()
{
    static std::set<std::string> all;
    return all;
}

std::vector<std::string> &runFirst()
{
    static std::vector<std::string> all;
    return all;
}

double timeMs(const std::function<void()> &fn)
{
    QElapsedTimer t;
    t.start();
    fn();
    return double(t.nsecsElapsed()) / 1e6;
}

Result bestOf(int runs, const std::function<void()> &own, const std::function<void()> &floor)
{
    // The huge start value makes the first run's time the minimum. Floor and own work alternate,
    // so a slow drift of the machine touches both.
    Result r{1e300, 1e300};
    for (int i = 0; i < runs; ++i) {
        r.floorMs = std::min(r.floorMs, timeMs(floor));
        r.ms = std::min(r.ms, timeMs(own));
    }
    return r;
}

static std::vector<std::function<void()>> &cleanups()
{
    static std::vector<std::function<void()>> all;
    return all;
}

void atExit(std::function<void()> cleanup)
{
    cleanups().push_back(std::move(cleanup));
}

// Runs the cleanups in the order they were added. A cleanup must not call atExit(), since growing
// the list would invalidate this loop.
void runAtExit()
{
    for (auto &c : cleanups())
        c();
    cleanups().clear();
}

} // namespace vorni::bench

// vorni-bench [CASE...]: runs the named cases, or all but those run only when named,
// one line each. The
// preview cases need a display with GL: run them under tests/support/xsession.sh.
int main(int argc, char *argv[])
{
    // Qt picks its platform when the application object is built, so this has to come first.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The windows read the user's settings; the runs neither depend on nor touch them.
    QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    auto &all = vorni::bench::cases();
    QStringList wanted = app.arguments().mid(1);
    int status = 0;
    if (!wanted.isEmpty()) {
        for (const QString &w : wanted) {
            if (!all.count(w.toStdString())) {
                std::fprintf(stderr, "unknown case %s\n", qPrintable(w));
                status = 2;
            }
        }
    }
    // Each name in runFirst() needs a registered case, as all.at() below throws for one without.
    std::vector<std::string> order = vorni::bench::runFirst();
    for (const auto &[name, run] : all) {
        if (std::find(order.begin(), order.end(), name) == order.end())
            order.push_back(name);
    }
    for (const std::string &name : order) {
        // Naming a case overrides namedOnly(). Names only select: they do not change the order,
        // and one given twice runs once.
        if (wanted.isEmpty() ? vorni::bench::namedOnly().count(name) != 0 : !wanted.contains(QString::fromStdString(name)))
            continue;
        const vorni::bench::Result r = all.at(name)();
        // Figures below 10 (a key's milliseconds) keep two decimals.
        const auto digits = [](double v) { return std::abs(v) < 10 ? 2 : 0; };
        std::printf("%s: %.*f %s (floor %.*f %s, ratio %.2f)\n", name.c_str(), digits(r.ms), r.ms, r.unit,
                    digits(r.floorMs), r.floorMs, r.unit, r.floorMs > 0 ? r.ms / r.floorMs : 0.0);
        std::fflush(stdout);
    }
    // Called while the application object still exists, which cleanups that destroy widgets need.
    vorni::bench::runAtExit();
    return status;
}
