#pragma once

class QTextDocument;

namespace vorni {

class EditorControl;

// What accessibility clients (screen readers, on-screen keyboards, testing tools, through
// AT-SPI's Text and EditableText) are given of the editing area: the document's text in
// flat positions, every line break one "\n" as Qt's plain text edit presents it, and no
// piece boundary of a long line anywhere, neither in the text nor in its offsets. They
// read it, move the caret and the selection, and write into it (one undo step an edit);
// the events that tell them of a change, of the caret and of the selection speak the same
// offsets.
//
// Installs the editing area's accessible interface and the handling of its events (once
// a program), and follows editor's document, to be called before the editor shows it:
// the account of each change for the clients is then ready before Qt's text control
// tells its own, in positions where a piece boundary counts.
void followForAccessibility(EditorControl &editor, QTextDocument &document);

} // namespace vorni
