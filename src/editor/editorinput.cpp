// EditorView's input: the keys, the mouse, the input method, drag and drop and the
// context menu, as Qt's plain text edit handles them.

#include "editor/editorview.h"

#include "document/document.h"
#include "editor/editorcontrol.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDrag>
#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QStyleHints>
#include <QTextBoundaryFinder>
#include <QTextLine>
#include <QWheelEvent>
#include <algorithm>

namespace vorni {

namespace {

// Turns keys, mouse, wheel, drags, input method events and timers into moves of the caret and
// anchor and into edits of the Document. Positions here are flat, so a line break counts as one
// character. A handler first works out a target position, with moved() for keys or positionAt()
// for the pointer, then writes the caret and anchor, and then calls selectionMoved() so that the
// view follows. Edits go through document().replace() or the editor's own commands and leave the
// caret after the change. Remembered state, such as m_x, m_pageY, m_wordSelected and
// m_lineSelected, carries a gesture or a run of keys from one event to the next.
constexpr int K = EditorControl::kSegment;

// Qt's text layout's own word rules: a word ends at white space or at one of these.
bool isWordSeparator(QChar c)
{
    // The underscore is not in the list, so "foo_bar" is one word, while "foo-bar" is a word, a
    // separator and a word.
    switch (c.unicode()) {
    case '.': case ',': case '?': case '!': case '@': case '#': case '$': case ':': case ';': case '-':
    case '<': case '>': case '[': case ']': case '(': case ')': case '{': case '}': case '=': case '/':
    case '+': case '%': case '&': case '^': case '*': case '\'': case '"': case '`': case '~': case '|':
    case '\\':
        return true;
    default:
        return false;
    }
}

// Narrower than QChar::isSpace(), which the word moves use: an ideographic space stops Ctrl+Right
// but does not end the word a double click selects.
bool isSpaceForWords(QChar c)
{
    switch (c.unicode()) {
    case QChar::Tabulation: case QChar::Space: case QChar::Nbsp: case QChar::LineSeparator:
        return true;
    default:
        return false;
    }
}

// Keys an editable text area takes before any shortcut, as Qt's text controls do.
bool isCommonTextEditShortcut(const QKeyEvent *ke)
{
    // The modifiers are compared as a whole, so Shift together with the keypad flag, or anything
    // with Ctrl or Alt, goes on to the list of standard sequences below.
    if (ke->modifiers() == Qt::NoModifier || ke->modifiers() == Qt::ShiftModifier
        || ke->modifiers() == Qt::KeypadModifier) {
        // Key codes below Key_Escape are those of characters, so a plain letter or digit is
        // claimed for typing before a one-key shortcut can take it.
        if (ke->key() < Qt::Key_Escape)
            return true;
        switch (ke->key()) {
        case Qt::Key_Return: case Qt::Key_Enter: case Qt::Key_Delete: case Qt::Key_Home: case Qt::Key_End:
        case Qt::Key_Backspace: case Qt::Key_Left: case Qt::Key_Right: case Qt::Key_Up: case Qt::Key_Down:
        case Qt::Key_Tab:
            return true;
        default:
            return false;
        }
    }
    // With other modifiers just these editing sequences are claimed; a combination not listed
    // stays free for the window's shortcuts.
    return ke->matches(QKeySequence::Copy) || ke->matches(QKeySequence::Paste) || ke->matches(QKeySequence::Cut)
           || ke->matches(QKeySequence::Redo) || ke->matches(QKeySequence::Undo)
           || ke->matches(QKeySequence::MoveToNextWord) || ke->matches(QKeySequence::MoveToPreviousWord)
           || ke->matches(QKeySequence::MoveToStartOfDocument) || ke->matches(QKeySequence::MoveToEndOfDocument)
           || ke->matches(QKeySequence::SelectNextWord) || ke->matches(QKeySequence::SelectPreviousWord)
           || ke->matches(QKeySequence::SelectStartOfLine) || ke->matches(QKeySequence::SelectEndOfLine)
           || ke->matches(QKeySequence::SelectStartOfBlock) || ke->matches(QKeySequence::SelectEndOfBlock)
           || ke->matches(QKeySequence::SelectStartOfDocument) || ke->matches(QKeySequence::SelectEndOfDocument)
           || ke->matches(QKeySequence::SelectAll);
}

// Whether a key's text is typed, as Qt's text controls decide.
bool isAcceptableInput(const QKeyEvent *event)
{
    // Only the first character, or the first surrogate pair, decides for the whole text.
    const QString text = event->text();
    if (text.isEmpty())
        return false;
    const QChar c = text.at(0);
    // Tested before the modifiers because keyboard layouts may put format characters, such as the
    // zero width joiner, on combinations with Ctrl.
    if (c.category() == QChar::Other_Format)
        return true;
    // An exact comparison: Ctrl+Alt passes, which is how AltGr characters arrive on some
    // platforms.
    if (event->modifiers() == Qt::ControlModifier
        || event->modifiers() == (Qt::ShiftModifier | Qt::ControlModifier))
        return false;
    if (c.isPrint())
        return true;
    if (c.category() == QChar::Other_PrivateUse)
        return true;
    // One half of a surrogate pair does not count as printable by itself, so characters beyond the
    // 16-bit range need this test.
    if (c.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate())
        return true;
    // A tab is a control character and fails isPrint(), yet it is typed.
    return c == u'\t';
}

// The X11 selection of a large selection: its text is made only when another program
// asks for it, from the editor's selection at that time.
class LazySelection : public QMimeData
{
public:
    LazySelection(EditorControl &editor) : m_editor(&editor) {}
    QStringList formats() const override { return {QStringLiteral("text/plain")}; }
    bool hasFormat(const QString &mime) const override { return mime == QLatin1String("text/plain"); }

protected:
    // Runs when the data is asked for, which may be long after the selection was announced. It
    // hands out whatever is selected at that moment, or an empty value once the editor is gone.
    QVariant retrieveData(const QString &mime, QMetaType type) const override
    {
        Q_UNUSED(type);
        if (!m_editor || mime != QLatin1String("text/plain"))
            return {};
        // The caret may stand before the anchor, so the ends are put in order first.
        const qsizetype lo = std::min(m_editor->caretFlat(), m_editor->anchorFlat());
        const qsizetype hi = std::max(m_editor->caretFlat(), m_editor->anchorFlat());
        return m_editor->textDocument().buffer().text(lo, hi - lo);
    }

private:
    // The clipboard owns this object and can keep it longer than the editor lives; the guarded
    // pointer becomes null when the editor is destroyed.
    QPointer<EditorControl> m_editor;
};

// 1,048,576 characters. A selection of up to this length is copied at once; a longer one is served
// by LazySelection, and the input method is shown just a part of it.
constexpr qsizetype kEagerSelection = 1 << 20;

} // namespace

// --- moves -------------------------------------------------------------------------

qsizetype EditorView::nextGrapheme(qsizetype flat) const
{
    // Steps over one user-visible character, such as a letter with its combining marks, and over a
    // line break as one character. At the end of the text it stays there.
    const TextBuffer &b = buffer();
    if (flat >= b.length())
        return b.length();
    const int line = b.lineAt(flat);
    const QStringView text = b.lineView(line);
    const qsizetype off = flat - b.lineStart(line);
    if (off >= text.size())
        return flat + 1; // the line break
    // The boundary finder gets a window of the line, 64 characters back and 256 ahead, so that a
    // step in a huge line costs no more than in a short one. For off 1000 the window starts at 936
    // and the finder at 64 in it.
    qsizetype from = std::max<qsizetype>(0, off - 64);
    // The window must not begin with the second half of a surrogate pair.
    if (from > 0 && text[from].isLowSurrogate())
        --from;
    const qsizetype to = std::min<qsizetype>(text.size(), off + 256);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.sliced(from, to - from).toString());
    finder.setPosition(int(off - from));
    const qsizetype next = finder.toNextBoundary();
    // When the finder reports no boundary ahead, the move still goes on by one character, so that
    // a caller never gets stuck.
    if (next <= 0 || next + from <= off)
        return flat + 1;
    // Turns the window's index back into a flat position: with off 1000, from 936 and next 66, the
    // result is flat + 2.
    return flat + (next + from - off);
}

