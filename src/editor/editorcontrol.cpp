/*
 * Keeps the caret and the anchor as flat positions and stands between a Document, which holds the
 * text and its undo steps, and an EditorView, which is handed painting, scrolling and input.
 * Selection, search and replacement calls speak editor positions, turned into flat ones by toFlat
 * and back by fromFlat; selectFlat and cursorRect take flat ones directly. An edit goes to the
 * Document, whose contentsChange signal reaches the view at once. The view's catchUp and
 * selectionMoved then wait until m_groups, raised by edit groups and defers alike, is back at
 * zero. On destruction the view goes before the Document, so code that may run that late tests
 * m_view first.
 */
#include "editor/editorcontrol.h"

#include "editor/editoraccessible.h"
#include "editor/editorview.h"
#include "editor/linenumbermargin.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QResizeEvent>
#include <QScopeGuard>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>

namespace vorni {

// Holds back what the view does after a change (repainting, scrolling, reporting the
// selection) until the outermost of these ends, without joining edits into a step.
class EditorControlDefer
{
public:
    // Shares m_groups with EditGroup, so the two may be nested either way and only the last to end
    // lets the view catch up. The Document's own edit group is left alone.
    explicit EditorControlDefer(EditorControl &editor, bool show = true) : m_editor(editor), m_show(show)
    {
        ++m_editor.m_groups;
    }
    ~EditorControlDefer()
    {
        // The view takes the changed text before it is told of the selection, whose positions
        // refer to that text.
        if (--m_editor.m_groups == 0 && m_editor.m_view) {
            m_editor.m_view->catchUp();
            m_editor.m_view->selectionMoved(m_show);
        }
    }

private:
    EditorControl &m_editor;
    bool m_show;
};

// The Document is a child of the editor, so Qt deletes it after the destructor's body has run. The
// view exists before the body starts, which setFont below relies on: its font change event ends in
// m_view->relayout.
EditorControl::EditorControl(QWidget *parent)
    : QAbstractScrollArea(parent), m_document(new Document(this)), m_view(std::make_unique<EditorView>(*this))
{
    setObjectName(QStringLiteral("RichTextBox1"));
    // Before the view follows the document, so that accessibility clients' account of a
    // change is ready first.
    followForAccessibility(*this);
    // Runs for every change, inside a group too, so the view's account of the lines keeps step
    // with the buffer; only catchUp is put off.
    connect(m_document, &Document::contentsChange, this, [this](const TextBuffer::Change &change) {
        if (m_view)
            m_view->followChange(change);
    });
    connect(m_document, &Document::textReset, this, [this] {
        if (!m_view)
            return;
        m_view->followReset();
        // With a group or defer open, the end of the outermost one calls catchUp instead.
        if (m_groups == 0)
            m_view->catchUp();
    });
    // Serves edits made on the Document directly, with no group of the editor around them to call
    // catchUp.
    connect(m_document, &Document::textChanged, this, [this] {
        if (m_view && m_groups == 0)
            m_view->catchUp();
    });

    QFont font;
    font.setFamilies({QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic"), QStringLiteral("IPAexGothic"),
                      QStringLiteral("IPAGothic"), QStringLiteral("Noto Sans CJK JP"), QStringLiteral("VL PGothic"),
                      QStringLiteral("TakaoPGothic")});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(11.25);
    font.setWeight(QFont::Normal);
    setFont(font);

    // As Qt's plain text edit: the text wraps, so no horizontal scrolling.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setCursor(Qt::IBeamCursor);
    setAcceptDrops(true);
    setFocusPolicy(Qt::StrongFocus);
    // Qt may merge waiting key presses into one event, so an event's text can hold several
    // characters.
    setAttribute(Qt::WA_KeyCompression);
    setAttribute(Qt::WA_InputMethodEnabled);
    setInputMethodHints(Qt::ImhMultiLine);
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this](int action) {
        // A page of the scroll bar is a page of rows, as the page keys scroll.
        if (action != QAbstractSlider::SliderPageStepAdd && action != QAbstractSlider::SliderPageStepSub)
            return;
        // One row less than fits, so that a row stays in sight across the page: a viewport 600
        // high with a spacing of 20 gives 30 - 1 = 29. The inner max prevents a division by zero,
        // the outer one keeps a viewport lower than two rows moving by one.
        const int rows = std::max(1, viewport()->height() / std::max(1, fontMetrics().lineSpacing()) - 1);
        m_view->scrollRows(action == QAbstractSlider::SliderPageStepAdd ? rows : -rows);
    });
    m_view->updateScrollBar();
}

