#include "codec/codec.h"

#include "codec/cp932.h"

#include <QStringDecoder>

#include <cerrno>
#include <iconv.h>

namespace vorni {

namespace {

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

} // namespace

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

namespace {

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

} // namespace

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

SegmentEncoder::SegmentEncoder(TextEncoding encoding) : m_encoding(encoding)
{
    if (encoding == TextEncoding::EucJp || encoding == TextEncoding::Iso2022Jp) {
        m_to = std::make_unique<Converter>(iconvName(encoding), "UTF-16LE");
        m_back = std::make_unique<Converter>("UTF-16LE", iconvName(encoding));
    }
}

SegmentEncoder::~SegmentEncoder() = default;

qsizetype SegmentEncoder::encode(QStringView text, QByteArray &out)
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

// iconv may map a character onto another one without a word, so what it wrote is
// read back; where that differs, the culprit is found character by character.
qsizetype SegmentEncoder::encodeIconv(QStringView text, QByteArray &out)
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

bool SegmentEncoder::readsBack(QByteArrayView bytes, QStringView text)
{
    QByteArray back;
    if (m_back->run(bytes.data(), size_t(bytes.size()), back) >= 0)
        return false;
    return QStringView(reinterpret_cast<const QChar *>(back.constData()), back.size() / 2) == text;
}

} // namespace vorni
