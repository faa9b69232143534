#pragma once

#include <QByteArray>
#include <QString>

#include <iconv.h>

namespace vorni::test {

// glibc's own conversion of text into the encoding named to, to build expected bytes
// without the program's code. "<no converter>" or "<unconvertible>" when it cannot.
inline QByteArray iconvFromUtf8(const char *to, const QString &text)
{
    iconv_t cd = iconv_open(to, "UTF-8");
    if (cd == iconv_t(-1))
        return QByteArray("<no converter>");
    QByteArray in = text.toUtf8();
    QByteArray out(in.size() * 4 + 16, '\0');
    char *inPtr = in.data();
    size_t inLeft = size_t(in.size());
    char *outPtr = out.data();
    size_t outLeft = size_t(out.size());
    const size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
    iconv_close(cd);
    if (r == size_t(-1))
        return QByteArray("<unconvertible>");
    out.resize(out.size() - qsizetype(outLeft));
    return out;
}

} // namespace vorni::test
