#pragma once

// glibc's iconv over input that arrives in pieces, the shift state kept from one piece
// to the next, the output handed on in pieces of a bounded size.

#include <QByteArray>
#include <QByteArrayView>
#include <functional>
#include <memory>

namespace vorni {

class IconvStream
{
public:
    // Gets each piece of output in the stream's own buffer, which it may change; false
    // stops the conversion.
    using Sink = std::function<bool(char *data, qsizetype size)>;

    IconvStream(const char *to, const char *from);
    ~IconvStream();
    IconvStream(const IconvStream &) = delete;
    IconvStream &operator=(const IconvStream &) = delete;

    bool ok() const;
    // Converts in, handing the output to sink. A sequence cut at the end of in waits
    // for the next call. False at a sequence that cannot be converted (what came
    // before it has reached sink) or when sink said stop.
    bool push(QByteArrayView in, const Sink &sink);
    // Ends the input in the initial shift state, the closing escape (if any) to sink.
    // False when a cut sequence is left over.
    bool finish(const Sink &sink);

private:
    bool convert(const char *in, size_t length, const Sink &sink, size_t *left);

    void *m_cd;
    QByteArray m_cut;
    std::unique_ptr<char[]> m_out;
};

} // namespace vorni
