#include "file/originaltext.h"

#include "codec/cp932.h"
#include "file/textdiff.h"

#include <algorithm>
#include <cstring>

namespace vorni {

using Shift = OriginalText::Shift;

namespace {

constexpr char16_t kBreak = 0x2029;

// Past this many insertions and deletions (a rewrite, Replace All over a long page)
// the texts are lined up line by line instead: the walk's memory grows with the
// square of the count.
constexpr qsizetype kMaxEdits = 1000;

std::optional<Shift> escapeAt(QByteArrayView bytes, qsizetype i)
{
    if (i + 2 >= bytes.size() || bytes[i] != '\x1B')
        return std::nullopt;
    const char a = bytes[i + 1];
    const char b = bytes[i + 2];
    if (a == '(' && b == 'B')
        return Shift::Ascii;
    if (a == '(' && b == 'J')
        return Shift::Roman;
    if (a == '$' && b == '@')
        return Shift::Jis1978;
    if (a == '$' && b == 'B')
        return Shift::Jis1983;
    return std::nullopt;
}

Shift shiftAfter(QByteArrayView bytes, Shift shift)
{
    for (qsizetype i = bytes.indexOf('\x1B'); i >= 0; i = bytes.indexOf('\x1B', i + 1))
        if (const std::optional<Shift> s = escapeAt(bytes, i))
            shift = *s;
    return shift;
}

QByteArrayView designation(Shift shift)
{
    switch (shift) {
    case Shift::Ascii: return "\x1B(B";
    case Shift::Roman: return "\x1B(J";
    case Shift::Jis1978: return "\x1B$@";
    case Shift::Jis1983: return "\x1B$B";
    }
    return "\x1B(B";
}

bool isTwoByte(Shift shift)
{
    return shift == Shift::Jis1978 || shift == Shift::Jis1983;
}

// A new character's one-byte code reads the same in the one-byte set in use: JIS X
// 0201 Roman differs from ASCII at 0x5C and 0x7E only.
bool readsAlike(Shift now, Shift wanted, QByteArrayView code)
{
    return !isTwoByte(now) && !isTwoByte(wanted) && code.size() == 1 && code[0] != '\x5C' && code[0] != '\x7E';
}

// One character of an ISO-2022-JP line: the escapes before it, then its code.
struct IsoUnit
{
    qsizetype escapes = 0;
    qsizetype code = 0;
    qsizetype end = 0;
    Shift shift = Shift::Ascii;
};

// Reads the unit at line[at] with shift in use: its escapes, then one character's
// code (none at the end of the line). False for bytes glibc does not read so.
bool readIsoUnit(QByteArrayView line, qsizetype at, Shift shift, IsoUnit &unit)
{
    unit.escapes = at;
    while (at < line.size() && line[at] == '\x1B') {
        const std::optional<Shift> s = escapeAt(line, at);
        if (!s)
            return false;
        shift = *s;
        at += 3;
    }
    unit.code = at;
    unit.shift = shift;
    if (at < line.size()) {
        const uchar b = uchar(line[at]);
        if (b >= 0x80)
            return false;
        // Controls, space and DEL stand alone in a two-byte set too.
        at += isTwoByte(shift) && b > 0x20 && b != 0x7F ? 2 : 1;
        if (at > line.size())
            return false;
    }
    unit.end = at;
    return true;
}

qsizetype commonPrefix(const char16_t *a, const char16_t *b, qsizetype most)
{
    constexpr qsizetype kBlock = 256;
    qsizetype i = 0;
    while (i + kBlock <= most && std::memcmp(a + i, b + i, kBlock * sizeof(char16_t)) == 0)
        i += kBlock;
    while (i < most && a[i] == b[i])
        ++i;
    return i;
}

// Of the most characters before aEnd and bEnd, how many agree going backwards.
qsizetype commonSuffix(const char16_t *aEnd, const char16_t *bEnd, qsizetype most)
{
    constexpr qsizetype kBlock = 256;
    qsizetype i = 0;
    while (i + kBlock <= most && std::memcmp(aEnd - i - kBlock, bEnd - i - kBlock, kBlock * sizeof(char16_t)) == 0)
        i += kBlock;
    while (i < most && aEnd[-i - 1] == bEnd[-i - 1])
        ++i;
    return i;
}

// Writes a text from kept stretches of the original and new stretches, in order. The
// original is walked forward once: by whole lines where it can, by character within
// the lines an edit touches.
class KeptWriter
{
public:
    KeptWriter(const OriginalText &original, QStringView text, QByteArrayView eol, const FreshBytes &fresh)
        : m_o(original), m_text(text), m_eol(eol), m_fresh(fresh), m_iso(original.encoding == TextEncoding::Iso2022Jp)
    {
        m_out.reserve(std::max<qsizetype>(original.bytes.size() + (text.size() - original.text.size()) * 2, 0) + 16);
        enterLine(0);
    }