EditorControl::~EditorControl()
{
    // Sent first, while the Document and the view can both still answer listeners.
    emit goingAway();
    // Children (the typing help) may still ask the editor as they go, after this: the
    // view is gone first, and nothing is laid out for them.
    disconnect(m_document, nullptr, this, nullptr);
    m_decorator = nullptr;
    m_view.reset();
}

qsizetype EditorControl::SelStart() const
{
    return m_document->fromFlat(std::min(m_caret, m_anchor));
}

// Drops any selection, so the start has to be set before the length: setSelLength measures from
// the start left here.
void EditorControl::setSelStart(qsizetype pos)
{
    const qsizetype flat = m_document->toFlat(std::clamp<qsizetype>(pos, 0, TextLength()));
    m_caret = m_anchor = flat;
    m_view->selectionMoved(true);
}

qsizetype EditorControl::SelLength() const
{
    // Each end is converted before subtracting, because the length is counted in editor positions
    // and the caret and anchor are flat.
    return m_document->fromFlat(std::max(m_caret, m_anchor)) - m_document->fromFlat(std::min(m_caret, m_anchor));
}

void EditorControl::setSelLength(qsizetype length)
{
    const qsizetype start = std::min(m_caret, m_anchor);
    // A negative length counts as 0 and one past the end stops there: from start 10 in a text of
    // 12, a length of 5 gives end 12.
    const qsizetype end = std::clamp<qsizetype>(m_document->fromFlat(start) + std::max<qsizetype>(0, length), 0,
                                                TextLength());
    m_anchor = start;
    // The caret takes the far end, and the max keeps it from landing before the anchor.
    m_caret = std::max(start, m_document->toFlat(end, true));
    m_view->selectionMoved(true);
}

bool EditorControl::hasSelection() const
{
    return m_caret != m_anchor;
}

QString EditorControl::SelText() const
{
    return m_document->textBetween(std::min(m_caret, m_anchor), std::max(m_caret, m_anchor));
}

// Out of range bounds are pulled in, and an end before the start is raised to it: with 100
// characters, -5 to 200 reads 0 to 100, and 30 to 10 takes 30 for both.
QString EditorControl::textRange(qsizetype start, qsizetype end) const
{
    const qsizetype length = TextLength();
    start = std::clamp<qsizetype>(start, 0, length);
    end = std::clamp<qsizetype>(end, start, length);
    return m_document->textBetween(m_document->toFlat(start), m_document->toFlat(end, true));
}

// Replaces the selection, or inserts at the caret when there is none. It does not look at
// m_readOnly; cut and insertFromMimeData test that before they call it.
void EditorControl::setSelText(const QString &text)
{
    EditGroup group(*this);
    const qsizetype lo = std::min(m_caret, m_anchor);
    const qsizetype hi = std::max(m_caret, m_anchor);
    if (text.isEmpty() && hi == lo)
        return;
    m_groupChanged = true;
    const qsizetype end = m_document->replace(lo, hi, text);
    // Set while the group is still open, so the selectionMoved at its end sees the final caret.
    m_caret = m_anchor = end;
}

void EditorControl::replaceRange(qsizetype start, qsizetype end, const QString &text)
{
    const qsizetype length = TextLength();
    start = std::clamp<qsizetype>(start, 0, length);
    end = std::clamp<qsizetype>(end, start, length);
    const qsizetype from = m_document->toFlat(start);
    const qsizetype to = std::max(from, m_document->toFlat(end, true));
    EditGroup group(*this);
    if (text.isEmpty() && to == from)
        return;
    m_groupChanged = true;
    // The selection moves with the change as any other cursor (the view follows it).
    m_document->replace(from, to, text);
}

