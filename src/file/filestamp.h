#pragma once

// What a file was when read or last written, and the hash of its bytes that tells
// another program's change where its size, time and identity agree.

#include <QByteArrayView>
#include <QString>
#include <optional>

namespace vorni {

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

// The same existence, size, modification time and identity; the hash is not compared
// (a stamp taken without the bytes has none).
bool sameStamp(const FileStamp &a, const FileStamp &b);

// The stamp of the file at path now; contents, when given, are the bytes just read
// from or written to it, whose hash the stamp keeps.
FileStamp stampOf(const QString &path, std::optional<QByteArrayView> contents = std::nullopt);
// The stamp of the open file fd, without a hash; none (exists false) when it cannot be
// taken. A reader takes it before reading, so that a write meanwhile shows as another time.
FileStamp stampOfOpenFile(int fd);
// True when the file at path exists and is no longer what stamp says: another size,
// modification time or identity or, where those agree and the stamp has a hash, other
// bytes (the file is read for that). A file that cannot be read is taken by its stamp.
bool changedSince(const QString &path, const FileStamp &stamp);

// A fast 64-bit hash of bytes (XXH64 with seed 0), the same in every run and on every
// machine, so that it may be kept in a file.
quint64 contentHash(QByteArrayView bytes);

// The length and contentHash of some bytes.
struct ContentKey
{
    qint64 length = 0;
    quint64 hash = 0;
    bool operator==(const ContentKey &) const = default;
};
ContentKey keyOf(QByteArrayView bytes);
// The key of the regular file at path, read through a small buffer; none when it
// cannot be opened or read, or is no regular file.
std::optional<ContentKey> keyOfFile(const QString &path);

} // namespace vorni
