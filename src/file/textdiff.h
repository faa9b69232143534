#pragma once

#include <QList>
#include <QStringView>
#include <optional>

namespace vorni {

// A stretch of characters that an edit from one text to another leaves as it was.
struct KeptRun
{
    qsizetype before = 0; // where it starts in the old text
    qsizetype after = 0;  // where it starts in the new text
    qsizetype length = 0;
};

// The stretches of before that a shortest edit turning it into after keeps, in order
// (Myers' greedy walk). Nothing when that edit needs more than maxEdits insertions and
// deletions, or the walk more than about maxSteps comparisons, so that the caller can
// line the texts up some cheaper way instead of waiting.
std::optional<QList<KeptRun>> keptRuns(QStringView before, QStringView after, qsizetype maxEdits, qint64 maxSteps);

} // namespace vorni