// A match becomes the selection, with the caret at its end, and its start is returned as an editor
// position. Without a match the result is -1 and the selection stays as it was.
qsizetype EditorControl::Find(const QString &text, qsizetype start, qsizetype end, int options)
{
    const std::optional<std::pair<qsizetype, qsizetype>> m = m_document->find(text, start, end, options);
    if (!m)
        return -1;
    m_anchor = m->first;
    m_caret = m->second;
    m_view->selectionMoved(true);
    return m_document->fromFlat(m->first);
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
    return m_document->canUndo();
}

void EditorControl::Undo()
{
    // A defer, not an EditGroup: undoing must not open an edit group in the Document it is
    // stepping back through.
    EditorControlDefer defer(*this);
    // A range with a negative start leaves the caret and the selection where they are.
    const UndoStack::Range r = m_document->undo();
    // As Qt's editors: the caret after what was put back (or where text went), nothing
    // selected.
    if (r.start >= 0)
        m_caret = m_anchor = std::clamp<qsizetype>(r.end, 0, m_document->buffer().length());
}

void EditorControl::Redo()
{
    EditorControlDefer defer(*this);
    const UndoStack::Range r = m_document->redo();
    // As Qt's editors: the caret after what was put back (or where text went), nothing
    // selected.
    if (r.start >= 0)
        m_caret = m_anchor = std::clamp<qsizetype>(r.end, 0, m_document->buffer().length());
}

void EditorControl::setReadOnly(bool readOnly)
{
    if (readOnly == m_readOnly)
        return;
    m_readOnly = readOnly;
    setAttribute(Qt::WA_InputMethodEnabled, !readOnly);
    m_view->readOnlyChanged();
    // Sent only on a real change and delivered before sendEvent returns, so the event may live on
    // the stack.
    QEvent event(QEvent::ReadOnlyChange);
    QCoreApplication::sendEvent(this, &event);
}

void EditorControl::setOverwriteMode(bool overwrite)
{
    if (overwrite == m_overwrite)
        return;
    m_overwrite = overwrite;
    viewport()->update();
}

void EditorControl::copy()
{
    if (!hasSelection())
        return;
    // The clipboard takes ownership of the new data.
    QGuiApplication::clipboard()->setMimeData(createMimeDataFromSelection());
}

void EditorControl::cut()
{
    if (m_readOnly || !hasSelection())
        return;
    // Must come before the removal, since it reads the selection.
    copy();
    setSelText(QString());
}

void EditorControl::paste()
{
    if (const QMimeData *data = QGuiApplication::clipboard()->mimeData())
        insertFromMimeData(data);
}

void EditorControl::selectAll()
{
    m_anchor = 0;
    m_caret = m_document->buffer().length();
    // Passes false, unlike the other selection setters, so the view is not asked to show the caret
    // at the end of the text.
    m_view->selectionMoved(false);
}

void EditorControl::SetFocus()
{
    setFocus(Qt::OtherFocusReason);
}

void EditorControl::setLineNumbersShown(bool shown)
{
    if (shown == lineNumbersShown())
        return;
    if (!shown) {
        // m_margin is null before the widget is deleted, so the resize that the new viewport
        // margins bring finds no margin to place.
        delete std::exchange(m_margin, nullptr);
        setViewportMargins(0, 0, 0, 0);
        return;
    }
    m_margin = new LineNumberMargin(*this);
    connect(m_margin, &LineNumberMargin::widthChanged, this, [this] { placeMargin(); });
    placeMargin();
    m_margin->show();
}

// Needs m_margin. Changing the viewport margins can resize the viewport and come back here through
// resizeEvent; while sizeHint stays the same, that second pass changes nothing.
void EditorControl::placeMargin()
{
    const int width = m_margin->sizeHint().width();
    setViewportMargins(width, 0, 0, 0);
    const QRect r = contentsRect();
    m_margin->setGeometry(r.left(), r.top(), width, r.height());
}

void EditorControl::forEachShownLine(const std::function<void(int, qreal, qreal)> &visit) const
{
    m_view->forEachShownLine(visit);
}

int EditorControl::firstShownLine() const
{
    return m_view->firstShownLine();
}