// The mirror of nextGrapheme(), with the larger part of the window before the position, since that
// is where the boundary is looked for.
qsizetype EditorView::previousGrapheme(qsizetype flat) const
{
    const TextBuffer &b = buffer();
    if (flat <= 0)
        return 0;
    const int line = b.lineAt(flat);
    const QStringView text = b.lineView(line);
    const qsizetype off = flat - b.lineStart(line);
    // At the start of a line the step goes over the break, to the end of the line before.
    if (off == 0)
        return flat - 1;
    qsizetype from = std::max<qsizetype>(0, off - 256);
    if (from > 0 && text[from].isLowSurrogate())
        --from;
    const qsizetype to = std::min<qsizetype>(text.size(), off + 64);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.sliced(from, to - from).toString());
    finder.setPosition(int(off - from));
    const qsizetype previous = finder.toPreviousBoundary();
    // No boundary before the position in the window: fall back to one character, so that the
    // result is always smaller than flat.
    if (previous < 0 || previous + from >= off)
        return flat - 1;
    return flat - (off - (previous + from));
}

// Backspace uses this instead of previousGrapheme(): after "e" with a combining accent it removes
// the accent alone, while Delete in front of them takes both.
qsizetype EditorView::previousCodePoint(qsizetype flat) const
{
    const TextBuffer &b = buffer();
    if (flat <= 0)
        return 0;
    const int line = b.lineAt(flat);
    const QStringView text = b.lineView(line);
    const qsizetype off = flat - b.lineStart(line);
    // Two characters are skipped just for a complete surrogate pair; a lone half, or a line break
    // at offset 0, is one step.
    if (off >= 2 && text[off - 1].isLowSurrogate() && text[off - 2].isHighSurrogate())
        return flat - 2;
    return flat - 1;
}

// Qt's layout's word moves, over the line's text (a word runs on across a segment
// boundary); a word longer than a segment ends after a segment's worth.
qsizetype EditorView::nextWord(qsizetype flat) const
{
    // In "foo, bar" the stops from 0 are 3, 5 and 8: a run of letters or of separators is passed,
    // then the white space after it.
    const TextBuffer &b = buffer();
    if (flat >= b.length())
        return b.length();
    const int line = b.lineAt(flat);
    const qsizetype lineStart = b.lineStart(line);
    const QStringView text = b.lineView(line);
    qsizetype pos = flat - lineStart;
    // At the end of a line the move goes to the start of the next line, not on to its first word's
    // end.
    if (pos >= text.size())
        return flat + 1;
    // The scan looks at no more than K characters, which bounds its cost in a line without spaces.
    const qsizetype len = std::min<qsizetype>(text.size(), pos + K);
    if (isWordSeparator(text[pos])) {
        ++pos;
        while (pos < len && isWordSeparator(text[pos]))
            ++pos;
    } else {
        // Starting on white space, this loop does nothing and the one below takes the move to the
        // next word.
        while (pos < len && !text[pos].isSpace() && !isWordSeparator(text[pos]))
            ++pos;
    }
    while (pos < len && text[pos].isSpace())
        ++pos;
    return lineStart + pos;
}

// Works in the reverse order of nextWord(): white space first, then one run of separators or of
// other characters. In "foo, bar" the stops from 8 are 5, 3 and 0.
qsizetype EditorView::previousWord(qsizetype flat) const
{
    const TextBuffer &b = buffer();
    if (flat <= 0)
        return 0;
    const int line = b.lineAt(flat);
    const qsizetype lineStart = b.lineStart(line);
    const QStringView text = b.lineView(line);
    qsizetype pos = flat - lineStart;
    // At the start of a line the move ends before the break, at the end of the line above.
    if (pos == 0)
        return flat - 1;
    // The backward scan is held to K characters, as the forward one is; each loop tests low before
    // it reads text[pos - 1].
    const qsizetype low = std::max<qsizetype>(0, pos - K);
    while (pos > low && text[pos - 1].isSpace())
        --pos;
    if (pos > low && isWordSeparator(text[pos - 1])) {
        --pos;
        while (pos > low && isWordSeparator(text[pos - 1]))
            --pos;
    } else {
        while (pos > low && !text[pos - 1].isSpace() && !isWordSeparator(text[pos - 1]))
            --pos;
    }
    return lineStart + pos;
}

// The word a double click selects: Qt's start of word, then its end.
std::pair<qsizetype, qsizetype> EditorView::wordAt(qsizetype flat) const
{
    // Returns flat [start, end) within one line. The range can be empty, for instance on leading
    // white space or at the line's end after a space or separator.
    const TextBuffer &b = buffer();
    const int line = b.lineAt(flat);
    const qsizetype lineStart = b.lineStart(line);
    const QStringView text = b.lineView(line);
    const qsizetype len = text.size();
    qsizetype rel = flat - lineStart;
    qsizetype start = rel;
    // At the start of a line there is nothing to look back for. At its end, after a space or
    // separator, going back would select a word the click did not touch.
    if (rel > 0 && !(rel == len && (isSpaceForWords(text[rel - 1]) || isWordSeparator(text[rel - 1])))) {
        // The character under the position is included in the search back. In "foo bar" at 4,
        // previousWord(5) gives 4 and "bar" is selected; starting from 4 would give "foo".
        const qsizetype from = rel < len ? rel + 1 : rel;
        start = previousWord(lineStart + from) - lineStart;
    }
    rel = start;
    qsizetype end = rel;
    // From the start found, the range grows over one kind of character. A click on the space in
    // "foo bar" has start 0 by now and so selects "foo". This scan has no K limit.
    if (rel < len) {
        if (isWordSeparator(text[rel])) {
            ++end;
            while (end < len && isWordSeparator(text[end]))
                ++end;
        } else {
            while (end < len && !isSpaceForWords(text[end]) && !isWordSeparator(text[end]))
                ++end;
        }
    }
    return {lineStart + start, lineStart + end};
}

// The direction is judged from the text of the segment alone, because each segment has a layout of
// its own.
bool EditorView::rightToLeft(int line, int seg) const
{
    const qsizetype from = segmentStart(line, seg);
    return buffer().lineView(line).sliced(from, segmentEnd(line, seg) - from).isRightToLeft();
}

// The x of the caret in its row, the column moved() aims at during a run of vertical moves. It
// falls back to the margin when the layout has no row for the position.
qreal EditorView::caretX()
{
    const Place p = placeOf(m_editor.m_caret, true);
    const Laid &l = laid(p.line, p.seg);
    const QTextLine row = l.layout->lineForTextPosition(p.index);
    return row.isValid() ? row.cursorToX(p.index) : kMargin;
}

