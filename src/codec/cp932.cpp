#include "codec/cp932.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <stdexcept>

namespace vorni {

namespace {

// Converts one short byte run with a fresh conversion state. Returns the number of
// UTF-16 units written, 0 when the bytes are incomplete, -1 when they are invalid.
int iconvOnce(iconv_t cd, const char *in, size_t inLen, char *out, size_t outCap, size_t *outLen)
{
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char *inPtr = const_cast<char *>(in);
    char *outPtr = out;
    size_t inLeft = inLen;
    size_t outLeft = outCap;
    size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    *outLen = outCap - outLeft;
    if (r == size_t(-1))
        return errno == EINVAL ? 0 : -1;
    if (inLeft != 0)
        return -1;
    return 1;
}

} // namespace

const Cp932 &Cp932::instance()
{
    static const Cp932 tables;
    return tables;
}

Cp932::Cp932()
{
    std::fill(std::begin(m_single), std::end(m_single), kInvalid);
    for (auto &row : m_double)
        std::fill(std::begin(row), std::end(row), kInvalid);
    std::fill(std::begin(m_encode), std::end(m_encode), quint16(0));

    iconv_t dec = iconv_open("UTF-16LE", "CP932");
    iconv_t enc = iconv_open("CP932", "UTF-16LE");
    if (dec == iconv_t(-1) || enc == iconv_t(-1))
        throw std::runtime_error("iconv has no CP932 converter");

    auto decodeCode = [&](const char *bytes, size_t len, char16_t *ch) -> int {
        char out[16];
        size_t outLen = 0;
        int r = iconvOnce(dec, bytes, len, out, sizeof out, &outLen);
        if (r == 1) {
            if (outLen != 2)
                return -1;
            *ch = char16_t(uchar(out[0]) | (uchar(out[1]) << 8));
            if (*ch >= 0xD800 && *ch <= 0xDFFF)
                return -1;
        }
        return r;
    };

    for (int b = 0; b < 256; ++b) {
        char in[1] = {char(b)};
        char16_t ch = 0;
        int r = decodeCode(in, 1, &ch);
        if (r == 1)
            m_single[b] = ch;
        else if (r == 0)
            m_single[b] = kLead;
    }
    for (int lead = 0; lead < 256; ++lead) {
        if (m_single[lead] != kLead)
            continue;
        for (int trail = 0; trail < 256; ++trail) {
            char in[2] = {char(lead), char(trail)};
            char16_t ch = 0;
            if (decodeCode(in, 2, &ch) == 1)
                m_double[lead][trail] = ch;
        }
    }

    // The encoder writes, for each character that some code decodes to, the code that
    // iconv's encoder chooses; for characters with several codes that is the one
    // Windows writes. It is kept only when it decodes back to the same character.
    auto addEncoding = [&](char16_t ch) {
        if (ch == 0 || m_encode[ch] != 0)
            return;
        char in[2] = {char(ch & 0xFF), char(ch >> 8)};
        char out[8];
        size_t outLen = 0;
        if (iconvOnce(enc, in, 2, out, sizeof out, &outLen) != 1 || outLen == 0 || outLen > 2)
            return;
        int code = outLen == 1 ? uchar(out[0]) : (uchar(out[0]) << 8) | uchar(out[1]);
        if (charOf(code) == ch)
            m_encode[ch] = quint16(code);
    };
    for (int b = 0; b < 256; ++b)
        if (m_single[b] != kInvalid && m_single[b] != kLead)
            addEncoding(m_single[b]);
    for (int lead = 0; lead < 256; ++lead)
        for (int trail = 0; trail < 256; ++trail)
            if (m_double[lead][trail] != kInvalid)
                addEncoding(m_double[lead][trail]);

    iconv_close(dec);
    iconv_close(enc);
}

int Cp932::charOf(int code) const
{
    if (code < 0 || code > 0xFFFF)
        return -1;
    if (code < 0x100) {
        char16_t c = m_single[code];
        return (c == kInvalid || c == kLead) ? -1 : c;
    }
    int lead = code >> 8;
    if (m_single[lead] != kLead)
        return -1;
    char16_t c = m_double[lead][code & 0xFF];
    return c == kInvalid ? -1 : c;
}

int Cp932::codeOf(char16_t ch) const
{
    if (ch == 0)
        return 0;
    quint16 code = m_encode[ch];
    return code == 0 ? -1 : code;
}

qsizetype Cp932::decode(const QByteArray &bytes, QString &out, bool normaliseLineEnds) const
{
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData());
    const qsizetype n = bytes.size();
    out.resize(n);
    char16_t *dst = reinterpret_cast<char16_t *>(out.data());
    char16_t *const start = dst;
    for (qsizetype i = 0; i < n; ++i) {
        uchar b = p[i];
        if (b < 0x80) {
            if (normaliseLineEnds && b == '\r') {
                if (i + 1 < n && p[i + 1] == '\n')
                    ++i;
                *dst++ = u'\n';
                continue;
            }
            // ASCII maps to itself in CP932 as glibc defines it; the table says so
            // for the rare build that differs.
            char16_t c = m_single[b];
            if (c == kInvalid || c == kLead)
                return i;
            *dst++ = c;
            continue;
        }
        char16_t c = m_single[b];
        if (c == kLead) {
            if (i + 1 >= n)
                return i;
            char16_t d = m_double[b][p[i + 1]];
            if (d == kInvalid)
                return i;
            *dst++ = d;
            ++i;
        } else if (c == kInvalid) {
            return i;
        } else {
            *dst++ = c;
        }
    }
    out.resize(dst - start);
    return -1;
}

qsizetype Cp932::encode(QStringView text, QByteArray &out, bool lineBreaksAsCrLf) const
{
    const qsizetype base = out.size();
    // Every character, a line break included, takes at most two bytes.
    out.resize(base + text.size() * 2);
    char *dst = out.data() + base;
    char *const start = dst;
    const char16_t *src = text.utf16();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        char16_t c = src[i];
        if (lineBreaksAsCrLf && c == 0x2029) {
            *dst++ = '\r';
            *dst++ = '\n';
            continue;
        }
        if (c == 0) {
            *dst++ = 0;
            continue;
        }
        quint16 code = m_encode[c];
        if (code == 0) {
            out.resize(base + (dst - start));
            return i;
        }
        if (code < 0x100) {
            *dst++ = char(code);
        } else {
            *dst++ = char(code >> 8);
            *dst++ = char(code & 0xFF);
        }
    }
    out.resize(base + (dst - start));
    return -1;
}

} // namespace vorni
