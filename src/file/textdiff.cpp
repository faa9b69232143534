#include "file/textdiff.h"

#include <algorithm>
#include <vector>

namespace vorni {

namespace {

// trace holds, one after another, the furthest points of every diagonal after each
// step d (diagonals -d to d, so step d starts at d * d).
QList<KeptRun> walkBack(const std::vector<qsizetype> &trace, qsizetype steps, qsizetype x, qsizetype y)
{
    QList<KeptRun> runs;
    for (qsizetype d = steps; d > 0; --d) {
        const qsizetype *previous = trace.data() + (d - 1) * (d - 1);
        const auto furthest = [&](qsizetype k) { return previous[k + d - 1]; };
        const qsizetype k = x - y;
        const bool inserted = k == -d || (k != d && furthest(k - 1) < furthest(k + 1));
        const qsizetype fromK = inserted ? k + 1 : k - 1;
        const qsizetype fromX = furthest(fromK);
        const qsizetype snakeX = inserted ? fromX : fromX + 1;
        if (x > snakeX)
            runs.append({snakeX, snakeX - k, x - snakeX});
        x = fromX;
        y = fromX - fromK;
    }
    if (x > 0)
        runs.append({0, 0, x});
    std::reverse(runs.begin(), runs.end());
    return runs;
}

} // namespace

std::optional<QList<KeptRun>> keptRuns(QStringView before, QStringView after, qsizetype maxEdits, qint64 maxSteps)
{
    const qsizetype n = before.size();
    const qsizetype m = after.size();
    const qsizetype most = std::min(n + m, maxEdits);
    const char16_t *a = before.utf16();
    const char16_t *b = after.utf16();
    // v[offset + k]: how far along the old text diagonal k (x - y) has got.
    const qsizetype offset = most + 1;
    std::vector<qsizetype> v(size_t(2 * most + 3), 0);
    std::vector<qsizetype> trace;
    qint64 compared = 0;
    for (qsizetype d = 0; d <= most; ++d) {
        for (qsizetype k = -d; k <= d; k += 2) {
            qsizetype x = k == -d || (k != d && v[offset + k - 1] < v[offset + k + 1]) ? v[offset + k + 1]
                                                                                        : v[offset + k - 1] + 1;
            qsizetype y = x - k;
            const qsizetype from = x;
            while (x < n && y < m && a[x] == b[y]) {
                ++x;
                ++y;
            }
            compared += x - from + 1;
            v[offset + k] = x;
            if (x >= n && y >= m) {
                trace.insert(trace.end(), v.begin() + (offset - d), v.begin() + (offset + d + 1));
                return walkBack(trace, d, n, m);
            }
        }
        if (compared > maxSteps)
            return std::nullopt;
        trace.insert(trace.end(), v.begin() + (offset - d), v.begin() + (offset + d + 1));
    }
    return std::nullopt;
}

} // namespace vorni
