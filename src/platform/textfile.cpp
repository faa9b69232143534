#include "platform/textfile.h"

#include "platform/cp932.h"
#include "platform/messages.h"
#include "platform/originaltext.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace vorni {

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QByteArray kBom("\xEF\xBB\xBF", 3);
const QByteArray kIsoAscii("\x1B(B", 3);

QString describeAt(QStringView text, qsizetype i)
{
    const QChar c = text[i];
    char32_t cp = c.unicode();
    QString shown(c);
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
        cp = QChar::surrogateToUcs4(c, text[i + 1]);
        shown = text.mid(i, 2).toString();
    }
    const QString code = QStringLiteral("U+%1").arg(uint(cp), 4, 16, QLatin1Char('0')).toUpper();
    const bool printable = c.isSurrogate() ? (cp >= 0x10000 && QChar::isPrint(cp)) : c.isPrint();
    return printable ? QStringLiteral("「%1」(%2)").arg(shown, code) : code;
}

qsizetype lineOf(QStringView text, qsizetype index)
{
    qsizetype line = 1;
    for (qsizetype i = 0; i < index; ++i) {
        char16_t c = text[i].unicode();
        if (c == 0x2029 || c == u'\n')
            ++line;
        else if (c == u'\r' && !(i + 1 < index && text[i + 1] == u'\n'))
            ++line;
    }
    return line;
}

const char *iconvName(TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::EucJp: return "EUC-JP";
    case TextEncoding::Iso2022Jp: return "ISO-2022-JP";
    case TextEncoding::Cp932: return "CP932";
    case TextEncoding::Utf8:
    case TextEncoding::Utf8Bom: break;
    }
    return "UTF-8";
}

// One iconv converter for the life of a call.
class Converter
{
public:
    Converter(const char *to, const char *from) : m_cd(iconv_open(to, from)) {}
    ~Converter()
    {
        if (ok())
            iconv_close(m_cd);
    }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;
    bool ok() const { return m_cd != iconv_t(-1); }

    // Converts all of in, appending to out, and ends in the initial shift state.
    // Returns -1, or the input offset of the first sequence that cannot be converted.
    qsizetype run(const char *in, size_t inLen, QByteArray &out)
    {
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        char *inPtr = const_cast<char *>(in);
        size_t inLeft = inLen;
        qsizetype used = out.size();
        out.resize(used + qsizetype(inLen) * 2 + 16);
        for (bool flushing = false;;) {
            char *outPtr = out.data() + used;
            size_t outLeft = size_t(out.size() - used);
            const size_t r = flushing ? iconv(m_cd, nullptr, nullptr, &outPtr, &outLeft)
                                      : iconv(m_cd, &inPtr, &inLeft, &outPtr, &outLeft);
            const int err = errno;
            used = out.size() - qsizetype(outLeft);
            if (r == size_t(-1) && err == E2BIG) {
                out.resize(out.size() * 2 + 16);
                continue;
            }
            if (r == size_t(-1)) {
                out.resize(used);
                return qsizetype(inPtr - in);
            }
            if (flushing)
                break;
            flushing = true;
        }
        out.resize(used);
        return -1;
    }

private:
    iconv_t m_cd;
};

// Line breaks counted as the editor counts them (CR LF, CR and LF each one).
template<typename Units>
qsizetype countLineBreaks(const Units &units)
{
    qsizetype breaks = 0;
    const qsizetype n = units.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (units[i] == '\r') {
            ++breaks;
            if (i + 1 < n && units[i + 1] == '\n')
                ++i;
        } else if (units[i] == '\n') {
            ++breaks;
        }
    }
    return breaks;
}

std::optional<QString> iconvDecode(QByteArrayView bytes, TextEncoding encoding)
{
    Converter cd("UTF-16LE", iconvName(encoding));
    if (!cd.ok())
        return std::nullopt;
    QByteArray out;
    if (cd.run(bytes.data(), size_t(bytes.size()), out) >= 0)
        return std::nullopt;
    QString text(reinterpret_cast<const QChar *>(out.constData()), out.size() / 2);
    // glibc's EUC-JP passes the bytes 0x80 to 0x8D through as C1 controls, which no
    // Japanese text holds: such bytes are not EUC-JP.
    // Nor is an escape that glibc passes through, which starts no known designation,
    // part of an ISO-2022-JP text (nor could it be written back).
    for (QChar c : std::as_const(text))
        if (c.isSurrogate() || (c.unicode() >= 0x80 && c.unicode() <= 0x9F)
            || (encoding == TextEncoding::Iso2022Jp && c.unicode() == 0x1B))
            return std::nullopt;
    // An escape sequence between the CR and the LF of a line end would vanish into
    // one line break: such bytes cannot be written back, so they are no ISO-2022-JP.
    if (encoding == TextEncoding::Iso2022Jp && countLineBreaks(QStringView(text)) != countLineBreaks(bytes))
        return std::nullopt;
    return text;
}

// Strict UTF-8 (no overlong forms, surrogates or code points above U+10FFFF),
// stopping at the first bad byte: a CP932 file fails within its first few kanji.
bool isValidUtf8(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const uchar *>(bytes.data());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const uchar b = p[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        int extra;
        uchar lo = 0x80, hi = 0xBF;
        if (b >= 0xC2 && b <= 0xDF)
            extra = 1;
        else if (b >= 0xE0 && b <= 0xEF) {
            extra = 2;
            if (b == 0xE0)
                lo = 0xA0;
            else if (b == 0xED)
                hi = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            extra = 3;
            if (b == 0xF0)
                lo = 0x90;
            else if (b == 0xF4)
                hi = 0x8F;
        } else {
            return false;
        }
        if (i + extra >= n)
            return false;
        if (p[i + 1] < lo || p[i + 1] > hi)
            return false;
        for (int k = 2; k <= extra; ++k)
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
        i += extra + 1;
    }
    return true;
}

std::optional<QString> utf8Decode(QByteArrayView bytes)
{
    if (!isValidUtf8(bytes))
        return std::nullopt;
    // Stateless: a BOM inside the text is a character like any other.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return std::nullopt;
    return text;
}

std::optional<QString> decodeIn(const QByteArray &bytes, TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Cp932: {
        QString text;
        if (Cp932::instance().decode(bytes, text, false) >= 0)
            return std::nullopt;
        return text;
    }
    case TextEncoding::Utf8:
    case TextEncoding::Utf8Bom:
        return utf8Decode(bytes);
    case TextEncoding::EucJp:
    case TextEncoding::Iso2022Jp:
        return iconvDecode(bytes, encoding);
    }
    return std::nullopt;
}

// A surrogate without its partner is no character: UTF-8 cannot hold it either, and
// Qt's encoder would write '?' in its place.
qsizetype firstLoneSurrogate(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            return i;
    }
    return -1;
}

