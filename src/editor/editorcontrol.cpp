#include "editor/editorcontrol.h"

#include "document/blockstate.h"
#include "editor/editoraccessible.h"
#include "editor/editorlayout.h"
#include "editor/linenumbermargin.h"

#include <QAbstractUndoItem>
#include <QKeyEvent>
#include <QMimeData>
#include <QScopeGuard>
#include <QTextBlock>
#include <QTextDocument>
#include <QInputMethodEvent>
#include <algorithm>

namespace vorni {

EditorControl::EditorControl(QWidget *parent) : QPlainTextEdit(parent), m_document(new Document(this))
{
    setObjectName(QStringLiteral("RichTextBox1"));
    QTextDocument *doc = m_document->document();
    auto *layout = new EditorLayout(doc);
    doc->setDocumentLayout(layout);
    // Before the view takes the document, so that accessibility clients' account of a
    // change is ready before Qt's text control tells its own.
    followForAccessibility(*this, *doc);
    setDocument(doc);
    m_document->setLineLayout(layout);
    // A new text goes in as the view's own, which also resets the view.
    m_document->setTextPutter([this](const QString &text) { setPlainText(text); });
    QFont font;
    font.setFamilies({QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic"), QStringLiteral("IPAexGothic"),
                      QStringLiteral("IPAGothic"), QStringLiteral("Noto Sans CJK JP"), QStringLiteral("VL PGothic"),
                      QStringLiteral("TakaoPGothic")});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(11.25);
    font.setWeight(QFont::Normal);
    setFont(font);
    document()->setDefaultFont(font);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &EditorControl::SelChange);
    connect(this, &QPlainTextEdit::selectionChanged, this, &EditorControl::SelChange);
}

QTextCursor EditorControl::cursor() const
{
    return m_held ? *m_held : textCursor();
}

void EditorControl::putCursor(const QTextCursor &c)
{
    if (m_held)
        *m_held = c;
    else
        setTextCursor(c);
}

qsizetype EditorControl::SelStart() const
{
    return fromQt(cursor().selectionStart());
}

void EditorControl::setSelStart(qsizetype pos)
{
    QTextCursor c = cursor();
    c.setPosition(toQt(pos));
    putCursor(c);
}

qsizetype EditorControl::SelLength() const
{
    const QTextCursor c = cursor();
    return fromQt(c.selectionEnd()) - fromQt(c.selectionStart());
}

void EditorControl::setSelLength(qsizetype length)
{
    QTextCursor c = cursor();
    const int start = c.selectionStart();
    const qsizetype end = fromQt(start) + std::max<qsizetype>(0, length);
    const int qtEnd = toQt(end, true);
    c.setPosition(start);
    // From the end of a piece, nothing selected is no selection of the boundary.
    if (fromQt(qtEnd) > fromQt(start))
        c.setPosition(qtEnd, QTextCursor::KeepAnchor);
    putCursor(c);
}

bool EditorControl::hasSelection() const
{
    const QTextCursor c = cursor();
    return c.hasSelection() && (!holdsPieces() || SelLength() > 0);
}

QString EditorControl::SelText() const
{
    const QTextCursor c = cursor();
    return m_document->textBetween(c.selectionStart(), c.selectionEnd());
}

QString EditorControl::textRange(qsizetype start, qsizetype end) const
{
    const qsizetype length = TextLength();
    start = std::clamp<qsizetype>(start, 0, length);
    end = std::clamp<qsizetype>(end, start, length);
    const int from = toQt(start);
    const int to = toQt(end, true);
    // Block by block: a cursor placed at from would lay out its line, which may lie
    // far from anything shown.
    QString out;
    out.reserve(end - start);
    const QTextBlock first = document()->findBlock(from);
    for (QTextBlock b = first; b.isValid() && b.position() <= to; b = b.next()) {
        if (b != first && !(holdsPieces() && blockstate::continuesLine(b)))
            out += QLatin1String("\r\n");
        const QString text = b.text();
        const int lo = std::max(from - b.position(), 0);
        const int hi = std::min<int>(to - b.position(), int(text.size()));
        if (hi > lo)
            out += QStringView(text).sliced(lo, hi - lo);
    }
    return out;
}

