#pragma once

#include <QString>

namespace vorni {

// What a file was when read or last written: a change by another program shows as a
// different size, modification time or identity.
struct FileStamp
{
    bool exists = false;
    qint64 size = 0;
    qint64 mtimeNs = 0;
    quint64 device = 0;
    quint64 inode = 0;
    bool operator==(const FileStamp &) const = default;
};
FileStamp stampOf(const QString &path);

} // namespace vorni
