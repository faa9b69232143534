#include "file/partdecoder.h"

#include "codec/codec.h"
#include "codec/cp932.h"
#include "codec/iconvstream.h"

#include <cstring>

namespace vorni::partdecoder {

namespace {

// Text is decoded and put into lines this many bytes at a time, so that a part's
// whole text never exists apart from its lines.
constexpr qsizetype kPiece = 64 * 1024;

const char *iconvName(Reading reading)
{
    return reading == Reading::EucJp ? "EUC-JP" : "ISO-2022-JP";
}

// Puts text with the file's own line ends into the part's lines, every CR LF, CR and
// LF one '\n', noting the kinds; a CR at the end of one piece waits for the next.
class LineSink
{
public:
    explicit LineSink(DecodedPart &part) : m_part(part) {}

    // Changes text in place.
    void add(char16_t *text, qsizetype size)
    {
        qsizetype i = 0;
        if (m_afterCr && size > 0) {
            m_afterCr = false;
            if (text[0] == u'\n') {
                m_part.ends.note(LineEnd::CrLf);
                i = 1;
            } else {
                m_part.ends.note(LineEnd::Cr);
            }
        }
        qsizetype out = 0;
        for (; i < size; ++i) {
            char16_t c = text[i];
            if (c == u'\r') {
                ++m_breaks;
                if (i + 1 == size) {
                    m_afterCr = true;
                } else if (text[i + 1] == u'\n') {
                    m_part.ends.note(LineEnd::CrLf);
                    ++i;
                } else {
                    m_part.ends.note(LineEnd::Cr);
                }
                c = u'\n';
            } else if (c == u'\n') {
                ++m_breaks;
                m_part.ends.note(LineEnd::Lf);
            }
            text[out++] = c;
        }
        if (out > 0)
            m_part.text.append(QStringView(text, out));
    }
    void finish()
    {
        if (m_afterCr)
            m_part.ends.note(LineEnd::Cr);
        m_afterCr = false;
    }
    qint64 breaks() const { return m_breaks; }

private:
    DecodedPart &m_part;
    bool m_afterCr = false;
    qint64 m_breaks = 0;
};

// Compares a fresh encoding of the text, handed over piece by piece, with the bytes.
class FreshCheck
{
public:
    FreshCheck(QByteArrayView expected, bool on) : m_expected(expected), m_same(on) {}

    bool produced(const char *bytes, qsizetype size)
    {
        if (!m_same)
            return false;
        if (size > m_expected.size() - m_at || std::memcmp(m_expected.data() + m_at, bytes, size_t(size)) != 0)
            m_same = false;
        m_at += size;
        return m_same;
    }
    void addCp932(QStringView text)
    {
        if (!m_same)
            return;
        m_scratch.resize(0);
        if (Cp932::instance().encode(text, m_scratch, false) >= 0)
            m_same = false;
        else
            produced(m_scratch.constData(), m_scratch.size());
    }
    void addIconv(IconvStream &encoder, QStringView text)
    {
        if (m_same && !encoder.push(QByteArrayView(reinterpret_cast<const char *>(text.utf16()), text.size() * 2), sink()))
            m_same = false;
    }
    void finishIconv(IconvStream &encoder)
    {
        if (m_same && !encoder.finish(sink()))
            m_same = false;
    }
    bool same() const { return m_same && m_at == m_expected.size(); }
    bool on() const { return m_same; }

private:
    IconvStream::Sink sink()
    {
        return [this](char *bytes, qsizetype size) { return produced(bytes, size); };
    }

    QByteArrayView m_expected;
    qsizetype m_at = 0;
    bool m_same;
    QByteArray m_scratch;
};

void count(QStringView text, JapaneseCounts &counts)
{
    for (QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c < 0x3041)
            continue;
        if (c <= 0x30FF)
            ++counts.kana;
        else if (c >= 0xE000 && c <= 0xF8FF)
            ++counts.privateUse;
        else if (c >= 0xFF61 && c <= 0xFF9F)
            ++counts.halfWidth;
    }
}

// Line breaks counted as the editor counts them (CR LF, CR and LF each one).
qint64 lineBreaksIn(QByteArrayView bytes)
{
    qint64 breaks = 0;
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (bytes[i] == '\r') {
            ++breaks;
            if (i + 1 < n && bytes[i + 1] == '\n')
                ++i;
        } else if (bytes[i] == '\n') {
            ++breaks;
        }
    }
    return breaks;
}

} // namespace

