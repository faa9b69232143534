#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <exception>

namespace vorni {

// How a document's bytes are kept on disk. Documents are CP932; a file that is not
// valid CP932 but valid UTF-8 is edited as UTF-8 and saved back the way it came.
enum class TextEncoding { Cp932, Utf8, Utf8Bom, EucJp, Iso2022Jp };
enum class LineEnd { CrLf, Lf, Cr };

// A failure to read or write a file. message() is the text shown to the user.
class FileError : public std::exception
{
public:
    enum Kind { Unreadable, NotRegularFile, TooLarge, BadBytes, Unencodable, WriteFailed };
    FileError(Kind kind, QString message);
    Kind kind() const { return m_kind; }
    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    Kind m_kind;
    QString m_message;
    QByteArray m_utf8;
};

struct DecodedText
{
    QString text;
    TextEncoding encoding = TextEncoding::Cp932;
};

// Files above this size are refused rather than read into memory.
constexpr qint64 kMaxTextFileBytes = 256LL * 1024 * 1024;

// Reads and decodes a whole file. Never blocks on a FIFO or device: anything that is
// not a regular file is refused at once. With normaliseLineEnds every CR LF, lone CR
// and lone LF becomes '\n'. Throws FileError; reads nothing partially.
DecodedText readTextFile(const QString &path, bool normaliseLineEnds);

// Decodes bytes as readTextFile does (CP932, else UTF-8 with or without BOM).
// Throws FileError(BadBytes) naming path when neither fits.
DecodedText decodeText(const QByteArray &bytes, const QString &path, bool normaliseLineEnds);

// Encodes text; with lineBreaksAsCrLf, U+2029 becomes CR LF. Throws
// FileError(Unencodable) naming the first character that cannot be held and its line.
QByteArray encodeText(QStringView text, TextEncoding encoding, bool lineBreaksAsCrLf);

// Replaces the file at path with bytes through a temporary file, so that a failed
// write (no access, disk full, a folder in the way) leaves the old file byte for byte.
// Throws FileError(WriteFailed) or FileError(NotRegularFile).
void writeFileAtomically(const QString &path, const QByteArray &bytes);

} // namespace vorni
