#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace vorni {

// Windows code page 932 (Shift-JIS) as glibc's iconv "CP932" defines it, turned into
// lookup tables once. The tables only hold mappings that survive a round trip, so a
// character that iconv would silently map onto another one (U+00A5 onto 0x5C, say)
// counts as unencodable here.
class Cp932
{
public:
    static const Cp932 &instance();

    // Decodes bytes into out (replacing its contents). With normaliseLineEnds, CR LF,
    // lone CR and lone LF each become one '\n'. Returns the offset of the first invalid
    // byte sequence, or -1 when all bytes were valid (out is then complete).
    qsizetype decode(const QByteArray &bytes, QString &out, bool normaliseLineEnds) const;

    // Appends the encoding of text to out. With lineBreaksAsCrLf, U+2029 (the editor's
    // line separator) is written as CR LF. Returns the index of the first character
    // that the code page cannot hold, or -1 (out then holds everything before it).
    qsizetype encode(QStringView text, QByteArray &out, bool lineBreaksAsCrLf) const;

    // The code that one character encodes to, or -1 when it has none.
    int codeOf(char16_t ch) const;
    // True when the byte starts a two-byte code.
    bool isLeadByte(uchar b) const { return m_single[b] == kLead; }
    // The character of a one- or two-byte code, or -1 when the code is not valid.
    int charOf(int code) const;

private:
    Cp932();

    static constexpr char16_t kInvalid = 0xFFFF;
    static constexpr char16_t kLead = 0xFFFE;
    char16_t m_single[256];
    char16_t m_double[256][256];   // [lead][trail]
    quint16 m_encode[65536];       // 0 = none (U+0000 is handled apart)
};

} // namespace vorni
