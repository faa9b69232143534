#pragma once

#include "checker/finding.h"

#include <QList>
#include <QStringView>
#include <utility>
#include <vector>

namespace vorni {

// The lines of a text as tidy and the editor both see them: CR LF, a lone CR and a
// lone LF each end a line. Made once per check, it turns tidy's line and column into
// positions of the text and positions into the line and column the user is shown.
// The text must outlive it.
class TextLines
{
public:
    explicit TextLines(QStringView text);

    qsizetype lineCount() const { return qsizetype(m_starts.size()); }
    // Where line (from 1) starts, and where its characters end (before its line end).
    // Lines outside the text answer the text's start or end.
    qsizetype lineStart(qsizetype line) const;
    qsizetype lineEnd(qsizetype line) const;

    // The position of tidy's line and column (from 1). Tidy counts a character as one
    // column, a pair of surrogates as one, a tab up to the next stop of tabSize, and
    // skips a byte order mark at the very start. A column past the line's end is its
    // end; a line past the text is the text's end; line 0 (the document as a whole)
    // is position 0.
    qsizetype tidyPosition(int line, int column, int tabSize) const;
    // The same for many places at once, in their order; a long line with many of them
    // is walked once.
    std::vector<qsizetype> tidyPositions(const std::vector<std::pair<int, int>> &places, int tabSize) const;

    // Sets each finding's line and column from its position and sorts the list by
    // position (findings at one position keep their order). Cheap on a long line
    // with many findings: the positions are walked once, in order.
    void placeAll(QList<Finding> &findings) const;

private:
    QStringView m_text;
    std::vector<qsizetype> m_starts;
};

} // namespace vorni
