#pragma once

#include "editor/editorcontrol.h"
#include "highlight/tagscanner.h"

#include <QObject>
#include <QPointer>
#include <QTextCharFormat>
#include <QTextLayout>
#include <QTimer>
#include <array>
#include <deque>
#include <functional>
#include <vector>

namespace vorni {

class Document;

// Colours HTML in an editing area without touching its text: the colours are handed
// to the view for the lines it paints (LineDecorator), never put into the document,
// so the text, positions, undo record, modified flag and saved bytes stay as they
// are. Only the lines about to be shown are coloured, and the scanner state at a
// line's start is worked out only as far down as a shown line needs it; an edit
// forgets the states below it, or follows them down until they meet the old ones, and
// tells the view the lines whose colours changed. The states are kept in the buffer's
// line states (Document::setLineState); the colours of the lines shown are kept here,
// a long line's mended where an edit reaches them.
class TagColouring : public QObject, public LineDecorator
{
    Q_OBJECT
public:
    // isHtml tells whether the current document is one to colour; it is asked as the
    // view lays lines out and when the document's name changes.
    TagColouring(EditorControl &editor, Document &document, std::function<bool()> isHtml);
    ~TagColouring() override;

    // The user's switch (on by default).
    void setEnabled(bool on);
    bool isEnabled() const { return m_enabled; }
    // Whether the view is being coloured now: switched on and an HTML document.
    bool isActive() const;

    // The scanner state at the start of line, worked out from the nearest line above
    // whose state is known.
    TagScanState stateAt(int line);
    // Lines from the top whose state is known (the rest is worked out when needed).
    int knownLines() const { return m_known; }
    // Lines with colours kept now (those shown, or just shown).
    int colouredLines() const;
    // Whether colours are kept for line now.
    bool holdsColours(int line) const;

    // The scanner state at a "<" of a long line: where a scan after an edit starts again,
    // and where it may meet the old states.
    struct Mark
    {
        qsizetype offset = 0;
        TagScanState state = TagScanState::Text;
    };

    // Longer lines are shown uncoloured (the states they leave still count): their
    // colours alone, some 24 bytes a coloured run, would take more memory than their text.
    static constexpr qsizetype kLongestColoured = qsizetype(1) << 24;
    // A shown line further below the known states than this many characters is
    // coloured from a guess at once, and again if the walk down to it finds otherwise.
    static constexpr qsizetype kLongestWalkAtOnce = qsizetype(1) << 22;

    // The format of each kind for a palette: colours only, chosen from its text and
    // base colours so that they read on light and dark backgrounds alike.
    static QTextCharFormat formatFor(TagSpanKind kind, const QPalette &palette);
    // The colour ranges of one line's text scanned from state; end gets the state after it.
    QList<QTextLayout::FormatRange> rangesFor(QStringView text, TagScanState state, bool lineEnds,
                                              TagScanState *end = nullptr) const;

    // LineDecorator: the view asks before it lays out and paints. The ranges are in
    // order and apart.
    void aboutToShow(int first, int last) override;
    QList<QTextLayout::FormatRange> formats(int line) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The colours of one line, and what they were made from.
    struct Colours
    {
        bool valid = false;
        TagScanState start = TagScanState::Text;
        TagScanState end = TagScanState::Text;
        int generation = 0;
        QList<QTextLayout::FormatRange> ranges;
        // A long line's marks, a few thousand characters apart; none for a short one.
        bool marked = false;
        bool plain = false; // too long to colour

        std::vector<Mark> marks;
    };

    void follow(const TextBuffer::Change &change);
    void followDown(int line, int added, int moved, int oldKnown, bool mended);
    void settle();
    void restart();
    void checkActive();
    void recolourAll();
    const Colours &colour(int line, TagScanState start);
    void colourWhole(Colours &colours, QStringView text, TagScanState start) const;
    void colourShared(Colours &colours, QStringView text, TagScanState start) const;
    bool mend(Colours &colours, QStringView text, qsizetype at, qsizetype removed, qsizetype added) const;
    void mendRanges(Colours &colours, QStringView text, qsizetype from, TagScanState fromState, qsizetype met,
                    qsizetype moved) const;
    Colours *kept(int line);
    const Colours *kept(int line) const;
    void keepWindow(int first, int last);
    bool shownNow(int first, int last) const;
    bool farBelowKnown(int line) const;
    TagScanState startOf(int line);
    bool guessed(int line) const;
    void handOutGuess(int line, TagScanState start);
    void putState(int line, TagScanState state);
    void walkOn();
    void walkSlice();
    bool measuredOnly(int first, int last);
    void forgetPlain();
    void noteState(int line, TagScanState state);
    void walkTo(int line);
    bool walkShared(int line);
    void updateFormats();

    QPointer<EditorControl> m_editor; // gone first when it takes this down
    Document &m_document;
    std::function<bool()> m_isHtml;
    bool m_enabled = true;
    bool m_wasActive = false;
    int m_known = 1;      // lines [0, m_known) hold their start state
    int m_generation = 0; // the colour set in use; a new palette makes a new one
    // The colours kept for lines [m_first, m_first + m_lines.size()).
    int m_first = 0;
    std::deque<Colours> m_lines;
    // The lines last about to be shown.
    int m_shownFirst = 0;
    int m_shownLast = -1;
    // Lines handed out plain to be measured, which the view is to forget.
    int m_plainFirst = 0;
    int m_plainLast = -1;
    bool m_plainForgetting = false;
    // Lines handed out coloured from a guessed state, and those of them whose true state
    // turned out otherwise; whether a slice of the walk down to them is due.
    int m_guessedFirst = 0;
    int m_guessedLast = -1;
    int m_wrongFirst = 0;
    int m_wrongLast = -1;
    // A long line edited within a bulk edit: coloured anew, and followed down, once
    // the run of edits ends (or anything asks first) rather than mended at each edit.
    int m_pendingLine = -1;
    int m_pendingKnown = 1; // the known lines before its first edit
    QTimer m_walkTimer;
    std::array<QTextCharFormat, 6> m_formats;
};

} // namespace vorni
