#include "editor/editoraccessibleevents.h"

#include "document/document.h"
#include "editor/editorcontrol.h"
#include "textbuffer/textbuffer.h"

#include <QAccessible>
#include <algorithm>

namespace vorni {

namespace {

// A change tells at most this many characters of the text it removed and of the text it
// put in: a client is told where and that the text changed, and reads what it needs;
// a file of hundreds of megabytes is never copied into an event.
constexpr qsizetype kToldText = 1 << 20;

// Follows one editor: its document's changes, its caret and its selection.
class AccessibleEvents : public QObject
{
public:
    explicit AccessibleEvents(EditorControl &editor)
        : QObject(&editor), m_editor(editor), m_length(editor.textDocument().buffer().length()),
          m_anchor(editor.anchorFlat()), m_caret(editor.caretFlat())
    {
        const Document &document = editor.textDocument();
        connect(&document, &Document::contentsChange, this, &AccessibleEvents::changed);
        connect(&document, &Document::textReset, this, &AccessibleEvents::reset);
        connect(&editor, &EditorControl::caretMoved, this, &AccessibleEvents::moved);
        connect(&editor, &EditorControl::selectionChanged, this, &AccessibleEvents::moved);
    }

private:
    const TextBuffer &buffer() const { return m_editor.textDocument().buffer(); }

    void changed(const TextBuffer::Change &change)
    {
        m_length += change.added - change.removed;
        edited();
        tellChange(change.position, change.removed, change.added);
    }

    // A whole new text: all the old one went, all the new one came.
    void reset()
    {
        const qsizetype removed = m_length;
        m_length = buffer().length();
        edited();
        tellChange(0, removed, m_length);
    }

    // A move that follows an edit within the same turn of the event loop comes of it.
    void edited()
    {
        if (m_edited)
            return;
        m_edited = true;
        QMetaObject::invokeMethod(this, [this] { m_edited = false; }, Qt::QueuedConnection);
    }

    void tellChange(qsizetype position, qsizetype removed, qsizetype added)
    {
        // No one listens: nothing is built.
        if (!QAccessible::isActive() || (removed == 0 && added == 0))
            return;
        // What went is told as blanks of its length, as Qt's text widgets tell it; line
        // breaks in what came as Qt's (U+2029).
        const QString went(std::min(removed, kToldText), QLatin1Char(' '));
        QString came = buffer().text(position, std::min(added, kToldText));
        came.replace(QLatin1Char('\n'), QChar::ParagraphSeparator);
        const int at = int(position);
        if (removed == 0) {
            QAccessibleTextInsertEvent event(&m_editor, at, came);
            QAccessible::updateAccessibility(&event);
        } else if (added == 0) {
            QAccessibleTextRemoveEvent event(&m_editor, at, went);
            QAccessible::updateAccessibility(&event);
        } else {
            QAccessibleTextUpdateEvent event(&m_editor, at, went, came);
            QAccessible::updateAccessibility(&event);
        }
    }

    // The caret and the selection as Qt's plain text edit tells them, whichever of the
    // view's signals comes first: the selection when it comes, goes or changes its ends
    // while there, the caret when it moved; after an edit the caret first, as Qt does.
    void moved()
    {
        const qsizetype anchor = m_editor.anchorFlat();
        const qsizetype caret = m_editor.caretFlat();
        const bool had = m_anchor != m_caret;
        const bool has = anchor != caret;
        const bool selection = had != has || (has && (anchor != m_anchor || caret != m_caret));
        const bool caretToo = caret != m_caret;
        const bool edited = m_edited;
        m_anchor = anchor;
        m_caret = caret;
        m_edited = false;
        if (!QAccessible::isActive())
            return;
        if (caretToo && edited)
            tellCaret();
        if (selection) {
            QAccessibleTextSelectionEvent event(&m_editor, int(anchor), int(caret));
            QAccessible::updateAccessibility(&event);
        }
        if (caretToo && !edited)
            tellCaret();
    }

    void tellCaret()
    {
        QAccessibleTextCursorEvent event(&m_editor, int(m_caret));
        QAccessible::updateAccessibility(&event);
    }

    EditorControl &m_editor;
    // The length of the text, the caret and the anchor clients were last told of, and
    // whether the text changed in this turn of the event loop.
    qsizetype m_length;
    qsizetype m_anchor;
    qsizetype m_caret;
    bool m_edited = false;
};

} // namespace

void tellAccessibilityEvents(EditorControl &editor)
{
    new AccessibleEvents(editor);
}

} // namespace vorni
