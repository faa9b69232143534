#include "codec/iconvstream.h"

#include <cerrno>
#include <iconv.h>

namespace vorni {

namespace {

constexpr size_t kOutBytes = 64 * 1024;

} // namespace

IconvStream::IconvStream(const char *to, const char *from) : m_cd(iconv_open(to, from)), m_out(new char[kOutBytes]) {}

IconvStream::~IconvStream()
{
    if (ok())
        iconv_close(iconv_t(m_cd));
}

bool IconvStream::ok() const
{
    return iconv_t(m_cd) != iconv_t(-1);
}

// Converts length bytes; *left is what a cut sequence at the end leaves unread.
bool IconvStream::convert(const char *in, size_t length, const Sink &sink, size_t *left)
{
    char *inPtr = const_cast<char *>(in);
    size_t inLeft = length;
    for (;;) {
        char *outPtr = m_out.get();
        size_t outLeft = kOutBytes;
        const size_t r = in ? iconv(iconv_t(m_cd), &inPtr, &inLeft, &outPtr, &outLeft)
                            : iconv(iconv_t(m_cd), nullptr, nullptr, &outPtr, &outLeft);
        const int err = errno;
        if (outPtr != m_out.get() && !sink(m_out.get(), outPtr - m_out.get()))
            return false;
        if (r != size_t(-1)) {
            *left = 0;
            return true;
        }
        if (err == E2BIG)
            continue;
        if (err == EINVAL && in) {
            *left = inLeft;
            return true;
        }
        return false;
    }
}

bool IconvStream::push(QByteArrayView in, const Sink &sink)
{
    if (!ok())
        return false;
    if (in.isEmpty())
        return true;
    size_t left = 0;
    if (!m_cut.isEmpty()) {
        // Rare: a sequence cut between pieces is finished from the new piece's start.
        m_cut += in;
        const QByteArray joined = std::exchange(m_cut, QByteArray());
        if (!convert(joined.constData(), size_t(joined.size()), sink, &left))
            return false;
        m_cut = joined.right(qsizetype(left));
        return true;
    }
    if (!convert(in.data(), size_t(in.size()), sink, &left))
        return false;
    m_cut = in.last(qsizetype(left)).toByteArray();
    return true;
}

bool IconvStream::finish(const Sink &sink)
{
    if (!ok() || !m_cut.isEmpty())
        return false;
    size_t left = 0;
    return convert(nullptr, 0, sink, &left);
}

} // namespace vorni
