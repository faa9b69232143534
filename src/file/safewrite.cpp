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
#include <sys/xattr.h>
#include <unistd.h>

namespace vorni {

namespace {

QString g_recoveryFolder;
std::function<void(WritePoint)> g_writePointHook;
qint64 g_midwayAt = -1;

void reach(WritePoint point)
{
    if (g_writePointHook)
        g_writePointHook(point);
}

// How many of size new bytes are written before the Midway point.
qsizetype midwayOf(qsizetype size)
{
    return g_midwayAt < 0 ? size / 2 : qsizetype(std::min<qint64>(g_midwayAt, size));
}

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
    struct stat st {};
    const qsizetype chunk = fstat(fd, &st) == 0 && st.st_size > 0 ? qsizetype(st.st_size) + 1 : qsizetype(1) << 16;
    out.resize(0);
    for (off_t at = 0;;) {
        // Sized by the file, one read takes it all; a file that grew meanwhile is read on.
        if (out.size() == qsizetype(at))
            out.resize(qsizetype(at) + chunk);
        const ssize_t n = pread(fd, out.data() + at, size_t(out.size() - qsizetype(at)), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            out.resize(qsizetype(at));
            return n == 0;
        }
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

// overwrite for the new bytes of a save, passing the Midway point.
bool overwriteWithNew(int fd, const QByteArray &bytes)
{
    const qsizetype midway = midwayOf(bytes.size());
    if (!writeAll(fd, bytes.constData(), midway, 0))
        return false;
    reach(WritePoint::Midway);
    return writeAll(fd, bytes.constData() + midway, bytes.size() - midway, off_t(midway))
           && ftruncate(fd, off_t(bytes.size())) == 0 && fsync(fd) == 0;
}

// Makes folder and the folders above it that are missing; false with errno set
// (QDir::mkpath keeps the reason to itself, and the missing folder would then be
// blamed for a refused one).
bool makeFolders(const QString &folder)
{
    const QString path = QDir::cleanPath(QDir(folder).absolutePath());
    for (qsizetype at = path.indexOf(QLatin1Char('/'), 1);; at = path.indexOf(QLatin1Char('/'), at + 1)) {
        const QByteArray part = QFile::encodeName(at < 0 ? path : path.left(at));
        if (mkdir(part.constData(), 0777) != 0 && errno != EEXIST)
            return false;
        if (at < 0)
            return true;
    }
}

// A record: the old and new bytes' lengths and hashes, one line each, then the
// target's path to the end. An earlier version's record holds the path alone.
QByteArray recordText(const RecoveryCopy &copy)
{
    const auto line = [](const char *name, const ContentKey &key) {
        return QByteArray(name) + ' ' + QByteArray::number(key.length) + ' '
               + QByteArray::number(key.hash, 16).rightJustified(16, '0') + '\n';
    };
    return line("old", *copy.oldBytes) + line("new", *copy.newBytes) + QFileInfo(copy.target).absoluteFilePath().toUtf8();
}

void readRecord(const QByteArray &text, RecoveryCopy &copy)
{
    const QList<QByteArray> lines = text.split('\n');
    const auto key = [](const QByteArray &line, const char *name) -> std::optional<ContentKey> {
        const QList<QByteArray> fields = line.split(' ');
        bool lengthOk = false, hashOk = false;
        if (fields.size() != 3 || fields[0] != name)
            return std::nullopt;
        ContentKey k{fields[1].toLongLong(&lengthOk), fields[2].toULongLong(&hashOk, 16)};
        return lengthOk && hashOk ? std::optional(k) : std::nullopt;
    };
    if (lines.size() >= 3 && key(lines[0], "old") && key(lines[1], "new")) {
        copy.oldBytes = key(lines[0], "old");
        copy.newBytes = key(lines[1], "new");
        copy.target = QString::fromUtf8(text.mid(lines[0].size() + lines[1].size() + 2));
    } else {
        copy.target = QString::fromUtf8(text);
    }
}

RecoveryCopy keepCopy(const QString &target, const QByteArray &old, const QByteArray &bytes)
{
    static int counter = 0;
    const QString folder = recoveryFolder();
    if (!makeFolders(folder)) {
        const int err = errno;
        throw FileError(FileError::WriteFailed, messages::cannotSave(target, messages::noBackupMade(folder, reasonFor(err))));
    }
    const QString base = QDir(folder).filePath(QStringLiteral("%1-%2-%3")
                                                   .arg(getpid())
                                                   .arg(QDateTime::currentMSecsSinceEpoch())
                                                   .arg(++counter));
    RecoveryCopy copy{target, base + QStringLiteral(".copy"), base + QStringLiteral(".target"), keyOf(old), keyOf(bytes)};
    const QString pending = base + QStringLiteral(".pending");
    // The record appears only once the copy is whole, so a record always means a copy
    // that can be put back.
    if (!writeNewFile(copy.copy, old) || !writeNewFile(pending, recordText(copy))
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
    const RecoveryCopy copy = keepCopy(path, old, bytes);
    // Room for the new bytes is taken first, so a full disk shows before a byte
    // changes; past the end, without lengthening the file, which would then be neither
    // the old bytes nor the new ones.
    int err = 0;
    if (bytes.size() > old.size() && fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, off_t(bytes.size())) != 0
        && errno != EOPNOTSUPP && errno != ENOSYS && errno != EINVAL)
        err = errno;
    if (err == 0) {
        reach(WritePoint::CopyKept);
        QByteArray back;
        if (!overwriteWithNew(fd, bytes))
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
    reach(WritePoint::Written);
    discardRecoveryCopy(copy);
}

// The names an xattr list call gives, or nullopt when it fails for another reason than
// a file system without extended attributes.
template<typename List>
std::optional<QList<QByteArray>> attributeNames(List list)
{
    for (ssize_t size = 1024;;) {
        QByteArray names(size, '\0');
        const ssize_t n = list(names.data(), size_t(names.size()));
        if (n >= 0) {
            names.truncate(n);
            QList<QByteArray> found = names.split('\0');
            found.removeAll(QByteArray());
            return found;
        }
        if (errno == ENOTSUP)
            return QList<QByteArray>();
        if (errno != ERANGE)
            return std::nullopt;
        size = list(nullptr, 0);
        if (size < 0)
            return std::nullopt;
        size += 256;
    }
}

template<typename Get>
std::optional<QByteArray> attributeValue(Get get)
{
    for (ssize_t size = 256;;) {
        QByteArray value(size, '\0');
        const ssize_t n = get(value.data(), size_t(value.size()));
        if (n >= 0) {
            value.truncate(n);
            return value;
        }
        if (errno != ERANGE)
            return std::nullopt;
        size = get(nullptr, 0);
        if (size < 0)
            return std::nullopt;
        size += 256;
    }
}

// Gives the new file fd the extended attributes of the file at path, its ACL among
// them (system.posix_acl_access), and no others (a default ACL of the folder).
// False when one cannot be read or set by this process.
bool copyAttributes(const QString &path, int fd)
{
    const QByteArray native = QFile::encodeName(path);
    const auto wanted = attributeNames([&](char *list, size_t size) { return listxattr(native.constData(), list, size); });
    const auto present = attributeNames([&](char *list, size_t size) { return flistxattr(fd, list, size); });
    if (!wanted || !present)
        return false;
    for (const QByteArray &name : *present)
        if (!wanted->contains(name) && fremovexattr(fd, name.constData()) != 0)
            return false;
    for (const QByteArray &name : *wanted) {
        const auto value = attributeValue([&](char *v, size_t size) { return getxattr(native.constData(), name.constData(), v, size); });
        if (!value)
            return false;
        // A label the new file was given already needs no right to set it again.
        if (present->contains(name)
            && attributeValue([&](char *v, size_t size) { return fgetxattr(fd, name.constData(), v, size); }) == value)
            continue;
        if (fsetxattr(fd, name.constData(), value->constData(), size_t(value->size()), 0) != 0)
            return false;
    }
    return true;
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
    // What the new file cannot be given it keeps by being the same file.
    if (info.exists() && !copyAttributes(path, int(file.handle()))) {
        file.cancelWriting();
        file.commit();
        writeInPlace(path, bytes);
        return;
    }
    // QSaveFile can report a short write without an error on a full disk and then
    // commit a truncated file, so every chunk's count is checked.
    constexpr qsizetype kChunk = 1 << 20;
    const qsizetype midway = midwayOf(bytes.size());
    if (midway == 0)
        reach(WritePoint::Midway);
    for (qsizetype done = 0; done < bytes.size();) {
        const qsizetype n = std::min(kChunk, (done < midway ? midway : bytes.size()) - done);
        if (file.write(bytes.constData() + done, n) != n) {
            const int err = errno;
            file.cancelWriting();
            file.commit();
            throw FileError(FileError::WriteFailed, messages::cannotSave(path, reasonFor(err == EACCES || err == EPERM ? err : ENOSPC)));
        }
        done += n;
        if (done == midway && g_writePointHook && file.flush())
            reach(WritePoint::Midway);
    }
    errno = 0;
    bool ok = file.flush();
    if (ok) {
        reach(WritePoint::TempWritten);
        ok = file.commit();
    }
    if (!ok) {
        const int err = errno;
        if (err == EACCES || err == EPERM)
            throw FileError(FileError::WriteFailed, messages::cannotSave(path, reasonFor(err)));
        throw FileError(FileError::WriteFailed,
                        messages::cannotSave(path, messages::withDetail(reasonFor(ENOSPC), file.errorString())));
    }
    reach(WritePoint::Replaced);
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

void setWritePointHook(std::function<void(WritePoint)> hook, qint64 midwayAt)
{
    g_writePointHook = std::move(hook);
    g_midwayAt = midwayAt;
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
        RecoveryCopy copy;
        copy.copy = base + QStringLiteral(".copy");
        copy.record = folder.filePath(name);
        readRecord(record.readAll(), copy);
        if (!QFileInfo::exists(copy.copy)) {
            QFile::remove(copy.record);
            continue;
        }
        found.append(copy);
    }
    return found;
}

RecoveryState recoveryStateOf(const RecoveryCopy &copy)
{
    const std::optional<ContentKey> now = keyOfFile(copy.target);
    if (!now)
        return RecoveryState::Torn;
    if (copy.newBytes && *now == *copy.newBytes)
        return RecoveryState::Finished;
    const std::optional<ContentKey> old = copy.oldBytes ? copy.oldBytes : keyOfFile(copy.copy);
    return old && *now == *old ? RecoveryState::Untouched : RecoveryState::Torn;
}

QString keptCopyPlace(const RecoveryCopy &copy)
{
    const QFileInfo target(copy.target);
    if (access(QFile::encodeName(target.absolutePath()).constData(), W_OK) != 0)
        return copy.copy;
    for (int n = 1; n < 1000; ++n) {
        const QString place = target.absoluteFilePath() + QStringLiteral(".bak") + (n > 1 ? QString::number(n) : QString());
        struct stat st {};
        if (lstat(QFile::encodeName(place).constData(), &st) != 0 && errno == ENOENT)
            return place;
    }
    return copy.copy;
}

void keepRecoveryCopy(const RecoveryCopy &copy, const QString &place)
{
    if (place != copy.copy) {
        QFile source(copy.copy);
        QByteArray old;
        if (!source.open(QIODevice::ReadOnly) || (old = source.readAll(), source.error() != QFileDevice::NoError))
            throw FileError(FileError::Unreadable, messages::backupNotPutAt(place, messages::backupUnreadable(copy.copy)));
        if (!writeNewFile(place, old)) {
            const int err = errno;
            throw FileError(FileError::WriteFailed,
                            messages::backupLeftAt(messages::backupNotPutAt(place, reasonFor(err)), copy.copy));
        }
        syncFolder(QFileInfo(place).absolutePath());
        QFile::remove(copy.copy);
    }
    QFile::remove(copy.record);
    syncFolder(QFileInfo(copy.record).absolutePath());
}

void restoreRecoveryCopy(const RecoveryCopy &copy)
{
    QFile source(copy.copy);
    if (!source.open(QIODevice::ReadOnly))
        throw FileError(FileError::Unreadable, messages::cannotRestore(copy.target, messages::backupUnreadable(copy.copy)));
    const QByteArray old = source.readAll();
    if (source.error() != QFileDevice::NoError || (copy.oldBytes && keyOf(old) != *copy.oldBytes))
        throw FileError(FileError::Unreadable, messages::cannotRestore(copy.target, messages::backupUnreadable(copy.copy)));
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
