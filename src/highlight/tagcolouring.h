#pragma once

#include "highlight/tagscanner.h"

#include <QObject>
#include <QSize>
#include <QTextCharFormat>
#include <QTextLayout>
#include <array>
#include <functional>
#include <limits>
#include <optional>

class QPlainTextEdit;
class QTextBlock;

namespace vorni {

class Document;

// Colours HTML in an editing area without touching its text: the colours live in the
// layouts of the lines being shown (never in the document's character formats), so
// the text, positions, undo record, modified flag and saved bytes stay as they are.
// Only the lines about to be painted (and a screen's worth around them) are coloured,
// and the scanner state at a line is worked out only as far down as a painted line
// needs it; an edit forgets the states below it. It keeps those states and its marks
// in the blocks, through blockstate.h.
class TagColouring : public QObject
{
    Q_OBJECT
public:
    // isHtml tells whether the current document is one to colour; it is asked before
    // every paint, so a change of document needs no call here.
    TagColouring(QPlainTextEdit &editor, Document &document, std::function<bool()> isHtml);

    // The user's switch (on by default).
    void setEnabled(bool on);
    bool isEnabled() const { return m_enabled; }
    // Whether the view is being coloured now: switched on and an HTML document.
    bool isActive() const;

    // The scanner state at the start of block, worked out from the nearest block above
    // whose state is known.
    TagScanState stateAt(const QTextBlock &block);
    // Blocks from the top whose state is known (the rest is worked out when needed).
    int knownBlocks() const { return m_known; }

    // The format of each kind for a palette: colours only, chosen from its text and
    // base colours so that they read on light and dark backgrounds alike.
    static QTextCharFormat formatFor(TagSpanKind kind, const QPalette &palette);
    // The colour ranges of one block's text scanned from state; end gets the state after it.
    QList<QTextLayout::FormatRange> rangesFor(QStringView text, TagScanState state, bool lineEnds,
                                              TagScanState *end = nullptr) const;

    // Colours what the view shows now; runs before every paint of the view.
    void colourShownBlocks();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // What the colours on the blocks in view were made for.
    struct Window
    {
        int vertical = 0;
        int horizontal = 0;
        QSize size;
        int blocks = 0;
        int generation = 0;
        bool operator==(const Window &) const = default;
    };
    Window currentWindow() const;
    bool recolourEdited();
    void forgetFrom(int position, int added);
    void recolourInEdit(QTextBlock &block);
    void settleEdit();
    TagScanState scanWalked(const QTextBlock &block, QStringView text, TagScanState state);
    TagScanState walkShared(QTextBlock block, int number, TagScanState state, QStringView all, QChar separator);
    TagScanState colourBlock(QTextBlock &block, TagScanState start);
    void clearColours();
    void updateFormats();
    void applyRanges(QTextBlock &block, const QList<QTextLayout::FormatRange> &ranges);
    void setLayoutFormats(const QTextBlock &block, const QList<QTextLayout::FormatRange> &ranges);

    QPlainTextEdit &m_editor;
    // The document the editor shows.
    Document &m_document;
    QObject *m_viewport; // compared with, never used: it goes before this does
    std::function<bool()> m_isHtml;
    bool m_enabled = true;
    int m_known = 1;       // blocks [0, m_known) hold their start state
    int m_coloured = 0;    // blocks marked since the last clear (an upper bound)
    int m_generation = 0;  // the colour set in use; a new palette makes a new one
    static constexpr int kNoEdit = std::numeric_limits<int>::max();
    std::optional<Window> m_window; // the view last coloured, if still coloured
    int m_windowFirst = 0;          // its blocks: [m_windowFirst, m_windowEnd)
    int m_windowEnd = 0;
    int m_editedFirst = kNoEdit;    // blocks edited since
    int m_editedLast = kNoEdit;
    // A block recoloured within the edit of its text, while the document layout's
    // signals are held back until the edit is over.
    int m_heldBlock = -1;
    bool m_heldWasBlocked = false;
    qreal m_heldHeight = 0;
    QSizeF m_heldSize;
    std::array<QTextCharFormat, 6> m_formats;
};

// Whether the text of block is followed by a line break rather than continued in the
// next block (a line shown in several blocks).
bool blockEndsLine(const QTextBlock &block);

} // namespace vorni