// Encodes a piece of text that holds no line break and appends it to out. Returns the
// index of the first character that the encoding cannot hold, or -1.
class SegmentEncoder
{
public:
    explicit SegmentEncoder(TextEncoding encoding) : m_encoding(encoding)
    {
        if (encoding == TextEncoding::EucJp || encoding == TextEncoding::Iso2022Jp) {
            m_to = std::make_unique<Converter>(iconvName(encoding), "UTF-16LE");
            m_back = std::make_unique<Converter>("UTF-16LE", iconvName(encoding));
        }
    }

    qsizetype encode(QStringView text, QByteArray &out)
    {
        switch (m_encoding) {
        case TextEncoding::Cp932:
            return Cp932::instance().encode(text, out, false);
        case TextEncoding::Utf8:
        case TextEncoding::Utf8Bom: {
            const qsizetype lone = firstLoneSurrogate(text);
            if (lone >= 0)
                return lone;
            out += text.toUtf8();
            return -1;
        }
        case TextEncoding::EucJp:
        case TextEncoding::Iso2022Jp:
            return encodeIconv(text, out);
        }
        return 0;
    }

private:
    // iconv may map a character onto another one without a word, so what it wrote is
    // read back; where that differs, the culprit is found character by character.
    qsizetype encodeIconv(QStringView text, QByteArray &out)
    {
        if (!m_to->ok() || !m_back->ok())
            return text.isEmpty() ? -1 : 0;
        const qsizetype lone = firstLoneSurrogate(text);
        const qsizetype base = out.size();
        qsizetype bad = m_to->run(reinterpret_cast<const char *>(text.utf16()), size_t(text.size()) * 2, out);
        if (bad < 0 && readsBack(QByteArrayView(out).sliced(base), text) && lone < 0)
            return -1;
        out.resize(base);
        for (qsizetype i = 0; i < text.size(); ++i) {
            const qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
            QByteArray one;
            if (text[i].isSurrogate() && n == 1)
                return i;
            if (m_to->run(reinterpret_cast<const char *>(text.utf16() + i), size_t(n) * 2, one) >= 0
                || !readsBack(one, text.mid(i, n)))
                return i;
            i += n - 1;
        }
        return 0;
    }

    bool readsBack(QByteArrayView bytes, QStringView text)
    {
        QByteArray back;
        if (m_back->run(bytes.data(), size_t(bytes.size()), back) >= 0)
            return false;
        return QStringView(reinterpret_cast<const QChar *>(back.constData()), back.size() / 2) == text;
    }

    TextEncoding m_encoding;
    std::unique_ptr<Converter> m_to;
    std::unique_ptr<Converter> m_back;
};

QString cannotHold(QStringView text, qsizetype index, qsizetype line, TextEncoding encoding)
{
    if (encoding == TextEncoding::Utf8 || encoding == TextEncoding::Utf8Bom)
        return messages::cannotHold(line, describeAt(text, index));
    return messages::cannotHoldIn(line, describeAt(text, index), encodingName(encoding));
}

struct Range
{
    qsizetype begin = 0;
    qsizetype length = 0;
};

// The lines of a document: every CR LF, CR, LF and U+2029 ends one (U+2028 is a
// character of the line, as a UTF-8 file may hold it).
QList<Range> documentLines(QStringView text)
{
    QList<Range> lines;
    qsizetype begin = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c != u'\r' && c != u'\n' && c != 0x2029)
            continue;
        lines.append({begin, i - begin});
        if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
            ++i;
        begin = i + 1;
    }
    lines.append({begin, n - begin});
    return lines;
}

} // namespace

QString encodingName(TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Cp932: return QStringLiteral("Shift-JIS");
    case TextEncoding::Utf8: return QStringLiteral("UTF-8");
    case TextEncoding::Utf8Bom: return QStringLiteral("UTF-8 (BOM付き)");
    case TextEncoding::EucJp: return QStringLiteral("EUC-JP");
    case TextEncoding::Iso2022Jp: return QStringLiteral("ISO-2022-JP");
    }
    return QString();
}

QString charsetName(TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Cp932: return QStringLiteral("Shift_JIS");
    case TextEncoding::Utf8:
    case TextEncoding::Utf8Bom: return QStringLiteral("UTF-8");
    case TextEncoding::EucJp: return QStringLiteral("EUC-JP");
    case TextEncoding::Iso2022Jp: return QStringLiteral("ISO-2022-JP");
    }
    return QString();
}

std::optional<TextEncoding> encodingOfCharset(QStringView name)
{
    const QString n = name.trimmed().toString().toLower().remove(QLatin1Char('-')).remove(QLatin1Char('_'));
    if (n == QLatin1String("shiftjis") || n == QLatin1String("sjis") || n == QLatin1String("xsjis")
        || n == QLatin1String("windows31j") || n == QLatin1String("cp932") || n == QLatin1String("ms932")
        || n == QLatin1String("mskanji") || n == QLatin1String("csshiftjis"))
        return TextEncoding::Cp932;
    if (n == QLatin1String("utf8"))
        return TextEncoding::Utf8;
    if (n == QLatin1String("eucjp") || n == QLatin1String("xeucjp") || n == QLatin1String("cseucpkdfmtjapanese"))
        return TextEncoding::EucJp;
    if (n == QLatin1String("iso2022jp") || n == QLatin1String("csiso2022jp"))
        return TextEncoding::Iso2022Jp;
    return std::nullopt;
}

namespace {

// The head of a page (up to "</head" or, without one, "<body") with its comments
// blanked out, so that nothing commented out counts; positions stay those of text.
QString headOutsideComments(QStringView text)
{
    const auto endIn = [](QStringView part) {
        qsizetype end = part.indexOf(QLatin1String("</head"), 0, Qt::CaseInsensitive);
        return end >= 0 ? end : part.indexOf(QLatin1String("<body"), 0, Qt::CaseInsensitive);
    };
    qsizetype end = endIn(text);
    QString head;
    for (qsizetype at = 0;;) {
        const qsizetype comment = text.indexOf(QLatin1String("<!--"), at);
        if (comment < 0 || (end >= 0 && end < comment)) {
            head += text.sliced(at, (end < 0 ? text.size() : end) - at);
            return head;
        }
        head += text.sliced(at, comment - at);
        const qsizetype close = text.indexOf(QLatin1String("-->"), comment + 4);
        at = close < 0 ? text.size() : close + 3;
        head += QString(at - comment, QLatin1Char(' '));
        if (end >= 0 && end < at) {
            // That end was commented out: the head goes on.
            const qsizetype next = endIn(text.sliced(at));
            end = next < 0 ? -1 : at + next;
        }
    }
}

} // namespace