    // Writes the original's characters [from, to) with their own bytes; the last one,
    // one past the text, is its end and the file's closing shift.
    bool keep(qsizetype from, qsizetype to)
    {
        if (!skipTo(from))
            return false;
        while (m_unit < to) {
            const OriginalText::Line &l = m_o.lines[m_line];
            const qsizetype endUnit = l.textBegin + l.textLength;
            const bool last = m_line + 1 == m_o.lines.size();
            const QByteArrayView line = m_o.lineBytes(m_line);
            if (m_unit == l.textBegin && to > endUnit && (!m_iso || m_now == l.startShift)) {
                m_out += line;
                m_now = l.endShift;
                if (!nextLine(last))
                    break;
                continue;
            }
            if (!m_iso) {
                const qsizetype start = m_byte;
                while (m_unit < std::min(to, endUnit))
                    if (!stepOver())
                        return false;
                m_out += line.sliced(start, m_byte - start);
                if (to > endUnit) {
                    if (m_byte != line.size())
                        return false;
                    if (!nextLine(last))
                        break;
                }
                continue;
            }
            IsoUnit u;
            const Shift before = m_shift;
            if (!readIsoUnit(line, m_byte, m_shift, u))
                return false;
            const bool atEnd = m_unit == endUnit;
            if (atEnd != (u.code == line.size()))
                return false;
            const QByteArrayView escapes = line.sliced(u.escapes, u.code - u.escapes);
            if (m_now == before) {
                // In step with the file: its own shifts as they were.
                m_out += escapes;
                m_now = u.shift;
            } else if (m_now != u.shift && (!atEnd || (!last && !isTwoByte(u.shift)))) {
                // The character's own set, by the file's escape where it had one.
                m_out += escapes.isEmpty() ? designation(u.shift) : escapes;
                m_now = u.shift;
            } else if (atEnd && last && m_now != Shift::Ascii) {
                m_out += designation(Shift::Ascii);
                m_now = Shift::Ascii;
            }
            if (!atEnd) {
                m_out += line.sliced(u.code, u.end - u.code);
                m_byte = u.end;
                m_shift = u.shift;
                ++m_unit;
            } else if (!nextLine(last)) {
                break;
            }
        }
        return true;
    }

    // Writes text[from, to) with the standard bytes.
    void add(qsizetype from, qsizetype to)
    {
        while (from < to) {
            qsizetype stop = m_text.indexOf(QChar(kBreak), from);
            if (stop < 0 || stop > to)
                stop = to;
            if (stop > from)
                addPiece(from, stop);
            if (stop == to)
                break;
            if (m_iso && isTwoByte(m_now)) {
                m_out += designation(Shift::Ascii);
                m_now = Shift::Ascii;
            }
            m_out += m_eol;
            from = stop + 1;
        }
    }

    QByteArray take() { return std::move(m_out); }

private:
    void enterLine(qsizetype line)
    {
        m_line = line;
        m_unit = m_o.lines[line].textBegin;
        m_byte = 0;
        m_shift = m_o.lines[line].startShift;
    }

    // Past the line end of the current line; false after the last line.
    bool nextLine(bool last)
    {
        if (last) {
            m_unit = m_o.text.size() + 1;
            return false;
        }
        m_out += m_eol;
        enterLine(m_line + 1);
        return true;
    }

    // Moves the walk forward to the original's character unit.
    bool skipTo(qsizetype unit)
    {
        const OriginalText::Line &l = m_o.lines[m_line];
        if (unit > l.textBegin + l.textLength) {
            const auto next = std::upper_bound(m_o.lines.cbegin() + m_line + 1, m_o.lines.cend(), unit,
                                               [](qsizetype u, const OriginalText::Line &line) { return u < line.textBegin; });
            enterLine(next - m_o.lines.cbegin() - 1);
        }
        while (m_unit < unit)
            if (!stepOver())
                return false;
        return true;
    }

    // Steps over one character of the current line.
    bool stepOver()
    {
        const QByteArrayView line = m_o.lineBytes(m_line);
        if (m_byte >= line.size())
            return false;
        if (m_iso) {
            IsoUnit u;
            if (!readIsoUnit(line, m_byte, m_shift, u) || u.code == line.size())
                return false;
            m_byte = u.end;
            m_shift = u.shift;
        } else {
            const uchar b = uchar(line[m_byte]);
            if (m_o.encoding == TextEncoding::Cp932)
                m_byte += Cp932::instance().isLeadByte(b) ? 2 : 1;
            else
                m_byte += b == 0x8F ? 3 : (b == 0x8E || (b >= 0xA1 && b <= 0xFE)) ? 2 : 1;
            if (m_byte > line.size())
                return false;
        }
        ++m_unit;
        return true;
    }

