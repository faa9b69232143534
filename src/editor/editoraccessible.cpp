#include "editor/editoraccessible.h"

#include "document/document.h"
#include "editor/editoraccessibleevents.h"
#include "editor/editorcontrol.h"
#include "editor/editorview.h"
#include "textbuffer/textbuffer.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <utility>

namespace vorni {

namespace {

// The editing area's accessible interface. Its offsets are flat positions (document.h):
// every character counts one and so does every line break, which reads as "\n". The
// answers are the ones Qt's plain text edit gives for the same text, and Qt's rules are
// kept throughout, such as reading an offset outside the text as the caret. Character
// rectangles and the character at a point are where the screen shows them (Qt's own put
// every row on the first and find no character); a row ends where the screen ends it,
// at a segment boundary of a long line too.

class EditorAccessible : public QAccessibleWidget,
                         public QAccessibleTextInterface,
                         public QAccessibleEditableTextInterface
{
public:
    explicit EditorAccessible(EditorControl *editor) : QAccessibleWidget(editor, QAccessible::EditableText) {}

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        if (type == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.selectableText = true;
        s.multiLine = true;
        if (editor().isReadOnly())
            s.readOnly = true;
        else
            s.editable = true;
        return s;
    }

    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Value)
            return QAccessibleWidget::text(t);
        // As QTextDocument::toPlainText gives it.
        return buffer().text().replace(QChar::Nbsp, QLatin1Char(' '));
    }

    void setText(QAccessible::Text t, const QString &text) override
    {
        if (t != QAccessible::Value) {
            QAccessibleWidget::setText(t, text);
            return;
        }
        // One undo step, like any other edit here, rather than a new document.
        if (!editor().isReadOnly())
            replace(0, characterCount(), text);
    }

    // -- Caret and selection

    int cursorPosition() const override { return int(editor().caretFlat()); }

    void setCursorPosition(int position) override
    {
        if (valid(position))
            editor().selectFlat(position, position);
    }

    int selectionCount() const override { return editor().caretFlat() != editor().anchorFlat() ? 1 : 0; }

    void selection(int selectionIndex, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = 0;
        const qsizetype anchor = editor().anchorFlat();
        const qsizetype caret = editor().caretFlat();
        if (selectionIndex != 0 || anchor == caret)
            return;
        *startOffset = int(std::min(anchor, caret));
        *endOffset = int(std::max(anchor, caret));
    }

    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        if (selectionIndex != 0)
            return;
        const Span s = span(startOffset, endOffset);
        editor().selectFlat(s.anchor, s.position);
    }

    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }

    void removeSelection(int selectionIndex) override
    {
        if (selectionIndex != 0)
            return;
        const qsizetype caret = editor().caretFlat();
        editor().selectFlat(caret, caret);
    }

    // -- Text

    int characterCount() const override { return int(buffer().length()); }

    QString text(int startOffset, int endOffset) const override
    {
        const Span s = span(startOffset, endOffset);
        const int from = std::min(s.anchor, s.position);
        return buffer().text(from, std::max(s.anchor, s.position) - from);
    }

    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int *startOffset, int *endOffset) const override
    {
        return answer(boundaryAt(valid(offset) ? offset : cursorPosition(), type), startOffset, endOffset);
    }

    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int *startOffset, int *endOffset) const override
    {
        int at = valid(offset) ? offset : cursorPosition();
        const std::pair<int, int> current = boundaryAt(at, type);
        if (valid(current.first - 1))
            at = current.first - 1;
        return answer(boundaryAt(at, type), startOffset, endOffset);
    }

    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int *startOffset, int *endOffset) const override
    {
        int at = valid(offset) ? offset : cursorPosition();
        const std::pair<int, int> current = boundaryAt(at, type);
        if (valid(current.second))
            at = current.second;
        return answer(boundaryAt(at, type), startOffset, endOffset);
    }

    QString attributes(int offset, int *startOffset, int *endOffset) const override;

    // -- Geometry

    QRect characterRect(int offset) const override
    {
        if (offset < 0 || offset >= characterCount() || !shown(offset))
            return {};
        const EditorControl &e = editor();
        const QRect at = e.cursorRect(offset);
        if (!at.isValid())
            return {};
        // Up to where the next character starts, if it follows in the same row.
        const QRect after = e.cursorRect(offset + 1);
        int width = after.left() - at.left();
        if (after.top() != at.top() || width <= 0)
            width = QFontMetrics(e.font()).horizontalAdvance(text(offset, offset + 1));
        return QRect(e.viewport()->mapToGlobal(at.topLeft()), QSize(std::max(width, 1), at.height()));
    }

    int offsetAtPoint(const QPoint &point) const override
    {
        const EditorControl &e = editor();
        const QPoint p = e.viewport()->mapFromGlobal(point);
        if (!e.viewport()->rect().contains(p))
            return -1;
        // The caret position nearest the point lies before or after the character there.
        const int nearest = int(e.positionAt(p));
        for (int k : {nearest, nearest - 1}) {
            if (k >= 0 && k < characterCount() && characterRect(k).contains(point))
                return k;
        }
        return -1;
    }

    // Qt's plain text edit does nothing here either: the view scrolls only with the caret.
    void scrollToSubstring(int, int) override {}

    // -- Writing

    void insertText(int offset, const QString &text) override
    {
        Span s = caret();
        if (valid(offset))
            s = {offset, offset};
        replace(s.anchor, s.position, text);
    }

    void deleteText(int startOffset, int endOffset) override
    {
        const Span s = span(startOffset, endOffset);
        replace(s.anchor, s.position, QString());
    }

    void replaceText(int startOffset, int endOffset, const QString &text) override
    {
        const Span s = span(startOffset, endOffset);
        replace(s.anchor, s.position, text);
    }