void EditorControl::setSelText(const QString &text)
{
    std::optional<EditGroup> group(std::in_place, *this);
    QTextCursor c = cursor();
    if (!text.isEmpty() || c.hasSelection())
        m_groupChanged = true;
    m_document->replace(c, text, m_bulk);
    putCursor(c);
}

void EditorControl::replaceRange(qsizetype start, qsizetype end, const QString &text)
{
    // A copy of the selection moves with the change as the view's own does; the group
    // hands it back to the view at its end.
    const QTextCursor kept = cursor();
    EditGroup group(*this);
    QTextCursor c = cursor();
    c.setPosition(toQt(start));
    c.setPosition(toQt(end, true), QTextCursor::KeepAnchor);
    putCursor(c);
    setSelText(text);
    putCursor(kept);
}

qsizetype EditorControl::Find(const QString &text, qsizetype start, qsizetype end, int options)
{
    const std::optional<std::pair<int, int>> m = m_document->find(text, start, end, options, m_bulk);
    if (!m)
        return -1;
    QTextCursor c = cursor();
    c.setPosition(m->first);
    c.setPosition(m->second, QTextCursor::KeepAnchor);
    putCursor(c);
    return fromQt(c.selectionStart());
}

bool EditorControl::isModifiedFlag() const
{
    return m_document->isModified();
}

void EditorControl::clearModified()
{
    m_document->setModified(false);
}

bool EditorControl::CanUndo() const
{
    return document()->isUndoAvailable();
}

void EditorControl::Undo()
{
    undo();
    m_document->pieces().forget();
}

void EditorControl::SetFocus()
{
    setFocus(Qt::OtherFocusReason);
}

namespace {

// Ends a program edit's undo step. Qt merges an insertion typed right after an edit
// block into that block, but never into an item of another kind, so this item, last
// in the block, keeps the typing that follows a step of its own.
class StepEnd : public QAbstractUndoItem
{
public:
    void undo() override {}
    void redo() override {}
};

} // namespace

// At the selection: undo puts the caret where the block's cursor stood when it began.
EditorControl::EditGroup::EditGroup(EditorControl &editor) : m_editor(editor), m_cursor(editor.cursor())
{
    if (m_editor.m_groups++ == 0) {
        m_editor.m_held = m_editor.textCursor();
        m_editor.m_groupChanged = false;
    }
    m_cursor.beginEditBlock();
}

EditorControl::EditGroup::~EditGroup()
{
    // An empty write leaves no step behind.
    if (m_editor.m_groups == 1 && m_editor.m_groupChanged)
        m_editor.document()->appendUndoItem(new StepEnd);
    // The document announces the whole change and lays it out first; only then may
    // the view place the selection.
    m_cursor.endEditBlock();
    if (--m_editor.m_groups > 0)
        return;
    const QTextCursor c = *m_editor.m_held;
    m_editor.m_held.reset();
    m_editor.setTextCursor(c);
}

EditorControl::BulkEdit::BulkEdit(EditorControl &editor)
    : m_editor(editor), m_owner(!editor.m_bulk), m_updates(editor.viewport()->updatesEnabled())
{
    if (m_owner) {
        m_editor.viewport()->setUpdatesEnabled(false);
        m_editor.m_bulk = true;
    }
    m_group.emplace(editor);
}

EditorControl::BulkEdit::~BulkEdit()
{
    m_group.reset();
    if (!m_owner)
        return;
    m_editor.m_bulk = false;
    m_editor.viewport()->setUpdatesEnabled(m_updates);
}

