#include "document/linebreaks.h"

#include <algorithm>

namespace vorni {

namespace {

// Every line break as one '\n', in one pass: a text of millions of lines costs no
// more than a copy. With frames, also U+2029, U+FDD0 and U+FDD1 (see heldText).
// Text with nothing to change is returned shared, uncopied.
QString convertLineBreaks(const QString &text, bool frames)
{
    const auto changes = [frames](char16_t c) {
        return c == u'\r' || c == QChar::LineSeparator || (frames && isBlockBreakChar(c));
    };
    const char16_t *const begin = reinterpret_cast<const char16_t *>(text.utf16());
    const char16_t *const end = begin + text.size();
    const char16_t *p = std::find_if(begin, end, changes);
    if (p == end)
        return text;
    QString out(text.size(), Qt::Uninitialized);
    char16_t *const outBegin = reinterpret_cast<char16_t *>(out.data());
    char16_t *dst = std::copy(begin, p, outBegin);
    while (p < end) {
        const char16_t c = *p++;
        if (c == u'\r') {
            *dst++ = u'\n';
            if (p < end && *p == u'\n')
                ++p;
        } else if (c == QChar::LineSeparator || (frames && c == kParagraphSeparator)) {
            *dst++ = u'\n';
        } else if (frames && isBlockBreakChar(c)) {
            *dst++ = QChar::ReplacementCharacter;
        } else {
            *dst++ = c;
        }
    }
    out.truncate(dst - outBegin);
    return out;
}

} // namespace

QString normaliseLineBreaks(const QString &text)
{
    // A line separator breaks the line, as Enter does: no line holds one.
    return convertLineBreaks(text, false);
}

QString heldText(const QString &text)
{
    return convertLineBreaks(text, true);
}

} // namespace vorni
