#include "file/textreader.h"

#include "base/messages.h"
#include "codec/codec.h"
#include "file/originaltext.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace vorni {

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
    const FileStamp opened = stampOfOpenFile(file.handle());
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw FileError(FileError::Unreadable, messages::fileMissing(path));
    stamp = opened;
    if (stamp.exists)
        stamp.contentHash = contentHash(bytes);
    return bytes;
}

} // namespace

DecodedText decodeTextAs(const QByteArray &bytes, TextEncoding encoding, const QString &path, bool normaliseLineEnds)
{
    QByteArray body = bytes;
    if (encoding == TextEncoding::Utf8 || encoding == TextEncoding::Utf8Bom) {
        const bool hasBom = bytes.startsWith(kUtf8Bom);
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
    if (bytes.startsWith(kUtf8Bom)) {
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

} // namespace vorni