std::optional<CharsetDeclaration> findCharsetDeclaration(QStringView text)
{
    const QString head = headOutsideComments(text);
    static const QRegularExpression meta(QStringLiteral("<meta\\b[^>]*>"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression charset(QStringLiteral("charset\\s*=\\s*[\"']?\\s*([A-Za-z0-9_.:\\-]+)"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression contentType(QStringLiteral("http-equiv\\s*=\\s*[\"']?\\s*content-type"),
                                                QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression direct(QStringLiteral("<meta\\s+([^>]*\\s)?charset\\s*="), QRegularExpression::CaseInsensitiveOption);
    for (auto it = meta.globalMatch(head); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString tag = m.captured();
        if (!direct.match(tag).hasMatch() && !contentType.match(tag).hasMatch())
            continue;
        const QRegularExpressionMatch c = charset.match(tag);
        if (!c.hasMatch())
            continue;
        return CharsetDeclaration{m.capturedStart() + c.capturedStart(1), c.capturedLength(1), c.captured(1)};
    }
    return std::nullopt;
}

QString lineEndName(LineEnd lineEnd)
{
    switch (lineEnd) {
    case LineEnd::CrLf: return QStringLiteral("CR LF");
    case LineEnd::Lf: return QStringLiteral("LF");
    case LineEnd::Cr: return QStringLiteral("CR");
    }
    return QString();
}

FileError::FileError(Kind kind, QString message)
    : m_kind(kind), m_message(std::move(message)), m_utf8(m_message.toUtf8())
{
}

namespace {

// The byte length of each character's code in a line of a stateless multi-byte
// encoding, or nothing when the line cannot be walked so.
std::optional<QList<qsizetype>> codeLengths(QByteArrayView bytes, TextEncoding encoding, qsizetype characters)
{
    QList<qsizetype> lengths;
    lengths.reserve(characters);
    for (qsizetype i = 0; i < bytes.size();) {
        const uchar b = uchar(bytes[i]);
        qsizetype n = 1;
        if (encoding == TextEncoding::Cp932)
            n = Cp932::instance().isLeadByte(b) ? 2 : 1;
        else if (encoding == TextEncoding::EucJp)
            n = b == 0x8F ? 3 : (b == 0x8E || (b >= 0xA1 && b <= 0xFE)) ? 2 : 1;
        else
            return std::nullopt;
        lengths.append(n);
        i += n;
        if (i > bytes.size())
            return std::nullopt;
    }
    if (lengths.size() != characters)
        return std::nullopt;
    return lengths;
}

QByteArray lineEndBytes(LineEnd lineEnd)
{
    switch (lineEnd) {
    case LineEnd::CrLf: return QByteArrayLiteral("\r\n");
    case LineEnd::Lf: return QByteArrayLiteral("\n");
    case LineEnd::Cr: return QByteArrayLiteral("\r");
    }
    return QByteArrayLiteral("\r\n");
}

// CR LF, CR and LF as the editor's U+2029.
QString asParagraphs(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            out += QChar(0x2029);
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                ++i;
        } else {
            out += c;
        }
    }
    return out;
}

// Line by line: lines the same as read, and the unchanged ends of a line edited in
// place, keep their bytes.
QByteArray encodeByLines(QStringView text, TextEncoding encoding, LineEnd lineEnd, const OriginalText *original)
{
    const QList<Range> lines = documentLines(text);
    const QByteArray eol = lineEndBytes(lineEnd);
    const bool iso = encoding == TextEncoding::Iso2022Jp;
    SegmentEncoder encoder(encoding);
    QByteArray out;
    out.reserve(text.size() + text.size() / 2 + 16);
    if (encoding == TextEncoding::Utf8Bom)
        out += kBom;

    auto fresh = [&](QStringView piece, qsizetype lineNo, qsizetype offset) {
        const qsizetype bad = encoder.encode(piece, out);
        if (bad >= 0)
            throw FileError(FileError::Unencodable, cannotHold(text, offset + bad, lineNo + 1, encoding));
    };

    // Lines the same at both ends pair up by position; between them, by content.
    qsizetype same = 0;
    qsizetype sameEnd = 0;
    QHash<QStringView, QList<qsizetype>> byText;
    qsizetype origCount = 0;
    if (original) {
        origCount = original->lines.size();
        const qsizetype most = std::min(origCount, lines.size());
        auto lineAt = [&](qsizetype j) { return text.mid(lines[j].begin, lines[j].length); };
        while (same < most && lineAt(same) == original->lineText(same))
            ++same;
        while (sameEnd < most - same && lineAt(lines.size() - 1 - sameEnd) == original->lineText(origCount - 1 - sameEnd))
            ++sameEnd;
        for (qsizetype i = same; i < origCount - sameEnd; ++i)
            byText[original->lineText(i)].append(i);
    }

    bool plain = true;
    qsizetype previous = -2;
    for (qsizetype j = 0; j < lines.size(); ++j) {
        if (j > 0)
            out += eol;
        const QStringView line = text.mid(lines[j].begin, lines[j].length);
        qsizetype use = -1;
        qsizetype aligned = -1;
        if (original) {
            if (j < same)
                aligned = j;
            else if (j >= lines.size() - sameEnd)
                aligned = origCount - (lines.size() - j);
            else if (same + (j - same) < origCount - sameEnd)
                aligned = j;
            if (aligned >= 0 && original->lineText(aligned) == line) {
                use = aligned;
            } else if (const auto it = byText.constFind(line); it != byText.constEnd()) {
                use = it->first();
                for (qsizetype i : *it) {
                    if (i > previous) {
                        use = i;
                        break;
                    }
                }
            }
            if (use >= 0 && !original->lines[use].startsPlain() && use != previous + 1)
                use = -1;
        }
        if (use >= 0) {
            if (!plain && use != previous + 1)
                out += kIsoAscii;
            out += original->lineBytes(use);
            plain = original->lines[use].endsPlain();
            previous = use;
            continue;
        }
        if (!plain)
            out += kIsoAscii;
        plain = true;
        previous = -2;
        std::optional<QList<qsizetype>> lengths;
        if (aligned >= 0 && !iso)
            lengths = codeLengths(original->lineBytes(aligned), encoding, original->lines[aligned].textLength);
        if (!lengths) {
            fresh(line, j, lines[j].begin);
            continue;
        }
        // An edited line: its unchanged beginning and end keep their codes.
        const QStringView was = original->lineText(aligned);
        const QByteArrayView wasBytes = original->lineBytes(aligned);
        qsizetype head = 0;
        while (head < line.size() && head < was.size() && line[head] == was[head])
            ++head;
        qsizetype tail = 0;
        while (tail < line.size() - head && tail < was.size() - head
               && line[line.size() - 1 - tail] == was[was.size() - 1 - tail])
            ++tail;
        qsizetype headBytes = 0;
        for (qsizetype k = 0; k < head; ++k)
            headBytes += (*lengths)[k];
        qsizetype tailBytes = 0;
        for (qsizetype k = 0; k < tail; ++k)
            tailBytes += (*lengths)[lengths->size() - 1 - k];
        out += wasBytes.first(headBytes);
        fresh(line.mid(head, line.size() - head - tail), j, lines[j].begin + head);
        out += wasBytes.last(tailBytes);
    }
    if (!plain && previous != origCount - 1)
        out += kIsoAscii;
    return out;
}

} // namespace

QByteArray encodeDocument(QStringView text, TextEncoding encoding, LineEnd lineEnd, const OriginalText *original)
{
    if (original && original->encoding != encoding)
        original = nullptr;
    // The usual case, a CP932 document with CR LF and nothing read to keep, in one go.
    if (!original && encoding == TextEncoding::Cp932 && lineEnd == LineEnd::CrLf
        && !text.contains(QLatin1Char('\r')) && !text.contains(QLatin1Char('\n'))) {
        QByteArray out;
        const qsizetype bad = Cp932::instance().encode(text, out, true);
        if (bad >= 0)
            throw FileError(FileError::Unencodable, cannotHold(text, bad, lineOf(text, bad), encoding));
        return out;
    }
    if (!original)
        return encodeByLines(text, encoding, lineEnd, nullptr);
    // The bytes as read line up with the editor's form of the text.
    QString own;
    if (text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'))) {
        own = asParagraphs(text);
        text = own;
    }
    SegmentEncoder encoder(encoding);
    const FreshBytes fresh = [&](QStringView piece, qsizetype at, QByteArray &out) {
        const qsizetype bad = encoder.encode(piece, out);
        if (bad >= 0)
            throw FileError(FileError::Unencodable, cannotHold(text, at + bad, lineOf(text, at + bad), encoding));
    };
    if (std::optional<QByteArray> kept = writeKeepingBytes(*original, text, lineEndBytes(lineEnd), fresh))
        return std::move(*kept);
    return encodeByLines(text, encoding, lineEnd, original);
}

namespace {

QString unreadableMessage(const QString &path)
{
    return messages::fileInNoEncoding(path);
}

QString notInMessage(const QString &path, TextEncoding encoding)
{
    return messages::fileNotInEncoding(path, encodingName(encoding));
}

// CR LF and lone CR become LF, in one pass over the text.
void normaliseInPlace(QString &text)
{
    if (!text.contains(QLatin1Char('\r')))
        return;
    char16_t *p = reinterpret_cast<char16_t *>(text.data());
    const qsizetype n = text.size();
    qsizetype out = 0;
    for (qsizetype i = 0; i < n; ++i) {
        char16_t c = p[i];
        if (c == u'\r') {
            if (i + 1 < n && p[i + 1] == u'\n')
                ++i;
            c = u'\n';
        }
        p[out++] = c;
    }
    text.truncate(out);
}

// CP932 text with kana is never valid EUC-JP (its kana lead bytes are not EUC-JP),
// while EUC-JP bytes often are valid CP932 and read there as half-width katakana,
// kanji and private-use characters, never kana. So bytes valid in both are EUC-JP
// when that reading holds kana, or when only the CP932 reading needs the private-use
// area.
bool readsBetterAsEucJp(QStringView euc, QStringView cp932)
{
    auto count = [](QStringView text, char16_t lo, char16_t hi) {
        return std::count_if(text.begin(), text.end(), [lo, hi](QChar c) { return c.unicode() >= lo && c.unicode() <= hi; });
    };
    if (count(euc, 0x3041, 0x30FF) > count(cp932, 0x3041, 0x30FF))
        return true;
    return count(cp932, 0xE000, 0xF8FF) > 0 && count(euc, 0xE000, 0xF8FF) == 0;
}

bool hasHalfWidthKanaOrPrivateUse(QStringView text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        return (c.unicode() >= 0xFF61 && c.unicode() <= 0xFF9F) || (c.unicode() >= 0xE000 && c.unicode() <= 0xF8FF);
    });
}

DecodedText finish(QString text, const QByteArray &body, TextEncoding encoding, bool normaliseLineEnds)
{
    DecodedText result;
    result.encoding = encoding;
    bool found = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        LineEnd kind;
        if (text[i] == QLatin1Char('\r')) {
            kind = i + 1 < text.size() && text[i + 1] == QLatin1Char('\n') ? LineEnd::CrLf : LineEnd::Cr;
            if (kind == LineEnd::CrLf)
                ++i;
        } else if (text[i] == QLatin1Char('\n')) {
            kind = LineEnd::Lf;
        } else {
            continue;
        }
        if (!found) {
            result.lineEnd = kind;
            found = true;
        } else if (kind != result.lineEnd) {
            result.mixedLineEnds = true;
        }
    }
    // UTF-8 has one spelling for every character, so only the legacy encodings can
    // need the bytes as read.
    if (encoding == TextEncoding::Cp932 || encoding == TextEncoding::EucJp || encoding == TextEncoding::Iso2022Jp) {
        // Without mixed line ends the text holds the file's own, so a plain encoding of
        // it shows whether every character came in its usual spelling.
        bool same = false;
        if (!result.mixedLineEnds) {
            QByteArray fresh;
            fresh.reserve(body.size());
            same = SegmentEncoder(encoding).encode(text, fresh) < 0 && fresh == body;
        }
        if (!same)
            result.original = OriginalText::pair(text, body, encoding);
    }
    if (normaliseLineEnds)
        normaliseInPlace(text);
    result.text = std::move(text);
    return result;
}

FileStamp stampFromStat(const struct stat &st)
{
    FileStamp stamp;
    stamp.exists = true;
    stamp.size = st.st_size;
    stamp.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    return stamp;
}

// XXH64 with seed 0, fed in 32-byte stripes so that a file can be hashed as it is
// read: four lanes of multiply-rotate rounds, then the tail and a final mix.
class ContentHasher
{
public:
    void addStripes(const uchar *p, qsizetype size)
    {
        for (const uchar *end = p + size; p < end; p += 32) {
            m_v[0] = round(m_v[0], read64(p));
            m_v[1] = round(m_v[1], read64(p + 8));
            m_v[2] = round(m_v[2], read64(p + 16));
            m_v[3] = round(m_v[3], read64(p + 24));
        }
        m_total += quint64(size);
    }
    quint64 finish(const uchar *tail, qsizetype size) const
    {
        quint64 h = kP5;
        if (m_total > 0) {
            h = rotl(m_v[0], 1) + rotl(m_v[1], 7) + rotl(m_v[2], 12) + rotl(m_v[3], 18);
            for (quint64 v : m_v)
                h = (h ^ round(0, v)) * kP1 + kP4;
        }
        h += m_total + quint64(size);
        const uchar *end = tail + size;
        for (; end - tail >= 8; tail += 8)
            h = rotl(h ^ round(0, read64(tail)), 27) * kP1 + kP4;
        if (end - tail >= 4) {
            h = rotl(h ^ (quint64(read32(tail)) * kP1), 23) * kP2 + kP3;
            tail += 4;
        }
        for (; tail < end; ++tail)
            h = rotl(h ^ (quint64(*tail) * kP5), 11) * kP1;
        h ^= h >> 33;
        h *= kP2;
        h ^= h >> 29;
        h *= kP3;
        h ^= h >> 32;
        return h;
    }

private:
    static constexpr quint64 kP1 = 0x9E3779B185EBCA87ULL, kP2 = 0xC2B2AE3D27D4EB4FULL, kP3 = 0x165667B19E3779F9ULL,
                             kP4 = 0x85EBCA77C2B2AE63ULL, kP5 = 0x27D4EB2F165667C5ULL;
    static quint64 rotl(quint64 x, int r) { return (x << r) | (x >> (64 - r)); }
    static quint64 round(quint64 acc, quint64 input) { return rotl(acc + input * kP2, 31) * kP1; }
    static quint64 read64(const uchar *p)
    {
        quint64 v;
        std::memcpy(&v, p, 8);
        return qFromLittleEndian(v);
    }
    static quint32 read32(const uchar *p)
    {
        quint32 v;
        std::memcpy(&v, p, 4);
        return qFromLittleEndian(v);
    }

    quint64 m_v[4] = {kP1 + kP2, kP2, 0, 0 - kP1};
    quint64 m_total = 0;
};

// Reads the open file from its start through a small buffer; false with errno set on
// a failed read.
bool hashFile(int fd, qint64 &size, quint64 &hash)
{
    constexpr qsizetype kBuffer = 1 << 20;
    std::unique_ptr<uchar[]> buffer(new uchar[kBuffer]);
    ContentHasher hasher;
    qsizetype held = 0;
    for (off_t at = 0;;) {
        const ssize_t n = pread(fd, buffer.get() + held, size_t(kBuffer - held), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0) {
            size = qint64(at);
            hash = hasher.finish(buffer.get(), held);
            return true;
        }
        at += n;
        held += n;
        const qsizetype whole = held / 32 * 32;
        hasher.addStripes(buffer.get(), whole);
        std::memmove(buffer.get(), buffer.get() + whole, size_t(held - whole));
        held -= whole;
    }
}

bool sameStamp(const FileStamp &a, const FileStamp &b)
{
    return a.exists == b.exists && a.size == b.size && a.mtimeNs == b.mtimeNs && a.device == b.device && a.inode == b.inode;
}

// The stamp is the opened file's, taken before its bytes are read: a write meanwhile
// shows at the next check as another time.
QByteArray readWholeFile(const QString &path, FileStamp &stamp)
{
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) {
        throw FileError(FileError::NotRegularFile, messages::fileNotRegular(path));
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw FileError(FileError::Unreadable, messages::fileMissing(path));
    }
    if (file.size() > kMaxTextFileBytes) {
        throw FileError(FileError::TooLarge, messages::fileTooLarge(path, kMaxTextFileBytes / (1024 * 1024)));
    }
    struct stat st {};
    const bool stamped = fstat(file.handle(), &st) == 0;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw FileError(FileError::Unreadable, messages::fileMissing(path));
    stamp = stamped ? stampFromStat(st) : FileStamp();
    if (stamped)
        stamp.contentHash = contentHash(bytes);
    return bytes;
}

} // namespace

