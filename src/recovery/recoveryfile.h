#pragma once

// The recovery file's format: a document's unsaved text with all it takes to save it
// as the document itself would have been saved, in one file that is read whole or
// not at all. A magic line, the header as one line of JSON, the text as UTF-16LE,
// the bytes kept as read, and a checksum line over everything before it.

#include "file/filestamp.h"
#include "file/textformat.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace vorni {

class OriginalText;

struct RecoverySnapshot
{
    // The document's name: its file's absolute path, or, when untitled, the
    // placeholder it goes by.
    QString name;
    bool untitled = false;
    TextEncoding encoding = TextEncoding::Cp932;
    LineEnd lineEnd = LineEnd::CrLf;
    bool mixedLineEnds = false;
    // The whole text with U+2029 between lines, as the document saves it.
    QString text;
    // The bytes kept as read, or null.
    std::shared_ptr<const OriginalText> original;
    // The document's file when read or last written.
    FileStamp stamp;
    // Where the caret was (an editor position: CR LF counts two).
    qsizetype caret = 0;
    QDateTime savedAt;
    // The process that wrote it.
    qint64 pid = 0;
};

// Hands the file's bytes to sink in order, in pieces of at most a megabyte; false as
// soon as sink refuses one.
using ByteSink = std::function<bool(QByteArrayView piece)>;
bool writeRecoveryFile(const RecoverySnapshot &snapshot, const ByteSink &sink);
// The whole file at once (for tests and small texts).
QByteArray recoveryFileBytes(const RecoverySnapshot &snapshot);

// The snapshot a file's bytes hold; nothing when they are not a whole recovery file
// (cut short, grown, a byte changed, another format). The bytes kept as read come
// back as the OriginalText the document had.
std::optional<RecoverySnapshot> parseRecoveryFile(const QByteArray &bytes);
// Reads and parses the file at path; nothing when it is missing, unreadable or not whole.
std::optional<RecoverySnapshot> readRecoveryFile(const QString &path);

} // namespace vorni
