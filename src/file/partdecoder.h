#pragma once

// One part of a file decoded into lines: the reader cuts a file into parts that each
// decode on their own and puts their lines together in order. A part ends just after
// a byte no multi-byte character of any encoding holds and that is no CR (see
// endsAPart), so that the decoding, the line ends found and the counts that choose
// the encoding add up over the parts to what the whole file gives.

#include "file/textformat.h"
#include "textbuffer/textbuffer.h"

#include <QByteArrayView>
#include <QtGlobal>

#include <atomic>
#include <memory>

namespace vorni {

class IconvStream;

namespace partdecoder {

// How a part's bytes were read into its text. Ascii: 7-bit bytes taken as they are,
// which every encoding but ISO-2022-JP reads so (asciiReadsAsItself).
enum class Reading : quint8 { None, Ascii, Utf8, Cp932, EucJp, Iso2022Jp };

Reading readingOf(TextEncoding encoding);
// The byte b may end a part: a control or space byte (never inside a two-byte
// character of CP932, EUC-JP or ISO-2022-JP, nor of UTF-8), but not ESC (an escape
// would be cut) nor CR (its LF would be).
inline bool endsAPart(uchar b)
{
    return b <= 0x20 && b != 0x1B && b != '\r';
}
// Bytes 0 to 0x7F decode to themselves and encode back so in the encoding (true for
// UTF-8; for the others as glibc defines them, asked once).
bool asciiReadsAsItself(TextEncoding encoding);
// A part read one way gives the text the whole file gets in encoding.
bool readsAs(Reading reading, TextEncoding encoding);

// The kinds of line end a piece of text holds, and the first.
struct LineEnds
{
    quint8 kinds = 0;
    LineEnd first = LineEnd::CrLf;

    void note(LineEnd kind)
    {
        if (kinds == 0)
            first = kind;
        kinds |= quint8(1u << int(kind));
    }
    // Adds the line ends of the text that follows.
    void add(const LineEnds &next)
    {
        if (kinds == 0)
            first = next.first;
        kinds |= next.kinds;
    }
    bool mixed() const { return (kinds & (kinds - 1)) != 0; }
};

// What the choice between CP932 and EUC-JP counts in a text.
struct JapaneseCounts
{
    qint64 kana = 0;       // U+3041 to U+30FF
    qint64 privateUse = 0; // U+E000 to U+F8FF
    qint64 halfWidth = 0;  // U+FF61 to U+FF9F

    void add(const JapaneseCounts &o)
    {
        kana += o.kana;
        privateUse += o.privateUse;
        halfWidth += o.halfWidth;
    }
};

// Bytes valid in both are EUC-JP where that reading holds more kana, or where only
// the CP932 reading needs the private-use area (the reader's rule for whole files).
inline bool readsBetterAsEucJp(const JapaneseCounts &euc, const JapaneseCounts &cp932)
{
    return euc.kana > cp932.kana || (cp932.privateUse > 0 && euc.privateUse == 0);
}

struct DecodedPart
{
    Reading reading = Reading::None;
    bool valid = false;
    TextBuffer text;
    LineEnds ends;
    JapaneseCounts counts;
    // For CP932, EUC-JP and ISO-2022-JP: a fresh encoding of the text (with the
    // part's own line ends) gives the part's bytes back.
    bool fresh = false;
};

// The state ISO-2022-JP carries from part to part: the parts go through these one
// after another, in order.
class IsoStreams
{
public:
    IsoStreams();
    ~IsoStreams();
    IsoStreams(const IsoStreams &) = delete;
    IsoStreams &operator=(const IsoStreams &) = delete;

private:
    friend class PartReading;
    std::unique_ptr<IconvStream> m_decoder;
    std::unique_ptr<IconvStream> m_encoder;
};

struct DecodeOptions
{
    // Count what the choice between CP932 and EUC-JP needs.
    bool count = false;
    // Compare a fresh encoding with the bytes (the legacy readings only).
    bool checkFresh = true;
    // ISO-2022-JP: the streams of the parts before; last, the file's last part.
    IsoStreams *iso = nullptr;
    bool last = false;
    // Set by another thread to stop early (the part then comes back invalid).
    const std::atomic<bool> *stop = nullptr;
};

// Decodes one part's bytes (valid UTF-8 need not be asked for Utf8: it is checked).
// Not valid where the bytes are not in the reading, as the whole-file decoders decide
// (iconv's extra rules included).
DecodedPart decodePart(QByteArrayView bytes, Reading reading, const DecodeOptions &options);

// Any byte from 0x80 up.
bool hasHighByte(QByteArrayView bytes);
// An escape that starts JIS X 0208 or JIS X 0201 Roman, which makes 7-bit bytes ISO-2022-JP.
bool hasIsoEscape(QByteArrayView bytes);

} // namespace partdecoder
} // namespace vorni
