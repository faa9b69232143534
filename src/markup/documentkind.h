#pragma once

#include <QString>

namespace vorni {

// Which markup a page is written for. A page is Html5 when its doctype, the first thing
// in it after white space, comments and an XML declaration, is `<!DOCTYPE html>` (any
// letter case and spacing, no public identifier; the "about:legacy-compat" system
// identifier is accepted, as browsers do). Anything else is Classic. Only the top of the
// text is looked at, so this is cheap enough to ask on every command: a doctype that
// does not end within the first kDocumentKindTop characters does not count.
enum class DocumentKind { Classic, Html5 };
constexpr qsizetype kDocumentKindTop = 64 * 1024;

DocumentKind documentKind(QStringView text);
// The same, also telling how much of the text decided: the kind depends on the first
// *reach characters alone, so an edit that starts at or after *reach keeps it. Where
// the text ran out before a decision, *reach is one past its end. *reach is at most
// kDocumentKindTop, so the first kDocumentKindTop characters of a text are enough to
// tell its kind.
DocumentKind documentKind(QStringView text, qsizetype *reach);

// Whether a file name (or the untitled placeholder) names a text document rather than a page.
bool isTextDocumentName(const QString &fileName);

} // namespace vorni
