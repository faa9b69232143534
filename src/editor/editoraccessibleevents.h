#pragma once

namespace vorni {

class EditorControl;

// The editing area's accessibility events, in the offsets of its accessible text (see
// editoraccessible.h): the changes of its Document as they happen, the caret's moves and
// the selection's changes. Nothing is built while no client listens.
void tellAccessibilityEvents(EditorControl &editor);

} // namespace vorni