DecodedText decodeTextAs(const QByteArray &bytes, TextEncoding encoding, const QString &path, bool normaliseLineEnds)
{
    QByteArray body = bytes;
    if (encoding == TextEncoding::Utf8 || encoding == TextEncoding::Utf8Bom) {
        const bool hasBom = bytes.startsWith(kBom);
        encoding = hasBom ? TextEncoding::Utf8Bom : TextEncoding::Utf8;
        if (hasBom)
            body = bytes.sliced(3);
    }
    std::optional<QString> text = decodeIn(body, encoding);
    if (!text)
        throw FileError(FileError::BadBytes, notInMessage(path, encoding));
    return finish(std::move(*text), body, encoding, normaliseLineEnds);
}

DecodedText decodeText(const QByteArray &bytes, const QString &path, bool normaliseLineEnds)
{
    if (bytes.startsWith(kBom)) {
        const QByteArray body = bytes.sliced(3);
        std::optional<QString> text = utf8Decode(body);
        if (!text)
            throw FileError(FileError::BadBytes, unreadableMessage(path));
        return finish(std::move(*text), body, TextEncoding::Utf8Bom, normaliseLineEnds);
    }
    const bool high = std::any_of(bytes.cbegin(), bytes.cend(), [](char c) { return uchar(c) >= 0x80; });
    if (high) {
        // Shift-JIS text of any length is almost never valid UTF-8; the other way
        // round it often is.
        if (std::optional<QString> text = utf8Decode(bytes))
            return finish(std::move(*text), bytes, TextEncoding::Utf8, normaliseLineEnds);
    } else if (bytes.contains("\x1B$B") || bytes.contains("\x1B$@") || bytes.contains("\x1B(J")) {
        if (std::optional<QString> text = iconvDecode(bytes, TextEncoding::Iso2022Jp))
            return finish(std::move(*text), bytes, TextEncoding::Iso2022Jp, normaliseLineEnds);
    }
    std::optional<QString> cp932 = decodeIn(bytes, TextEncoding::Cp932);
    // EUC-JP read as CP932 turns into half-width katakana or private-use characters;
    // without either, CP932 stands.
    std::optional<QString> euc;
    if (high && (!cp932 || hasHalfWidthKanaOrPrivateUse(*cp932)))
        euc = iconvDecode(bytes, TextEncoding::EucJp);
    if (cp932 && euc && readsBetterAsEucJp(*euc, *cp932))
        cp932.reset();
    if (cp932)
        return finish(std::move(*cp932), bytes, TextEncoding::Cp932, normaliseLineEnds);
    if (euc)
        return finish(std::move(*euc), bytes, TextEncoding::EucJp, normaliseLineEnds);
    throw FileError(FileError::BadBytes, unreadableMessage(path));
}

