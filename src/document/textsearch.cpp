#include "document/textsearch.h"

#include "document/linebreaks.h"
#include "document/piecemap.h"
#include "search/textmatch.h"

#include <algorithm>
#include <utility>

namespace vorni {

namespace {

// Text is read in pieces that grow from this size, so a search that ends nearby reads
// little, also inside one very long line.
constexpr int kFirstPiece = 64;
constexpr int kLargestPiece = 1 << 20;
// Reading pieces costs several times what one copy of the whole text costs per
// character; once a search has read this much without a hit and still has a good part
// of the text ahead, it searches one copy of the whole text instead.
constexpr int kPieceBudget = 1 << 18;

// The plain search rules, shared with the search in a folder.
using Needle = TextNeedle;

// The first occurrence in text (which starts at document position offset) that accept
// takes, as document positions.
template <class Accept>
std::pair<int, int> scanForward(QStringView text, int offset, const Needle &needle, Accept accept)
{
    const int n = int(needle.text.size());
    for (qsizetype idx = needle.in(text, 0); idx >= 0; idx = needle.in(text, idx + 1)) {
        const int at = offset + int(idx);
        if (accept(at, at + n))
            return {at, at + n};
    }
    return {-1, -1};
}

// The last occurrence in text starting at or before from that accept takes.
template <class Accept>
std::pair<int, int> scanBackward(QStringView text, int offset, qsizetype from, const Needle &needle, Accept accept)
{
    const int n = int(needle.text.size());
    for (qsizetype idx = needle.lastIn(text, from); idx >= 0; idx = idx > 0 ? needle.lastIn(text, idx - 1) : -1) {
        const int at = offset + int(idx);
        if (accept(at, at + n))
            return {at, at + n};
    }
    return {-1, -1};
}

} // namespace

bool TextSearch::wholeTextPays(int ahead, qint64 read) const
{
    // Not in a bulk edit: there every search follows a change, so each copy would
    // serve one search only.
    return !m_bulk && read >= kPieceBudget && qint64(ahead) * 4 >= m_pieces.characterCount();
}

TextSearch::Match TextSearch::forward(const QString &text, int lo, int hi, int options) const
{
    const Needle needle(text, (options & MatchCase) ? Qt::CaseSensitive : Qt::CaseInsensitive);
    const bool words = options & WholeWord;
    const auto accept = [this, words](int begin, int end) {
        return !words || (isWordBoundary(begin) && isWordBoundary(end));
    };
    const int n = int(text.size());
    int size = kFirstPiece;
    qint64 read = 0;
    for (int begin = lo; hi - begin >= n; size = std::min(size * 2, kLargestPiece)) {
        std::pair<int, int> m;
        if (wholeTextPays(hi - begin, read)) {
            const QString all = m_pieces.flatText(0, m_pieces.flatEnd(), QString(QChar(kParagraphSeparator)));
            m = scanForward(QStringView(all).sliced(begin, hi - begin), begin, needle, accept);
            return {m.first, m.second};
        }
        const int end = int(std::min<qint64>(hi, qint64(begin) + size + n - 1));
        m = scanForward(m_pieces.flatText(begin, end, QString(QChar(kParagraphSeparator))), begin, needle, accept);
        if (m.first >= 0)
            return {m.first, m.second};
        if (end == hi)
            break;
        read += end - begin;
        // The next piece starts where an occurrence cut off by this one's end would.
        begin = end - n + 1;
    }
    return {};
}

TextSearch::Match TextSearch::backward(const QString &text, int lo, int top, int options) const
{
    // The occurrence begins between lo and top.
    const Needle needle(text, (options & MatchCase) ? Qt::CaseSensitive : Qt::CaseInsensitive);
    const bool words = options & WholeWord;
    const auto accept = [this, words](int begin, int end) {
        return !words || (isWordBoundary(begin) && isWordBoundary(end));
    };
    const int n = int(text.size());
    const int last = m_pieces.flatEnd();
    int size = kFirstPiece;
    qint64 read = 0;
    for (; top >= lo; size = std::min(size * 2, kLargestPiece)) {
        std::pair<int, int> m;
        const int end = int(std::min<qint64>(last, qint64(top) + n));
        if (wholeTextPays(top - lo, read)) {
            const QString all = m_pieces.flatText(0, m_pieces.flatEnd(), QString(QChar(kParagraphSeparator)));
            m = scanBackward(QStringView(all).sliced(lo, end - lo), lo, top - lo, needle, accept);
            return {m.first, m.second};
        }
        const int begin = int(std::max<qint64>(lo, qint64(top) - size + 1));
        m = scanBackward(m_pieces.flatText(begin, end, QString(QChar(kParagraphSeparator))), begin, top - begin, needle, accept);
        if (m.first >= 0)
            return {m.first, m.second};
        read += end - begin;
        top = begin - 1;
    }
    return {};
}

bool TextSearch::isWordBoundary(int flatPos) const
{
    // A line break counts as a boundary; so do the text's two ends. A piece boundary
    // is none of these: the characters on both sides of it are looked at.
    if (flatPos <= 0 || flatPos >= m_pieces.flatEnd())
        return true;
    const QChar before = m_pieces.flatCharAt(flatPos - 1);
    const QChar after = m_pieces.flatCharAt(flatPos);
    if (before == QChar(kParagraphSeparator) || after == QChar(kParagraphSeparator))
        return true;
    return vorni::isWordBoundary(before, after);
}

TextSearch::Match TextSearch::find(const QString &text, qsizetype start, qsizetype end, int options) const
{
    if (text.isEmpty())
        return {};
    // Upward when the end lies before the start. Either way the occurrence lies wholly
    // inside the range, so a start carried below 0 searches the empty range at 0.
    const bool upward = end < start;
    const qsizetype length = m_pieces.textLength();
    const qsizetype lo = std::clamp<qsizetype>(upward ? end : start, 0, length);
    const qsizetype hi = std::clamp<qsizetype>(upward ? start : end, 0, length);
    // In the document a line break is one U+2029, so one search covers text across lines.
    QString needle = normaliseLineBreaks(text);
    needle.replace(QLatin1Char('\n'), QChar(kParagraphSeparator));
    // The search runs in flat positions, where a piece boundary takes no room.
    const int qlo = m_pieces.toFlat(m_pieces.toQt(lo, true));
    const int qhi = m_pieces.toFlat(m_pieces.toQt(hi, false));
    if (qlo > qhi)
        return {};
    // Upward, the last occurrence that ends by the start: it begins at qhi - length at the latest.
    const int latestBegin = qhi - int(needle.size());
    if (upward && latestBegin < qlo)
        return {};
    return upward ? backward(needle, qlo, latestBegin, options) : forward(needle, qlo, qhi, options);
}

} // namespace vorni
