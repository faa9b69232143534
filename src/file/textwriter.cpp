#include "file/textwriter.h"

#include "base/messages.h"
#include "codec/codec.h"
#include "codec/cp932.h"
#include "file/originaltext.h"

#include <QHash>
#include <QList>

#include <algorithm>
#include <optional>

namespace vorni {

namespace {

const QString kCrLf = QStringLiteral("\r\n");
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
        out += kUtf8Bom;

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
        out = kUtf8Bom;
    SegmentEncoder encoder(encoding);
    const qsizetype bad = encoder.encode(copy, out);
    if (bad >= 0)
        throw FileError(FileError::Unencodable, cannotHold(copy, bad, lineOf(copy, bad), encoding));
    return out;
}

} // namespace vorni
