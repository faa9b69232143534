#include "file/filestamp.h"

#include "file/contenthasher.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace vorni {

namespace {

FileStamp stampFromStat(const struct stat &st)
{
    FileStamp stamp;
    stamp.exists = true;
    stamp.size = st.st_size;
    stamp.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    return stamp;
}

// Reads the open file from its start through a small buffer; false with errno set on
// a failed read.
bool hashFile(int fd, qint64 &size, quint64 &hash)
{
    constexpr qsizetype kBuffer = 1 << 20;
    std::unique_ptr<uchar[]> buffer(new uchar[kBuffer]);
    ContentHasher hasher;
    qsizetype held = 0;
    for (off_t at = 0;;) {
        const ssize_t n = pread(fd, buffer.get() + held, size_t(kBuffer - held), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0) {
            size = qint64(at);
            hash = hasher.finish(buffer.get(), held);
            return true;
        }
        at += n;
        held += n;
        const qsizetype whole = held / 32 * 32;
        hasher.addStripes(buffer.get(), whole);
        std::memmove(buffer.get(), buffer.get() + whole, size_t(held - whole));
        held -= whole;
    }
}

} // namespace

bool sameStamp(const FileStamp &a, const FileStamp &b)
{
    return a.exists == b.exists && a.size == b.size && a.mtimeNs == b.mtimeNs && a.device == b.device && a.inode == b.inode;
}

FileStamp stampOf(const QString &path, std::optional<QByteArrayView> contents)
{
    struct stat st {};
    if (stat(QFile::encodeName(path).constData(), &st) != 0)
        return FileStamp();
    FileStamp stamp = stampFromStat(st);
    if (contents)
        stamp.contentHash = contentHash(*contents);
    return stamp;
}

bool changedSince(const QString &path, const FileStamp &stamp)
{
    const int fd = open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0) {
        if (fd >= 0)
            close(fd);
        const FileStamp now = stampOf(path);
        return now.exists && !sameStamp(now, stamp);
    }
    const FileStamp now = stampFromStat(st);
    // Same size, time and identity are what a program that keeps the times (cp -p,
    // touch -r, an rsync) leaves too: only the bytes tell, and reading them back
    // costs milliseconds even for the largest file.
    bool changed = !sameStamp(now, stamp);
    if (!changed && stamp.contentHash && S_ISREG(st.st_mode)) {
        qint64 size = 0;
        quint64 hash = 0;
        if (hashFile(fd, size, hash))
            changed = size != stamp.size || hash != *stamp.contentHash;
    }
    close(fd);
    return changed;
}

quint64 contentHash(QByteArrayView bytes)
{
    ContentHasher hasher;
    const auto *p = reinterpret_cast<const uchar *>(bytes.data());
    const qsizetype whole = bytes.size() / 32 * 32;
    hasher.addStripes(p, whole);
    return hasher.finish(p + whole, bytes.size() - whole);
}

FileStamp stampOfOpenFile(int fd)
{
    struct stat st {};
    return fstat(fd, &st) == 0 ? stampFromStat(st) : FileStamp();
}

ContentKey keyOf(QByteArrayView bytes)
{
    return ContentKey{bytes.size(), contentHash(bytes)};
}

std::optional<ContentKey> keyOfFile(const QString &path)
{
    const int fd = open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    ContentKey key;
    const bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && hashFile(fd, key.length, key.hash);
    close(fd);
    return ok ? std::optional(key) : std::nullopt;
}

} // namespace vorni
