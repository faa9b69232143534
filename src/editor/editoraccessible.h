#pragma once

namespace vorni {

class EditorControl;

// What accessibility clients (screen readers, on-screen keyboards, testing tools, through
// AT-SPI's Text and EditableText) are given of the editing area: the document's text in
// flat positions, every line break one "\n" as Qt's plain text edit presents it. They
// read it, move the caret and the selection, and write into it (one undo step an edit);
// the events that tell them of a change, of the caret and of the selection speak the same
// offsets.
//
// Installs the editing area's accessible interface (once a program) and tells clients of
// editor's changes, caret and selection from then on. To be called once editor has its
// Document.
void followForAccessibility(EditorControl &editor);

} // namespace vorni