void EditorControl::keyPressEvent(QKeyEvent *event)
{
    const quint64 changes = m_document->changes();
    const auto typed = qScopeGuard([this, event, changes] {
        const bool text = m_document->changes() != changes && !event->text().isEmpty()
                          && event->text().at(0).isPrint()
                          && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
        emit KeyTyped(text ? event->text() : QString());
    });
    int code = -1;
    if ((event->modifiers() & Qt::ControlModifier) && event->key() >= Qt::Key_A && event->key() <= Qt::Key_Z)
        code = event->key() - Qt::Key_A + 1;
    else if (!event->text().isEmpty())
        code = event->text().at(0).unicode();
    if (code >= 0)
        emit KeyPress(code);
    // Qt types Shift+Enter as a line separator inside the line; here it breaks the
    // line as Enter does.
    if (holdsPieces() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        // Qt's own line break would copy the piece mark onto the new line.
        setSelText(QStringLiteral("\n"));
        ensureCursorVisible();
        event->accept();
        return;
    }
    if (holdsPieces() && typeIntoPieces(event)) {
        event->accept();
        return;
    }
    stepOverPieceBoundary(event);
    // Keys that join blocks (a deleted separator or selection): see setSelText.
    const Joined before = joinedAtSelection();
    if (event->matches(QKeySequence::InsertLineSeparator)) {
        QKeyEvent plain(event->type(), event->key(), event->modifiers() & ~Qt::ShiftModifier, event->text(),
                        event->isAutoRepeat(), ushort(event->count()));
        QPlainTextEdit::keyPressEvent(&plain);
        event->setAccepted(plain.isAccepted());
        afterTyping(before);
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
    afterTyping(before);
}

EditorControl::Joined EditorControl::joinedAtSelection() const
{
    const QTextBlock first = document()->findBlock(textCursor().selectionStart());
    return Joined{first.blockNumber(), holdsPieces() && blockstate::continuesLine(first),
                  holdsPieces() && blockstate::continuesLine(first.previous()), document()->blockCount()};
}

bool EditorControl::typeIntoPieces(QKeyEvent *event)
{
    // The keys Qt would type as text; the rest go to Qt.
    const QString text = event->text();
    if (text.isEmpty() || event->key() == Qt::Key_Backtab || isReadOnly() || overwriteMode()
        || (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return false;
    for (const QChar ch : text)
        if (!ch.isPrint() && ch != QLatin1Char('\t'))
            return false;
    // Qt keeps typing one undo step by merging each key into the one before, which a
    // cut (a new block) stops; here the keys of one run share an edit block instead,
    // and the cuts join it.
    QTextCursor c = textCursor();
    const Joined before = joinedAtSelection();
    const bool sameRun = m_typedChanges == m_document->changes() && !c.hasSelection() && c.position() == m_typedEnd;
    if (sameRun)
        c.joinPreviousEditBlock();
    else
        c.beginEditBlock();
    c.insertText(text);
    c.endEditBlock();
    setTextCursor(c);
    afterTyping(before);
    ensureCursorVisible();
    m_typedChanges = m_document->changes();
    m_typedEnd = textCursor().position();
    return true;
}

void EditorControl::forEachShownBlock(const std::function<void(const QTextBlock &, qreal, qreal)> &visit) const
{
    const qreal bottom = viewport()->height();
    QTextBlock block = firstVisibleBlock();
    for (qreal top = blockBoundingGeometry(block).translated(contentOffset()).top(); block.isValid() && top <= bottom;
         block = block.next()) {
        const qreal height = blockBoundingRect(block).height();
        visit(block, top, height);
        top += height;
    }
}

void EditorControl::paintEvent(QPaintEvent *event)
{
    // A block shown keeps its shaped glyphs from one layout to the next: the line typed
    // into is shaped once a key, not again to be painted and again to place the caret.
    // Qt keeps them anyway once a block has been painted, so this costs no memory.
    forEachShownBlock([](const QTextBlock &block, qreal, qreal) { block.layout()->setCacheEnabled(true); });
    QPlainTextEdit::paintEvent(event);
}

void EditorControl::setLineNumbersShown(bool shown)
{
    if (shown == lineNumbersShown())
        return;
    if (!shown) {
        delete std::exchange(m_margin, nullptr);
        setViewportMargins(0, 0, 0, 0);
        return;
    }
    m_margin = new LineNumberMargin(*this);
    connect(m_margin, &LineNumberMargin::widthChanged, this, [this] { placeMargin(); });
    placeMargin();
    m_margin->show();
}

void EditorControl::placeMargin()
{
    const int width = m_margin->sizeHint().width();
    setViewportMargins(width, 0, 0, 0);
    const QRect r = contentsRect();
    m_margin->setGeometry(r.left(), r.top(), width, r.height());
}

void EditorControl::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    if (m_margin)
        placeMargin();
}

void EditorControl::inputMethodEvent(QInputMethodEvent *event)
{
    QPlainTextEdit::inputMethodEvent(event);
    afterTyping({});
}

void EditorControl::stepOverPieceBoundary(QKeyEvent *event)
{
    if (!holdsPieces())
        return;
    const int key = event->key();
    const bool back = key == Qt::Key_Left || key == Qt::Key_Backspace;
    const bool forward = key == Qt::Key_Right || key == Qt::Key_Delete;
    if (!back && !forward)
        return;
    QTextCursor c = textCursor();
    const bool extend = event->modifiers() & Qt::ShiftModifier;
    // A selection is deleted or collapsed whole: the boundary does not matter then.
    if (c.hasSelection() && !extend)
        return;
    const QTextCursor::MoveMode mode = c.hasSelection() || extend ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor;
    bool moved = false;
    for (;;) {
        const QTextBlock block = c.block();
        const int pos = c.position();
        if (back && pos == block.position() && blockstate::continuesLine(block)) {
            c.setPosition(pos - 1, mode);
        } else if (forward && pos == block.position() + block.length() - 1 && block.next().isValid()
                   && blockstate::continuesLine(block.next())) {
            c.setPosition(pos + 1, mode);
        } else {
            break;
        }
        moved = true;
    }
    if (moved)
        setTextCursor(c);
}

void EditorControl::afterTyping(const Joined &before)
{
    m_document->pieces().forget();
    // When a key joined two blocks, Qt gives the result the later one's mark; the caret
    // stands in the result, which keeps the earlier one's.
    int fix = -1;
    bool mark = false;
    if (holdsPieces() && before.block >= 0 && document()->blockCount() < before.blocks) {
        const int caret = textCursor().blockNumber();
        if (caret == before.block || caret == before.block - 1) {
            fix = caret;
            mark = caret == before.block ? before.mark : before.previousMark;
        }
        if (fix >= 0 && blockstate::continuesLine(document()->findBlockByNumber(fix)) == mark)
            fix = -1;
    }
    // Typing into a piece makes it grow; past kLongestPiece it is cut. Both go in the
    // same undo step as the key.
    const QTextBlock block = textCursor().block();
    if (block.length() - 1 <= kLongestPiece && fix < 0)
        return;
    QTextCursor c(document());
    c.joinPreviousEditBlock();
    if (fix >= 0)
        m_document->pieces().keepMark(fix, mark);
    m_document->pieces().cutLongBlocks(block.position(), block.position());
    c.endEditBlock();
}

QMimeData *EditorControl::createMimeDataFromSelection() const
{
    if (!holdsPieces())
        return QPlainTextEdit::createMimeDataFromSelection();
    // The real text: without the piece boundaries, line breaks as Qt puts them.
    const QTextCursor c = textCursor();
    auto *data = new QMimeData;
    const PieceMap &pieces = m_document->pieces();
    data->setText(pieces.flatText(pieces.toFlat(c.selectionStart()), pieces.toFlat(c.selectionEnd()), QStringLiteral("\n")));
    return data;
}

bool EditorControl::canInsertFromMimeData(const QMimeData *source) const
{
    return source && source->hasText() && !source->text().isEmpty();
}

void EditorControl::insertFromMimeData(const QMimeData *source)
{
    // Qt can crash on empty or text-less data here; such a paste changes nothing.
    if (!canInsertFromMimeData(source))
        return;
    setSelText(source->text());
    ensureCursorVisible();
}

} // namespace vorni
