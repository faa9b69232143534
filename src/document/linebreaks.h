#pragma once

#include <QString>

namespace vorni {

// The line break of the flat text a save encodes (flatText(), OriginalText).
inline constexpr char16_t kParagraphSeparator = 0x2029;

// Characters a document never holds: U+2029 would be written as a line end, and the
// two noncharacters U+FDD0 and U+FDD1 are kept out as they always were, so that a file
// holding any of them is refused rather than changed.
inline bool isBlockBreakChar(char16_t c)
{
    return c == kParagraphSeparator || c == 0xFDD0 || c == 0xFDD1;
}

// Turns CR LF, lone CR, lone LF and U+2028 into '\n'.
QString normaliseLineBreaks(const QString &text);

// Inserted text as the document holds it: U+2029 is a line break like CR, LF and CR LF;
// U+FDD0 and U+FDD1 become U+FFFD rather than stray line breaks.
QString heldText(const QString &text);

} // namespace vorni
