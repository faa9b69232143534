#include "recovery/recoveryfile.h"

#include "file/originaltext.h"
#include "file/textreader.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>

#include <algorithm>
#include <cstring>

namespace vorni {

namespace {

const QByteArray kMagic = QByteArrayLiteral("VORNI-RECOVERY 1\n");
constexpr qsizetype kPiece = 1 << 20;
constexpr qsizetype kChecksumLine = 17; // 16 hex digits and a line feed

struct Named
{
    const char *key;
    int value;
};

constexpr Named kEncodings[] = {
    {"cp932", int(TextEncoding::Cp932)},   {"utf-8", int(TextEncoding::Utf8)},
    {"utf-8-bom", int(TextEncoding::Utf8Bom)}, {"euc-jp", int(TextEncoding::EucJp)},
    {"iso-2022-jp", int(TextEncoding::Iso2022Jp)},
};
constexpr Named kLineEnds[] = {{"crlf", int(LineEnd::CrLf)}, {"lf", int(LineEnd::Lf)}, {"cr", int(LineEnd::Cr)}};

template<std::size_t N>
QString keyOf(const Named (&table)[N], int value)
{
    for (const Named &n : table)
        if (n.value == value)
            return QString::fromLatin1(n.key);
    return QString();
}

template<std::size_t N>
std::optional<int> valueOf(const Named (&table)[N], const QString &key)
{
    for (const Named &n : table)
        if (key == QLatin1String(n.key))
            return n.value;
    return std::nullopt;
}

// FNV-1a over 64-bit words, then the bytes left: it sees a changed, lost or added
// byte, and takes a few milliseconds for tens of megabytes (a cryptographic hash
// would take ten times that, for no foe to guard against).
quint64 checksum(QByteArrayView data, quint64 h)
{
    constexpr quint64 kPrime = 1099511628211ULL;
    const char *p = data.data();
    qsizetype n = data.size();
    for (; n >= 8; p += 8, n -= 8) {
        quint64 word;
        std::memcpy(&word, p, 8);
        h = (h ^ word) * kPrime;
    }
    for (; n > 0; ++p, --n)
        h = (h ^ uchar(*p)) * kPrime;
    return h;
}
constexpr quint64 kChecksumBasis = 14695981039346656037ULL;

// The text's UTF-16 code units as little-endian bytes: the characters exactly as held,
// a lone surrogate included, with no conversion on the common machines.
QByteArray littleEndian(const QString &text)
{
    QByteArray out(text.size() * 2, Qt::Uninitialized);
    char *p = out.data();
    for (QChar c : text) {
        *p++ = char(c.unicode() & 0xFF);
        *p++ = char(c.unicode() >> 8);
    }
    return out;
}

QString fromLittleEndian(QByteArrayView bytes)
{
    QString text(bytes.size() / 2, Qt::Uninitialized);
    if (QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
        std::memcpy(text.data(), bytes.data(), size_t(bytes.size()));
        return text;
    }
    QChar *out = text.data();
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        *out++ = QChar(char16_t(uchar(bytes[i]) | (uchar(bytes[i + 1]) << 8)));
    return text;
}

QByteArrayView textBytes(const QString &text, QByteArray &converted)
{
    if (QSysInfo::ByteOrder == QSysInfo::LittleEndian)
        return QByteArrayView(reinterpret_cast<const char *>(text.constData()), text.size() * 2);
    converted = littleEndian(text);
    return converted;
}

QByteArray header(const RecoverySnapshot &s, qsizetype textSize, qsizetype originalSize)
{
    QJsonObject stamp{
        {QStringLiteral("exists"), s.stamp.exists},
        {QStringLiteral("size"), QString::number(s.stamp.size)},
        {QStringLiteral("mtimeNs"), QString::number(s.stamp.mtimeNs)},
        {QStringLiteral("device"), QString::number(s.stamp.device)},
        {QStringLiteral("inode"), QString::number(s.stamp.inode)},
    };
    // Without the hash a restored document could not tell a same-size, same-time change
    // by another program from its own file.
    if (s.stamp.contentHash)
        stamp.insert(QStringLiteral("hash"), QString::number(*s.stamp.contentHash));
    QJsonObject o{
        {QStringLiteral("name"), s.name},
        {QStringLiteral("untitled"), s.untitled},
        {QStringLiteral("encoding"), keyOf(kEncodings, int(s.encoding))},
        {QStringLiteral("lineEnd"), keyOf(kLineEnds, int(s.lineEnd))},
        {QStringLiteral("mixedLineEnds"), s.mixedLineEnds},
        {QStringLiteral("caret"), QString::number(s.caret)},
        {QStringLiteral("savedAt"), s.savedAt.toUTC().toString(Qt::ISODateWithMs)},
        {QStringLiteral("pid"), QString::number(s.pid)},
        {QStringLiteral("stamp"), stamp},
        {QStringLiteral("textBytes"), QString::number(textSize)},
        {QStringLiteral("originalBytes"), QString::number(originalSize)},
    };
    if (s.original)
        o.insert(QStringLiteral("originalEncoding"), keyOf(kEncodings, int(s.original->encoding)));
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

bool sendInPieces(QByteArrayView data, const ByteSink &sink)
{
    for (qsizetype at = 0; at < data.size(); at += kPiece) {
        if (!sink(data.sliced(at, std::min(kPiece, data.size() - at))))
            return false;
    }
    return true;
}

std::optional<qint64> number(const QJsonObject &o, const QString &key)
{
    bool ok = false;
    const qint64 n = o.value(key).toString().toLongLong(&ok);
    return ok ? std::optional(n) : std::nullopt;
}

} // namespace

bool writeRecoveryFile(const RecoverySnapshot &snapshot, const ByteSink &sink)
{
    QByteArray converted;
    const QByteArrayView text = textBytes(snapshot.text, converted);
    const QByteArrayView original = snapshot.original ? QByteArrayView(snapshot.original->bytes) : QByteArrayView();
    const QByteArray head = kMagic + header(snapshot, text.size(), original.size());
    quint64 sum = checksum(head, kChecksumBasis);
    sum = checksum(text, sum);
    sum = checksum(original, sum);
    const QByteArray tail = QByteArray::number(sum, 16).rightJustified(16, '0') + '\n';
    return sink(head) && sendInPieces(text, sink) && sendInPieces(original, sink) && sink(tail);
}

QByteArray recoveryFileBytes(const RecoverySnapshot &snapshot)
{
    QByteArray out;
    writeRecoveryFile(snapshot, [&out](QByteArrayView piece) {
        out.append(piece);
        return true;
    });
    return out;
}

std::optional<RecoverySnapshot> parseRecoveryFile(const QByteArray &bytes)
{
    if (!bytes.startsWith(kMagic))
        return std::nullopt;
    const qsizetype headerEnd = bytes.indexOf('\n', kMagic.size());
    if (headerEnd < 0)
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument json = QJsonDocument::fromJson(bytes.sliced(kMagic.size(), headerEnd - kMagic.size()), &error);
    if (error.error != QJsonParseError::NoError || !json.isObject())
        return std::nullopt;
    const QJsonObject o = json.object();
    const std::optional<qint64> textSize = number(o, QStringLiteral("textBytes"));
    const std::optional<qint64> originalSize = number(o, QStringLiteral("originalBytes"));
    const std::optional<qint64> caret = number(o, QStringLiteral("caret"));
    const std::optional<int> encoding = valueOf(kEncodings, o.value(QStringLiteral("encoding")).toString());
    const std::optional<int> lineEnd = valueOf(kLineEnds, o.value(QStringLiteral("lineEnd")).toString());
    if (!textSize || !originalSize || !caret || !encoding || !lineEnd || *textSize < 0 || *textSize % 2 != 0
        || *originalSize < 0)
        return std::nullopt;
    const qsizetype textAt = headerEnd + 1;
    const qsizetype originalAt = textAt + *textSize;
    const qsizetype tailAt = originalAt + *originalSize;
    if (tailAt + kChecksumLine != bytes.size() || bytes.back() != '\n')
        return std::nullopt;
    quint64 sum = checksum(QByteArrayView(bytes).first(textAt), kChecksumBasis);
    sum = checksum(QByteArrayView(bytes).sliced(textAt, *textSize), sum);
    sum = checksum(QByteArrayView(bytes).sliced(originalAt, *originalSize), sum);
    bool ok = false;
    if (bytes.sliced(tailAt, 16).toULongLong(&ok, 16) != sum || !ok)
        return std::nullopt;

    RecoverySnapshot s;
    s.name = o.value(QStringLiteral("name")).toString();
    s.untitled = o.value(QStringLiteral("untitled")).toBool();
    s.encoding = TextEncoding(*encoding);
    s.lineEnd = LineEnd(*lineEnd);
    s.mixedLineEnds = o.value(QStringLiteral("mixedLineEnds")).toBool();
    s.text = fromLittleEndian(QByteArrayView(bytes).sliced(textAt, *textSize));
    s.caret = qsizetype(*caret);
    s.savedAt = QDateTime::fromString(o.value(QStringLiteral("savedAt")).toString(), Qt::ISODateWithMs);
    s.pid = number(o, QStringLiteral("pid")).value_or(0);
    const QJsonObject stamp = o.value(QStringLiteral("stamp")).toObject();
    s.stamp.exists = stamp.value(QStringLiteral("exists")).toBool();
    s.stamp.size = number(stamp, QStringLiteral("size")).value_or(0);
    s.stamp.mtimeNs = number(stamp, QStringLiteral("mtimeNs")).value_or(0);
    s.stamp.device = stamp.value(QStringLiteral("device")).toString().toULongLong();
    s.stamp.inode = stamp.value(QStringLiteral("inode")).toString().toULongLong();
    if (stamp.contains(QStringLiteral("hash")))
        s.stamp.contentHash = stamp.value(QStringLiteral("hash")).toString().toULongLong();
    if (*originalSize > 0) {
        const std::optional<int> originalEncoding = valueOf(kEncodings, o.value(QStringLiteral("originalEncoding")).toString());
        if (!originalEncoding)
            return std::nullopt;
        // The bytes decode as they did when the file was read, and so pair up with
        // their text as they did then.
        try {
            s.original = decodeTextAs(bytes.sliced(originalAt, *originalSize), TextEncoding(*originalEncoding), s.name,
                                      false)
                             .original;
        } catch (const FileError &) {
            return std::nullopt;
        }
    }
    return s;
}

std::optional<RecoverySnapshot> readRecoveryFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return parseRecoveryFile(bytes);
}

} // namespace vorni
