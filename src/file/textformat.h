#pragma once

// What a document is on disk: its encoding and line end, their names, and the error
// every file operation throws.

#include <QByteArray>
#include <QString>
#include <exception>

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

} // namespace vorni
