#include "search/textmatch.h"

#include <algorithm>

namespace vorni {

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

bool isWordBoundaryAt(QStringView text, qsizetype pos)
{
    if (pos <= 0 || pos >= text.size())
        return true;
    return isWordBoundary(text[pos - 1], text[pos]);
}

namespace {

// Neither this character nor any other is changed by a case mapping, so ignoring case
// it matches only itself.
bool caseless(QChar c)
{
    return !c.isSurrogate() && c.toLower() == c && c.toUpper() == c && c.toTitleCase() == c && c.toCaseFolded() == c;
}

} // namespace

TextNeedle::TextNeedle(QString t, Qt::CaseSensitivity c) : text(std::move(t)), cs(c)
{
    if (cs == Qt::CaseSensitive || text.size() < 2)
        return;
    int best = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        if (!caseless(ch))
            continue;
        const int rank = ch.unicode() >= 0x4E00 && ch.unicode() <= 0x9FFF ? 3 : ch.unicode() >= 0x80 ? 2 : 1;
        if (rank > best) {
            best = rank;
            anchor = i;
        }
    }
}

qsizetype TextNeedle::in(QStringView text, qsizetype from) const
{
    if (anchor < 0)
        return text.indexOf(this->text, from, cs);
    const QChar a = this->text[anchor];
    for (qsizetype i = text.indexOf(a, from + anchor); i >= 0; i = text.indexOf(a, i + 1)) {
        const qsizetype start = i - anchor;
        if (start + this->text.size() > text.size())
            return -1;
        if (at(text, start))
            return start;
    }
    return -1;
}

qsizetype TextNeedle::lastIn(QStringView text, qsizetype from) const
{
    const qsizetype latest = std::min(from, text.size() - this->text.size());
    if (latest < 0)
        return -1;
    if (anchor < 0)
        return text.lastIndexOf(this->text, latest, cs);
    const QChar a = this->text[anchor];
    for (qsizetype i = text.lastIndexOf(a, latest + anchor); i >= anchor; i = i > 0 ? text.lastIndexOf(a, i - 1) : -1) {
        if (at(text, i - anchor))
            return i - anchor;
    }
    return -1;
}

} // namespace vorni
