#include "markup/markupmodule.h"

#include "file/textreader.h"
#include "markup/html5markup.h"
#include "file/textformat.h"

#include <QStringList>
#include <cstring>
#include <iterator>

#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#endif

namespace vorni {

namespace {

constexpr char16_t kQuote = u'"';
constexpr char16_t kComma = u',';

// Copies a literal or a string to dst and returns the end of the copy.
template<qsizetype N>
char16_t *put(char16_t *dst, const char16_t (&literal)[N])
{
    std::memcpy(dst, literal, (N - 1) * sizeof(char16_t));
    return dst + N - 1;
}

char16_t *put(char16_t *dst, QStringView s)
{
    if (s.isEmpty()) // a null string has no data to copy from
        return dst;
    std::memcpy(dst, s.utf16(), size_t(s.size()) * sizeof(char16_t));
    return dst + s.size();
}

// The scanner's three states are Outside, Inside a quoted stretch, and Pending (the
// first quote of a doubled pair taken as a literal quote). Pending always consumes
// the second quote of the pair and returns to Inside, so it is folded into Inside's
// step. Cell text goes straight to dst after an opening "<td>"; a last cell that
// stayed empty takes its "<td>" back. Returns the end of what was written.
char16_t *writeCells(char16_t *dst, const char16_t *p, const char16_t *const end, QStringView open = u"<td>")
{
    dst = put(dst, open);
    char16_t *cell = dst;
    bool inQuotes = false;
    while (p < end) {
        const char16_t c = *p++;
        if (inQuotes) {
            if (c != kQuote) {
                *dst++ = c;
            } else if (p < end && *p == kQuote) {
                *dst++ = kQuote;
                ++p;
            } else {
                inQuotes = false;
            }
        } else if (c == kQuote) {
            inQuotes = true;
        } else if (c == kComma) {
            dst = put(dst, u"</td>\r\n");
            dst = put(dst, open);
            cell = dst;
        } else {
            *dst++ = c;
        }
    }
    if (dst == cell)
        return cell - open.size();
    return put(dst, u"</td>\r\n");
}

// The output under construction: a QString sized ahead of what is written and written
// through a pointer, so that appending costs no call and no check per character.
class Writer
{
public:
    explicit Writer(qsizetype estimate) { grow(estimate); }

    // Makes room for n more characters.
    void reserve(qsizetype n)
    {
        if (m_limit - dst < n)
            grow(n);
    }

    QString take()
    {
        m_out.truncate(dst - begin());
        m_out.squeeze();
        return std::move(m_out);
    }

    char16_t *dst = nullptr;

private:
    char16_t *begin() { return reinterpret_cast<char16_t *>(m_out.data()); }

    void grow(qsizetype n)
    {
        const qsizetype used = dst ? dst - begin() : 0;
        const qsizetype capacity = std::max(used + n, m_out.size() * 2);
        // Characters past what is written stay uninitialised, and their pages untouched.
        m_out.reserve(capacity);
        m_out.resize(capacity);
        adviseHugePages(begin(), capacity);
        dst = begin() + used;
        m_limit = begin() + capacity;
    }

    // A table of many megabytes is written once from start to end; huge pages spare
    // the system one page fault for every 4 KB of it.
    static void adviseHugePages(char16_t *p, qsizetype length)
    {
#ifdef MADV_HUGEPAGE
        constexpr quintptr kHuge = 2 * 1024 * 1024;
        const quintptr from = (quintptr(p) + kHuge - 1) & ~(kHuge - 1);
        const quintptr to = quintptr(p + length) & ~(kHuge - 1);
        if (to > from)
            madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
#else
        Q_UNUSED(p);
        Q_UNUSED(length);
#endif
    }

