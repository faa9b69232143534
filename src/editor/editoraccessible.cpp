#include "editor/editoraccessible.h"

#include "document/piecemap.h"
#include "editor/editoraccessibleevents.h"
#include "editor/editorcontrol.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <utility>

namespace vorni {

namespace {

// The editing area's accessible interface. Its offsets are flat positions (see
// document/piecemap.h): Qt's positions without the separators before pieces. Where the
// document holds no pieces they are Qt's, and every answer is the one Qt's plain text
// edit gives; Qt's rules are kept throughout, such as reading an offset outside the text
// as the caret. Character rectangles and the character at a point are where the screen
// shows them (Qt's own put every row on the first and find no character).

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
        return pieces().flatText(0, characterCount(), QStringLiteral("\n")).replace(QChar::Nbsp, QLatin1Char(' '));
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

    int cursorPosition() const override { return pieces().toFlat(editor().textCursor().position()); }

    void setCursorPosition(int position) override
    {
        if (!valid(position))
            return;
        QTextCursor c = editor().textCursor();
        c.setPosition(pieces().fromFlat(position));
        editor().setTextCursor(c);
    }

    int selectionCount() const override
    {
        int start = 0;
        int end = 0;
        selection(0, &start, &end);
        return start != end ? 1 : 0;
    }

    void selection(int selectionIndex, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = 0;
        const QTextCursor c = editor().textCursor();
        if (selectionIndex != 0 || !c.hasSelection())
            return;
        // A piece boundary alone is no selection.
        const int start = pieces().toFlat(c.selectionStart());
        const int end = pieces().toFlat(c.selectionEnd());
        if (start == end)
            return;
        *startOffset = start;
        *endOffset = end;
    }

    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        if (selectionIndex != 0)
            return;
        const Span s = span(startOffset, endOffset);
        QTextCursor c = editor().textCursor();
        c.setPosition(pieces().fromFlat(s.anchor));
        c.setPosition(pieces().fromFlat(s.position), QTextCursor::KeepAnchor);
        editor().setTextCursor(c);
    }

    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }

    void removeSelection(int selectionIndex) override
    {
        if (selectionIndex != 0)
            return;
        QTextCursor c = editor().textCursor();
        c.clearSelection();
        editor().setTextCursor(c);
    }

    // -- Text

    int characterCount() const override { return pieces().flatEnd(); }

    QString text(int startOffset, int endOffset) const override
    {
        const Span s = span(startOffset, endOffset);
        return pieces().flatText(std::min(s.anchor, s.position), std::max(s.anchor, s.position), QStringLiteral("\n"));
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
        if (offset < 0 || offset >= characterCount())
            return {};
        const EditorControl &e = editor();
        const PieceMap &map = pieces();
        QTextCursor c(e.document());
        c.setPosition(map.fromFlat(offset));
        const QRect at = e.cursorRect(c);
        // Up to where the next character starts, if it follows in the same row.
        QTextCursor next = c;
        next.movePosition(QTextCursor::NextCharacter);
        const QRect after = e.cursorRect(next);
        int width = after.left() - at.left();
        if (after.top() != at.top() || width <= 0)
            width = QFontMetrics(e.font()).horizontalAdvance(text(offset, offset + 1));
        return QRect(e.viewport()->mapToGlobal(at.topLeft()), QSize(std::max(width, 1), at.height()));
    }

    int offsetAtPoint(const QPoint &point) const override
    {
        const EditorControl &e = editor();
        const PieceMap &map = pieces();
        const QPoint p = e.viewport()->mapFromGlobal(point);
        if (!e.viewport()->rect().contains(p))
            return -1;
        // The caret position nearest the point lies before or after the character there.
        const int nearest = map.toFlat(e.cursorForPosition(p).position());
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
    // The flat positions, the document's own.
    const PieceMap &pieces() const { return editor().textDocument().pieces(); }

    // Qt's text widgets start from a copy of the caret and the selection, and let
    // QTextCursor ignore an offset outside the text: an offset a client gets wrong reads
    // (or edits) what Qt would.
    struct Span
    {
        int anchor = 0;
        int position = 0;
    };
    bool valid(int offset) const { return offset >= 0 && offset <= characterCount(); }
    Span caret() const
    {
        const QTextCursor c = editor().textCursor();
        return {pieces().toFlat(c.anchor()), pieces().toFlat(c.position())};
    }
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

    struct Line
    {
        int start = 0;
        int end = 0;
        bool pieces = false;
    };
    Line lineAt(int offset) const;
    std::pair<int, int> boundaryAt(int offset, QAccessible::TextBoundaryType type) const;

    // Through the editor, as one undo step that keeps the user's selection.
    void replace(int from, int to, const QString &text)
    {
        EditorControl &e = editor();
        const PieceMap &map = pieces();
        const auto contract = [&e, &map](int flat) { return e.fromQt(map.fromFlat(flat)); };
        e.replaceRange(contract(std::min(from, to)), contract(std::max(from, to)), text);
    }
};

