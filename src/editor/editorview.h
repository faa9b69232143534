#pragma once

#include "textbuffer/textbuffer.h"

#include <QBasicTimer>
#include <QInputMethodEvent>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QTextLayout>
#include <climits>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QContextMenuEvent;
class QDragMoveEvent;
class QDropEvent;
class QKeyEvent;
class QMimeData;
class QMouseEvent;
class QPaintEvent;
class QWheelEvent;

namespace vorni {

class Document;
class EditorControl;

// The machinery behind EditorControl: what the view knows of its lines and does with
// them. A line is shown as segments of at most EditorControl::kSegment characters
// (cut between characters, never inside a surrogate pair), each laid out alone and
// wrapped at the viewport's width, so a row on the screen ends where a segment does.
// Only segments around the view are laid out, kept while their text stays unchanged.
//
// A line as read is cut every kSegment characters. After that a segment's edges move
// with the edits around them: an edit inside a long line changes the segments it
// touches (cut in quarters when one grows past kSegment, joined to a neighbour when
// it shrinks to little), and the segments after it keep their text and their layouts.
//
// The view's top is a row: a line, a segment of it and a row of that segment. The
// vertical scroll bar counts segments (a short line is one, a long line one a
// segment), as Qt's plain text view counted blocks; scrolling itself goes by rows.
class EditorView : public QObject
{
public:
    explicit EditorView(EditorControl &editor);
    ~EditorView() override;

    static constexpr qreal kMargin = 4; // around the text, as Qt's document margin

    // A row of the view: segment seg of line, row row of that segment's layout.
    struct Row
    {
        int line = 0;
        int seg = 0;
        int row = 0;
        auto operator<=>(const Row &) const = default;
    };

    // Segments: how many a line of length characters has as read, how many a line has
    // now, where one starts in its line and which holds an offset (a segment's end
    // belongs to the next one).
    static int segmentCount(qsizetype length);
    int segments(int line) const;
    qsizetype segmentStart(int line, int seg) const;
    qsizetype segmentEnd(int line, int seg) const;
    int segmentOf(int line, qsizetype offset) const;

    // The text's changes, as the Document tells them.
    void followChange(const TextBuffer::Change &change);
    void followReset();
    // The viewport changed its size.
    void resized();
    // After a change or a run of them (the outermost edit group's end, a change made
    // outside any group): repaints what changed, mends the scroll bar, reports the
    // selection.
    void catchUp();
    // The caret or the selection changed: repaints them, reports them (when no group
    // is open) and, with show, scrolls to the caret.
    void selectionMoved(bool show);

    // Geometry, in viewport coordinates.
    QRect cursorRect(qsizetype flat) const;
    qsizetype positionAt(QPointF point) const;
    void ensureVisible(qsizetype flat, bool centred);
    void forEachShownLine(const std::function<void(int, qreal, qreal)> &visit) const;
    int firstShownLine() const { return m_top.line; }
    Row top() const { return m_top; }
    // Scroll-bar units (lines and the segments after a line's first), for tests.
    int unitOf(int line, int seg) const;
    int totalUnits() const;

    // The viewport's width or the font changed: everything is laid out anew.
    void relayout();
    void decoratorChanged();
    void repaintLines(int first, int last);
    void updateScrollBar();
    // The scroll bar was moved (by the user or its own keys).
    void scrolledTo(int value);
    void scrollRows(int rows);

    void paint(QPaintEvent *event);

