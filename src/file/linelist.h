#pragma once

#include <QString>
#include <QStringList>

namespace vorni {

// The line-list files beside the program (phrases, recent files): one entry a line,
// CR LF after every line, CP932. A lone CR also ends a line; a lone LF does not.
// Each line is decoded on its own: one that cannot be decoded keeps its place as an
// undecoded entry, an empty slot to everyone, written back byte for byte.

// An entry holding the bytes of a line that could not be decoded.
QString undecodedLine(const QByteArray &bytes);
bool isUndecodedLine(const QString &entry);
// "", " " and an undecoded line are empty slots.
bool isEmptySlot(const QString &entry);

// Appends the file's non-empty lines to list. A missing or unreadable file appends
// nothing; it never reports a failure.
void LoadLineList(const QString &path, QStringList &list);

// Writes every entry followed by CR LF, replacing the file whole; in UTF-8 with a BOM
// when an entry holds a character that CP932 cannot. Throws FileError; the old file is
// untouched when that happens.
void SaveLineList(const QString &path, const QStringList &list);

// True when path names a regular file that can be opened for reading.
bool FileExists(const QString &path);

// Splits decoded line-list text into its non-empty lines (the reader's rules).
QStringList splitLineList(const QString &text);
// Splits a line-list file's bytes into its non-empty lines and decodes each one.
QStringList decodeLineList(const QByteArray &bytes);

} // namespace vorni