QList<qsizetype> EditorControl::segmentStarts(int line) const
{
    const TextBuffer &b = m_document->buffer();
    QList<qsizetype> out;
    if (line < 0 || line >= b.lineCount())
        return out;
    // Starts at 1, as the first segment begins with the line itself: a line at 1000 with segments
    // at 0, 400 and 800 gives 1400 and 1800, and an undivided line gives an empty list.
    for (int seg = 1; seg < m_view->segments(line); ++seg)
        out << b.lineStart(line) + m_view->segmentStart(line, seg);
    return out;
}

// Each end is clamped by itself and their order is kept: anchor 9 and caret 4 select 4 to 9 with
// the caret in front.
void EditorControl::selectFlat(qsizetype anchor, qsizetype caret)
{
    const qsizetype length = m_document->buffer().length();
    m_anchor = std::clamp<qsizetype>(anchor, 0, length);
    m_caret = std::clamp<qsizetype>(caret, 0, length);
    m_view->selectionMoved(true);
}

QRect EditorControl::cursorRect(qsizetype flat) const
{
    return m_view->cursorRect(flat);
}

qsizetype EditorControl::positionAt(QPoint point) const
{
    return m_view->positionAt(point);
}

void EditorControl::ensureCaretVisible(bool centred)
{
    m_view->ensureVisible(m_caret, centred);
}

void EditorControl::setLineDecorator(LineDecorator *decorator)
{
    m_decorator = decorator;
    if (m_view)
        m_view->decoratorChanged();
}

void EditorControl::repaintLines(int first, int last)
{
    if (m_view)
        m_view->repaintLines(first, last);
}

EditorControl::EditGroup::EditGroup(EditorControl &editor) : m_editor(editor)
{
    // Only the outermost start clears the flag, so an edit in an inner group still shows when the
    // outer one goes on.
    if (m_editor.m_groups++ == 0)
        m_editor.m_groupChanged = false;
    m_editor.m_document->beginEditGroup();
}

EditorControl::EditGroup::~EditGroup()
{
    // Comes before the count drops, so a textChanged sent while the group closes still finds
    // m_groups above zero and leaves catchUp to the lines below.
    m_editor.m_document->endEditGroup();
    if (--m_editor.m_groups > 0 || !m_editor.m_view)
        return;
    // The document has told the whole change; only now does the view take it, and
    // the selection.
    m_editor.m_view->catchUp();
    m_editor.m_view->selectionMoved(true);
}

// Only the first of nested bulk edits is the owner, which switches painting and m_bulk; inner ones
// just add an edit group. The earlier update state is kept, so a viewport that was already
// switched off stays off afterwards.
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
    if (m_owner) {
        m_editor.m_bulk = false;
        // m_bulk is already false here, but the edit group is still open, so edits a listener
        // makes join the same undo step.
        emit m_editor.bulkEditEnded();
    }
    // Closed by hand, because a member would be destroyed only after this body: the view must
    // catch up while updates are off, and paint once they return.
    m_group.reset();
    if (!m_owner)
        return;
    m_editor.viewport()->setUpdatesEnabled(m_updates);
}

bool EditorControl::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Accepting the override makes Qt deliver the key as a key press rather than run a
        // shortcut bound to it.
        if (m_view->shortcutOverride(static_cast<QKeyEvent *>(event))) {
            event->accept();
            return true;
        }
        break;
    case QEvent::KeyPress: {
        // Tab is typed, never a move of the focus.
        auto *key = static_cast<QKeyEvent *>(event);
        // The base class would use these keys to move the focus, so they go straight to
        // keyPressEvent. In a read-only editor, or with Ctrl or Alt held, they take the base
        // class's way.
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && !m_readOnly
            && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            keyPressEvent(key);
            return true;
        }
        break;
    }
    case QEvent::FontChange:
    case QEvent::ApplicationFontChange:
        m_view->relayout();
        break;
    case QEvent::Show:
        m_view->shown();
        break;
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
    case QEvent::PaletteChange:
        viewport()->update();
        break;
    default:
        break;
    }
    return QAbstractScrollArea::event(event);
}

