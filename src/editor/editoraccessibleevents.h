#pragma once

class QTextDocument;

namespace vorni {

class EditorControl;

// The editing area's accessibility events in the offsets of its accessible text (see
// editoraccessible.h). Qt's text control tells every change of the document, of the
// caret and of the selection in Qt's positions, where a piece boundary counts. An update
// handler puts the caret and the selection into flat offsets as they pass, and tells,
// in place of Qt's account of a change, the change the accessible text went through; a
// tracker of each document works that out, having heard of the change first, from
// where the pieces were before it and are after it.

// Installs the update handler, once a program; events go on to the handler installed
// before it, or else to the platform's bridge.
void installEventMapping();
// Follows document, editor's own, from before the editor shows it.
void trackChanges(EditorControl &editor, QTextDocument &document);

} // namespace vorni
