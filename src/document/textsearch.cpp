#include "document/textsearch.h"

#include "document/linebreaks.h"
#include "search/textmatch.h"
#include "textbuffer/textbuffer.h"

#include <QList>
#include <algorithm>

namespace vorni {

namespace {

Qt::CaseSensitivity caseOf(int options)
{
    return (options & TextSearch::MatchCase) ? Qt::CaseSensitive : Qt::CaseInsensitive;
}

bool sameText(QStringView a, QStringView b, Qt::CaseSensitivity cs)
{
    return a.size() == b.size() && a.compare(b, cs) == 0;
}

} // namespace

QString TextSearch::needleOf(const QString &text)
{
    QString needle = normaliseLineBreaks(text);
    needle.replace(QChar(kParagraphSeparator), QLatin1Char('\n'));
    return needle;
}

bool TextSearch::isWordBoundary(qsizetype flat) const
{
    // The text's two ends are boundaries; at() gives '\n' at a line break, which is no
    // word character.
    if (flat <= 0 || flat >= m_buffer.length())
        return true;
    return vorni::isWordBoundary(m_buffer.at(flat - 1), m_buffer.at(flat));
}

TextSearch::Match TextSearch::find(const QString &text, qsizetype lo, qsizetype hi, bool upward, int options) const
{
    if (text.isEmpty() || lo > hi)
        return {};
    const QString needle = needleOf(text);
    if (!upward)
        return forward(needle, lo, hi, options);
    // Upward, the last occurrence that ends by hi: it begins at hi - its length at the latest.
    const qsizetype latestBegin = hi - needle.size();
    if (latestBegin < lo)
        return {};
    return backward(needle, lo, latestBegin, options);
}

TextSearch::Match TextSearch::forward(const QString &needle, qsizetype lo, qsizetype hi, int options) const
{
    const qsizetype n = needle.size();
    if (n == 0 || hi - lo < n)
        return {};
    if (needle.contains(QLatin1Char('\n')))
        return acrossLinesForward(needle, lo, hi, options);
    const TextNeedle wanted(needle, caseOf(options));
    const bool words = options & WholeWord;
    Match found;
    // Each run is a line, or the rest of the first one: no occurrence here crosses two.
    m_buffer.forEachRun(lo, [&](qsizetype start, QStringView run, bool) {
        if (start + n > hi)
            return false;
        const QStringView within = run.first(std::min(run.size(), hi - start));
        // The characters beside an occurrence, from the run where it holds them.
        const auto charAt = [&](qsizetype flat) {
            if (flat >= start && flat < start + run.size())
                return run[flat - start];
            return m_buffer.at(flat);
        };
        const auto wholeWordAt = [&](qsizetype flat) {
            if (flat <= 0 || flat >= m_buffer.length())
                return true;
            return vorni::isWordBoundary(charAt(flat - 1), charAt(flat));
        };
        for (qsizetype i = wanted.in(within, 0); i >= 0; i = wanted.in(within, i + 1)) {
            const qsizetype at = start + i;
            if (!words || (wholeWordAt(at) && wholeWordAt(at + n))) {
                found = {at, at + n};
                return false;
            }
        }
        return within.size() == run.size();
    });
    return found;
}

TextSearch::Match TextSearch::backward(const QString &needle, qsizetype lo, qsizetype top, int options) const
{
    const qsizetype n = needle.size();
    if (n == 0 || top < lo)
        return {};
    if (needle.contains(QLatin1Char('\n')))
        return acrossLinesBackward(needle, lo, top, options);
    const TextNeedle wanted(needle, caseOf(options));
    const bool words = options & WholeWord;
    // Line by line from the one the latest occurrence would end in: none crosses a line.
    for (int line = m_buffer.lineAt(std::min(top + n, m_buffer.length())); line >= 0; --line) {
        const qsizetype start = m_buffer.lineStart(line);
        const QStringView text = m_buffer.lineView(line);
        // The occurrences that may begin in this line begin in [first, last].
        const qsizetype first = std::max(lo, start);
        const qsizetype last = std::min(top, start + text.size() - n);
        if (first <= last) {
            const QStringView part = text.sliced(first - start, last + n - first);
            for (qsizetype i = wanted.lastIn(part, last - first); i >= 0; i = i > 0 ? wanted.lastIn(part, i - 1) : -1) {
                const qsizetype at = first + i;
                if (!words || (isWordBoundary(at) && isWordBoundary(at + n)))
                    return {at, at + n};
            }
        }
        if (start <= lo)
            break;
    }
    return {};
}

bool TextSearch::linesMatch(int line, const QList<QStringView> &parts, Qt::CaseSensitivity cs) const
{
    // The first part ends a line, the last begins one, those between are whole lines.
    const int last = line + int(parts.size()) - 1;
    if (last >= m_buffer.lineCount())
        return false;
    const QStringView head = m_buffer.lineView(line);
    if (head.size() < parts.first().size() || !sameText(head.last(parts.first().size()), parts.first(), cs))
        return false;
    for (int i = 1; i + 1 < parts.size(); ++i) {
        if (!sameText(m_buffer.lineView(line + i), parts[i], cs))
            return false;
    }
    const QStringView tail = m_buffer.lineView(last);
    return tail.size() >= parts.last().size() && sameText(tail.first(parts.last().size()), parts.last(), cs);
}

TextSearch::Match TextSearch::acrossLinesForward(const QString &needle, qsizetype lo, qsizetype hi, int options) const
{
    // An occurrence holding a line break starts at a fixed distance before a line's end:
    // each line is one candidate.
    const QList<QStringView> parts = QStringView(needle).split(QLatin1Char('\n'));
    const qsizetype headSize = parts.first().size();
    const Qt::CaseSensitivity cs = caseOf(options);
    const bool words = options & WholeWord;
    const qsizetype n = needle.size();
    for (int line = m_buffer.lineAt(lo), lines = m_buffer.lineCount(); line < lines; ++line) {
        const qsizetype start = m_buffer.lineStart(line);
        const qsizetype begin = start + m_buffer.lineLength(line) - headSize;
        if (begin + n > hi)
            break;
        if (begin < lo || begin < start || !linesMatch(line, parts, cs))
            continue;
        if (words && !(isWordBoundary(begin) && isWordBoundary(begin + n)))
            continue;
        return {begin, begin + n};
    }
    return {};
}

TextSearch::Match TextSearch::acrossLinesBackward(const QString &needle, qsizetype lo, qsizetype top, int options) const
{
    const QList<QStringView> parts = QStringView(needle).split(QLatin1Char('\n'));
    const qsizetype headSize = parts.first().size();
    const Qt::CaseSensitivity cs = caseOf(options);
    const bool words = options & WholeWord;
    const qsizetype n = needle.size();
    for (int line = m_buffer.lineAt(top + headSize); line >= 0; --line) {
        const qsizetype start = m_buffer.lineStart(line);
        const qsizetype begin = start + m_buffer.lineLength(line) - headSize;
        if (begin < lo)
            break;
        if (begin > top || begin < start || !linesMatch(line, parts, cs))
            continue;
        if (words && !(isWordBoundary(begin) && isWordBoundary(begin + n)))
            continue;
        return {begin, begin + n};
    }
    return {};
}

} // namespace vorni