constexpr int kLongestReach = 1 << 20;

EditorAccessible::Line EditorAccessible::lineAt(int offset) const
{
    const EditorControl &e = editor();
    const PieceMap &map = pieces();
    const QTextBlock block = e.document()->findBlock(map.fromFlat(offset));
    QTextBlock first = block;
    QTextBlock last = block;
    if (map.holdsPieces()) {
        while (e.continuesLine(first.blockNumber()))
            first = first.previous();
        while (last.next().isValid() && e.continuesLine(last.next().blockNumber()))
            last = last.next();
    }
    return {map.toFlat(first.position()), map.toFlat(last.position() + last.length() - 1), first != last};
}

std::pair<int, int> EditorAccessible::boundaryAt(int offset, QAccessible::TextBoundaryType type) const
{
    const EditorControl &e = editor();
    const PieceMap &map = pieces();
    QTextDocument *doc = e.document();
    const auto inDocument = [type](QTextDocument *d, int qtPosition) {
        QTextCursor c(d);
        c.setPosition(qtPosition);
        return QAccessible::qAccessibleTextBoundaryHelper(c, type);
    };
    if (type == QAccessible::NoBoundary)
        return {0, characterCount()};
    const Line line = lineAt(offset);
    if (type == QAccessible::ParagraphBoundary)
        return {line.start, line.end};
    if (type == QAccessible::LineBoundary || !line.pieces) {
        // Rows as the screen shows them, where a piece starts a row of its own; anything
        // else within a line held in one block is Qt's own answer.
        const QPair<int, int> r = inDocument(doc, map.fromFlat(offset));
        return {map.toFlat(r.first), map.toFlat(r.second)};
    }
    // Characters, words and sentences of a line held in pieces: Qt's rules on the line's
    // text about the offset, in a document of its own, as wide as the answer needs up to
    // a million characters each way (a word or sentence longer is told cut there).
    for (int reach = EditorControl::kLongestPiece;; reach *= 2) {
        const int from = std::max(line.start, offset - reach);
        const int to = std::min(line.end, offset + reach);
        QString text = map.flatText(from, to, QStringLiteral("\n"));
        // A line break follows the line, as in the editor: the character at its end is it.
        if (to == line.end && to < characterCount())
            text += QLatin1Char('\n');
        QTextDocument window;
        window.setPlainText(text);
        const QPair<int, int> r = inDocument(&window, offset - from);
        const bool cutBefore = r.first == 0 && from > line.start;
        const bool cutAfter = r.second >= to - from && to < line.end;
        if ((!cutBefore && !cutAfter) || reach >= kLongestReach)
            return {from + r.first, from + r.second};
    }
}

