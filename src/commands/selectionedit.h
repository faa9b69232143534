#pragma once

#include "editor/editorcontrol.h"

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

} // namespace vorni
