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
        : QObject(&editor), m_editor(editor), m_length(editor.textDocument().buffer().length())
    {
        const Document &document = editor.textDocument();
        connect(&document, &Document::contentsChange, this, &AccessibleEvents::changed);
        connect(&document, &Document::textReset, this, &AccessibleEvents::reset);
        connect(&editor, &EditorControl::caretMoved, this, &AccessibleEvents::caretMoved);
        connect(&editor, &EditorControl::selectionChanged, this, &AccessibleEvents::selectionChanged);
    }

private:
    const TextBuffer &buffer() const { return m_editor.textDocument().buffer(); }

    void changed(const TextBuffer::Change &change)
    {
        m_length += change.added - change.removed;
        tellChange(change.position, change.removed, change.added);
    }

    // A whole new text: all the old one went, all the new one came.
    void reset()
    {
        const qsizetype removed = m_length;
        m_length = buffer().length();
        tellChange(0, removed, m_length);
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

    void caretMoved()
    {
        if (!QAccessible::isActive())
            return;
        QAccessibleTextCursorEvent event(&m_editor, int(m_editor.caretFlat()));
        QAccessible::updateAccessibility(&event);
    }

    void selectionChanged()
    {
        if (!QAccessible::isActive())
            return;
        QAccessibleTextSelectionEvent event(&m_editor, int(m_editor.anchorFlat()), int(m_editor.caretFlat()));
        event.setCursorPosition(int(m_editor.caretFlat()));
        QAccessible::updateAccessibility(&event);
    }

    EditorControl &m_editor;
    // The length of the text clients were last told of.
    qsizetype m_length;
};

} // namespace

void tellAccessibilityEvents(EditorControl &editor)
{
    new AccessibleEvents(editor);
}

} // namespace vorni
