#pragma once

// Helpers shared by the fuzz targets: turning fuzzer bytes into text that reaches the
// interesting states quickly, and failing loudly with the input's story.

#include <fuzzer/FuzzedDataProvider.h>

#include <QString>
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace vorni::fuzz {

// Shows text with its control characters and non-ASCII units spelt out.
inline QString visible(const QString &text)
{
    QString out;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\r')
            out += QLatin1String("\\r");
        else if (u == u'\n')
            out += QLatin1String("\\n");
        else if (u == u'\\')
            out += QLatin1String("\\\\");
        else if (u >= 0x20 && u < 0x7F)
            out += c;
        else
            out += QStringLiteral("\\u%1").arg(u, 4, 16, QLatin1Char('0'));
    }
    return out;
}

[[noreturn]] inline void fail(const char *condition, const char *file, int line, const QString &detail)
{
    std::fprintf(stderr, "%s:%d: check failed: %s\n%s\n", file, line, condition, detail.toUtf8().constData());
    std::fflush(stderr);
    std::abort();
}

} // namespace vorni::fuzz

// A failed check aborts, so libFuzzer keeps the input as a crash.
#define FUZZ_CHECK(cond, detail)                                                                                       \
    do {                                                                                                               \
        if (!(cond))                                                                                                   \
            ::vorni::fuzz::fail(#cond, __FILE__, __LINE__, (detail));                                                  \
    } while (0)

namespace vorni::fuzz {

// Mostly characters that steer the code under test (quotes, commas, every kind of
// line end, Japanese text, characters with several CP932 codes or none, lone
// surrogates, NUL), sometimes any UTF-16 unit.
inline QChar consumeChar(FuzzedDataProvider &in)
{
    static constexpr char16_t kAlphabet[] = {
        u'"', u',', u'\r', u'\n', u'a', u'b', u' ', u'<', u'"', u',', u'\r', u'\n',
        u'あ', u'表', u'\\', u'~', 0x2029, 0x2028, 0x00A5, 0x2252, 0xFFFD, 0xD800, 0xDC00, 0x0000,
        0x3000, 0xFF5E, 0x301C, 0xFEFF, 0xFDD0, 0x00E9, 0x4E00, 0xFF71,
    };
    const uint8_t pick = in.ConsumeIntegral<uint8_t>();
    if (pick < 240)
        return QChar(kAlphabet[pick % std::size(kAlphabet)]);
    return QChar(in.ConsumeIntegral<uint16_t>());
}

inline QString consumeText(FuzzedDataProvider &in, size_t maxLength)
{
    const size_t length = in.ConsumeIntegralInRange<size_t>(0, maxLength);
    QString text;
    text.reserve(qsizetype(length));
    for (size_t i = 0; i < length && in.remaining_bytes() > 0; ++i)
        text += consumeChar(in);
    return text;
}

} // namespace vorni::fuzz
