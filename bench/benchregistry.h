#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace vorni::bench {

// One measured case: its own time and the floor it is judged against, both measured
// in the same run.
struct Result
{
    double ms = 0;
    double floorMs = 0;
    // What both figures count, when not milliseconds (a peak of memory: "MB").
    const char *unit = "ms";
};

using Case = std::function<Result()>;

std::map<std::string, Case> &cases();
// Cases run only when named: they need more memory or disk than a default run may take.
std::set<std::string> &namedOnly();
// Cases run before all others, in the order registered: they measure a start of the
// program, which the cases before them would have warmed (the preview's engine loaded,
// the process's peak of memory raised).
std::vector<std::string> &runFirst();

struct Register
{
    enum When { Always, WhenNamed, First };
    Register(const char *name, Case c, When when = Always)
    {
        cases().emplace(name, std::move(c));
        if (when == WhenNamed)
            namedOnly().insert(name);
        if (when == First)
            runFirst().push_back(name);
    }
};

// Milliseconds taken by fn.
double timeMs(const std::function<void()> &fn);

// The best of several alternating runs of a case and its floor, so that caches and
// the order of the two favour neither.
Result bestOf(int runs, const std::function<void()> &own, const std::function<void()> &floor);

// Run before the application object goes: fixtures holding widgets release them here.
void atExit(std::function<void()> cleanup);
void runAtExit();

} // namespace vorni::bench