    QString m_out;
    char16_t *m_limit = nullptr;
};

const char16_t *find(const char16_t *p, const char16_t *end, char16_t c)
{
    const qsizetype i = QStringView(p, end - p).indexOf(QChar(c));
    return i < 0 ? end : p + i;
}

// The most that writeCells and a row mark write for a line: its characters, and for
// each comma the tags that close one cell and open the next. A short line is assumed
// to be all commas rather than counted.
qsizetype lineBound(const char16_t *p, const char16_t *end, qsizetype cellStart = 4)
{
    constexpr qsizetype kCellEnd = std::size(u"</td>\r\n") - 1;
    constexpr qsizetype kRowTags = std::size(u"<tr>\r\n</tr>\r\n") - 1;
    const qsizetype length = end - p;
    const qsizetype commas = length < 4096 ? length : QStringView(p, end).count(QChar(kComma));
    return length + (commas + 1) * (cellStart + kCellEnd) + kRowTags;
}

} // namespace

QString MarkupModule::CsvLineToCells(QStringView line)
{
    Writer out(lineBound(line.utf16(), line.utf16() + line.size()));
    out.dst = writeCells(out.dst, line.utf16(), line.utf16() + line.size());
    return out.take();
}

QString MarkupModule::CsvTextToTable(QStringView text, const QString &tableAttributes,
                                     const QString &caption, const QString &captionAlignment)
{
    // Typical tables come out at under twice their source; longer ones grow in place.
    Writer out(text.size() * 2 + tableAttributes.size() + caption.size() + captionAlignment.size() + 64);
    out.dst = put(out.dst, u"<table");
    out.dst = put(out.dst, tableAttributes);
    out.dst = put(out.dst, u">\r\n");
    if (!caption.isEmpty()) {
        if (!captionAlignment.isEmpty()) {
            out.dst = put(out.dst, u"<caption align = \"");
            out.dst = put(out.dst, captionAlignment);
            out.dst = put(out.dst, u"\">");
        } else {
            out.dst = put(out.dst, u"<caption>");
        }
        out.dst = put(out.dst, caption);
        out.dst = put(out.dst, u"</caption>\r\n");
    }
    // The next CR and the next LF are each searched for again only once they are
    // passed, so that a file of LF lines does not look for a CR to its end on every line.
    const char16_t *const end = text.utf16() + text.size();
    const char16_t *p = text.utf16();
    const char16_t *nextCr = find(p, end, u'\r');
    const char16_t *nextLf = find(p, end, u'\n');
    while (p < end) {
        const char16_t *const stop = std::min(nextCr, nextLf);
        out.reserve(lineBound(p, stop));
        out.dst = writeCells(out.dst, p, stop);
        out.dst = put(out.dst, u"<tr>\r\n");
        if (stop == end)
            break;
        p = stop + (stop == nextCr && stop + 1 == nextLf ? 2 : 1);
        if (nextCr < p)
            nextCr = find(p, end, u'\r');
        if (nextLf < p)
            nextLf = find(p, end, u'\n');
    }
    out.reserve(16);
    out.dst = put(out.dst, u"</table>\r\n");
    return out.take();
}

QString html5::csvTable(QStringView text, bool border, Alignment alignment, const QString &caption, bool captionBelow)
{
    QStringList tableStyle;
    if (border)
        tableStyle << QStringLiteral("border: 1px outset");
    if (alignment == Alignment::Left)
        tableStyle << QStringLiteral("float: left");
    else if (alignment == Alignment::Right)
        tableStyle << QStringLiteral("float: right");
    QString start = QStringLiteral("<table");
    if (!tableStyle.isEmpty())
        start += QStringLiteral(" style=\"") + tableStyle.join(QStringLiteral("; ")) + QLatin1Char('"');
    start += QStringLiteral(">\r\n");
    if (!caption.isEmpty()) {
        start += captionBelow ? QStringLiteral("<caption style=\"caption-side: bottom\">") : QStringLiteral("<caption>");
        start += caption + QStringLiteral("</caption>\r\n");
    }
    const QString cellStart = border ? QStringLiteral("<td style=\"border: 1px inset\">") : QStringLiteral("<td>");

    Writer out(text.size() * 2 + start.size() + 64);
    out.dst = put(out.dst, start);
    const char16_t *const end = text.utf16() + text.size();
    const char16_t *p = text.utf16();
    const char16_t *nextCr = find(p, end, u'\r');
    const char16_t *nextLf = find(p, end, u'\n');
    while (p < end) {
        const char16_t *const stop = std::min(nextCr, nextLf);
        out.reserve(lineBound(p, stop, cellStart.size()));
        char16_t *const row = out.dst;
        out.dst = put(out.dst, u"<tr>\r\n");
        char16_t *const cells = out.dst;
        out.dst = writeCells(out.dst, p, stop, cellStart);
        // A line without cells makes no row.
        out.dst = out.dst == cells ? row : put(out.dst, u"</tr>\r\n");
        if (stop == end)
            break;
        p = stop + (stop == nextCr && stop + 1 == nextLf ? 2 : 1);
        if (nextCr < p)
            nextCr = find(p, end, u'\r');
        if (nextLf < p)
            nextLf = find(p, end, u'\n');
    }
    out.reserve(16);
    out.dst = put(out.dst, u"</table>\r\n");
    return out.take();
}

QString html5::csvFileTable(const QString &path, bool border, Alignment alignment, const QString &caption,
                            bool captionBelow)
{
    const QString text = readTextFile(path, false).text;
    return csvTable(text, border, alignment, caption, captionBelow);
}

QString MarkupModule::CsvFileToTable(const QString &path, const QString &tableAttributes,
                                     const QString &caption, const QString &captionAlignment)
{
    // The bytes are released before the table is built, so only the decoded text and
    // the table are held at once.
    const QString text = readTextFile(path, false).text;
    return CsvTextToTable(text, tableAttributes, caption, captionAlignment);
}

} // namespace vorni
