// decodeText against independent decoders: glibc's iconv for CP932 and a strict UTF-8
// reader. A document that decodes must encode back: UTF-8 to the very bytes, CP932 to
// the same bytes except where a character has several codes.

#include "fuzztext.h"
#include "platform/cp932.h"
#include "platform/textfile.h"

#include <iconv.h>
#include <optional>

using namespace vorni;
using namespace vorni::fuzz;

namespace {

std::optional<QString> iconvCp932(const QByteArray &bytes)
{
    static iconv_t cd = iconv_open("UTF-16LE", "CP932");
    if (cd == iconv_t(-1))
        std::abort();
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    QByteArray out(bytes.size() * 4 + 4, Qt::Uninitialized);
    char *inPtr = const_cast<char *>(bytes.constData());
    size_t inLeft = size_t(bytes.size());
    char *outPtr = out.data();
    size_t outLeft = size_t(out.size());
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == size_t(-1) || inLeft != 0)
        return std::nullopt;
    const size_t written = size_t(out.size()) - outLeft;
    return QString(reinterpret_cast<const QChar *>(out.constData()), qsizetype(written / 2));
}

// RFC 3629: no overlong forms, no surrogates, nothing above U+10FFFF.
std::optional<QString> strictUtf8(QByteArrayView bytes)
{
    QString out;
    const auto *p = reinterpret_cast<const uchar *>(bytes.data());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const uchar b = p[i];
        int extra;
        char32_t cp;
        char32_t min;
        if (b < 0x80) {
            out += QChar(b);
            ++i;
            continue;
        } else if ((b & 0xE0) == 0xC0) {
            extra = 1, cp = b & 0x1F, min = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2, cp = b & 0x0F, min = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3, cp = b & 0x07, min = 0x10000;
        } else {
            return std::nullopt;
        }
        if (i + extra >= n)
            return std::nullopt;
        for (int k = 1; k <= extra; ++k) {
            const uchar c = p[i + k];
            if ((c & 0xC0) != 0x80)
                return std::nullopt;
            cp = (cp << 6) | (c & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return std::nullopt;
        // QString::fromUcs4 would drop a leading U+FEFF; spell the units out.
        if (cp >= 0x10000) {
            out += QChar(QChar::highSurrogate(cp));
            out += QChar(QChar::lowSurrogate(cp));
        } else {
            out += QChar(char16_t(cp));
        }
        i += extra + 1;
    }
    return out;
}

QString normalised(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

// The CP932 codes of valid bytes, one per character.
QList<int> codesOf(const QByteArray &bytes)
{
    QList<int> codes;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const int single = uchar(bytes[i]);
        if (Cp932::instance().charOf(single) >= 0 || i + 1 >= bytes.size()) {
            codes << single;
        } else {
            codes << ((single << 8) | uchar(bytes[i + 1]));
            ++i;
        }
    }
    return codes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString story = QStringLiteral("bytes: ") + QString::fromLatin1(bytes.toHex(' '));
    const QByteArray bom("\xEF\xBB\xBF", 3);
    const bool hasBom = bytes.startsWith(bom);

    std::optional<DecodedText> expected;
    if (!hasBom) {
        if (const auto text = iconvCp932(bytes))
            expected = DecodedText{*text, TextEncoding::Cp932};
    }
    if (!expected) {
        if (const auto text = strictUtf8(hasBom ? QByteArrayView(bytes).sliced(3) : QByteArrayView(bytes)))
            expected = DecodedText{*text, hasBom ? TextEncoding::Utf8Bom : TextEncoding::Utf8};
    }

    DecodedText got;
    try {
        got = decodeText(bytes, QStringLiteral("p"), false);
    } catch (const FileError &e) {
        FUZZ_CHECK(!expected, story + QStringLiteral("\nrefused bytes that decode: ") + visible(expected->text));
        FUZZ_CHECK(e.kind() == FileError::BadBytes && e.message().contains(QLatin1Char('p')), story);
        return 0;
    }
    FUZZ_CHECK(expected, story + QStringLiteral("\ndecoded bytes that are neither: ") + visible(got.text));
    FUZZ_CHECK(got.encoding == expected->encoding, story);
    FUZZ_CHECK(got.text == expected->text,
               story + QStringLiteral("\ngot: ") + visible(got.text) + QStringLiteral("\nexpected: ") + visible(expected->text));

    QByteArray again;
    try {
        again = encodeText(got.text, got.encoding, false);
    } catch (const FileError &e) {
        fail("a decoded document encodes back", __FILE__, __LINE__, story + QStringLiteral("\n") + e.message());
    }
    if (got.encoding == TextEncoding::Cp932) {
        const QList<int> was = codesOf(bytes);
        const QList<int> now = codesOf(again);
        FUZZ_CHECK(was.size() == now.size(), story + QStringLiteral("\nagain: ") + QString::fromLatin1(again.toHex(' ')));
        for (qsizetype i = 0; i < was.size(); ++i)
            FUZZ_CHECK(was[i] == now[i] || Cp932::instance().charOf(was[i]) == Cp932::instance().charOf(now[i]),
                       story + QStringLiteral("\ncode %1 came back as %2").arg(was[i], 0, 16).arg(now[i], 0, 16));
    } else {
        FUZZ_CHECK(again == bytes, story + QStringLiteral("\nagain: ") + QString::fromLatin1(again.toHex(' ')));
    }

    const DecodedText lines = decodeText(bytes, QStringLiteral("p"), true);
    FUZZ_CHECK(lines.encoding == got.encoding, story);
    FUZZ_CHECK(lines.text == normalised(got.text), story + QStringLiteral("\nnormalised: ") + visible(lines.text));
    return 0;
}