// Computes where a move from flat leads and writes neither caret nor anchor. *ok turns false just
// for Up and Down without a further row, and then flat comes back unchanged. Vertical moves read
// and may set m_x, which is measured at the caret, so flat has to be the caret for them.
qsizetype EditorView::moved(qsizetype flat, Move move, bool *ok)
{
    const TextBuffer &b = buffer();
    if (ok)
        *ok = true;
    const int line = b.lineAt(flat);
    const qsizetype lineStart = b.lineStart(line);
    const int seg = segmentOf(line, flat - lineStart);
    if ((move == Move::Left || move == Move::Right || move == Move::WordLeft || move == Move::WordRight)
        && rightToLeft(line, seg)) {
        // Keys move logically: in a right-to-left paragraph Left goes forward.
        switch (move) {
        case Move::Left: return nextGrapheme(flat);
        case Move::Right: return previousGrapheme(flat);
        case Move::WordLeft: return nextWord(flat);
        default: return previousWord(flat);
        }
    }
    switch (move) {
    case Move::Left:
        return previousGrapheme(flat);
    case Move::Right:
        return nextGrapheme(flat);
    case Move::WordLeft:
        return previousWord(flat);
    case Move::WordRight:
        return nextWord(flat);
    case Move::Up:
    case Move::Down: {
        // previousRow() and nextRow() move r itself, so after success it names the row to land in.
        Row r = rowOf(flat);
        const bool there = move == Move::Up ? previousRow(r) : nextRow(r);
        if (!there) {
            if (ok)
                *ok = false;
            return flat;
        }
        // A negative m_x means no column is remembered. Once measured it is kept, so a caret at x
        // 200 that passes through a short row comes back to 200 in the next long one.
        if (m_x < 0)
            m_x = caretX();
        const Laid &l = laid(r.line, r.seg);
        const QTextLine row = l.layout->lineAt(r.row);
        return flatAt(r.line, r.seg, row.xToCursor(m_x));
    }
    // A row is what the screen shows after wrapping; LineStart and LineEnd below go to the ends of
    // the whole line.
    case Move::RowStart: {
        const Row r = rowOf(flat);
        const Laid &l = laid(r.line, r.seg);
        return flatAt(r.line, r.seg, l.layout->lineAt(r.row).textStart());
    }
    case Move::RowEnd: {
        const Row r = rowOf(flat);
        const Laid &l = laid(r.line, r.seg);
        const QTextLine row = l.layout->lineAt(r.row);
        // An empty row has no last character to look at, which the test below would read at index
        // -1.
        if (row.textLength() == 0)
            return lineStart + b.lineLength(line);
        int end = row.textStart() + row.textLength();
        // A row wrapped at a space ends before it.
        if (row.lineNumber() < l.layout->lineCount() - 1 && l.layout->text().at(end - 1).isSpace())
            --end;
        return flatAt(r.line, r.seg, end);
    }
    case Move::LineStart:
        return lineStart;
    case Move::LineEnd:
        return lineStart + b.lineLength(line);
    case Move::Start:
        return 0;
    case Move::End:
        return b.length();
    }
    return flat;
}

// Stores positions and nothing more; callers follow it with selectionMoved(). keepX is for
// vertical moves: any other move forgets the column, so that the next Up or Down measures it anew.
void EditorView::moveCaret(qsizetype to, bool keepAnchor, bool keepX)
{
    m_editor.m_caret = to;
    if (!keepAnchor)
        m_editor.m_anchor = to;
    if (!keepX)
        m_x = -1;
}

// Scrolls by a page, then walks the caret row by row until it stands about as high in the view as
// before. The new top must be set before the walk, which compares positions in the scrolled view.
void EditorView::pageUpDown(bool down, bool keepAnchor)
{
    // The caret may have been scrolled out of sight; its height is of use just once it is on the
    // page.
    ensureVisible(m_editor.m_caret, false);
    // The height is remembered across a run of page keys, so that rows of uneven height do not
    // make the caret drift.
    if (m_pageY < 0)
        m_pageY = cursorRect(m_editor.m_caret).top();
    qreal lastY = m_pageY;
    const qreal vh = viewHeight();
    if (down) {
        Row r = m_top;
        qreal y = topPad();
        bool atEnd = false;
        for (;;) {
            // Counts rows while they fit wholly. With no top padding, a view 100 high and rows of
            // 30, three fit, and the fourth, cut off at the bottom, becomes the new top.
            const qreal span = rowHeight(r);
            if (y + span > vh)
                break;
            y += span;
            if (!nextRow(r)) {
                atEnd = true;
                // The last row is already shown whole: the view stays, and since no row's top
                // reaches the view's height, the caret runs on to the last row.
                lastY = vh;
                break;
            }
        }
        if (!atEnd)
            setTop(r);
    } else {
        Row r = m_top;
        qreal h = 0;
        bool atStart = true;
        while (previousRow(r)) {
            h += rowHeight(r);
            if (h >= vh) {
                // Going back past a full page by part of a row would hide the old top row's
                // predecessor: with a view of 100 and rows of 30, four rows make 120, so one is
                // given back and the page moves by 90.
                if (h > vh)
                    nextRow(r);
                atStart = false;
                break;
            }
        }
        // The view already began at the first row, so there is nothing to scroll and the caret
        // heads for the top instead.
        if (atStart && m_top == Row{})
            lastY = 0;
        setTop(r);
    }
    // Row by row, to keep the caret's column, until it is where it stood on the page.
    const Move move = down ? Move::Down : Move::Up;
    // The count is a limit on the walk; it normally ends at the wanted height or at the end of the
    // text.
    for (int steps = 0; steps < 100000; ++steps) {
        bool ok = false;
        const qsizetype to = moved(m_editor.m_caret, move, &ok);
        if (!ok)
            break;
        // Keeps m_x, so that each step aims at the same column.
        moveCaret(to, keepAnchor, true);
        const int top = cursorRect(to).top();
        if (down ? top >= lastY : top <= lastY)
            break;
    }
    // The height is put back after selectionMoved(), so that the next page key aims for the same
    // place.
    const qreal keptY = m_pageY;
    selectionMoved(false);
    m_pageY = keptY;
}

// --- typing ------------------------------------------------------------------------

void EditorView::typeText(const QString &text, bool overwrite)
{
    // Replaces the selection, or inserts at the caret, and puts the caret after the text. It does
    // not look at m_readOnly; keyPress() has turned read-only views away before calling it.
    EditorControl &ed = m_editor;
    qsizetype lo = std::min(ed.m_caret, ed.m_anchor);
    qsizetype hi = std::max(ed.m_caret, ed.m_anchor);
    // Overwriting replaces one grapheme, and a selection is replaced as in insert mode. At the end
    // of a line nothing is overwritten, so the break survives and the line grows.
    if (overwrite && lo == hi) {
        const TextBuffer &b = buffer();
        const int line = b.lineAt(lo);
        if (lo < b.lineStart(line) + b.lineLength(line))
            hi = nextGrapheme(lo);
    }
    // The flag is up for the edit and for the selection update that follows it; a return in
    // between would leave it set.
    m_typing = true;
    const qsizetype end = document().replace(lo, hi, text, UndoStack::Kind::Typing);
    moveCaret(end, false);
    selectionMoved(false);
    m_typing = false;
}

