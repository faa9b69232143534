#pragma once

#include <QString>
#include <QStringView>

namespace vorni {

// The matching rules of plain (not regular-expression) search, shared by the editor's
// Find and the search in a folder, so that both find the same occurrences in the same
// text.

// A character of a word for the whole-words option: a letter or digit of any script,
// or '_'.
bool isWordChar(QChar c);

// Whether a whole word may begin or end between these two characters: unless both are
// word characters. A line break (CR, LF, U+2029) is none, so it is always a boundary.
inline bool isWordBoundary(QChar before, QChar after)
{
    return !(isWordChar(before) && isWordChar(after));
}

// The same at position pos of text (0 to its length); the text's two ends are boundaries.
bool isWordBoundaryAt(QStringView text, qsizetype pos);

// A search text and how to look for it. Ignoring case, every character is compared by
// Qt's case folding (QStringView::compare with Qt::CaseInsensitive); a character of the
// search text that no case mapping changes (a kanji before a kana before an ASCII
// digit or sign) is looked for exactly, which is several times faster, and only where
// it stands is the whole text compared.
struct TextNeedle
{
    QString text;
    Qt::CaseSensitivity cs = Qt::CaseInsensitive;
    qsizetype anchor = -1;

    TextNeedle(QString t, Qt::CaseSensitivity c);

    // Whether the search text stands at start (which leaves room for it).
    bool at(QStringView text, qsizetype start) const
    {
        return text.sliced(start, this->text.size()).compare(this->text, cs) == 0;
    }
    // The first occurrence in text starting at or after from, or -1.
    qsizetype in(QStringView text, qsizetype from) const;
    // The last occurrence in text starting at or before from (0 or more), or -1.
    qsizetype lastIn(QStringView text, qsizetype from) const;
};

} // namespace vorni