DecodedText readTextFile(const QString &path, bool normaliseLineEnds)
{
    FileStamp stamp;
    DecodedText file = decodeText(readWholeFile(path, stamp), path, normaliseLineEnds);
    file.stamp = stamp;
    return file;
}

DecodedText readTextFileAs(const QString &path, TextEncoding encoding, bool normaliseLineEnds)
{
    FileStamp stamp;
    DecodedText file = decodeTextAs(readWholeFile(path, stamp), encoding, path, normaliseLineEnds);
    file.stamp = stamp;
    return file;
}

QByteArray encodeText(QStringView text, TextEncoding encoding, bool lineBreaksAsCrLf)
{
    QByteArray out;
    if (encoding == TextEncoding::Cp932) {
        const qsizetype bad = Cp932::instance().encode(text, out, lineBreaksAsCrLf);
        if (bad >= 0)
            throw FileError(FileError::Unencodable, cannotHold(text, bad, lineOf(text, bad), encoding));
        return out;
    }
    QString copy = text.toString();
    if (lineBreaksAsCrLf)
        copy.replace(QChar(0x2029), kCrLf);
    if (encoding == TextEncoding::Utf8Bom)
        out = kBom;
    SegmentEncoder encoder(encoding);
    const qsizetype bad = encoder.encode(copy, out);
    if (bad >= 0)
        throw FileError(FileError::Unencodable, cannotHold(copy, bad, lineOf(copy, bad), encoding));
    return out;
}

