#pragma once

#include <QString>
#include <QtGlobal>

namespace vorni {

// The find dialog's rules apart from its widgets. Positions are editor positions and
// wide enough for any document.

// The direction box's entries, in its order: whole text, downward, upward.
enum class SearchDirection { Whole, Down, Up };

// Where the next search begins (SearchStart) and where it stops (SearchEnd).
struct SearchRange
{
    qsizetype start = 0;
    qsizetype end = 0;

    // The range rule, from the editor's selection start and text length at this moment:
    // whole text 0 to length, downward selection start to length, upward selection
    // start to 0.
    static SearchRange forDirection(SearchDirection direction, qsizetype selStart, qsizetype textLength);

    // False when a search from here can find nothing, so the editor is not asked: a
    // forward search whose start has reached its end. Replacements that lengthen the
    // text, or a document shortened meanwhile, carry the start past the end; asking
    // anyway would search upward, and Replace All would find its own replacements.
    bool canFind(SearchDirection direction) const;

    // Moves the start past an occurrence found at found, by length characters (the
    // search text's for Find Next, the replacement's for Replace): forward it adds the
    // length, upward it subtracts it. Find returns occurrences at or beyond the start
    // (upward: at or before it) and neither text is empty, so the start moves on every
    // step and repeated replacing ends.
    void step(SearchDirection direction, qsizetype found, qsizetype length);
};

// The option bits of the editor's Find: 2 whole words only, plus 4 match case.
int searchOptions(bool wholeWord, bool matchCase);

// The action buttons that the two fields' texts allow.
struct ActionButtons
{
    bool findNext = false;
    bool replace = false; // Replace and Replace All
};
ActionButtons actionButtons(const QString &search, const QString &replacement);

} // namespace vorni
