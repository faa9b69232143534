#pragma once

// Writing a document's text as a file's bytes (the bytes only: safewrite.h puts them
// on disk).

#include "file/textformat.h"

#include <QByteArray>
#include <QStringView>

namespace vorni {

class OriginalText;

// The document's text as the file's bytes: every line break (CR LF, CR, LF, U+2029)
// becomes lineEnd; the characters that a shortest edit from original's text keeps
// are written with the bytes they were read from (past a thousand edits, the
// unchanged lines and the unchanged ends of lines edited in place), new ones in the
// standard codes. Throws FileError(Unencodable) naming the first character that
// cannot be held.
QByteArray encodeDocument(QStringView text, TextEncoding encoding, LineEnd lineEnd, const OriginalText *original);

// Encodes text; with lineBreaksAsCrLf, U+2029 becomes CR LF. Throws
// FileError(Unencodable) naming the first character that cannot be held and its line.
QByteArray encodeText(QStringView text, TextEncoding encoding, bool lineBreaksAsCrLf);

} // namespace vorni