// The decoding of one part, with the friend access IsoStreams gives.
class PartReading
{
public:
    PartReading(QByteArrayView bytes, Reading reading, const DecodeOptions &options)
        : m_bytes(bytes), m_options(options), m_sink(m_part),
          m_fresh(bytes, options.checkFresh && (reading == Reading::Cp932 || reading == Reading::EucJp || reading == Reading::Iso2022Jp))
    {
        m_part.reading = reading;
    }

    DecodedPart run()
    {
        bool ok = false;
        switch (m_part.reading) {
        case Reading::None: break;
        case Reading::Ascii: ok = ascii(); break;
        case Reading::Utf8: ok = utf8(); break;
        case Reading::Cp932: ok = cp932(); break;
        case Reading::EucJp:
        case Reading::Iso2022Jp: ok = iconv(); break;
        }
        m_sink.finish();
        m_part.valid = ok && !stopped();
        m_part.fresh = m_fresh.same();
        return std::move(m_part);
    }

private:
    bool stopped() const { return m_options.stop && m_options.stop->load(std::memory_order_relaxed); }

    bool ascii()
    {
        std::unique_ptr<char16_t[]> piece(new char16_t[kPiece]);
        const auto *p = reinterpret_cast<const uchar *>(m_bytes.data());
        for (qsizetype at = 0; at < m_bytes.size(); at += kPiece) {
            if (stopped())
                return false;
            const qsizetype n = std::min(kPiece, m_bytes.size() - at);
            for (qsizetype i = 0; i < n; ++i)
                piece[i] = p[at + i];
            m_sink.add(piece.get(), n);
        }
        return true;
    }

    bool utf8()
    {
        const qsizetype n = m_bytes.size();
        for (qsizetype at = 0; at < n;) {
            if (stopped())
                return false;
            // Pieces start at a byte that starts a character: a sequence cut in two is
            // then bad in both halves, as it is bad in the whole.
            qsizetype end = std::min(at + kPiece, n);
            for (int k = 0; k < 3 && end < n && (uchar(m_bytes[end]) & 0xC0) == 0x80; ++k)
                ++end;
            std::optional<QString> text = utf8Decode(m_bytes.sliced(at, end - at));
            if (!text)
                return false;
            m_sink.add(reinterpret_cast<char16_t *>(text->data()), text->size());
            at = end;
        }
        return true;
    }

    bool cp932()
    {
        const qsizetype n = m_bytes.size();
        QString text;
        for (qsizetype at = 0; at < n;) {
            if (stopped())
                return false;
            // No byte below 0x40 is a lead or trail byte: the next byte starts a character.
            qsizetype end = std::min(at + kPiece, n);
            while (end < n && uchar(m_bytes[end - 1]) >= 0x40)
                ++end;
            if (Cp932::instance().decode(QByteArray::fromRawData(m_bytes.data() + at, end - at), text, false) >= 0)
                return false;
            took(reinterpret_cast<char16_t *>(text.data()), text.size(), nullptr);
            at = end;
        }
        return true;
    }

    bool iconv()
    {
        const bool iso = m_part.reading == Reading::Iso2022Jp;
        std::unique_ptr<IconvStream> ownDecoder, ownEncoder;
        IconvStream *decoder = nullptr;
        IconvStream *encoder = nullptr;
        if (iso) {
            if (!m_options.iso)
                return false;
            decoder = m_options.iso->m_decoder.get();
            encoder = m_options.iso->m_encoder.get();
        } else {
            ownDecoder = std::make_unique<IconvStream>("UTF-16LE", iconvName(m_part.reading));
            decoder = ownDecoder.get();
            if (m_fresh.on()) {
                ownEncoder = std::make_unique<IconvStream>(iconvName(m_part.reading), "UTF-16LE");
                encoder = ownEncoder.get();
            }
        }
        bool bad = false;
        const IconvStream::Sink sink = [&](char *data, qsizetype size) {
            auto *text = reinterpret_cast<char16_t *>(data);
            const qsizetype n = size / 2;
            // As iconvDecode: no surrogate, no C1 control that glibc's EUC-JP passes
            // through, no escape that ISO-2022-JP passes through.
            for (qsizetype i = 0; i < n; ++i) {
                const char16_t c = text[i];
                if ((c >= 0xD800 && c <= 0xDFFF) || (c >= 0x80 && c <= 0x9F) || (iso && c == 0x1B)) {
                    bad = true;
                    return false;
                }
            }
            took(text, n, encoder);
            return !stopped();
        };
        // EUC-JP holds no state between parts, ISO-2022-JP carries its own to the next part.
        const bool ends = !iso || m_options.last;
        if (!decoder->push(m_bytes, sink) || (ends && !decoder->finish(sink)) || bad)
            return false;
        // An escape between the CR and the LF of a line end would vanish into one line
        // break: such bytes cannot be written back, so they are no ISO-2022-JP.
        if (iso && lineBreaksIn(m_bytes) != m_sink.breaks())
            return false;
        if (encoder && ends)
            m_fresh.finishIconv(*encoder);
        return true;
    }