// The ends may come in either order and may lie beyond the text. run marks a deletion that may
// join its neighbours in one undo step; without it the deletion is a command of its own.
void EditorView::deleteRange(qsizetype from, qsizetype to, bool run)
{
    if (from > to)
        std::swap(from, to);
    from = std::max<qsizetype>(from, 0);
    to = std::min(to, buffer().length());
    // Backspace at the start and Delete at the end of the text arrive here as an empty range, and
    // leave no undo step.
    if (from >= to || m_editor.m_readOnly)
        return;
    m_typing = true;
    document().replace(from, to, QString(), run ? UndoStack::Kind::Deleting : UndoStack::Kind::Command);
    moveCaret(from, false);
    selectionMoved(false);
    m_typing = false;
}

// A read-only view claims no key, so plain keys stay available as shortcuts there.
bool EditorView::shortcutOverride(QKeyEvent *event) const
{
    return !m_editor.m_readOnly && isCommonTextEditShortcut(event);
}

// Tries the page keys, Select All and Copy first because they also work in a read-only view, then
// the caret moves, then the edits, and typing last. A key nobody wants is ignored, so that it goes
// on to the parent.
void EditorView::keyPress(QKeyEvent *e)
{
    EditorControl &ed = m_editor;
    const bool editable = !ed.m_readOnly;
    if (e == QKeySequence::SelectPreviousPage || e == QKeySequence::SelectNextPage
        || e == QKeySequence::MoveToPreviousPage || e == QKeySequence::MoveToNextPage) {
        e->accept();
        const bool down = e == QKeySequence::SelectNextPage || e == QKeySequence::MoveToNextPage;
        if (!editable) {
            // The rows of a page are estimated from the font's line spacing; the lower bound of 1
            // avoids a division by zero.
            const int rows = int(viewHeight() / std::max(1, ed.fontMetrics().lineSpacing()));
            scrollRows(down ? rows : -rows);
            return;
        }
        pageUpDown(down, e == QKeySequence::SelectPreviousPage || e == QKeySequence::SelectNextPage);
        return;
    }
    if (e == QKeySequence::SelectAll) {
        e->accept();
        ed.selectAll();
        setClipboardSelection();
        return;
    }
    if (e == QKeySequence::Copy) {
        e->accept();
        ed.copy();
        return;
    }
    if (!editable) {
        // Reading only: the keys scroll.
        e->accept();
        switch (e->key()) {
        case Qt::Key_Space:
            scrollRows((e->modifiers() & Qt::ShiftModifier ? -1 : 1)
                       * int(viewHeight() / std::max(1, ed.fontMetrics().lineSpacing())));
            return;
        case Qt::Key_Home:
            setTop({});
            return;
        case Qt::Key_End:
            setTop(maxTop());
            return;
        case Qt::Key_Up:
            scrollRows(-1);
            return;
        case Qt::Key_Down:
            scrollRows(1);
            return;
        default:
            // Accepted above for the scrolling keys; taken back for the others.
            e->ignore();
            return;
        }
    }

    struct Binding
    {
        QKeySequence::StandardKey key;
        Move move;
        bool keep;
    };
    // keep tells whether the anchor stays, which makes the move a selection. The first entry that
    // matches wins. Home and End style keys go by screen row, the block sequences by whole line.
    static const Binding moves[] = {
        {QKeySequence::MoveToNextChar, Move::Right, false},
        {QKeySequence::MoveToPreviousChar, Move::Left, false},
        {QKeySequence::SelectNextChar, Move::Right, true},
        {QKeySequence::SelectPreviousChar, Move::Left, true},
        {QKeySequence::SelectNextWord, Move::WordRight, true},
        {QKeySequence::SelectPreviousWord, Move::WordLeft, true},
        {QKeySequence::SelectStartOfLine, Move::RowStart, true},
        {QKeySequence::SelectEndOfLine, Move::RowEnd, true},
        {QKeySequence::SelectStartOfBlock, Move::LineStart, true},
        {QKeySequence::SelectEndOfBlock, Move::LineEnd, true},
        {QKeySequence::SelectStartOfDocument, Move::Start, true},
        {QKeySequence::SelectEndOfDocument, Move::End, true},
        {QKeySequence::SelectPreviousLine, Move::Up, true},
        {QKeySequence::SelectNextLine, Move::Down, true},
        {QKeySequence::MoveToNextWord, Move::WordRight, false},
        {QKeySequence::MoveToPreviousWord, Move::WordLeft, false},
        {QKeySequence::MoveToEndOfBlock, Move::LineEnd, false},
        {QKeySequence::MoveToStartOfBlock, Move::LineStart, false},
        {QKeySequence::MoveToNextLine, Move::Down, false},
        {QKeySequence::MoveToPreviousLine, Move::Up, false},
        {QKeySequence::MoveToStartOfLine, Move::RowStart, false},
        {QKeySequence::MoveToEndOfLine, Move::RowEnd, false},
        {QKeySequence::MoveToStartOfDocument, Move::Start, false},
        {QKeySequence::MoveToEndOfDocument, Move::End, false},
    };
    for (const Binding &m : moves) {
        if (e != m.key)
            continue;
        bool ok = true;
        qsizetype to = moved(ed.m_caret, m.move, &ok);
        const bool vertical = m.move == Move::Up || m.move == Move::Down;
        // Selecting up from the first row takes the rest to the start, and down from
        // the last row to the end.
        if (!ok && m.keep && vertical) {
            to = m.move == Move::Up ? 0 : buffer().length();
            ok = true;
        }
        // A plain Up in the first row or Down in the last changes nothing, and an existing
        // selection stays too.
        if (ok)
            moveCaret(to, m.keep, vertical);
        e->accept();
        // Shows the caret at once after a move, whatever phase of blinking it was in.
        m_caretOn = m_focused;
        setClipboardSelection();
        selectionMoved(true);
        return;
    }

    const qsizetype lo = std::min(ed.m_caret, ed.m_anchor);
    const qsizetype hi = std::max(ed.m_caret, ed.m_anchor);
    const bool selection = hi > lo;
    // A run of deletions without a selection is one undo step, as a run of typing is.
    const bool run = !selection;
    // Shift+Backspace deletes like Backspace; with other modifiers the key goes on to the
    // sequences below, such as the one that deletes a word.
    if (e->key() == Qt::Key_Backspace && !(e->modifiers() & ~Qt::ShiftModifier)) {
        deleteRange(selection ? lo : previousCodePoint(ed.m_caret), selection ? hi : ed.m_caret, run);
    } else if (e == QKeySequence::InsertParagraphSeparator || e == QKeySequence::InsertLineSeparator) {
        // Qt types Shift+Enter as a line separator inside the line; here it breaks the
        // line as Enter does.
        typeText(QStringLiteral("\n"), false);
    } else if (e == QKeySequence::Undo) {
        ed.Undo();
    } else if (e == QKeySequence::Redo) {
        ed.Redo();
    } else if (e == QKeySequence::Cut) {
        ed.cut();
    } else if (e == QKeySequence::Paste) {
        QClipboard::Mode mode = QClipboard::Clipboard;
        // Where there is an X11 selection, Ctrl+Shift+Insert pastes that instead of the clipboard.
        if (QGuiApplication::clipboard()->supportsSelection() && e->modifiers() == (Qt::CTRL | Qt::SHIFT)
            && e->key() == Qt::Key_Insert)
            mode = QClipboard::Selection;
        // The clipboard may have no data to give, which is a null pointer here.
        if (const QMimeData *data = QGuiApplication::clipboard()->mimeData(mode))
            ed.insertFromMimeData(data);
    } else if (e == QKeySequence::Delete) {
        deleteRange(selection ? lo : ed.m_caret, selection ? hi : nextGrapheme(ed.m_caret), run);
    } else if (e == QKeySequence::Backspace) {
        deleteRange(selection ? lo : previousCodePoint(ed.m_caret), selection ? hi : ed.m_caret, run);
    } else if (e == QKeySequence::DeleteEndOfWord) {
        // With a selection each of the word deletions removes just the selection; deleteRange()
        // sorts the ends when the caret is before the anchor.
        deleteRange(ed.m_anchor == ed.m_caret ? ed.m_caret : ed.m_anchor,
                    ed.m_anchor == ed.m_caret ? nextWord(ed.m_caret) : ed.m_caret, run);
    } else if (e == QKeySequence::DeleteStartOfWord) {
        deleteRange(ed.m_anchor == ed.m_caret ? previousWord(ed.m_caret) : ed.m_anchor, ed.m_caret, run);
    } else if (e == QKeySequence::DeleteEndOfLine) {
        const TextBuffer &b = buffer();
        const int line = b.lineAt(ed.m_caret);
        const qsizetype end = b.lineStart(line) + b.lineLength(line);
        deleteRange(ed.m_anchor, ed.m_caret == end - 1 ? nextGrapheme(ed.m_caret) : end);
    } else if (e->key() == Qt::Key_Insert && e->modifiers() == Qt::NoModifier) {
        ed.setOverwriteMode(!ed.m_overwrite);
    } else if (isAcceptableInput(e)) {
        // Reached after the tests for commands, so a key bound to one of them does not also type
        // its text.
        typeText(e->text(), ed.m_overwrite);
    } else {
        // Returns before the caret and selection are updated, since nothing has happened.
        e->ignore();
        return;
    }
    setClipboardSelection();
    e->accept();
    m_caretOn = m_focused;
    selectionMoved(true);
}