// ---- Writing ----

namespace {

QString g_recoveryFolder;
std::function<void(WritePoint)> g_writePointHook;
qint64 g_midwayAt = -1;

void reach(WritePoint point)
{
    if (g_writePointHook)
        g_writePointHook(point);
}

// How many of size new bytes are written before the Midway point.
qsizetype midwayOf(qsizetype size)
{
    return g_midwayAt < 0 ? size / 2 : qsizetype(std::min<qint64>(g_midwayAt, size));
}

QString systemReason(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// Why a write failed, in the user's words; a permission problem never blames the disk.
QString reasonFor(int err)
{
    switch (err) {
    case EACCES:
    case EPERM:
        return messages::noWritePermission(systemReason(err));
    case EROFS:
        return messages::readOnlyPlace();
    case ENOSPC:
    case EDQUOT:
        return messages::diskFull();
    case ENOENT:
    case ENOTDIR:
        return messages::noTargetFolder();
    default:
        return messages::writeFailed(systemReason(err));
    }
}

bool writeAll(int fd, const char *data, qsizetype size, off_t at)
{
    while (size > 0) {
        const ssize_t n = pwrite(fd, data, size_t(std::min<qsizetype>(size, 1 << 20)), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        data += n;
        size -= n;
        at += n;
    }
    return true;
}

bool readAll(int fd, QByteArray &out)
{
    struct stat st {};
    const qsizetype chunk = fstat(fd, &st) == 0 && st.st_size > 0 ? qsizetype(st.st_size) + 1 : qsizetype(1) << 16;
    out.resize(0);
    for (off_t at = 0;;) {
        // Sized by the file, one read takes it all; a file that grew meanwhile is read on.
        if (out.size() == qsizetype(at))
            out.resize(qsizetype(at) + chunk);
        const ssize_t n = pread(fd, out.data() + at, size_t(out.size() - qsizetype(at)), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            out.resize(qsizetype(at));
            return n == 0;
        }
        at += n;
    }
}

void syncFolder(const QString &folder)
{
    const int fd = open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

// Writes a new file whole and flushes it to disk; false with errno set on failure.
bool writeNewFile(const QString &path, const QByteArray &bytes)
{
    const int fd = open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool ok = writeAll(fd, bytes.constData(), bytes.size(), 0) && fsync(fd) == 0;
    const int err = errno;
    close(fd);
    if (!ok) {
        QFile::remove(path);
        errno = err;
    }
    return ok;
}

// Puts bytes into the open file fd from its start and cuts it there, flushed.
bool overwrite(int fd, const QByteArray &bytes)
{
    return writeAll(fd, bytes.constData(), bytes.size(), 0) && ftruncate(fd, off_t(bytes.size())) == 0 && fsync(fd) == 0;
}

// overwrite for the new bytes of a save, passing the Midway point.
bool overwriteWithNew(int fd, const QByteArray &bytes)
{
    const qsizetype midway = midwayOf(bytes.size());
    if (!writeAll(fd, bytes.constData(), midway, 0))
        return false;
    reach(WritePoint::Midway);
    return writeAll(fd, bytes.constData() + midway, bytes.size() - midway, off_t(midway))
           && ftruncate(fd, off_t(bytes.size())) == 0 && fsync(fd) == 0;
}

// Makes folder and the folders above it that are missing; false with errno set
// (QDir::mkpath keeps the reason to itself, and the missing folder would then be
// blamed for a refused one).
bool makeFolders(const QString &folder)
{
    const QString path = QDir::cleanPath(QDir(folder).absolutePath());
    for (qsizetype at = path.indexOf(QLatin1Char('/'), 1);; at = path.indexOf(QLatin1Char('/'), at + 1)) {
        const QByteArray part = QFile::encodeName(at < 0 ? path : path.left(at));
        if (mkdir(part.constData(), 0777) != 0 && errno != EEXIST)
            return false;
        if (at < 0)
            return true;
    }
}

ContentKey keyOf(QByteArrayView bytes)
{
    return ContentKey{bytes.size(), contentHash(bytes)};
}

// A record: the old and new bytes' lengths and hashes, one line each, then the
// target's path to the end. An earlier version's record holds the path alone.
QByteArray recordText(const RecoveryCopy &copy)
{
    const auto line = [](const char *name, const ContentKey &key) {
        return QByteArray(name) + ' ' + QByteArray::number(key.length) + ' '
               + QByteArray::number(key.hash, 16).rightJustified(16, '0') + '\n';
    };
    return line("old", *copy.oldBytes) + line("new", *copy.newBytes) + QFileInfo(copy.target).absoluteFilePath().toUtf8();
}

void readRecord(const QByteArray &text, RecoveryCopy &copy)
{
    const QList<QByteArray> lines = text.split('\n');
    const auto key = [](const QByteArray &line, const char *name) -> std::optional<ContentKey> {
        const QList<QByteArray> fields = line.split(' ');
        bool lengthOk = false, hashOk = false;
        if (fields.size() != 3 || fields[0] != name)
            return std::nullopt;
        ContentKey k{fields[1].toLongLong(&lengthOk), fields[2].toULongLong(&hashOk, 16)};
        return lengthOk && hashOk ? std::optional(k) : std::nullopt;
    };
    if (lines.size() >= 3 && key(lines[0], "old") && key(lines[1], "new")) {
        copy.oldBytes = key(lines[0], "old");
        copy.newBytes = key(lines[1], "new");
        copy.target = QString::fromUtf8(text.mid(lines[0].size() + lines[1].size() + 2));
    } else {
        copy.target = QString::fromUtf8(text);
    }
}

std::optional<ContentKey> keyOfFile(const QString &path)
{
    const int fd = open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    ContentKey key;
    const bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && hashFile(fd, key.length, key.hash);
    close(fd);
    return ok ? std::optional(key) : std::nullopt;
}

RecoveryCopy keepCopy(const QString &target, const QByteArray &old, const QByteArray &bytes)
{
    static int counter = 0;
    const QString folder = recoveryFolder();
    if (!makeFolders(folder)) {
        const int err = errno;
        throw FileError(FileError::WriteFailed, messages::cannotSave(target, messages::noBackupMade(folder, reasonFor(err))));
    }
    const QString base = QDir(folder).filePath(QStringLiteral("%1-%2-%3")
                                                   .arg(getpid())
                                                   .arg(QDateTime::currentMSecsSinceEpoch())
                                                   .arg(++counter));
    RecoveryCopy copy{target, base + QStringLiteral(".copy"), base + QStringLiteral(".target"), keyOf(old), keyOf(bytes)};
    const QString pending = base + QStringLiteral(".pending");
    // The record appears only once the copy is whole, so a record always means a copy
    // that can be put back.
    if (!writeNewFile(copy.copy, old) || !writeNewFile(pending, recordText(copy))
        || rename(QFile::encodeName(pending).constData(), QFile::encodeName(copy.record).constData()) != 0) {
        const int err = errno;
        QFile::remove(copy.copy);
        QFile::remove(pending);
        throw FileError(FileError::WriteFailed, messages::cannotSave(target, messages::noBackupMade(folder, reasonFor(err))));
    }
    syncFolder(folder);
    return copy;
}

void writeInPlace(const QString &path, const QByteArray &bytes)
{
    const int fd = open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        struct stat st {};
        if ((err == EACCES || err == EPERM) && stat(QFile::encodeName(path).constData(), &st) == 0
            && (st.st_mode & 0222) == 0)
            throw FileError(FileError::WriteFailed, messages::cannotSave(path, messages::fileReadOnly()));
        throw FileError(FileError::WriteFailed, messages::cannotSave(path, reasonFor(err)));
    }
    QByteArray old;
    if (!readAll(fd, old)) {
        const int err = errno;
        close(fd);
        throw FileError(FileError::WriteFailed, messages::cannotSave(path, reasonFor(err)));
    }
    const RecoveryCopy copy = keepCopy(path, old, bytes);
    // Room for the new bytes is taken first, so a full disk shows before a byte
    // changes; past the end, without lengthening the file, which would then be neither
    // the old bytes nor the new ones.
    int err = 0;
    if (bytes.size() > old.size() && fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, off_t(bytes.size())) != 0
        && errno != EOPNOTSUPP && errno != ENOSYS && errno != EINVAL)
        err = errno;
    if (err == 0) {
        reach(WritePoint::CopyKept);
        QByteArray back;
        if (!overwriteWithNew(fd, bytes))
            err = errno;
        else if (!readAll(fd, back))
            err = errno;
        else if (back != bytes)
            err = EIO;
    }
    if (err != 0) {
        const bool restored = overwrite(fd, old);
        close(fd);
        if (!restored) {
            throw FileError(FileError::WriteFailed,
                            messages::cannotSave(path, messages::backupKeptAt(reasonFor(err), copy.copy)));
        }
        discardRecoveryCopy(copy);
        throw FileError(FileError::WriteFailed, messages::cannotSave(path, reasonFor(err)));
    }
    close(fd);
    reach(WritePoint::Written);
    discardRecoveryCopy(copy);
}

// The names an xattr list call gives, or nullopt when it fails for another reason than
// a file system without extended attributes.
template<typename List>
std::optional<QList<QByteArray>> attributeNames(List list)
{
    for (ssize_t size = 1024;;) {
        QByteArray names(size, '\0');
        const ssize_t n = list(names.data(), size_t(names.size()));
        if (n >= 0) {
            names.truncate(n);
            QList<QByteArray> found = names.split('\0');
            found.removeAll(QByteArray());
            return found;
        }
        if (errno == ENOTSUP)
            return QList<QByteArray>();
        if (errno != ERANGE)
            return std::nullopt;
        size = list(nullptr, 0);
        if (size < 0)
            return std::nullopt;
        size += 256;
    }
}

template<typename Get>
std::optional<QByteArray> attributeValue(Get get)
{
    for (ssize_t size = 256;;) {
        QByteArray value(size, '\0');
        const ssize_t n = get(value.data(), size_t(value.size()));
        if (n >= 0) {
            value.truncate(n);
            return value;
        }
        if (errno != ERANGE)
            return std::nullopt;
        size = get(nullptr, 0);
        if (size < 0)
            return std::nullopt;
        size += 256;
    }
}

// Gives the new file fd the extended attributes of the file at path, its ACL among
// them (system.posix_acl_access), and no others (a default ACL of the folder).
// False when one cannot be read or set by this process.
bool copyAttributes(const QString &path, int fd)
{
    const QByteArray native = QFile::encodeName(path);
    const auto wanted = attributeNames([&](char *list, size_t size) { return listxattr(native.constData(), list, size); });
    const auto present = attributeNames([&](char *list, size_t size) { return flistxattr(fd, list, size); });
    if (!wanted || !present)
        return false;
    for (const QByteArray &name : *present)
        if (!wanted->contains(name) && fremovexattr(fd, name.constData()) != 0)
            return false;
    for (const QByteArray &name : *wanted) {
        const auto value = attributeValue([&](char *v, size_t size) { return getxattr(native.constData(), name.constData(), v, size); });
        if (!value)
            return false;
        // A label the new file was given already needs no right to set it again.
        if (present->contains(name)
            && attributeValue([&](char *v, size_t size) { return fgetxattr(fd, name.constData(), v, size); }) == value)
            continue;
        if (fsetxattr(fd, name.constData(), value->constData(), size_t(value->size()), 0) != 0)
            return false;
    }
    return true;
}

void writeReplacing(const QString &path, const QByteArray &bytes, const QFileInfo &info)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        const int err = errno;
        QString reason;
        if (info.exists() && !info.isWritable())
            reason = messages::fileReadOnly();
        else if (!QFileInfo(info.absolutePath()).isDir())
            reason = messages::noTargetFolder();
        else if (err == ENOSPC || err == EDQUOT)
            reason = reasonFor(err);
        else
            reason = messages::folderNotWritable(file.errorString());
        throw FileError(FileError::WriteFailed, messages::cannotSave(path, reason));
    }
    // What the new file cannot be given it keeps by being the same file.
    if (info.exists() && !copyAttributes(path, int(file.handle()))) {
        file.cancelWriting();
        file.commit();
        writeInPlace(path, bytes);
        return;
    }
    // QSaveFile can report a short write without an error on a full disk and then
    // commit a truncated file, so every chunk's count is checked.
    constexpr qsizetype kChunk = 1 << 20;
    const qsizetype midway = midwayOf(bytes.size());
    if (midway == 0)
        reach(WritePoint::Midway);
    for (qsizetype done = 0; done < bytes.size();) {
        const qsizetype n = std::min(kChunk, (done < midway ? midway : bytes.size()) - done);
        if (file.write(bytes.constData() + done, n) != n) {
            const int err = errno;
            file.cancelWriting();
            file.commit();
            throw FileError(FileError::WriteFailed, messages::cannotSave(path, reasonFor(err == EACCES || err == EPERM ? err : ENOSPC)));
        }
        done += n;
        if (done == midway && g_writePointHook && file.flush())
            reach(WritePoint::Midway);
    }
    errno = 0;
    bool ok = file.flush();
    if (ok) {
        reach(WritePoint::TempWritten);
        ok = file.commit();
    }
    if (!ok) {
        const int err = errno;
        if (err == EACCES || err == EPERM)
            throw FileError(FileError::WriteFailed, messages::cannotSave(path, reasonFor(err)));
        throw FileError(FileError::WriteFailed,
                        messages::cannotSave(path, messages::withDetail(reasonFor(ENOSPC), file.errorString())));
    }
    reach(WritePoint::Replaced);
}

} // namespace