    // A decoded piece with the file's own line ends: counted, encoded afresh, put into lines.
    void took(char16_t *text, qsizetype size, IconvStream *encoder)
    {
        const QStringView view(text, size);
        if (m_options.count)
            count(view, m_part.counts);
        if (m_fresh.on()) {
            if (encoder)
                m_fresh.addIconv(*encoder, view);
            else
                m_fresh.addCp932(view);
        }
        m_sink.add(text, size);
    }

    QByteArrayView m_bytes;
    const DecodeOptions &m_options;
    DecodedPart m_part;
    LineSink m_sink;
    FreshCheck m_fresh;
};

IsoStreams::IsoStreams()
    : m_decoder(std::make_unique<IconvStream>("UTF-16LE", "ISO-2022-JP")),
      m_encoder(std::make_unique<IconvStream>("ISO-2022-JP", "UTF-16LE"))
{
}

IsoStreams::~IsoStreams() = default;

Reading readingOf(TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Cp932: return Reading::Cp932;
    case TextEncoding::Utf8:
    case TextEncoding::Utf8Bom: return Reading::Utf8;
    case TextEncoding::EucJp: return Reading::EucJp;
    case TextEncoding::Iso2022Jp: return Reading::Iso2022Jp;
    }
    return Reading::None;
}

bool asciiReadsAsItself(TextEncoding encoding)
{
    static const bool cp932 = [] {
        for (int b = 0; b < 0x80; ++b)
            if (Cp932::instance().charOf(b) != b || Cp932::instance().codeOf(char16_t(b)) != b)
                return false;
        return true;
    }();
    static const bool eucJp = [] {
        QByteArray bytes;
        for (int b = 0; b < 0x80; ++b)
            bytes += char(b);
        const std::optional<QString> text = iconvDecode(bytes, TextEncoding::EucJp);
        QByteArray back;
        return text && *text == QString::fromLatin1(bytes) && SegmentEncoder(TextEncoding::EucJp).encode(*text, back) < 0
            && back == bytes;
    }();
    switch (encoding) {
    case TextEncoding::Utf8:
    case TextEncoding::Utf8Bom: return true;
    case TextEncoding::Cp932: return cp932;
    case TextEncoding::EucJp: return eucJp;
    case TextEncoding::Iso2022Jp: break;
    }
    return false;
}

bool readsAs(Reading reading, TextEncoding encoding)
{
    return reading == readingOf(encoding) || (reading == Reading::Ascii && asciiReadsAsItself(encoding));
}

DecodedPart decodePart(QByteArrayView bytes, Reading reading, const DecodeOptions &options)
{
    return PartReading(bytes, reading, options).run();
}

bool hasHighByte(QByteArrayView bytes)
{
    const char *p = bytes.data();
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    for (; i + 32 <= n; i += 32) {
        quint64 w[4];
        std::memcpy(w, p + i, 32);
        if ((w[0] | w[1] | w[2] | w[3]) & 0x8080808080808080ULL)
            return true;
    }
    for (; i < n; ++i)
        if (uchar(p[i]) >= 0x80)
            return true;
    return false;
}

bool hasIsoEscape(QByteArrayView bytes)
{
    for (qsizetype i = bytes.indexOf('\x1B'); i >= 0 && i + 2 < bytes.size(); i = bytes.indexOf('\x1B', i + 1)) {
        const char a = bytes[i + 1], b = bytes[i + 2];
        if ((a == '$' && (b == 'B' || b == '@')) || (a == '(' && b == 'J'))
            return true;
    }
    return false;
}

} // namespace vorni::partdecoder
