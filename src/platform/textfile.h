#pragma once

#include <QByteArray>
#include <QString>
#include <QList>
#include <QStringView>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace vorni {

// How a document's bytes are kept on disk; a document is saved back the way it came.
enum class TextEncoding { Cp932, Utf8, Utf8Bom, EucJp, Iso2022Jp };

// The line end written for every line break of a document.
enum class LineEnd { CrLf, Lf, Cr };

// Names shown to the user: "Shift-JIS", "UTF-8", "UTF-8 (BOM付き)", "EUC-JP",
// "ISO-2022-JP"; "CR LF", "LF", "CR".
QString encodingName(TextEncoding encoding);
QString lineEndName(LineEnd lineEnd);

// A failure to read or write a file. message() is the text shown to the user.
class FileError : public std::exception
{
public:
    enum Kind { Unreadable, NotRegularFile, TooLarge, BadBytes, Unencodable, WriteFailed, ChangedOutside };
    FileError(Kind kind, QString message);
    Kind kind() const { return m_kind; }
    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    Kind m_kind;
    QString m_message;
    QByteArray m_utf8;
};

// A file's bytes as read beside its text, kept where a fresh encoding of the text
// would not give the same bytes (a CP932 code with two spellings, an ISO-2022-JP
// escape of another choice, mixed line ends): saving writes every character the user
// left as it was with the bytes it was read from.
class OriginalText;

// What a file was when read or last written: a change by another program shows as a
// different size, modification time or identity or, where those agree, as other bytes.
struct FileStamp
{
    bool exists = false;
    qint64 size = 0;
    qint64 mtimeNs = 0;
    quint64 device = 0;
    quint64 inode = 0;
    // The hash (contentHash) of the bytes read from or written to the file, where known.
    std::optional<quint64> contentHash;
};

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
constexpr qint64 kMaxTextFileBytes = 256LL * 1024 * 1024;

// Reads and decodes a whole file. Never blocks on a FIFO or device: anything that is
// not a regular file is refused at once. With normaliseLineEnds every CR LF, lone CR
// and lone LF becomes '\n'. Throws FileError; reads nothing partially.
DecodedText readTextFile(const QString &path, bool normaliseLineEnds);

// The charset name a page declares for an encoding: "Shift_JIS", "UTF-8",
// "EUC-JP", "ISO-2022-JP".
QString charsetName(TextEncoding encoding);
// The encoding a declared charset name stands for (letter case and the usual
// aliases aside); UTF-8 with or without BOM answers Utf8.
std::optional<TextEncoding> encodingOfCharset(QStringView name);

// Where the charset value of a page's declaration stands: in the head (before
// "</head" or, without one, "<body"), the first <meta charset=...> or
// <meta http-equiv="Content-Type" content="...; charset=...">. Comments are no part
// of the page.
struct CharsetDeclaration
{
    qsizetype position = 0;
    qsizetype length = 0;
    QString value;
};
std::optional<CharsetDeclaration> findCharsetDeclaration(QStringView text);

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

// Replaces the file at path with bytes so that a failed write (no access, disk full,
// a folder in the way) or a kill leaves the old file byte for byte. Through a
// temporary file and a rename where that keeps the file's owner, group, mode, links,
// extended attributes and ACL; otherwise into the file itself, after a complete copy
// of the old one in the recovery folder (removed when the write has been checked).
// Throws FileError(WriteFailed) or FileError(NotRegularFile); the message names the
// cause.
void writeFileAtomically(const QString &path, const QByteArray &bytes);

// True when the file's owner, group, links or folder make writeFileAtomically write
// into the file itself (it does too where a new file cannot be given an extended
// attribute of the old one, which shows only on trying).
bool needsInPlaceWrite(const QString &path);

// The moments of writeFileAtomically at which a test stops a child process, to kill it
// there rather than at a time it would have to guess.
enum class WritePoint {
    // In place: the copy of the old bytes and its record are made, no byte is written.
    CopyKept,
    // Some of the new bytes are written: into the file, or into the temporary file.
    Midway,
    // In place: all new bytes are written and read back; the copy is still there.
    Written,
    // Through a temporary file: it is whole, and not yet renamed over the file.
    TempWritten,
    // Through a temporary file: it has been renamed over the file.
    Replaced,
};
// Called at each of those points of every write from now on (none when hook is empty);
// Midway comes after midwayAt of the new bytes, half of them when negative.
void setWritePointHook(std::function<void(WritePoint)> hook, qint64 midwayAt = -1);

// Where the copies of files being written in place are kept: the user's cache folder
// unless set (tests point it at a folder of their own).
QString recoveryFolder();
void setRecoveryFolder(const QString &folder);

// The length and contentHash of some bytes.
struct ContentKey
{
    qint64 length = 0;
    quint64 hash = 0;
    bool operator==(const ContentKey &) const = default;
};

// The copy left by an in-place write that did not end.
struct RecoveryCopy
{
    QString target;   // the file that was being written
    QString copy;     // its complete old content
    QString record;   // names the target
    // The old bytes (the copy's) and the new ones that were being written; unknown in
    // the records of earlier versions, which name the target alone.
    std::optional<ContentKey> oldBytes;
    std::optional<ContentKey> newBytes;
};
QList<RecoveryCopy> findRecoveryCopies();

// What the target of a copy holds now: the old bytes (no byte was written), the new
// ones (the write ended, only the copy was left), or neither.
enum class RecoveryState { Untouched, Finished, Torn };
RecoveryState recoveryStateOf(const RecoveryCopy &copy);
// Puts the old content back into the target and removes the copy. Throws FileError;
// a copy that is not the old bytes recorded is never written.
void restoreRecoveryCopy(const RecoveryCopy &copy);
// Where keepRecoveryCopy puts the copy: beside the target, as its name with ".bak"
// (".bak2", ... where taken), when its folder takes a new file; else where it is.
QString keptCopyPlace(const RecoveryCopy &copy);
// Leaves the target as it is, puts the copy at place (never over another file) and
// forgets the record. Throws FileError; the copy and record then stay as they were.
void keepRecoveryCopy(const RecoveryCopy &copy, const QString &place);
void discardRecoveryCopy(const RecoveryCopy &copy);

// The stamp of the file at path now; contents, when given, are the bytes just read
// from or written to it, whose hash the stamp keeps.
FileStamp stampOf(const QString &path, std::optional<QByteArrayView> contents = std::nullopt);
// True when the file at path exists and is no longer what stamp says: another size,
// modification time or identity or, where those agree and the stamp has a hash, other
// bytes (the file is read for that). A file that cannot be read is taken by its stamp.
bool changedSince(const QString &path, const FileStamp &stamp);

// A fast 64-bit hash of bytes (XXH64 with seed 0), the same in every run and on every
// machine, so that it may be kept in a file.
quint64 contentHash(QByteArrayView bytes);

} // namespace vorni