    // Input: the keys, the mouse, the input method, drag and drop.
    void keyPress(QKeyEvent *event);
    bool shortcutOverride(QKeyEvent *event) const;
    void mousePress(QMouseEvent *event);
    void mouseMove(QMouseEvent *event);
    void mouseRelease(QMouseEvent *event);
    void mouseDoubleClick(QMouseEvent *event);
    void wheel(QWheelEvent *event);
    void contextMenu(QContextMenuEvent *event);
    void dragEnter(QDragMoveEvent *event);
    void dragMove(QDragMoveEvent *event);
    void dragLeave();
    void drop(QDropEvent *event);
    void inputMethod(QInputMethodEvent *event);
    QVariant inputMethodQuery(Qt::InputMethodQuery query, const QVariant &argument) const;
    void focusChanged(bool in);
    void shown();
    void readOnlyChanged();
    // The X11 selection takes the selection (on systems that have one).
    void setClipboardSelection();
    // Commits what the input method is composing, as Qt's text control does before a
    // click moves the caret.
    void commitPreedit();
    bool isPreediting() const { return !m_preedit.isEmpty(); }

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    struct Laid
    {
        std::unique_ptr<QTextLayout> layout;
        qsizetype start = 0; // offsets into the line
        qsizetype end = 0;
        qreal height = 0;
        int rows = 0;
        int preeditAt = -1; // where the preedit sits in the layout's text, or -1
        bool decorated = false; // with the decorator's colours (laid out to be painted)
        bool recheck = false; // its line changed after it: are its colours still right?
        quint64 used = 0;
        quint64 made = 0; // which layout this is, of all made
    };
    using Key = std::pair<int, int>; // line, segment

    const TextBuffer &buffer() const;
    Document &document() const;
    qreal textWidth() const;
    qreal viewHeight() const;
    bool nextSegment(int &line, int &seg) const;
    bool previousSegment(int &line, int &seg) const;
    bool nextRow(Row &r) const;
    bool previousRow(Row &r) const;
    Row lastRow() const;
    // The layout of a segment, made when missing. Painting needs the decorator's
    // colours (it is told first); measuring does not, and leaves the lines' colours
    // unasked.
    Laid &laid(int line, int seg, bool decorated = false) const;
    void prepareLines(int first, int last) const;
    // The decorator's colours over [start, end) of a line, as offsets from start.
    QList<QTextLayout::FormatRange> segmentFormats(int line, qsizetype start, qsizetype end) const;
    void trimCache() const;
    qreal topPad() const;
    // Where the top's segment's layout starts in the viewport (above it when the top is
    // a later row of it).
    qreal topSegmentY() const;
    // The top of a segment's layout in the viewport, looked for within a few
    // viewports of the top; nothing when it lies further.
    std::optional<qreal> segmentTop(int line, int seg) const;
    qreal rowHeight(const Row &r) const;
    // Where a flat position is laid out: its segment's layout and its index there.
    struct Place
    {
        int line = 0;
        int seg = 0;
        int index = 0; // into the layout's text (the preedit counted)
    };
    Place placeOf(qsizetype flat, bool caretInPreedit = false) const;
    Row rowOf(qsizetype flat) const;
    qsizetype flatAt(int line, int seg, int index) const;
    void setTop(Row r, bool syncBar = true);
    Row clampTop(Row r) const;
    Row maxTop() const;
    void followedByMargin();
    // Repaints the segments shown, down to lastLine, for which changed says so.
    void updateSegments(int lastLine, const std::function<bool(int, int)> &changed);
    void updateRows(int firstLine, int lastLine);
    void updateFrom(int line);
    void updateTouched(int line, int first, int last);
    void updateCaret();
    void updateSelectionSpan(qsizetype a, qsizetype b);
    QRectF rowRect(const Row &r) const;
    // The long lines' segments, behind the scroll bar's units too.
    struct LongLine
    {
        int line = 0;
        std::vector<qsizetype> starts; // of its segments, the first at 0
    };
    const LongLine *longLine(int line) const;
    void rebuildLongLines();
    // What a change did to the segments of its first line: those before keep stays as
    // they were; in a change within one line, those from after on (old numbering) keep
    // their text, now shift places on and delta characters further.
    struct SegmentsFollowed
    {
        int keep = 0;
        int after = INT_MAX;
        int shift = 0;
        qsizetype delta = 0;
    };
    SegmentsFollowed followLongLines(const TextBuffer::Change &change);
    void dropLongLines();