// --- the clipboard's X11 selection --------------------------------------------------

void EditorView::setClipboardSelection()
{
    // Publishes the selection for pasting with the middle button. Without a selection it leaves
    // the system's as it was, so text selected earlier can still be pasted after a click
    // elsewhere.
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard->supportsSelection() || !m_editor.hasSelection())
        return;
    const qsizetype length = std::abs(m_editor.m_caret - m_editor.m_anchor);
    // The clipboard takes ownership of either object.
    clipboard->setMimeData(length > kEagerSelection ? new LazySelection(m_editor) : m_editor.createMimeDataFromSelection(),
                           QClipboard::Selection);
}

// --- the mouse -----------------------------------------------------------------------

void EditorView::extendByMouse(qsizetype pos)
{
    // Moves the caret end of the selection to pos, by whole lines after a triple click, by whole
    // words after a double click and by characters otherwise. The line or word first clicked stays
    // selected whichever way the pointer goes.
    EditorControl &ed = m_editor;
    const TextBuffer &b = buffer();
    if (m_lineSelected) {
        // With the lines "ab", "cd" and "ef", starting at 0, 3 and 6, a triple click on the second
        // gives 3 to 6. Dragging to 1 then sets anchor 6 and caret 0.
        const auto [start, end] = *m_lineSelected;
        if (pos >= start && pos <= end) {
            ed.m_anchor = start;
            ed.m_caret = end;
        } else if (pos < start) {
            ed.m_anchor = end;
            ed.m_caret = b.lineStart(b.lineAt(pos));
        } else {
            ed.m_anchor = start;
            const int line = b.lineAt(pos);
            // The 1 takes in the line break. The last line has none, so the end is held to the
            // text's length: in the three lines above, 6 + 2 + 1 becomes 8.
            ed.m_caret = std::min(b.length(), b.lineStart(line) + b.lineLength(line) + 1);
        }
    } else if (m_wordSelected) {
        // In "one two six" with "two" at 4 to 7, dragging to 9 gives anchor 4 and caret 11, and
        // dragging to 1 gives anchor 7 and caret 0.
        const auto [start, end] = *m_wordSelected;
        if (pos >= start && pos <= end) {
            ed.m_anchor = start;
            ed.m_caret = end;
        } else {
            const auto [wordStart, wordEnd] = wordAt(pos);
            ed.m_anchor = pos < start ? end : start;
            ed.m_caret = pos < start ? wordStart : wordEnd;
        }
    } else {
        ed.m_caret = pos;
    }
    // The caret was written without moveCaret(), so the remembered column is dropped here.
    m_x = -1;
}

// Starts a selection, or extends it with Shift, or selects a line on a third click. A press on the
// selection changes nothing yet: it may become a drag or, on release, a plain click.
void EditorView::mousePress(QMouseEvent *event)
{
    EditorControl &ed = m_editor;
    const QPointF pos = event->position();
    m_pressPos = pos.toPoint();
    m_lastMouse = m_pressPos;
    m_mightDrag = false;
    if (isPreediting()) {
        // A click inside the composition is the input method's.
        const qsizetype at = positionAt(pos);
        // Returns before the commit below, which would end the composition.
        if (at == ed.m_caret) {
            event->accept();
            return;
        }
    }
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // Has to come before positions are looked up: committing can insert text and shift what lies
    // under the pointer.
    commitPreedit();
    const TextBuffer &b = buffer();
    // The timer runs from the last double click; a press in time and near the same point is the
    // third click.
    if (m_tripleClick.isActive() && (pos - m_tripleClickPoint).manhattanLength() < QApplication::startDragDistance()) {
        const int line = b.lineAt(ed.m_caret);
        const qsizetype start = b.lineStart(line);
        // Takes the break in with the line, except in the last line, which has none.
        const qsizetype end = std::min(b.length(), start + b.lineLength(line) + 1);
        ed.m_anchor = start;
        ed.m_caret = end;
        m_lineSelected = std::pair(start, end);
        m_wordSelected.reset();
        // A fourth click begins anew as a single one.
        m_tripleClick.stop();
    } else {
        const qsizetype at = positionAt(pos);
        if (event->modifiers() == Qt::ShiftModifier) {
            // The word or line mode is not reset on this path, so Shift+click after a double click
            // extends by words.
            extendByMouse(at);
        } else {
            const qsizetype lo = std::min(ed.m_caret, ed.m_anchor);
            const qsizetype hi = std::max(ed.m_caret, ed.m_anchor);
            if (hi > lo && at >= lo && at <= hi) {
                // m_pressed stays as it is here: mouseMove() starts the drag once the pointer has
                // gone far enough, and mouseRelease() places the caret if it never does.
                m_mightDrag = true;
                event->accept();
                return;
            }
            moveCaret(at, false);
            m_wordSelected.reset();
            m_lineSelected.reset();
        }
    }
    m_pressed = true;
    event->accept();
    selectionMoved(true);
}

// Extends the selection while the left button is down, or turns a press on the selection into a
// drag.
void EditorView::mouseMove(QMouseEvent *event)
{
    // Kept even when nothing else is done, because the auto-scroll timer selects up to this point
    // between mouse events.
    m_lastMouse = event->position().toPoint();
    if (!(event->buttons() & Qt::LeftButton))
        return;
    if (m_mightDrag) {
        if ((m_lastMouse - m_pressPos).manhattanLength() > QApplication::startDragDistance())
            startDrag();
        return;
    }
    if (!m_pressed && !m_wordSelected && !m_lineSelected && m_editor.m_readOnly)
        return;
    const qsizetype at = positionAt(event->position());
    // After a double click m_pressed is not set; the word or line mode alone lets the drag go on
    // selecting.
    if (m_lineSelected || m_wordSelected || m_pressed)
        extendByMouse(at);
    selectionMoved(false);
    // Outside the viewport the timer takes over scrolling. It is not started again while running,
    // as each restart would put off the next tick.
    if (m_editor.viewport()->rect().contains(m_lastMouse))
        m_autoScroll.stop();
    else if (!m_autoScroll.isActive())
        m_autoScroll.start(100, this);
}