private:
    EditorControl &editor() const { return *static_cast<EditorControl *>(widget()); }
    const TextBuffer &buffer() const { return editor().textDocument().buffer(); }

    // Qt's text widgets start from a copy of the caret and the selection, and let
    // QTextCursor ignore an offset outside the text: an offset a client gets wrong reads
    // (or edits) what Qt would.
    struct Span
    {
        int anchor = 0;
        int position = 0;
    };
    bool valid(int offset) const { return offset >= 0 && offset <= characterCount(); }
    Span caret() const { return {int(editor().anchorFlat()), int(editor().caretFlat())}; }
    Span span(int start, int end) const
    {
        Span s = caret();
        if (valid(start))
            s = {start, start};
        if (valid(end))
            s.position = end;
        return s;
    }

    QString answer(std::pair<int, int> range, int *startOffset, int *endOffset) const
    {
        *startOffset = range.first;
        *endOffset = range.second;
        return text(range.first, range.second);
    }

    // Whether the line holding offset is on the screen: the view lays out no other, and
    // Qt's edit gives no rectangle for a line it has not laid out.
    bool shown(int offset) const
    {
        const int line = buffer().lineAt(offset);
        bool found = false;
        editor().forEachShownLine([line, &found](int shownLine, qreal, qreal) {
            if (shownLine == line)
                found = true;
        });
        return found;
    }

    struct Line
    {
        int start = 0;
        int end = 0; // before its break
    };
    Line lineAt(int offset) const
    {
        const int line = buffer().lineAt(offset);
        const qsizetype start = buffer().lineStart(line);
        return {int(start), int(start + buffer().lineLength(line))};
    }
    std::pair<int, int> rowAt(int offset) const;
    std::pair<int, int> boundaryAt(int offset, QAccessible::TextBoundaryType type) const;

    // Through the editor, as one undo step that keeps the user's selection.
    void replace(int from, int to, const QString &text)
    {
        EditorControl &e = editor();
        const Document &d = e.textDocument();
        e.replaceRange(d.fromFlat(std::min(from, to)), d.fromFlat(std::max(from, to)), text);
    }
};

// Words and sentences are looked for this far each way at most: one longer (a picture's
// data in the page) is told cut there.
constexpr int kLongestReach = 1 << 20;
// The first look reaches this far, which holds most words and sentences of any line.
constexpr int kFirstReach = 2048;

std::pair<int, int> EditorAccessible::rowAt(int offset) const
{
    const EditorControl::ScreenRow row = editor().rowBounds(offset);
    int end = int(row.end);
    // Qt's end of a row that wraps at a space stops before the space; a row ending at a
    // segment boundary is the last row of its layout and keeps all its characters.
    if (row.wraps && end > row.start && buffer().at(end - 1).isSpace())
        --end;
    return {int(row.start), end};
}

std::pair<int, int> EditorAccessible::boundaryAt(int offset, QAccessible::TextBoundaryType type) const
{
    if (type == QAccessible::NoBoundary)
        return {0, characterCount()};
    const Line line = lineAt(offset);
    if (type == QAccessible::ParagraphBoundary)
        return {line.start, line.end};
    if (type == QAccessible::LineBoundary)
        return rowAt(offset);
    // Characters, words and sentences: Qt's rules on the line's text about the offset, in
    // a document of its own, as wide as the answer needs up to kLongestReach each way.
    for (int reach = kFirstReach;; reach *= 2) {
        const int from = std::max(line.start, offset - reach);
        const int to = std::min(line.end, offset + reach);
        QString text = buffer().text(from, to - from);
        // A line break follows the line, as in the editor: the character at its end is it.
        if (to == line.end && to < characterCount())
            text += QLatin1Char('\n');
        QTextDocument window;
        window.setPlainText(text);
        QTextCursor c(&window);
        c.setPosition(offset - from);
        const QPair<int, int> r = QAccessible::qAccessibleTextBoundaryHelper(c, type);
        const bool cutBefore = r.first == 0 && from > line.start;
        const bool cutAfter = r.second >= to - from && to < line.end;
        if ((!cutBefore && !cutAfter) || reach >= kLongestReach)
            return {from + r.first, from + r.second};
    }
}

