#pragma once

#include <functional>
#include <map>
#include <string>

namespace vorni::bench {

// One measured case: its own time and the floor it is judged against, both measured
// in the same run.
struct Result
{
    double ms = 0;
    double floorMs = 0;
};

using Case = std::function<Result()>;

std::map<std::string, Case> &cases();

struct Register
{
    Register(const char *name, Case c) { cases().emplace(name, std::move(c)); }
};

// Milliseconds taken by fn.
double timeMs(const std::function<void()> &fn);

} // namespace vorni::bench