void EditorView::mouseRelease(QMouseEvent *event)
{
    EditorControl &ed = m_editor;
    const QPointF pos = event->position();
    // The press on the selection never became a drag, so it was a click: the selection goes and
    // the caret lands there.
    if (m_mightDrag && (event->button() & Qt::LeftButton)) {
        m_pressed = false;
        moveCaret(positionAt(pos), false);
    }
    if (m_pressed) {
        m_pressed = false;
        // Published once at the end of the gesture rather than at each move of the mouse.
        setClipboardSelection();
    } else if (event->button() == Qt::MiddleButton && !ed.m_readOnly
               && QGuiApplication::clipboard()->supportsSelection()) {
        // The caret goes to the pointer first, since the insertion happens at the caret.
        moveCaret(positionAt(pos), false);
        selectionMoved(false);
        if (const QMimeData *data = QGuiApplication::clipboard()->mimeData(QClipboard::Selection))
            ed.insertFromMimeData(data);
    }
    m_mightDrag = false;
    // Read before the timer is stopped, because selectionMoved() is told about it afterwards.
    const bool scrolling = m_autoScroll.isActive();
    m_autoScroll.stop();
    selectionMoved(scrolling);
    event->accept();
}

// Selects the word under the pointer and arms the timer that lets the next press count as a triple
// click.
void EditorView::mouseDoubleClick(QMouseEvent *event)
{
    EditorControl &ed = m_editor;
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_mightDrag = false;
    commitPreedit();
    const qsizetype at = positionAt(event->position());
    moveCaret(at, false);
    const TextBuffer &b = buffer();
    // An empty line has no word, so the caret is just placed there and later dragging goes by
    // characters.
    if (b.lineLength(b.lineAt(at)) > 0) {
        const auto [start, end] = wordAt(at);
        ed.m_anchor = start;
        ed.m_caret = end;
        m_wordSelected = std::pair(start, end);
    } else {
        m_wordSelected.reset();
    }
    m_lineSelected.reset();
    m_tripleClickPoint = event->position();
    m_tripleClick.start(QApplication::doubleClickInterval(), this);
    // The release after this finds m_pressed unset and publishes nothing, so the selection is
    // published here.
    setClipboardSelection();
    selectionMoved(false);
    event->accept();
}

void EditorView::wheel(QWheelEvent *event)
{
    const QPoint delta = event->angleDelta();
    if (delta.y() == 0) {
        event->ignore();
        return;
    }
    // Qt reports 120 units for one notch of a common wheel.
    const int notches = delta.y() / 120;
    int rows = 0;
    // With Ctrl or Shift a notch scrolls by a page, and by at least one row in a very low view.
    if (event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier))
        rows = notches * std::max(1, int(viewHeight() / std::max(1, m_editor.fontMetrics().lineSpacing())));
    else
        rows = notches * QApplication::wheelScrollLines();
    if (rows == 0) {
        // A touchpad's small steps add up.
        m_wheelRest += delta.y();
        // Three steps of 40 give 0, 0 and then one notch's lines. The remainder keeps its sign, so
        // steps in the opposite direction cancel it.
        rows = m_wheelRest / 120 * QApplication::wheelScrollLines();
        m_wheelRest %= 120;
    }
    // A positive delta is the wheel turned away from the user, which goes towards the start of the
    // text.
    scrollRows(-rows);
    event->accept();
    // The caret stayed in the text but moved on the screen, and the input method places its window
    // by it.
    QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle);
}

void EditorView::contextMenu(QContextMenuEvent *event)
{
    EditorControl &ed = m_editor;
    QPoint at = event->globalPos();
    // The menu key gives no useful pointer position, so the caret is scrolled into view and the
    // menu opens at it.
    if (event->reason() == QContextMenuEvent::Keyboard) {
        ensureVisible(ed.m_caret, false);
        at = ed.viewport()->mapToGlobal(cursorRect(ed.m_caret).center());
    }
    // The labels are looked up in the context of Qt's own text control, so Qt's translations serve
    // them.
    const auto tr = [](const char *text) { return QCoreApplication::translate("QWidgetTextControl", text); };
    // A menu shows what follows the tab in its shortcut column; the key itself is not bound by
    // this and stays with keyPress().
    const auto keyed = [&tr](const char *text, QKeySequence::StandardKey key) {
        const QKeySequence sequence(key);
        return sequence.isEmpty() ? tr(text) : tr(text) + QLatin1Char('\t') + sequence.toString(QKeySequence::NativeText);
    };
    auto *menu = new QMenu(&ed);
    // popup() returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const bool editable = !ed.m_readOnly;
    const bool selected = ed.hasSelection();
    QAction *a = nullptr;
    if (editable) {
        a = menu->addAction(keyed("&Undo", QKeySequence::Undo), &ed, [&ed] { ed.Undo(); });
        a->setEnabled(ed.CanUndo());
        a->setObjectName(QStringLiteral("edit-undo"));
        a = menu->addAction(keyed("&Redo", QKeySequence::Redo), &ed, [&ed] { ed.Redo(); });
        a->setEnabled(ed.textDocument().canRedo());
        a->setObjectName(QStringLiteral("edit-redo"));
        menu->addSeparator();
        a = menu->addAction(keyed("Cu&t", QKeySequence::Cut), &ed, [&ed] { ed.cut(); });
        a->setEnabled(selected);
        a->setObjectName(QStringLiteral("edit-cut"));
    }
    a = menu->addAction(keyed("&Copy", QKeySequence::Copy), &ed, [&ed] { ed.copy(); });
    a->setEnabled(selected);
    a->setObjectName(QStringLiteral("edit-copy"));
    if (editable) {
        a = menu->addAction(keyed("&Paste", QKeySequence::Paste), &ed, [&ed] { ed.paste(); });
        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        // Decided when the menu opens, from what the clipboard holds at that time.
        a->setEnabled(data && ed.canInsertFromMimeData(data));
        a->setObjectName(QStringLiteral("edit-paste"));
        a = menu->addAction(tr("Delete"), &ed, [&ed] { ed.setSelText(QString()); });
        a->setEnabled(selected);
        a->setObjectName(QStringLiteral("edit-delete"));
    }
    menu->addSeparator();
    a = menu->addAction(keyed("Select All", QKeySequence::SelectAll), &ed, [&ed] { ed.selectAll(); });
    a->setEnabled(ed.TextLength() > 0);
    a->setObjectName(QStringLiteral("select-all"));
    menu->popup(at);
    event->accept();
}

// --- drag and drop -------------------------------------------------------------------

void EditorView::startDrag()
{
    EditorControl &ed = m_editor;
    // exec() below runs until the drop and the drag takes the button's release, so the press is
    // ended here.
    m_pressed = false;
    m_mightDrag = false;
    auto *drag = new QDrag(ed.viewport());
    drag->setMimeData(ed.createMimeDataFromSelection());
    const bool editable = !ed.m_readOnly;
    // A read-only view offers a copy alone, so no target can ask for the text to be removed.
    const Qt::DropAction action = editable ? drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction)
                                           : drag->exec(Qt::CopyAction, Qt::CopyAction);
    // Moved elsewhere: the text leaves here (a move within the view is the drop's).
    if (action == Qt::MoveAction && drag->target() != ed.viewport() && ed.hasSelection())
        ed.setSelText(QString());
}

