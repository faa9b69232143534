#pragma once

#include "markup/documentkind.h"
#include "typinghelp/typingrules.h"

#include <QObject>
#include <functional>
#include <optional>

class QKeyEvent;

namespace vorni {

class CompletionPopup;
class EditorControl;

// Typing help on the editing area: "</" closes the innermost open element, a start
// tag's ">" may add its end tag, and a list offers element, attribute and value names
// as they are typed. It hears the keys the user types (never the text a command or an
// input method puts in), decides from the text around the caret (typingrules.h) and
// writes through the editor contract, each completion one undo step of its own.
class TypingHelp : public QObject
{
    Q_OBJECT
public:
    // isPage tells whether the document is a page; a text document gets no help.
    TypingHelp(EditorControl &editor, std::function<bool()> isPage);

    // The end tag after a start tag's ">" (on by default).
    void setAddsEndTags(bool on) { m_addsEndTags = on; }
    bool addsEndTags() const { return m_addsEndTags; }
    // All of the help (on by default); off, the editing area types as it would alone.
    void setEnabled(bool on);
    bool isEnabled() const { return m_enabled; }

    // The list offered at the caret.
    CompletionPopup &popup() { return *m_popup; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void keyTyped(const QString &text);
    bool listKey(QKeyEvent *event);
    bool mayOpen(QChar typed, qsizetype caret) const;
    // Offers the list for the caret's place: always, or only where the list is shown
    // already or typed opens it. False when nothing is offered.
    bool offer(bool always, QChar typed = QChar());
    void take(const QString &entry);
    void write(qsizetype from, qsizetype to, const QString &text, qsizetype caret);
    void hide();

    // The text, at most length characters, the walk back reads before the caret;
    // cut when it starts after the text's start.
    QString before(qsizetype caret, qsizetype length, bool *cut) const;
    QString after(qsizetype caret, qsizetype length) const;
    DocumentKind kind() const;

    EditorControl &m_editor;
    std::function<bool()> m_isPage;
    CompletionPopup *m_popup;
    std::optional<typinghelp::Completion> m_offered;
    bool m_enabled = true;
    bool m_addsEndTags = true;
    // An input method's text being composed: the keys are the method's.
    bool m_composing = false;
    // Between a key press the editing area is to handle and its KeyTyped: the caret
    // moves because of the key.
    bool m_inKey = false;
    // The help itself is writing.
    bool m_writing = false;
};

} // namespace vorni
