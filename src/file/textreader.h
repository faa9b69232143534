#pragma once

// Reading a document: the whole file, its encoding found (or taken as the user
// names it), decoded, its line ends noted, and the bytes kept where a fresh encoding
// would not give them back.

#include "file/filestamp.h"
#include "file/textformat.h"

#include "textbuffer/textbuffer.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace vorni {

// A file's bytes as read beside its text, kept where a fresh encoding of the text
// would not give the same bytes (a CP932 code with two spellings, an ISO-2022-JP
// escape of another choice, mixed line ends): saving writes every character the user
// left as it was with the bytes it was read from.
class OriginalText;

struct DecodedText
{
    QString text;
    TextEncoding encoding = TextEncoding::Cp932;
    // The first line end found; CR LF for a text without one.
    LineEnd lineEnd = LineEnd::CrLf;
    // Some line end differs from the first one.
    bool mixedLineEnds = false;
    std::shared_ptr<const OriginalText> original;
    // The file as it was read, with the hash of the bytes read (readTextFile and
    // readTextFileAs only).
    FileStamp stamp;
};

// Files above this size are refused rather than read into memory.
constexpr qint64 kMaxTextFileBytes = 1024LL * 1024 * 1024;

// Reads and decodes a whole file. Never blocks on a FIFO or device: anything that is
// not a regular file is refused at once. With normaliseLineEnds every CR LF, lone CR
// and lone LF becomes '\n'. Throws FileError; reads nothing partially.
DecodedText readTextFile(const QString &path, bool normaliseLineEnds);

// Reads a whole file in the given encoding, as the user chose it.
DecodedText readTextFileAs(const QString &path, TextEncoding encoding, bool normaliseLineEnds);

// Decodes bytes as readTextFile does: a BOM means UTF-8; valid UTF-8 holding any
// multi-byte sequence is UTF-8; 7-bit bytes with ISO-2022-JP escapes are
// ISO-2022-JP; otherwise CP932, or EUC-JP where only that fits or it reads as far
// more Japanese. Throws FileError(BadBytes) naming path when none fits.
DecodedText decodeText(const QByteArray &bytes, const QString &path, bool normaliseLineEnds);
// Decodes bytes in one encoding (a BOM is taken off for UTF-8 with BOM and may be
// absent). Throws FileError(BadBytes) naming path when they are not valid in it.
DecodedText decodeTextAs(const QByteArray &bytes, TextEncoding encoding, const QString &path, bool normaliseLineEnds);

// A file read straight into lines: what readTextFile gives, the text in a buffer.
struct BufferedText
{
    TextBuffer buffer;
    TextEncoding encoding = TextEncoding::Cp932;
    LineEnd lineEnd = LineEnd::CrLf;
    bool mixedLineEnds = false;
    std::shared_ptr<const OriginalText> original;
    FileStamp stamp;
};

// Thrown by readTextFileInto when its progress callback asked it to stop.
struct ReadCancelled
{
};

// Reads a file as readTextFile (or, with an encoding, readTextFileAs) does, line ends
// normalised, into a buffer, without ever holding the whole file's bytes and its whole
// text at once: the bytes are read a part at a time and the parts decoded on the
// global thread pool. progress, when given, is called (from any thread) with the
// bytes decoded so far and the file's size; returning false stops the read, which then
// throws ReadCancelled. Throws FileError as readTextFile does.
BufferedText readTextFileInto(const QString &path, std::optional<TextEncoding> encoding,
                              const std::function<bool(qint64 done, qint64 total)> &progress = {});

} // namespace vorni