QString EditorAccessible::attributes(int offset, int *startOffset, int *endOffset) const
{
    // Qt's reading of a plain text: one run a line, its break a run of its own, in the
    // font the editor shows it in.
    if (offset == -2)
        offset = cursorPosition();
    const int count = characterCount();
    if (offset == -1 || offset == count)
        offset = count - 1;
    if (offset < 0 || offset > count) {
        *startOffset = *endOffset = -1;
        return QString();
    }
    const Line line = lineAt(offset);
    if (offset < line.end) {
        *startOffset = line.start;
        *endOffset = line.end;
    } else {
        *startOffset = line.end;
        *endOffset = line.end + 1;
    }

    const QFont font = editor().font();
    QString out;
    const auto add = [&out](const char *key, const QString &value) {
        out += QLatin1String(key) + QLatin1Char(':') + value + QLatin1Char(';');
    };
    QString family = font.families().value(0);
    if (!family.isEmpty()) {
        for (const char *special : {"\\", ":", ",", "=", ";", "\""})
            family.replace(QLatin1String(special), QLatin1Char('\\') + QLatin1String(special));
        add("font-family", QLatin1Char('"') + family + QLatin1Char('"'));
    }
    if (const int size = int(font.pointSize()); size > 0)
        add("font-size", QStringLiteral("%1pt").arg(size));
    add("font-weight", font.weight() > QFont::Normal ? QStringLiteral("bold") : QStringLiteral("normal"));
    add("font-style", font.style() == QFont::StyleItalic    ? QStringLiteral("italic")
                      : font.style() == QFont::StyleOblique ? QStringLiteral("oblique")
                                                            : QStringLiteral("normal"));
    if (font.underline()) {
        add("text-underline-style", QStringLiteral("solid"));
        add("text-underline-type", QStringLiteral("single"));
    }
    // The line's direction as its first strong character gives it, looked for within
    // reach only.
    const QStringView lineText = buffer().lineView(buffer().lineAt(offset));
    if (lineText.first(std::min<qsizetype>(lineText.size(), kLongestReach)).isRightToLeft())
        add("writing-mode", QStringLiteral("rl"));
    add("text-position", QStringLiteral("baseline"));
    add("text-align", QStringLiteral("left"));
    return out;
}

QAccessibleInterface *editorInterface(const QString &, QObject *object)
{
    if (auto *editor = qobject_cast<EditorControl *>(object))
        return new EditorAccessible(editor);
    return nullptr;
}

} // namespace

// Through the caret's rectangles: within a segment rows go down as positions go on, so
// each end of the row is where the caret's top changes, found by halving. The view,
// which holds the rows' layouts, may answer directly instead.
EditorControl::ScreenRow EditorControl::rowBounds(qsizetype flat) const
{
    const TextBuffer &b = m_document->buffer();
    flat = std::clamp<qsizetype>(flat, 0, b.length());
    const int line = b.lineAt(flat);
    const qsizetype lineStart = b.lineStart(line);
    const int seg = m_view->segmentOf(line, flat - lineStart);
    const qsizetype segStart = lineStart + m_view->segmentStart(line, seg);
    const qsizetype segEnd = lineStart + m_view->segmentEnd(line, seg);
    const int top = cursorRect(flat).top();
    qsizetype lo = segStart;
    qsizetype hi = flat;
    while (lo < hi) {
        const qsizetype mid = lo + (hi - lo) / 2;
        if (cursorRect(mid).top() < top)
            lo = mid + 1;
        else
            hi = mid;
    }
    ScreenRow row;
    row.start = lo;
    // The segment's end is the next segment's start, in a layout of its own.
    lo = flat + 1;
    hi = segEnd;
    while (lo < hi) {
        const qsizetype mid = lo + (hi - lo) / 2;
        if (cursorRect(mid).top() > top)
            hi = mid;
        else
            lo = mid + 1;
    }
    row.end = std::min(lo, segEnd);
    row.wraps = row.end < segEnd;
    return row;
}

void followForAccessibility(EditorControl &editor)
{
    static const bool installed = [] {
        QAccessible::installFactory(editorInterface);
        return true;
    }();
    Q_UNUSED(installed);
    tellAccessibilityEvents(editor);
}

} // namespace vorni