    // Moves for the keys.
    enum class Move { Left, Right, WordLeft, WordRight, Up, Down, RowStart, RowEnd, LineStart, LineEnd, Start, End };
    qsizetype moved(qsizetype flat, Move move, bool *ok = nullptr);
    qsizetype nextGrapheme(qsizetype flat) const;
    qsizetype previousGrapheme(qsizetype flat) const;
    qsizetype previousCodePoint(qsizetype flat) const;
    qsizetype nextWord(qsizetype flat) const;
    qsizetype previousWord(qsizetype flat) const;
    std::pair<qsizetype, qsizetype> wordAt(qsizetype flat) const;
    bool rightToLeft(int line, int seg) const;
    qreal caretX();
    void moveCaret(qsizetype to, bool keepAnchor, bool keepX = false);
    void pageUpDown(bool down, bool keepAnchor);
    void typeText(const QString &text, bool overwrite);
    // run: a deletion without a selection, which joins a run of them in one undo step.
    void deleteRange(qsizetype from, qsizetype to, bool run = false);
    void startDrag();
    void extendByMouse(qsizetype pos);

    // The preedit shown at the caret.
    void setPreedit(const QString &text, const QList<QInputMethodEvent::Attribute> &attributes);
    void dropCaretLayout();

    EditorControl &m_editor;

    // Layouts of the segments around the view.
    mutable std::map<Key, Laid> m_laid;
    mutable quint64 m_use = 0;
    mutable quint64 m_made = 0;
    mutable int m_preparedFirst = 0;
    mutable int m_preparedLast = -1;

    Row m_top;
    int m_viewWidth = 0; // 0 until the view has been given a size
    bool m_settingBar = false;
    bool m_typing = false; // a key is typing: the caret's move keeps the run
    // The last rows of the text that fit the view, as lines from the end: the most the
    // view may scroll down. Valid until the end of the text or the view's size changes.
    // Kept as lines from the end and segments from the end of that line, so that edits
    // before it leave it standing.
    mutable bool m_tailKnown = false;
    mutable int m_tailLinesFromEnd = 0;
    mutable int m_tailSegsFromEnd = 0;
    mutable int m_tailRow = 0;

    // Lines longer than a segment, in order. While dirty (in a bulk edit, after a
    // reset) the list is empty and every line is cut as read, until it is rebuilt.
    std::vector<LongLine> m_long;
    qsizetype m_extra = 0; // segments beyond each long line's first
    bool m_longDirty = true;

    // What changed since the last catchUp: lines to repaint, and whether rows below
    // may have moved.
    int m_dirtyFirst = -1;
    int m_dirtyLast = -1;
    bool m_dirtyBelow = false;
    // After a single change within a long line: its line and the segments it cut anew
    // (a line of -1 when there is no such change).
    int m_touchedLine = -1;
    int m_touchedFirst = 0;
    int m_touchedLast = -1;
    // The heights of segments laid out before a change, and whether they had colours.
    std::map<Key, std::pair<qreal, bool>> m_oldHeights;

    // The caret and selection as last reported.
    qsizetype m_shownCaret = 0;
    qsizetype m_shownAnchor = 0;
    bool m_ensurePending = false;

    // The caret's blink.
    QBasicTimer m_blink;
    bool m_caretOn = false;
    bool m_focused = false;
    qreal m_x = -1; // the column Up and Down keep
    qreal m_pageY = -1;

    // The input method's composition.
    QString m_preedit;
    int m_preeditCursor = 0;
    bool m_hideCaret = false;
    QList<QTextLayout::FormatRange> m_preeditFormats;

    // The mouse.
    bool m_pressed = false;
    bool m_mightDrag = false;
    QPoint m_pressPos;
    QPoint m_lastMouse;
    QBasicTimer m_autoScroll;
    QBasicTimer m_tripleClick;
    QPointF m_tripleClickPoint;
    std::optional<std::pair<qsizetype, qsizetype>> m_wordSelected;
    std::optional<std::pair<qsizetype, qsizetype>> m_lineSelected;
    // The caret shown where a drag would drop, or -1.
    qsizetype m_dropCaret = -1;
    bool m_inDrag = false;
    QPoint m_dragPos;
    int m_wheelRest = 0;
};

} // namespace vorni
