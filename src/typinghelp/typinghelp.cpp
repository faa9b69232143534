#include "typinghelp/typinghelp.h"

#include "editor/editorcontrol.h"
#include "typinghelp/completionpopup.h"
#include "typinghelp/markupcontext.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QScrollBar>

namespace vorni {

namespace {

using namespace typinghelp;

bool isLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

} // namespace

TypingHelp::TypingHelp(EditorControl &editor, std::function<bool()> isPage)
    : QObject(&editor), m_editor(editor), m_isPage(std::move(isPage)), m_popup(new CompletionPopup(&editor))
{
    setObjectName(QStringLiteral("typingHelp"));
    editor.installEventFilter(this);
    editor.window()->installEventFilter(this);
    connect(&editor, &EditorControl::KeyTyped, this, &TypingHelp::keyTyped);
    // The caret moved by a click, a command, an undo: what was offered no longer fits.
    const auto moved = [this] {
        if (!m_inKey && !m_writing)
            hide();
    };
    connect(&editor, &EditorControl::caretMoved, this, moved);
    connect(editor.verticalScrollBar(), &QScrollBar::valueChanged, this, moved);
    connect(m_popup, &CompletionPopup::chosen, this, &TypingHelp::take);
}

void TypingHelp::setEnabled(bool on)
{
    m_enabled = on;
    if (!on)
        hide();
}

bool TypingHelp::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != &m_editor) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::WindowDeactivate:
            hide();
            break;
        default:
            break;
        }
        return false;
    }
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto *key = static_cast<QKeyEvent *>(event);
        if (!m_enabled || m_composing)
            return false;
        if (key->key() == Qt::Key_Space && (key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier) {
            // Ctrl+Space asks for the list inside a tag; elsewhere it is no key of ours.
            return m_isPage() && m_editor.SelLength() == 0 && offer(true);
        }
        if (m_popup->isVisible() && listKey(key))
            return true;
        m_inKey = true;
        return false;
    }
    case QEvent::KeyRelease:
        m_inKey = false;
        return false;
    case QEvent::InputMethod: {
        // A preedit is the method's: the list goes and stays away until it is done,
        // and what it commits is text, never a trigger.
        m_composing = !static_cast<QInputMethodEvent *>(event)->preeditString().isEmpty();
        hide();
        return false;
    }
    case QEvent::FocusOut:
        m_composing = false;
        hide();
        return false;
    case QEvent::Hide:
        hide();
        return false;
    default:
        return false;
    }
}

// A key while the list is shown: true when the list takes it.
bool TypingHelp::listKey(QKeyEvent *event)
{
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const bool plain = mods == Qt::NoModifier;
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        if (!plain)
            break;
        m_popup->step((event->key() == Qt::Key_Up || event->key() == Qt::Key_PageUp ? -1 : 1)
                      * (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down ? 1 : m_popup->pageRows()));
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
        if (!plain)
            break;
        take(m_popup->currentEntry());
        return true;
    case Qt::Key_Escape:
        hide();
        return true;
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
        return false;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        // The list follows what is left (after the key, in keyTyped).
        return false;
    default:
        // A typed character narrows the list after it is in.
        if (!event->text().isEmpty() && event->text().at(0).isPrint()
            && !(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
            return false;
        break;
    }
    hide();
    return false;
}

void TypingHelp::keyTyped(const QString &text)
{
    m_inKey = false;
    if (!m_enabled || m_composing)
        return;
    if (!m_isPage() || m_editor.SelLength() > 0) {
        hide();
        return;
    }
    const qsizetype caret = m_editor.SelStart();
    if (text.size() != 1) {
        // A deletion, or several characters at once: the list follows, nothing opens.
        if (m_popup->isVisible())
            offer(false);
        return;
    }
    const QChar typed = text.front();
    if (typed == u'/') {
        bool cut = false;
        const QString b = before(caret, kLookBack, &cut);
        if (const std::optional<QString> end = endTagOnSlash(lookBack(b, cut), after(caret, 1))) {
            hide();
            write(caret, caret, *end, end->size());
            return;
        }
    } else if (typed == u'>') {
        hide();
        if (!m_addsEndTags)
            return;
        bool cut = false;
        const QString b = before(caret, kPlaceLookBack, &cut);
        if (const std::optional<QString> end = endTagOnGt(lookBack(b, cut), after(caret, kLookAhead), kind()))
            write(caret, caret, *end, 0);
        return;
    }
    if (m_popup->isVisible() || mayOpen(typed, caret))
        offer(false, typed);
}

// Whether the character just typed may open the list, from the little before it; the
// walk back is made only then, so that plain typing costs next to nothing.
bool TypingHelp::mayOpen(QChar typed, qsizetype caret) const
{
    if (isLetter(typed))
        return m_editor.textRange(caret - 2, caret - 1) == QStringLiteral("<");
    return typed == u' ' || typed == u'=' || typed == u'"' || typed == u'\'';
}

bool TypingHelp::offer(bool always, QChar typed)
{
    const qsizetype caret = m_editor.SelStart();
    bool cut = false;
    const QString b = before(caret, kPlaceLookBack, &cut);
    const MarkupContext context = walkMarkup(lookBack(b, cut), [](const TagEvent &) { return true; });
    const bool opens = always || opensList(context, typed);
    if (!opens && !m_popup->isVisible())
        return false;
    std::optional<Completion> next = completionAt(context, kind());
    // Typing goes on narrowing the names offered; it turns them into names of another
    // kind only where that kind opens (a space after the element's name, "=" after an
    // attribute's), not past the end of a value or a name.
    if (next && !opens && m_offered && next->kind != m_offered->kind)
        next.reset();
    m_offered = next;
    if (!m_offered) {
        hide();
        return false;
    }
    QRect at = m_editor.cursorRect();
    at.moveTopLeft(m_editor.viewport()->mapToGlobal(at.topLeft()));
    m_popup->offer(m_offered->entries, at);
    return true;
}

void TypingHelp::take(const QString &entry)
{
    if (!m_offered || entry.isEmpty()) {
        hide();
        return;
    }
    const Completion offered = *m_offered;
    hide();
    const qsizetype caret = m_editor.SelStart();
    const qsizetype from = caret - offered.typed;
    const Insertion in = insertionFor(offered, entry, after(caret, 1));
    // Taking what is typed already changes nothing and leaves no undo step.
    if (in.caret != in.text.size() || m_editor.textRange(from, caret) != in.text)
        write(from, caret, in.text, in.caret);
    if (in.offersMore)
        offer(true);
}

void TypingHelp::write(qsizetype from, qsizetype to, const QString &text, qsizetype caret)
{
    m_writing = true;
    {
        EditorControl::EditGroup group(m_editor);
        m_editor.setSelStart(from);
        m_editor.setSelLength(to - from);
        m_editor.setSelText(text);
        m_editor.setSelStart(from + caret);
    }
    m_writing = false;
    m_editor.ensureCaretVisible();
}

void TypingHelp::hide()
{
    m_offered.reset();
    if (m_popup->isVisible())
        m_popup->hide();
}

QString TypingHelp::before(qsizetype caret, qsizetype length, bool *cut) const
{
    const qsizetype from = std::max<qsizetype>(0, caret - length);
    *cut = from > 0;
    return m_editor.textRange(from, caret);
}

QString TypingHelp::after(qsizetype caret, qsizetype length) const
{
    return m_editor.textRange(caret, caret + length);
}

DocumentKind TypingHelp::kind() const
{
    return documentKind(m_editor.textRange(0, kKindPrefix));
}

} // namespace vorni
