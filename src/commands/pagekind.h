#pragma once

#include "app/quon3.h"
#include "markup/documentkind.h"
#include "markup/filereference.h"

namespace vorni {

// The file the page in the main window is kept in, or "" while it has none (a new
// page under the untitled name). A page named on the command line before its file
// existed has one: its folder is known.
inline QString pageFile(Quon3 &w)
{
    const QString name = w.mainModule().GetCurrentFileName();
    return MainModule::isPlaceholder(name) ? QString() : name;
}

// Whether the document in the main window takes HTML5 markup, read from text, its text
// as it is now (for a command that needs the text anyway); a text document gets what it
// always got.
inline bool isHtml5Page(Quon3 &w, QStringView text)
{
    return !isTextDocumentName(w.mainModule().GetCurrentFileName()) && documentKind(text) == DocumentKind::Html5;
}

inline bool isHtml5Page(Quon3 &w)
{
    return isHtml5Page(w, w.editor().Text());
}

// How the page in the main window refers to a file the user picked.
inline QString referenceTo(Quon3 &w, const QString &file)
{
    return fileReference(pageFile(w), file);
}

} // namespace vorni
