#pragma once

#include <QString>

namespace vorni {

// Qt's document's line break (one per block separator).
inline constexpr char16_t kParagraphSeparator = 0x2029;

// Qt's document turns these into block breaks, so no text can hold them as characters.
inline bool isBlockBreakChar(char16_t c)
{
    return c == kParagraphSeparator || c == 0xFDD0 || c == 0xFDD1;
}

// Turns CR LF, lone CR, lone LF and U+2028 into '\n'.
QString normaliseLineBreaks(const QString &text);

// Inserted text as the document holds it: U+2029 is a line break like CR, LF and CR LF;
// the two frame marks Qt reserves become U+FFFD rather than stray line breaks.
QString heldText(const QString &text);

// Every U+2029 as CR LF.
QString toCrLf(QString text);

} // namespace vorni