QString EditorAccessible::attributes(int offset, int *startOffset, int *endOffset) const
{
    // Qt's reading of the character formats: the run is the fragment holding the
    // character within its block, here joined over the pieces of a line.
    if (offset == -2)
        offset = cursorPosition();
    const int count = characterCount();
    if (offset == -1 || offset == count)
        offset = count - 1;
    if (offset < 0 || offset > count) {
        *startOffset = *endOffset = -1;
        return QString();
    }
    const EditorControl &e = editor();
    const PieceMap &map = pieces();
    const int q = map.fromFlat(offset);
    const QTextBlock block = e.document()->findBlock(q);
    const auto runIn = [](const QTextBlock &b, int at, QTextCharFormat *format) {
        const int blockStart = b.position();
        const int blockEnd = blockStart + b.length();
        int lastEnd = blockStart;
        for (QTextBlock::iterator it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (f.contains(at)) {
                *format = f.charFormat();
                return std::pair<int, int>(std::max(f.position(), blockStart), std::min(f.position() + f.length(), blockEnd));
            }
            lastEnd = f.position() + f.length();
        }
        *format = b.charFormat();
        return std::pair<int, int>(lastEnd, blockEnd);
    };
    QTextCharFormat charFormat;
    std::pair<int, int> run = runIn(block, q, &charFormat);
    // A run reaching the end of a piece's text goes on in the next piece, its separator
    // being no character.
    for (QTextBlock b = block; run.second >= b.position() + b.length() - 1 && b.next().isValid()
                               && e.continuesLine(b.next().blockNumber());) {
        b = b.next();
        QTextCharFormat next;
        const std::pair<int, int> more = runIn(b, b.position(), &next);
        if (more.first != b.position() || next != charFormat)
            break;
        run.second = more.second;
    }
    for (QTextBlock b = block; run.first == b.position() && e.continuesLine(b.blockNumber());) {
        b = b.previous();
        QTextCharFormat previous;
        const std::pair<int, int> more = runIn(b, std::max(b.position(), b.position() + b.length() - 2), &previous);
        if (more.second < b.position() + b.length() - 1 || previous != charFormat)
            break;
        run.first = more.first;
    }
    *startOffset = map.toFlat(run.first);
    *endOffset = map.toFlat(run.second);

    const QFont font = charFormat.font();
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
    if (const int size = int(font.pointSize()))
        add("font-size", QStringLiteral("%1pt").arg(size));
    add("font-weight", font.weight() > QFont::Normal ? QStringLiteral("bold") : QStringLiteral("normal"));
    add("font-style", font.style() == QFont::StyleItalic    ? QStringLiteral("italic")
                      : font.style() == QFont::StyleOblique ? QStringLiteral("oblique")
                                                            : QStringLiteral("normal"));
    QTextCharFormat::UnderlineStyle underline = charFormat.underlineStyle();
    if (underline == QTextCharFormat::NoUnderline && font.underline())
        underline = QTextCharFormat::SingleUnderline;
    QString underlineStyle;
    switch (underline) {
    case QTextCharFormat::SingleUnderline:
        underlineStyle = QStringLiteral("solid");
        break;
    case QTextCharFormat::DashUnderline:
    case QTextCharFormat::DotLine:
        underlineStyle = QStringLiteral("dash");
        break;
    case QTextCharFormat::DashDotLine:
        underlineStyle = QStringLiteral("dot-dash");
        break;
    case QTextCharFormat::DashDotDotLine:
        underlineStyle = QStringLiteral("dot-dot-dash");
        break;
    case QTextCharFormat::WaveUnderline:
    case QTextCharFormat::SpellCheckUnderline:
        underlineStyle = QStringLiteral("wave");
        break;
    default:
        break;
    }
    if (!underlineStyle.isEmpty()) {
        add("text-underline-style", underlineStyle);
        add("text-underline-type", QStringLiteral("single"));
    }
    if (block.textDirection() == Qt::RightToLeft)
        add("writing-mode", QStringLiteral("rl"));
    const QTextCharFormat::VerticalAlignment alignment = charFormat.verticalAlignment();
    add("text-position", alignment == QTextCharFormat::AlignSubScript     ? QStringLiteral("sub")
                         : alignment == QTextCharFormat::AlignSuperScript ? QStringLiteral("super")
                                                                          : QStringLiteral("baseline"));
    const auto rgb = [](const QColor &c) { return QStringLiteral("rgb(%1,%2,%3)").arg(c.red()).arg(c.green()).arg(c.blue()); };
    if (charFormat.background().style() == Qt::SolidPattern)
        add("background-color", rgb(charFormat.background().color()));
    if (charFormat.foreground().style() == Qt::SolidPattern)
        add("color", rgb(charFormat.foreground().color()));
    switch (block.blockFormat().alignment() & (Qt::AlignLeft | Qt::AlignRight | Qt::AlignHCenter | Qt::AlignJustify)) {
    case Qt::AlignLeft:
        add("text-align", QStringLiteral("left"));
        break;
    case Qt::AlignRight:
        add("text-align", QStringLiteral("right"));
        break;
    case Qt::AlignHCenter:
        add("text-align", QStringLiteral("center"));
        break;
    case Qt::AlignJustify:
        add("text-align", QStringLiteral("justify"));
        break;
    default:
        break;
    }
    return out;
}

QAccessibleInterface *editorInterface(const QString &, QObject *object)
{
    if (auto *editor = qobject_cast<EditorControl *>(object))
        return new EditorAccessible(editor);
    return nullptr;
}

} // namespace

void followForAccessibility(EditorControl &editor, QTextDocument &document)
{
    static const bool installed = [] {
        QAccessible::installFactory(editorInterface);
        installEventMapping();
        return true;
    }();
    Q_UNUSED(installed);
    trackChanges(editor, document);
}

} // namespace vorni