// The order is KeyPress before the view handles the key, then the view, then KeyTyped from the
// guard when the function ends.
void EditorControl::keyPressEvent(QKeyEvent *event)
{
    const quint64 changes = m_document->changes();
    const auto typed = qScopeGuard([this, event, changes] {
        // The change count tells whether the key altered the text. Typing "a" reports "a";
        // Backspace may alter the text but is not printable, so it reports an empty string, as
        // does "a" in a text that stays unchanged.
        const bool text = m_document->changes() != changes && !event->text().isEmpty()
                          && event->text().at(0).isPrint()
                          && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
        emit KeyTyped(text ? event->text() : QString());
    });
    // Ctrl with A to Z gives 1 to 26, so Ctrl+C is 3; other keys give the first UTF-16 unit of
    // their text, 97 for "a". Keys without text, such as the arrows, keep -1 and send no KeyPress.
    int code = -1;
    if ((event->modifiers() & Qt::ControlModifier) && event->key() >= Qt::Key_A && event->key() <= Qt::Key_Z)
        code = event->key() - Qt::Key_A + 1;
    else if (!event->text().isEmpty())
        code = event->text().at(0).unicode();
    if (code >= 0)
        emit KeyPress(code);
    m_view->keyPress(event);
}

void EditorControl::paintEvent(QPaintEvent *event)
{
    m_view->paint(event);
}

void EditorControl::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    m_view->resized();
    if (m_margin)
        placeMargin();
}

void EditorControl::scrollContentsBy(int, int)
{
    // The distances are ignored: the view works from the scroll bar's absolute value.
    m_view->scrolledTo(verticalScrollBar()->value());
}

void EditorControl::mousePressEvent(QMouseEvent *event)
{
    m_view->mousePress(event);
}

void EditorControl::mouseMoveEvent(QMouseEvent *event)
{
    m_view->mouseMove(event);
}

void EditorControl::mouseReleaseEvent(QMouseEvent *event)
{
    m_view->mouseRelease(event);
}

void EditorControl::mouseDoubleClickEvent(QMouseEvent *event)
{
    m_view->mouseDoubleClick(event);
}

void EditorControl::wheelEvent(QWheelEvent *event)
{
    m_view->wheel(event);
}

void EditorControl::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    m_view->focusChanged(true);
}

void EditorControl::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    m_view->focusChanged(false);
}

void EditorControl::contextMenuEvent(QContextMenuEvent *event)
{
    m_view->contextMenu(event);
}

void EditorControl::dragEnterEvent(QDragEnterEvent *event)
{
    m_view->dragEnter(event);
}

void EditorControl::dragMoveEvent(QDragMoveEvent *event)
{
    m_view->dragMove(event);
}

void EditorControl::dragLeaveEvent(QDragLeaveEvent *)
{
    m_view->dragLeave();
}

void EditorControl::dropEvent(QDropEvent *event)
{
    m_view->drop(event);
}

void EditorControl::inputMethodEvent(QInputMethodEvent *event)
{
    m_view->inputMethod(event);
}

QVariant EditorControl::inputMethodQuery(Qt::InputMethodQuery query) const
{
    return m_view->inputMethodQuery(query, QVariant());
}

// The caller owns the result. Without a selection it holds an empty text, which
// canInsertFromMimeData would refuse.
QMimeData *EditorControl::createMimeDataFromSelection() const
{
    // The text with '\n' line breaks, as Qt's plain text edit copies it.
    auto *data = new QMimeData;
    const qsizetype lo = std::min(m_caret, m_anchor);
    const qsizetype hi = std::max(m_caret, m_anchor);
    data->setText(m_document->buffer().text(lo, hi - lo));
    return data;
}

bool EditorControl::canInsertFromMimeData(const QMimeData *source) const
{
    return source && source->hasText() && !source->text().isEmpty();
}

void EditorControl::insertFromMimeData(const QMimeData *source)
{
    // Data without text changes nothing.
    if (m_readOnly || !canInsertFromMimeData(source))
        return;
    // Goes through setSelText, so removing the selection and inserting the text make one undo
    // step.
    setSelText(source->text());
}

} // namespace vorni