bool needsInPlaceWrite(const QString &path)
{
    struct stat st {};
    const QByteArray native = QFile::encodeName(path);
    if (stat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    if (st.st_nlink > 1 || st.st_uid != geteuid() || st.st_gid != getegid())
        return true;
    const QFileInfo info(path);
    const QString folder = info.isSymLink() ? QFileInfo(info.canonicalFilePath()).absolutePath() : info.absolutePath();
    return access(QFile::encodeName(folder).constData(), W_OK) != 0;
}

void writeFileAtomically(const QString &path, const QByteArray &bytes)
{
    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        throw FileError(FileError::NotRegularFile, messages::cannotSave(path, messages::targetNotRegular()));
    if (needsInPlaceWrite(path))
        writeInPlace(path, bytes);
    else
        writeReplacing(path, bytes, info);
}

QString recoveryFolder()
{
    if (!g_recoveryFolder.isEmpty())
        return g_recoveryFolder;
    return QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).filePath(QStringLiteral("recovery"));
}

void setRecoveryFolder(const QString &folder)
{
    g_recoveryFolder = folder;
}

void setWritePointHook(std::function<void(WritePoint)> hook, qint64 midwayAt)
{
    g_writePointHook = std::move(hook);
    g_midwayAt = midwayAt;
}

