#pragma once

#include "editor/editorcontrol.h"
#include "markup/styleedit.h"

#include <functional>

namespace vorni {

// The two ways a markup command changes the document. Each is one undo step of its
// own, so that two commands in a row are undone one at a time.

// Puts markup in place of the selection (or at the caret); the caret ends after it.
// An empty markup means there is nothing to insert: the selection is left alone
// rather than deleted.
inline void replaceSelection(EditorControl &editor, const QString &markup)
{
    if (markup.isEmpty())
        return;
    EditorControl::EditGroup group(editor);
    editor.setSelText(markup);
}

// Puts the caret at pos, deselecting whatever was selected, and inserts markup there.
inline void insertAt(EditorControl &editor, qsizetype pos, const QString &markup)
{
    EditorControl::EditGroup group(editor);
    editor.setSelStart(pos);
    editor.setSelText(markup);
}

// Makes the edit as one undo step; the caret ends after its text. An edit that changes
// nothing leaves the document and the selection alone.
inline void applyEdit(EditorControl &editor, const TextEdit &edit)
{
    if (edit.length == 0 && edit.text.isEmpty())
        return;
    EditorControl::EditGroup group(editor);
    editor.setSelStart(edit.position);
    editor.setSelLength(edit.length);
    editor.setSelText(edit.text);
}

// Puts markup in place of the selection, then makes the edit that more finds in the
// text that results (rules the markup needs in the page's head, say), all as one undo
// step. The caret ends after markup, wherever the edit fell.
inline void replaceSelectionThen(EditorControl &editor, const QString &markup,
                                 const std::function<std::optional<TextEdit>(const QString &text)> &more)
{
    if (markup.isEmpty())
        return;
    EditorControl::EditGroup group(editor);
    editor.setSelText(markup);
    qsizetype caret = editor.SelStart();
    const std::optional<TextEdit> edit = more(editor.Text());
    if (!edit || (edit->length == 0 && edit->text.isEmpty()))
        return;
    editor.setSelStart(edit->position);
    editor.setSelLength(edit->length);
    editor.setSelText(edit->text);
    if (edit->position < caret)
        caret += edit->text.size() - edit->length;
    editor.setSelStart(caret);
}

} // namespace vorni
