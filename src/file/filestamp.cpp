#include "file/filestamp.h"

#include <QFile>
#include <QtEndian>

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

// XXH64 with seed 0, fed in 32-byte stripes so that a file can be hashed as it is
// read: four lanes of multiply-rotate rounds, then the tail and a final mix.
class ContentHasher
{
public:
    void addStripes(const uchar *p, qsizetype size)
    {
        for (const uchar *end = p + size; p < end; p += 32) {
            m_v[0] = round(m_v[0], read64(p));
            m_v[1] = round(m_v[1], read64(p + 8));
            m_v[2] = round(m_v[2], read64(p + 16));
            m_v[3] = round(m_v[3], read64(p + 24));
        }
        m_total += quint64(size);
    }
    quint64 finish(const uchar *tail, qsizetype size) const
    {
        quint64 h = kP5;
        if (m_total > 0) {
            h = rotl(m_v[0], 1) + rotl(m_v[1], 7) + rotl(m_v[2], 12) + rotl(m_v[3], 18);
            for (quint64 v : m_v)
                h = (h ^ round(0, v)) * kP1 + kP4;
        }
        h += m_total + quint64(size);
        const uchar *end = tail + size;
        for (; end - tail >= 8; tail += 8)
            h = rotl(h ^ round(0, read64(tail)), 27) * kP1 + kP4;
        if (end - tail >= 4) {
            h = rotl(h ^ (quint64(read32(tail)) * kP1), 23) * kP2 + kP3;
            tail += 4;
        }
        for (; tail < end; ++tail)
            h = rotl(h ^ (quint64(*tail) * kP5), 11) * kP1;
        h ^= h >> 33;
        h *= kP2;
        h ^= h >> 29;
        h *= kP3;
        h ^= h >> 32;
        return h;
    }

private:
    static constexpr quint64 kP1 = 0x9E3779B185EBCA87ULL, kP2 = 0xC2B2AE3D27D4EB4FULL, kP3 = 0x165667B19E3779F9ULL,
                             kP4 = 0x85EBCA77C2B2AE63ULL, kP5 = 0x27D4EB2F165667C5ULL;
    static quint64 rotl(quint64 x, int r) { return (x << r) | (x >> (64 - r)); }
    static quint64 round(quint64 acc, quint64 input) { return rotl(acc + input * kP2, 31) * kP1; }
    static quint64 read64(const uchar *p)
    {
        quint64 v;
        std::memcpy(&v, p, 8);
        return qFromLittleEndian(v);
    }
    static quint32 read32(const uchar *p)
    {
        quint32 v;
        std::memcpy(&v, p, 4);
        return qFromLittleEndian(v);
    }

    quint64 m_v[4] = {kP1 + kP2, kP2, 0, 0 - kP1};
    quint64 m_total = 0;
};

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