QList<RecoveryCopy> findRecoveryCopies()
{
    QList<RecoveryCopy> found;
    const QDir folder(recoveryFolder());
    const QStringList records = folder.entryList({QStringLiteral("*.target")}, QDir::Files, QDir::Name);
    for (const QString &name : records) {
        const QString base = folder.filePath(name.chopped(7));
        // A save still running in another instance is not a leftover.
        const qint64 pid = name.section(QLatin1Char('-'), 0, 0).toLongLong();
        if (pid > 0 && pid != getpid() && kill(pid_t(pid), 0) == 0)
            continue;
        QFile record(folder.filePath(name));
        if (!record.open(QIODevice::ReadOnly))
            continue;
        RecoveryCopy copy;
        copy.copy = base + QStringLiteral(".copy");
        copy.record = folder.filePath(name);
        readRecord(record.readAll(), copy);
        if (!QFileInfo::exists(copy.copy)) {
            QFile::remove(copy.record);
            continue;
        }
        found.append(copy);
    }
    return found;
}

RecoveryState recoveryStateOf(const RecoveryCopy &copy)
{
    const std::optional<ContentKey> now = keyOfFile(copy.target);
    if (!now)
        return RecoveryState::Torn;
    if (copy.newBytes && *now == *copy.newBytes)
        return RecoveryState::Finished;
    const std::optional<ContentKey> old = copy.oldBytes ? copy.oldBytes : keyOfFile(copy.copy);
    return old && *now == *old ? RecoveryState::Untouched : RecoveryState::Torn;
}

QString keptCopyPlace(const RecoveryCopy &copy)
{
    const QFileInfo target(copy.target);
    if (access(QFile::encodeName(target.absolutePath()).constData(), W_OK) != 0)
        return copy.copy;
    for (int n = 1; n < 1000; ++n) {
        const QString place = target.absoluteFilePath() + QStringLiteral(".bak") + (n > 1 ? QString::number(n) : QString());
        struct stat st {};
        if (lstat(QFile::encodeName(place).constData(), &st) != 0 && errno == ENOENT)
            return place;
    }
    return copy.copy;
}

void keepRecoveryCopy(const RecoveryCopy &copy, const QString &place)
{
    if (place != copy.copy) {
        QFile source(copy.copy);
        QByteArray old;
        if (!source.open(QIODevice::ReadOnly) || (old = source.readAll(), source.error() != QFileDevice::NoError))
            throw FileError(FileError::Unreadable, messages::backupNotPutAt(place, messages::backupUnreadable(copy.copy)));
        if (!writeNewFile(place, old)) {
            const int err = errno;
            throw FileError(FileError::WriteFailed,
                            messages::backupLeftAt(messages::backupNotPutAt(place, reasonFor(err)), copy.copy));
        }
        syncFolder(QFileInfo(place).absolutePath());
        QFile::remove(copy.copy);
    }
    QFile::remove(copy.record);
    syncFolder(QFileInfo(copy.record).absolutePath());
}

void restoreRecoveryCopy(const RecoveryCopy &copy)
{
    QFile source(copy.copy);
    if (!source.open(QIODevice::ReadOnly))
        throw FileError(FileError::Unreadable, messages::cannotRestore(copy.target, messages::backupUnreadable(copy.copy)));
    const QByteArray old = source.readAll();
    if (source.error() != QFileDevice::NoError || (copy.oldBytes && keyOf(old) != *copy.oldBytes))
        throw FileError(FileError::Unreadable, messages::cannotRestore(copy.target, messages::backupUnreadable(copy.copy)));
    const int fd = open(QFile::encodeName(copy.target).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        throw FileError(FileError::WriteFailed, messages::cannotRestore(copy.target, reasonFor(errno)));
    const bool ok = overwrite(fd, old);
    const int err = errno;
    close(fd);
    if (!ok)
        throw FileError(FileError::WriteFailed,
                        messages::cannotRestore(copy.target, messages::backupLeftAt(reasonFor(err), copy.copy)));
    discardRecoveryCopy(copy);
}

void discardRecoveryCopy(const RecoveryCopy &copy)
{
    QFile::remove(copy.record);
    QFile::remove(copy.copy);
    syncFolder(QFileInfo(copy.record).absolutePath());
}

FileStamp stampOf(const QString &path, std::optional<QByteArrayView> contents)
{
    struct stat st {};
    if (stat(QFile::encodeName(path).constData(), &st) != 0)
        return FileStamp();
    FileStamp stamp = stampFromStat(st);
    if (contents)
        stamp.contentHash = contentHash(*contents);
    return stamp;
}

bool changedSince(const QString &path, const FileStamp &stamp)
{
    const int fd = open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0) {
        if (fd >= 0)
            close(fd);
        const FileStamp now = stampOf(path);
        return now.exists && !sameStamp(now, stamp);
    }
    const FileStamp now = stampFromStat(st);
    // Same size, time and identity are what a program that keeps the times (cp -p,
    // touch -r, an rsync) leaves too: only the bytes tell, and reading them back
    // costs milliseconds even for the largest file.
    bool changed = !sameStamp(now, stamp);
    if (!changed && stamp.contentHash && S_ISREG(st.st_mode)) {
        qint64 size = 0;
        quint64 hash = 0;
        if (hashFile(fd, size, hash))
            changed = size != stamp.size || hash != *stamp.contentHash;
    }
    close(fd);
    return changed;
}

quint64 contentHash(QByteArrayView bytes)
{
    ContentHasher hasher;
    const auto *p = reinterpret_cast<const uchar *>(bytes.data());
    const qsizetype whole = bytes.size() / 32 * 32;
    hasher.addStripes(p, whole);
    return hasher.finish(p + whole, bytes.size() - whole);
}

} // namespace vorni
