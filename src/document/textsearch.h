#pragma once

#include <QString>

namespace vorni {

class PieceMap;

// The plain-text search of a document: a text, a contract range and options in, the
// occurrence found out, in flat positions (piecemap.h), so that a match runs across
// piece boundaries and lines alike. Nothing is selected or changed here.
class TextSearch
{
public:
    // The find options, as EditorControl::Find takes them.
    enum Option { WholeWord = 2, MatchCase = 4 };

    struct Match
    {
        int begin = -1;
        int end = -1;
    };

    // bulk: the search is one of many in a run of edits (Replace All), each after a
    // change, so no copy of the whole text would serve more than one.
    TextSearch(const PieceMap &pieces, bool bulk) : m_pieces(pieces), m_bulk(bulk) {}

    // The occurrence of text wholly between the contract positions start and end: the
    // first one when end >= start, the last one (upward) when end < start. Positions
    // beyond the text count as its ends. A line break in text (CR, LF or CR LF) matches
    // any line break. No match: begin is -1.
    Match find(const QString &text, qsizetype start, qsizetype end, int options) const;

    // The first occurrence of needle (line breaks as U+2029) in flat [lo, hi), and the
    // last one beginning in flat [lo, top].
    Match forward(const QString &needle, int lo, int hi, int options) const;
    Match backward(const QString &needle, int lo, int top, int options) const;

private:
    bool wholeTextPays(int ahead, qint64 read) const;
    bool isWordBoundary(int flatPos) const;

    const PieceMap &m_pieces;
    bool m_bulk;
};

} // namespace vorni
