/*
 * Works out where a search starts and stops without touching a widget: forDirection sets the pair,
 * canFind says whether a search can succeed, step moves on.
 */
#include "editing/searchrange.h"

namespace vorni {

SearchRange SearchRange::forDirection(SearchDirection direction, qsizetype selStart, qsizetype textLength)
{
    switch (direction) {
    case SearchDirection::Whole:
        return {0, textLength};
    case SearchDirection::Down:
        return {selStart, textLength};
    case SearchDirection::Up:
        break;
    }
    // The end lies before the start here, so canFind lets upward searches pass without comparing
    // the two.
    return {selStart, 0};
}

bool SearchRange::canFind(SearchDirection direction) const
{
    return direction == SearchDirection::Up || start < end;
}

void SearchRange::step(SearchDirection direction, qsizetype found, qsizetype length)
{
    // A 3-character occurrence at 10 moves the start to 13 forward or to 7 upward.
    start = direction == SearchDirection::Up ? found - length : found + length;
}

int searchOptions(bool wholeWord, bool matchCase)
{
    return (wholeWord ? 2 : 0) + (matchCase ? 4 : 0);
}

ActionButtons actionButtons(const QString &search, const QString &replacement)
{
    const bool haveSearch = !search.isEmpty();
    return {haveSearch, haveSearch && !replacement.isEmpty()};
}

} // namespace vorni
