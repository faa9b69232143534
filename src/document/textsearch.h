#pragma once

#include <QList>
#include <QString>
#include <QStringView>

namespace vorni {

class TextBuffer;

// The plain-text search of a document's lines: a text, a range and options in, the
// occurrence found out, in the buffer's flat positions, where a line break is one
// character, so that a match runs across lines. Nothing is selected or changed here.
class TextSearch
{
public:
    // The find options, as EditorControl::Find takes them.
    enum Option { WholeWord = 2, MatchCase = 4 };

    struct Match
    {
        qsizetype begin = -1;
        qsizetype end = -1;
    };

    explicit TextSearch(const TextBuffer &buffer) : m_buffer(buffer) {}

    // The occurrence of text wholly inside flat [lo, hi): the first one, or with upward
    // the last one. A line break in text (CR, LF, CR LF, U+2028, U+2029) matches any
    // line break. No match: begin is -1.
    Match find(const QString &text, qsizetype lo, qsizetype hi, bool upward, int options) const;

    // The search text as the lines are searched: every line break one '\n'.
    static QString needleOf(const QString &text);

    // The first occurrence of needle ('\n' line breaks) in flat [lo, hi), and the last
    // one beginning in flat [lo, top].
    Match forward(const QString &needle, qsizetype lo, qsizetype hi, int options) const;
    Match backward(const QString &needle, qsizetype lo, qsizetype top, int options) const;

private:
    bool isWordBoundary(qsizetype flat) const;
    bool linesMatch(int line, const QList<QStringView> &parts, Qt::CaseSensitivity cs) const;
    Match acrossLinesForward(const QString &needle, qsizetype lo, qsizetype hi, int options) const;
    Match acrossLinesBackward(const QString &needle, qsizetype lo, qsizetype top, int options) const;

    const TextBuffer &m_buffer;
};

} // namespace vorni