    void addPiece(qsizetype from, qsizetype to)
    {
        const QStringView piece = m_text.sliced(from, to - from);
        if (!m_iso) {
            m_fresh(piece, from, m_out);
            return;
        }
        QByteArray bytes;
        m_fresh(piece, from, bytes);
        // The fresh bytes start and end in ASCII; each character goes into the set in
        // use where it reads the same there.
        QList<IsoUnit> units;
        Shift shift = Shift::Ascii;
        for (qsizetype at = 0; at < bytes.size();) {
            IsoUnit u;
            if (!readIsoUnit(bytes, at, shift, u)) {
                units.clear();
                break;
            }
            if (u.code < bytes.size())
                units.append(u);
            shift = u.shift;
            at = u.end;
        }
        if (units.isEmpty()) {
            if (m_now != Shift::Ascii)
                m_out += designation(Shift::Ascii);
            m_out += bytes;
            m_now = Shift::Ascii;
            return;
        }
        for (const IsoUnit &u : std::as_const(units)) {
            const QByteArrayView code = QByteArrayView(bytes).sliced(u.code, u.end - u.code);
            if (m_now != u.shift && !readsAlike(m_now, u.shift, code)) {
                m_out += designation(u.shift);
                m_now = u.shift;
            }
            m_out += code;
        }
    }

    const OriginalText &m_o;
    QStringView m_text;
    QByteArrayView m_eol;
    const FreshBytes &m_fresh;
    const bool m_iso;
    QByteArray m_out;
    // The set the bytes written so far leave in use.
    Shift m_now = Shift::Ascii;
    // Where the walk through the original stands: before character m_unit, m_byte
    // bytes into line m_line, with m_shift in use.
    qsizetype m_line = 0;
    qsizetype m_unit = 0;
    qsizetype m_byte = 0;
    Shift m_shift = Shift::Ascii;
};

} // namespace

std::shared_ptr<OriginalText> OriginalText::pair(QStringView text, const QByteArray &bytes, TextEncoding encoding)
{
    QString own;
    own.resize(text.size());
    char16_t *out = reinterpret_cast<char16_t *>(own.data());
    qsizetype n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == kBreak)
            return nullptr;
        if (c != u'\r' && c != u'\n') {
            out[n++] = c;
            continue;
        }
        out[n++] = kBreak;
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
    }
    own.truncate(n);
    return pairLines(std::move(own), bytes, encoding);
}

std::shared_ptr<OriginalText> OriginalText::pairLines(QString text, const QByteArray &bytes, TextEncoding encoding)
{
    auto original = std::make_shared<OriginalText>();
    original->encoding = encoding;
    original->bytes = bytes;
    original->text = std::move(text);
    const QString &own = original->text;
    Line line;
    for (qsizetype i = own.indexOf(QChar(kBreak)); i >= 0; i = own.indexOf(QChar(kBreak), i + 1)) {
        line.textLength = i - line.textBegin;
        original->lines.append(line);
        line = Line{};
        line.textBegin = i + 1;
    }
    line.textLength = own.size() - line.textBegin;
    original->lines.append(line);

    qsizetype index = 0;
    qsizetype begin = 0;
    const auto close = [&](qsizetype end) {
        if (index >= original->lines.size())
            return false;
        original->lines[index].byteBegin = begin;
        original->lines[index].byteLength = end - begin;
        ++index;
        return true;
    };
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c != '\r' && c != '\n')
            continue;
        if (!close(i))
            return nullptr;
        if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            ++i;
        begin = i + 1;
    }
    if (!close(bytes.size()) || index != original->lines.size())
        return nullptr;
    if (encoding == TextEncoding::Iso2022Jp) {
        Shift shift = Shift::Ascii;
        for (qsizetype i = 0; i < original->lines.size(); ++i) {
            original->lines[i].startShift = shift;
            shift = shiftAfter(original->lineBytes(i), shift);
            original->lines[i].endShift = shift;
        }
    }
    return original;
}

std::optional<QByteArray> writeKeepingBytes(const OriginalText &original, QStringView text, QByteArrayView eol,
                                            const FreshBytes &fresh)
{
    const QStringView old(original.text);
    const qsizetype n = old.size();
    const qsizetype m = text.size();
    const qsizetype head = commonPrefix(old.utf16(), text.utf16(), std::min(n, m));
    const qsizetype tail = commonSuffix(old.utf16() + n, text.utf16() + m, std::min(n, m) - head);
    QList<KeptRun> runs;
    if (head > 0)
        runs.append({0, 0, head});
    if (head + tail < std::max(n, m)) {
        const QStringView a = old.sliced(head, n - head - tail);
        const QStringView b = text.sliced(head, m - head - tail);
        // Enough for edits far apart in a long text, where one walk runs the length of it.
        const qint64 steps = 2 * (a.size() + b.size()) + (qint64(1) << 23);
        const std::optional<QList<KeptRun>> middle = keptRuns(a, b, kMaxEdits, steps);
        if (!middle)
            return std::nullopt;
        for (const KeptRun &r : *middle)
            runs.append({r.before + head, r.after + head, r.length});
    }
    // The end of the text is always kept.
    runs.append({n - tail, m - tail, tail + 1});

    KeptWriter writer(original, text, eol, fresh);
    qsizetype at = 0;
    for (const KeptRun &r : std::as_const(runs)) {
        writer.add(at, r.after);
        if (!writer.keep(r.before, r.before + r.length))
            return std::nullopt;
        at = r.after + r.length;
    }
    return writer.take();
}

} // namespace vorni