void EditorView::dragEnter(QDragMoveEvent *event)
{
    if (m_editor.m_readOnly || !m_editor.canInsertFromMimeData(event->mimeData())) {
        event->ignore();
        return;
    }
    m_inDrag = true;
    // Below 0 means that no drop position is marked yet.
    m_dropCaret = -1;
    event->acceptProposedAction();
}

void EditorView::dragMove(QDragMoveEvent *event)
{
    m_dragPos = event->position().toPoint();
    // The timer runs throughout the drag, also inside the viewport, because timerEvent() scrolls
    // near the edges already.
    if (!m_autoScroll.isActive())
        m_autoScroll.start(100, this);
    if (m_editor.m_readOnly || !m_editor.canInsertFromMimeData(event->mimeData())) {
        event->ignore();
        return;
    }
    const qsizetype at = positionAt(event->position());
    // Repaints just when the mark moves: the strip at its old place, then the one at the new, each
    // five pixels wider on both sides.
    if (at != m_dropCaret) {
        QWidget *viewport = m_editor.viewport();
        if (m_dropCaret >= 0)
            viewport->update(cursorRect(m_dropCaret).adjusted(-5, 0, 5, 0));
        m_dropCaret = at;
        viewport->update(cursorRect(m_dropCaret).adjusted(-5, 0, 5, 0));
    }
    event->acceptProposedAction();
}

void EditorView::dragLeave()
{
    m_inDrag = false;
    m_autoScroll.stop();
    if (m_dropCaret >= 0)
        m_editor.viewport()->update(cursorRect(m_dropCaret).adjusted(-5, 0, 5, 0));
    m_dropCaret = -1;
}

// Takes the mark away, then inserts the data where the pointer is. For a move within this view the
// selected text is taken out first.
void EditorView::drop(QDropEvent *event)
{
    EditorControl &ed = m_editor;
    m_inDrag = false;
    m_autoScroll.stop();
    if (m_dropCaret >= 0)
        ed.viewport()->update(cursorRect(m_dropCaret).adjusted(-5, 0, 5, 0));
    m_dropCaret = -1;
    if (ed.m_readOnly || !ed.canInsertFromMimeData(event->mimeData())) {
        event->ignore();
        return;
    }
    qsizetype at = positionAt(event->position());
    {
        // Taking the text out and putting it in are one undo step.
        EditorControl::EditGroup group(ed);
        // The drag's source is the viewport because startDrag() creates it with the viewport.
        if (event->dropAction() == Qt::MoveAction && event->source() == ed.viewport()) {
            const qsizetype lo = std::min(ed.m_caret, ed.m_anchor);
            const qsizetype hi = std::max(ed.m_caret, ed.m_anchor);
            if (hi > lo) {
                ed.setSelText(QString());
                // With 2 to 5 selected, a drop at 9 becomes 6 once those three characters are
                // gone, a drop at 4 becomes 2, and one at 1 stays.
                if (at >= hi)
                    at -= hi - lo;
                else if (at > lo)
                    at = lo;
            }
        }
        ed.m_caret = ed.m_anchor = at;
        ed.insertFromMimeData(event->mimeData());
    }
    event->acceptProposedAction();
    // Outside the group on purpose: until the group ends the changed lines are not laid out, and
    // the caret's place is not known.
    ensureVisible(ed.m_caret, false);
}

// --- the input method ----------------------------------------------------------------

void EditorView::setPreedit(const QString &text, const QList<QInputMethodEvent::Attribute> &attributes)
{
    dropCaretLayout();
    m_preedit = text;
    // Without a cursor attribute the caret is shown at the end of the composition.
    m_preeditCursor = int(text.size());
    m_hideCaret = false;
    m_preeditFormats.clear();
    for (const QInputMethodEvent::Attribute &a : attributes) {
        if (a.type == QInputMethodEvent::Cursor) {
            m_preeditCursor = a.start;
            // A cursor attribute of length 0 asks for a hidden caret.
            m_hideCaret = !a.length;
        } else if (a.type == QInputMethodEvent::TextFormat) {
            const QTextCharFormat f = qvariant_cast<QTextFormat>(a.value).toCharFormat();
            if (f.isValid())
                m_preeditFormats.append({a.start, a.length, f});
        }
    }
    // Puts the ranges in order of their start; those with the same start keep the order the input
    // method gave them.
    std::stable_sort(m_preeditFormats.begin(), m_preeditFormats.end(),
                     [](const QTextLayout::FormatRange &x, const QTextLayout::FormatRange &y) { return x.start < y.start; });
    dropCaretLayout();
}

// Ends a composition before the caret is moved by the mouse. The input method is asked to commit,
// which normally comes back through inputMethod().
void EditorView::commitPreedit()
{
    if (!isPreediting())
        return;
    QGuiApplication::inputMethod()->commit();
    if (!isPreediting())
        return;
    // The input method did not answer, so the composition is dropped and its text does not enter
    // the document.
    setPreedit(QString(), {});
}

// Removes the old composition, applies the committed text and any selection asked for, then shows
// the new composition. The composition is kept beside the text and is not part of the Document
// until it is committed.
void EditorView::inputMethod(QInputMethodEvent *e)
{
    EditorControl &ed = m_editor;
    if (ed.m_readOnly) {
        e->ignore();
        return;
    }
    // An event that changes just attributes, such as the cursor in the composition, is not input
    // and must not delete the selection.
    const bool gettingInput = !e->commitString().isEmpty() || e->preeditString() != m_preedit
                              || e->replacementLength() > 0;
    if (gettingInput && isPreediting())
        setPreedit(QString(), {});
    {
        // Removing the selection and inserting the committed text become one undo step.
        EditorControl::EditGroup group(ed);
        const TextBuffer &b = buffer();
        if (gettingInput && ed.m_caret != ed.m_anchor)
            ed.setSelText(QString());
        if (!e->commitString().isEmpty() || e->replacementLength() > 0) {
            // The replaced range is given relative to the caret and may begin before it: caret 10,
            // start -3 and length 3 replace 7 to 10. Both ends are kept within the text.
            const qsizetype from = std::clamp<qsizetype>(ed.m_caret + e->replacementStart(), 0, b.length());
            const qsizetype to = std::clamp<qsizetype>(from + e->replacementLength(), from, b.length());
            // Set by hand because the edit goes straight to the document and not through
            // setSelText().
            ed.m_groupChanged = true;
            const qsizetype end = document().replace(from, to, e->commitString());
            ed.m_caret = ed.m_anchor = end;
        }
        for (const QInputMethodEvent::Attribute &a : e->attributes()) {
            if (a.type != QInputMethodEvent::Selection)
                continue;
            // The selection is counted from the start of the caret's line, after the commit has
            // moved the caret. A negative length puts the caret before the anchor.
            const qsizetype lineStart = b.lineStart(b.lineAt(ed.m_caret));
            ed.m_anchor = std::clamp<qsizetype>(lineStart + a.start, 0, b.length());
            ed.m_caret = std::clamp<qsizetype>(ed.m_anchor + a.length, 0, b.length());
        }
    }
    const int oldCursor = m_preeditCursor;
    setPreedit(e->preeditString(), e->attributes());
    if (oldCursor != m_preeditCursor)
        QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle);
    e->accept();
    const bool empty = e->preeditString().isEmpty() && e->commitString().isEmpty() && e->attributes().isEmpty();
    // An event with nothing in it does not scroll the view.
    if (!empty)
        ensureVisible(ed.m_caret, false);
}

