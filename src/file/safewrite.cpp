#include "file/safewrite.h"

#include "base/messages.h"
#include "file/textformat.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorni {

namespace {

QString g_recoveryFolder;

QString systemReason(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// Why a write failed, in the user's words; a permission problem never blames the disk.
QString reasonFor(int err)
{
    switch (err) {
    case EACCES:
    case EPERM:
        return messages::noWritePermission(systemReason(err));
    case EROFS:
        return messages::readOnlyPlace();
    case ENOSPC:
    case EDQUOT:
        return messages::diskFull();
    case ENOENT:
    case ENOTDIR:
        return messages::noTargetFolder();
    default:
        return messages::writeFailed(systemReason(err));
    }
}

bool writeAll(int fd, const char *data, qsizetype size, off_t at)
{
    while (size > 0) {
        const ssize_t n = pwrite(fd, data, size_t(std::min<qsizetype>(size, 1 << 20)), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        data += n;
        size -= n;
        at += n;
    }
    return true;
}

bool readAll(int fd, QByteArray &out)
{
    out.clear();
    char buffer[1 << 16];
    for (off_t at = 0;;) {
        const ssize_t n = pread(fd, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        out.append(buffer, n);
        at += n;
    }
}

void syncFolder(const QString &folder)
{
    const int fd = open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

// Writes a new file whole and flushes it to disk; false with errno set on failure.
bool writeNewFile(const QString &path, const QByteArray &bytes)
{
    const int fd = open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool ok = writeAll(fd, bytes.constData(), bytes.size(), 0) && fsync(fd) == 0;
    const int err = errno;
    close(fd);
    if (!ok) {
        QFile::remove(path);
        errno = err;
    }
    return ok;
}

// Puts bytes into the open file fd from its start and cuts it there, flushed.
bool overwrite(int fd, const QByteArray &bytes)
{
    return writeAll(fd, bytes.constData(), bytes.size(), 0) && ftruncate(fd, off_t(bytes.size())) == 0 && fsync(fd) == 0;
}

RecoveryCopy keepCopy(const QString &target, const QByteArray &old)
{
    static int counter = 0;
    const QString folder = recoveryFolder();
    QDir().mkpath(folder);
    const QString base = QDir(folder).filePath(QStringLiteral("%1-%2-%3")
                                                   .arg(getpid())
                                                   .arg(QDateTime::currentMSecsSinceEpoch())
                                                   .arg(++counter));
    RecoveryCopy copy{target, base + QStringLiteral(".copy"), base + QStringLiteral(".target")};
    const QString pending = base + QStringLiteral(".pending");
    // The record appears only once the copy is whole, so a record always means a copy
    // that can be put back.
    if (!writeNewFile(copy.copy, old) || !writeNewFile(pending, QFileInfo(target).absoluteFilePath().toUtf8())
        || rename(QFile::encodeName(pending).constData(), QFile::encodeName(copy.record).constData()) != 0) {
        const int err = errno;
        QFile::remove(copy.copy);
        QFile::remove(pending);
        throw FileError(FileError::WriteFailed, messages::cannotSave(target, messages::noBackupMade(folder, reasonFor(err))));
    }
    syncFolder(folder);
    return copy;
}

void writeInPlace(const QString &path, const QByteArray &bytes)
{
    const int fd = open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        struct stat st {};
        if ((err == EACCES || err == EPERM) && stat(QFile::encodeName(path).constData(), &st) == 0
            && (st.st_mode & 0222) == 0)
            throw FileError(FileError::WriteFailed, messages::cannotSave(path, messages::fileReadOnly()));
        throw FileError(FileError::WriteFailed, messages::cannotSave(path, reasonFor(err)));
    }
    QByteArray old;
    if (!readAll(fd, old)) {
        const int err = errno;
        close(fd);
        throw FileError(FileError::WriteFailed, messages::cannotSave(path, reasonFor(err)));
    }
    const RecoveryCopy copy = keepCopy(path, old);
    // Room for the new bytes is taken first, so a full disk shows before a byte changes.
    int err = 0;
    if (bytes.size() > old.size()) {
        const int r = posix_fallocate(fd, 0, off_t(bytes.size()));
        if (r != 0 && r != EOPNOTSUPP && r != EINVAL)
            err = r;
    }
    if (err == 0) {
        QByteArray back;
        if (!overwrite(fd, bytes))
            err = errno;
        else if (!readAll(fd, back))
            err = errno;
        else if (back != bytes)
            err = EIO;
    }
    if (err != 0) {
        const bool restored = overwrite(fd, old);
        close(fd);
        if (!restored) {
            throw FileError(FileError::WriteFailed,
                            messages::cannotSave(path, messages::backupKeptAt(reasonFor(err), copy.copy)));
        }
        discardRecoveryCopy(copy);
        throw FileError(FileError::WriteFailed, messages::cannotSave(path, reasonFor(err)));
    }
    close(fd);
    discardRecoveryCopy(copy);
}

void writeReplacing(const QString &path, const QByteArray &bytes, const QFileInfo &info)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        const int err = errno;
        QString reason;
        if (info.exists() && !info.isWritable())
            reason = messages::fileReadOnly();
        else if (!QFileInfo(info.absolutePath()).isDir())
            reason = messages::noTargetFolder();
        else if (err == ENOSPC || err == EDQUOT)
            reason = reasonFor(err);
        else
            reason = messages::folderNotWritable(file.errorString());
        throw FileError(FileError::WriteFailed, messages::cannotSave(path, reason));
    }
    // QSaveFile can report a short write without an error on a full disk and then
    // commit a truncated file, so every chunk's count is checked.
    constexpr qsizetype kChunk = 1 << 20;
    for (qsizetype done = 0; done < bytes.size();) {
        const qsizetype n = std::min(kChunk, bytes.size() - done);
        if (file.write(bytes.constData() + done, n) != n) {
            const int err = errno;
            file.cancelWriting();
            file.commit();
            throw FileError(FileError::WriteFailed, messages::cannotSave(path, reasonFor(err == EACCES || err == EPERM ? err : ENOSPC)));
        }
        done += n;
    }
    errno = 0;
    if (!file.flush() || !file.commit()) {
        const int err = errno;
        if (err == EACCES || err == EPERM)
            throw FileError(FileError::WriteFailed, messages::cannotSave(path, reasonFor(err)));
        throw FileError(FileError::WriteFailed,
                        messages::cannotSave(path, messages::withDetail(reasonFor(ENOSPC), file.errorString())));
    }
}

} // namespace

bool needsInPlaceWrite(const QString &path)
{
    struct stat st {};
    const QByteArray native = QFile::encodeName(path);
    if (stat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    if (st.st_nlink > 1 || st.st_uid != geteuid() || st.st_gid != getegid())
        return true;
    const QFileInfo info(path);
    const QString folder = info.isSymLink() ? QFileInfo(info.canonicalFilePath()).absolutePath() : info.absolutePath();
    return access(QFile::encodeName(folder).constData(), W_OK) != 0;
}

void writeFileAtomically(const QString &path, const QByteArray &bytes)
{
    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        throw FileError(FileError::NotRegularFile, messages::cannotSave(path, messages::targetNotRegular()));
    if (needsInPlaceWrite(path))
        writeInPlace(path, bytes);
    else
        writeReplacing(path, bytes, info);
}

QString recoveryFolder()
{
    if (!g_recoveryFolder.isEmpty())
        return g_recoveryFolder;
    return QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).filePath(QStringLiteral("recovery"));
}

void setRecoveryFolder(const QString &folder)
{
    g_recoveryFolder = folder;
}

QList<RecoveryCopy> findRecoveryCopies()
{
    QList<RecoveryCopy> found;
    const QDir folder(recoveryFolder());
    const QStringList records = folder.entryList({QStringLiteral("*.target")}, QDir::Files, QDir::Name);
    for (const QString &name : records) {
        const QString base = folder.filePath(name.chopped(7));
        // A save still running in another instance is not a leftover.
        const qint64 pid = name.section(QLatin1Char('-'), 0, 0).toLongLong();
        if (pid > 0 && pid != getpid() && kill(pid_t(pid), 0) == 0)
            continue;
        QFile record(folder.filePath(name));
        if (!record.open(QIODevice::ReadOnly))
            continue;
        const QString target = QString::fromUtf8(record.readAll());
        RecoveryCopy copy{target, base + QStringLiteral(".copy"), folder.filePath(name)};
        if (!QFileInfo::exists(copy.copy)) {
            QFile::remove(copy.record);
            continue;
        }
        found.append(copy);
    }
    return found;
}

void restoreRecoveryCopy(const RecoveryCopy &copy)
{
    QFile source(copy.copy);
    if (!source.open(QIODevice::ReadOnly))
        throw FileError(FileError::Unreadable, messages::cannotRestore(copy.target, messages::backupUnreadable(copy.copy)));
    const QByteArray old = source.readAll();
    const int fd = open(QFile::encodeName(copy.target).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        throw FileError(FileError::WriteFailed, messages::cannotRestore(copy.target, reasonFor(errno)));
    const bool ok = overwrite(fd, old);
    const int err = errno;
    close(fd);
    if (!ok)
        throw FileError(FileError::WriteFailed,
                        messages::cannotRestore(copy.target, messages::backupLeftAt(reasonFor(err), copy.copy)));
    discardRecoveryCopy(copy);
}

void discardRecoveryCopy(const RecoveryCopy &copy)
{
    QFile::remove(copy.record);
    QFile::remove(copy.copy);
    syncFolder(QFileInfo(copy.record).absolutePath());
}

} // namespace vorni
