#pragma once

// Bytes to text and back in each encoding a document can be kept in, one piece at a
// time: CP932 through its own tables, UTF-8 through Qt, EUC-JP and ISO-2022-JP through
// glibc's iconv. No line ends, no byte keeping, no files: the reader and the writer do those.

#include "file/textformat.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <memory>
#include <optional>

namespace vorni {

inline const QByteArray kUtf8Bom = QByteArrayLiteral("\xEF\xBB\xBF");

// Strict UTF-8 (no overlong forms, surrogates or code points above U+10FFFF).
bool isValidUtf8(QByteArrayView bytes);
// Valid UTF-8 as text (a BOM inside it is a character like any other); nothing otherwise.
std::optional<QString> utf8Decode(QByteArrayView bytes);
// EUC-JP or ISO-2022-JP through iconv; nothing where a byte does not fit, where glibc
// would pass through bytes no such text holds, or where a line end would not survive
// a write back.
std::optional<QString> iconvDecode(QByteArrayView bytes, TextEncoding encoding);
// The bytes in one encoding (no BOM taken off); nothing when they are not valid in it.
std::optional<QString> decodeIn(const QByteArray &bytes, TextEncoding encoding);

class Converter;

// Encodes pieces of text that hold no line break, appending to out. encode returns the
// index of the first character that the encoding cannot hold, or -1.
class SegmentEncoder
{
public:
    explicit SegmentEncoder(TextEncoding encoding);
    ~SegmentEncoder();
    SegmentEncoder(const SegmentEncoder &) = delete;
    SegmentEncoder &operator=(const SegmentEncoder &) = delete;

    qsizetype encode(QStringView text, QByteArray &out);

private:
    // iconv may map a character onto another one without a word, so what it wrote is
    // read back; where that differs, the culprit is found character by character.
    qsizetype encodeIconv(QStringView text, QByteArray &out);
    bool readsBack(QByteArrayView bytes, QStringView text);

    TextEncoding m_encoding;
    std::unique_ptr<Converter> m_to;
    std::unique_ptr<Converter> m_back;
};

} // namespace vorni
