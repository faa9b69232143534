#pragma once

// What the program keeps in a QTextBlock, each through its one accessor: whether the
// block continues the line of the block before it (a piece, see piecemap.h), the tag
// scanner's state where the block starts, and the colouring's mark. Nothing else reads
// or writes a block's property, user state or user data.

#include "highlight/tagscanner.h"

#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextFormat>
#include <optional>

namespace vorni::blockstate {

// The block property of a piece that continues the line of the block before it.
inline constexpr int kContinues = QTextFormat::UserProperty + 0x5601;

inline bool continuesLine(const QTextBlock &block)
{
    return block.blockFormat().boolProperty(kContinues);
}

// format with the piece mark set or cleared.
inline QTextBlockFormat withContinues(QTextBlockFormat format, bool continues)
{
    if (continues)
        format.setProperty(kContinues, true);
    else
        format.clearProperty(kContinues);
    return format;
}

// The scanner state at the start of block, when one has been noted there.
inline std::optional<TagScanState> scanState(const QTextBlock &block)
{
    const int value = block.userState();
    if (value >= 0 && value < kTagScanStateCount)
        return TagScanState(value);
    return std::nullopt;
}

inline void setScanState(QTextBlock block, TagScanState state)
{
    block.setUserState(int(state));
}

// A block coloured (or found to need no colours): for which start state and colour
// set, and whether its text changed since.
struct ColourMark : QTextBlockUserData
{
    TagScanState start = TagScanState::Text;
    int generation = 0;
    bool stale = false;
};

inline ColourMark *colourMark(const QTextBlock &block)
{
    QTextBlockUserData *data = block.userData();
    return data ? dynamic_cast<ColourMark *>(data) : nullptr;
}

// A fresh mark on block, in place of any it had.
inline ColourMark *putColourMark(QTextBlock block)
{
    auto *mark = new ColourMark;
    block.setUserData(mark);
    return mark;
}

inline void dropColourMark(QTextBlock block)
{
    block.setUserData(nullptr);
}

} // namespace vorni::blockstate
