#include "checker/textlines.h"

#include <algorithm>

namespace vorni {

TextLines::TextLines(QStringView text) : m_text(text)
{
    m_starts.push_back(0);
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == u'\r') {
            if (i + 1 < n && text[i + 1] == u'\n')
                ++i;
            m_starts.push_back(i + 1);
        } else if (c == u'\n') {
            m_starts.push_back(i + 1);
        }
    }
}

qsizetype TextLines::lineStart(qsizetype line) const
{
    if (line < 1)
        return 0;
    if (line > lineCount())
        return m_text.size();
    return m_starts[size_t(line - 1)];
}

qsizetype TextLines::lineEnd(qsizetype line) const
{
    if (line < 1)
        return 0;
    if (line >= lineCount())
        return m_text.size();
    qsizetype end = m_starts[size_t(line)];
    // Back over the line end: LF, CR or CR LF.
    if (end > 0 && m_text[end - 1] == u'\n')
        --end;
    if (end > 0 && m_text[end - 1] == u'\r')
        --end;
    return std::max(end, lineStart(line));
}

qsizetype TextLines::tidyPosition(int line, int column, int tabSize) const
{
    return tidyPositions({{line, column}}, tabSize).front();
}

std::vector<qsizetype> TextLines::tidyPositions(const std::vector<std::pair<int, int>> &places, int tabSize) const
{
    std::vector<size_t> order(places.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return places[a] < places[b]; });
    std::vector<qsizetype> positions(places.size());
    // Where the walk stands: a line, a position in it and tidy's column there.
    qsizetype line = 0;
    qsizetype pos = 0;
    qsizetype col = 1;
    qsizetype end = 0;
    for (size_t i : order) {
        const auto [wantedLine, wantedColumn] = places[i];
        if (wantedLine < 1) {
            positions[i] = 0;
            continue;
        }
        if (wantedLine > lineCount()) {
            positions[i] = m_text.size();
            continue;
        }
        if (wantedLine != line) {
            line = wantedLine;
            pos = lineStart(line);
            end = lineEnd(line);
            col = 1;
            // Tidy takes a byte order mark at the start for no character.
            if (pos == 0 && end > 0 && m_text[0] == QChar(0xFEFF))
                ++pos;
        }
        while (pos < end && col < wantedColumn) {
            const bool tab = m_text[pos] == u'\t';
            const qsizetype next = tab && tabSize > 0 ? ((col - 1) / tabSize + 1) * tabSize + 1 : col + 1;
            if (next > wantedColumn)
                break; // the column lies inside a tab's stretch: the tab it is
            col = next;
            const bool pair = m_text[pos].isHighSurrogate() && pos + 1 < end && m_text[pos + 1].isLowSurrogate();
            pos += pair ? 2 : 1;
        }
        positions[i] = pos;
    }
    return positions;
}

void TextLines::placeAll(QList<Finding> &findings) const
{
    std::stable_sort(findings.begin(), findings.end(),
                     [](const Finding &a, const Finding &b) { return a.position < b.position; });
    qsizetype line = 1;
    qsizetype walked = 0; // position up to which the characters of line are counted
    qsizetype chars = 0;  // characters of line before walked
    for (Finding &f : findings) {
        const qsizetype pos = std::clamp<qsizetype>(f.position, 0, m_text.size());
        const auto after = std::upper_bound(m_starts.begin(), m_starts.end(), pos);
        const qsizetype at = qsizetype(after - m_starts.begin());
        if (at != line) {
            line = at;
            walked = lineStart(line);
            chars = 0;
        }
        for (; walked < pos; ++walked) {
            // As the status line counts: a pair of surrogates is one character.
            if (!m_text[walked].isLowSurrogate())
                ++chars;
        }
        f.line = line;
        f.column = chars + 1;
    }
}

} // namespace vorni