QVariant EditorView::inputMethodQuery(Qt::InputMethodQuery query, const QVariant &argument) const
{
    const EditorControl &ed = m_editor;
    const TextBuffer &b = buffer();
    // Rectangles and points are exchanged in the editor's coordinates, while the view works in the
    // viewport's, which the number margin can shift.
    const QPoint viewportAt = ed.viewport()->geometry().topLeft();
    // The text around the caret the input method sees: its segment of its line (a
    // short line is one segment).
    const int line = b.lineAt(ed.m_caret);
    const qsizetype lineStart = b.lineStart(line);
    const int seg = segmentOf(line, ed.m_caret - lineStart);
    // The surrounding text and the cursor and anchor positions all count from this offset and have
    // to keep doing so together.
    const qsizetype from = lineStart + segmentStart(line, seg);
    const qsizetype to = lineStart + segmentEnd(line, seg);
    switch (query) {
    case Qt::ImEnabled:
        return ed.isEnabled() && !ed.m_readOnly;
    case Qt::ImReadOnly:
        return ed.m_readOnly;
    case Qt::ImCursorRectangle:
        return cursorRect(ed.m_caret).translated(viewportAt);
    case Qt::ImAnchorRectangle:
        return cursorRect(ed.m_anchor).translated(viewportAt);
    case Qt::ImFont:
        return ed.font();
    case Qt::ImCursorPosition:
        // With a point the question is which position lies there; a null point counts as none
        // given.
        if (argument.isValid() && !argument.toPointF().isNull())
            return int(positionAt(argument.toPointF() - viewportAt) - from);
        return int(ed.m_caret - from);
    case Qt::ImAnchorPosition:
        return int(ed.m_anchor - from);
    case Qt::ImAbsolutePosition:
        if (argument.isValid() && !argument.toPointF().isNull())
            return qlonglong(positionAt(argument.toPointF() - viewportAt));
        return qlonglong(ed.m_caret);
    case Qt::ImSurroundingText:
        return b.text(from, to - from);
    case Qt::ImCurrentSelection: {
        qsizetype lo = std::min(ed.m_caret, ed.m_anchor);
        qsizetype hi = std::max(ed.m_caret, ed.m_anchor);
        // A huge selection is not copied for each question: the part around the caret.
        if (hi - lo > kEagerSelection) {
            lo = std::max(lo, from);
            hi = std::min(hi, to);
        }
        QString text = b.text(lo, std::max<qsizetype>(0, hi - lo));
        // Qt's text classes report line breaks in a selection as paragraph separators, and input
        // methods expect the same here.
        text.replace(QLatin1Char('\n'), QChar::ParagraphSeparator);
        return text;
    }
    case Qt::ImMaximumTextLength:
        return QVariant();
    case Qt::ImTextAfterCursor: {
        const qsizetype most = argument.isValid() ? argument.toInt() : 1024;
        // Asks for the rest of the segment even when that is more than the length wanted.
        return b.text(ed.m_caret, std::max<qsizetype>(most, to - ed.m_caret));
    }
    case Qt::ImTextBeforeCursor: {
        const qsizetype most = argument.isValid() ? argument.toInt() : 1024;
        // The earlier of the wanted start and the segment's start: in a line at 0 with a segment
        // at 4096, a caret at 6000 and 1024 characters wanted, the text begins at 4096, not at
        // 4976.
        const qsizetype start = std::max<qsizetype>(0, std::min(ed.m_caret - most, from));
        return b.text(start, ed.m_caret - start);
    }
    default:
        // The qualified call goes past EditorControl's own override.
        return ed.QAbstractScrollArea::inputMethodQuery(query);
    }
}

// --- focus and timers ----------------------------------------------------------------

void EditorView::focusChanged(bool in)
{
    // Sets the caret's visibility and its blinking from the focus and the read-only state. The old
    // timer is stopped first, so a view that lost the focus or may not be edited has none running.
    m_focused = in;
    m_blink.stop();
    m_caretOn = in && !m_editor.m_readOnly;
    if (m_caretOn) {
        const int flash = QGuiApplication::styleHints()->cursorFlashTime();
        // The flash time covers one phase on and one off, hence the half. Below 2 the caret stays
        // on without blinking, and a timer of 0 is avoided.
        if (flash >= 2)
            m_blink.start(flash / 2, this);
    }
    updateSelectionSpan(m_editor.m_caret, m_editor.m_anchor);
    updateCaret();
}

// The focus is the same, but running the focus change again brings the caret and its timer in line
// with m_readOnly.
void EditorView::readOnlyChanged()
{
    focusChanged(m_focused);
}

// Rows are laid out first, because a scroll to the caret that was put off needs their positions.
void EditorView::shown()
{
    relayout();
    if (m_ensurePending) {
        m_ensurePending = false;
        ensureVisible(m_editor.m_caret, false);
    }
}

// Serves three timers: the blinking caret, the time limit of a triple click, and scrolling while
// the pointer is near or beyond the edge.
void EditorView::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_blink.timerId()) {
        m_caretOn = !m_caretOn;
        // With a selection the caret stays hidden, unless the style wants it to blink then too.
        if (m_editor.hasSelection()
            && !m_editor.style()->styleHint(QStyle::SH_BlinkCursorWhenTextSelected, nullptr, &m_editor))
            m_caretOn = false;
        updateCaret();
        return;
    }
    if (event->timerId() == m_tripleClick.timerId()) {
        // The timer would repeat; stopping it means that the next press is no longer a third
        // click.
        m_tripleClick.stop();
        return;
    }
    if (event->timerId() != m_autoScroll.timerId())
        return;
    QRect visible = m_editor.viewport()->rect();
    QPoint pos;
    if (m_inDrag) {
        pos = m_dragPos;
        // During a drag the area is smaller by up to 20 pixels on each side, or a third of a small
        // view, so that scrolling starts before the pointer leaves the view.
        visible.adjust(std::min(visible.width() / 3, 20), std::min(visible.height() / 3, 20),
                       -std::min(visible.width() / 3, 20), -std::min(visible.height() / 3, 20));
    } else {
        pos = m_lastMouse;
        if (m_pressed || m_wordSelected || m_lineSelected) {
            // The pointer may be at rest while the text scrolls under it, so the selection is
            // extended at each tick.
            extendByMouse(positionAt(pos));
            selectionMoved(false);
        }
    }
    // How far the pointer is outside, negative when inside. For a view from 0 to 99, y 120 gives
    // 120 - 100 = 20, y -10 gives 109 - 100 = 9, and y 50 gives -50.
    const int deltaY = std::max(pos.y() - visible.top(), visible.bottom() - pos.y()) - visible.height();
    const int deltaX = std::max(pos.x() - visible.left(), visible.right() - pos.x()) - visible.width();
    int delta = std::max(deltaX, deltaY);
    if (delta >= 0) {
        // The farther out, the faster: the least value 7 gives 4900 / 49 = 100 ms, and 20 gives 12
        // ms. From 70 pixels on the interval is 1 ms or less.
        if (delta < 7)
            delta = 7;
        m_autoScroll.start(4900 / (delta * delta), this);
        // Rows scroll just up or down; a pointer beyond the side speeds up the timer and so the
        // selection, but does not scroll.
        if (deltaY > 0)
            scrollRows(pos.y() < visible.center().y() ? -1 : 1);
    }
}

} // namespace vorni
