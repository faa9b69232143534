#include "recovery/recoverystore.h"

#include "base/messages.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorni {

namespace {

const char kData[] = ".vrec";
const char kTemp[] = ".tmp";
const char kLock[] = ".lock";
const char kNewLock[] = ".lock.new";

// Why a write failed, in the user's words.
QString reasonFor(int err)
{
    const QString system = QString::fromLocal8Bit(std::strerror(err));
    switch (err) {
    case EACCES:
    case EPERM:
        return messages::noWritePermission(system);
    case EROFS:
        return messages::readOnlyPlace();
    case ENOSPC:
    case EDQUOT:
        return messages::diskFull();
    default:
        return messages::writeFailed(system);
    }
}

bool exists(const QString &path)
{
    struct stat st {};
    return lstat(QFile::encodeName(path).constData(), &st) == 0;
}

void removeFile(const QString &path)
{
    unlink(QFile::encodeName(path).constData());
}

void syncFolder(const QString &folder)
{
    const int fd = open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

bool writeAll(int fd, QByteArrayView piece, off_t &at)
{
    const char *p = piece.data();
    qsizetype left = piece.size();
    while (left > 0) {
        const ssize_t n = pwrite(fd, p, size_t(left), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        p += n;
        left -= n;
        at += n;
    }
    return true;
}

// The pid tells the file's process to whoever looks; the time and the random part
// keep a later process with the same pid (after a restart) from taking the name.
QString newId()
{
    return QStringLiteral("%1-%2-%3")
        .arg(getpid())
        .arg(QDateTime::currentMSecsSinceEpoch())
        .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
}

} // namespace

RecoveryStore::RecoveryStore(QString folder) : m_folder(std::move(folder)) {}

RecoveryStore::~RecoveryStore()
{
    QMutexLocker locker(&m_mutex);
    if (!m_hasFile && m_lock.held())
        m_lock.remove();
}

QString RecoveryStore::pathOf(const QString &id, const char *suffix) const
{
    return m_folder + QLatin1Char('/') + id + QLatin1String(suffix);
}

QString RecoveryStore::filePath() const
{
    QMutexLocker locker(&m_mutex);
    return m_id.isEmpty() ? QString() : pathOf(m_id, kData);
}

bool RecoveryStore::hasFile() const
{
    QMutexLocker locker(&m_mutex);
    return m_hasFile;
}

void RecoveryStore::pause(const char *step) const
{
    if (m_pause)
        m_pause(step);
}

QString RecoveryStore::ensureOwnLock()
{
    QMutexLocker locker(&m_mutex);
    if (m_lock.held())
        return QString();
    QDir().mkpath(QFileInfo(m_folder).absolutePath());
    // The folder holds what the user typed: for the user alone.
    if (mkdir(QFile::encodeName(m_folder).constData(), 0700) != 0 && errno != EEXIST)
        return reasonFor(errno);
    for (int attempt = 0; attempt < 3; ++attempt) {
        const QString id = newId();
        if (std::optional<OwnerLock> lock = OwnerLock::create(pathOf(id, kLock))) {
            m_lock = std::move(*lock);
            m_id = id;
            return QString();
        }
        // Another name is tried when this one was taken, or its lock swept away
        // half made by a process that took it for a leftover.
        if (errno != EEXIST && errno != ENOENT)
            return reasonFor(errno);
    }
    return reasonFor(EEXIST);
}

RecoveryStore::Outcome RecoveryStore::write(const RecoverySnapshot &snapshot, quint64 serial)
{
    const QString why = ensureOwnLock();
    if (!why.isEmpty())
        return {Outcome::Failed, why};
    QString id;
    {
        QMutexLocker locker(&m_mutex);
        id = m_id;
    }
    const QString temp = pathOf(id, kTemp);
    const QByteArray nativeTemp = QFile::encodeName(temp);
    const int fd = open(nativeTemp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return {Outcome::Failed, reasonFor(errno)};
    fchmod(fd, 0600);
    const auto dropped = [this, serial] {
        QMutexLocker locker(&m_mutex);
        return serial <= m_discarded;
    };
    off_t at = 0;
    int err = 0;
    bool first = true;
    bool ok = writeRecoveryFile(snapshot, [&](QByteArrayView piece) {
        if (dropped()) {
            err = ECANCELED;
            return false;
        }
        if (!writeAll(fd, piece, at)) {
            err = errno;
            return false;
        }
        if (std::exchange(first, false))
            pause("partial");
        return true;
    });
    if (ok && fsync(fd) != 0) {
        ok = false;
        err = errno;
    }
    if (close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        unlink(nativeTemp.constData());
        if (err == ECANCELED)
            return {Outcome::Dropped, QString()};
        return {Outcome::Failed, reasonFor(err)};
    }
    pause("synced");
    {
        QMutexLocker locker(&m_mutex);
        if (serial <= m_discarded) {
            unlink(nativeTemp.constData());
            return {Outcome::Dropped, QString()};
        }
        if (rename(nativeTemp.constData(), QFile::encodeName(pathOf(id, kData)).constData()) != 0) {
            err = errno;
            unlink(nativeTemp.constData());
            return {Outcome::Failed, reasonFor(err)};
        }
        m_hasFile = true;
    }
    pause("renamed");
    syncFolder(m_folder);
    return {Outcome::Written, QString()};
}

void RecoveryStore::discard(quint64 serial)
{
    QMutexLocker locker(&m_mutex);
    m_discarded = std::max(m_discarded, serial);
    if (m_hasFile)
        removeFile(pathOf(m_id, kData));
    m_hasFile = false;
}

QString RecoveryStore::Leftover::filePath() const
{
    return m_folder + QLatin1Char('/') + m_id + QLatin1String(kData);
}

std::optional<RecoverySnapshot> RecoveryStore::Leftover::read() const
{
    return readRecoveryFile(filePath());
}

void RecoveryStore::Leftover::remove()
{
    removeFile(filePath());
    m_lock.remove();
}

QStringList RecoveryStore::candidates() const
{
    QString own;
    {
        QMutexLocker locker(&m_mutex);
        own = m_id;
    }
    QSet<QString> ids;
    const QStringList suffixes{QLatin1String(kData), QLatin1String(kTemp), QLatin1String(kLock), QLatin1String(kNewLock)};
    for (const QString &name : QDir(m_folder).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const qsizetype dot = name.indexOf(QLatin1Char('.'));
        if (dot <= 0 || !suffixes.contains(name.mid(dot)))
            continue;
        const QString id = name.left(dot);
        if (id != own)
            ids.insert(id);
    }
    QStringList sorted(ids.cbegin(), ids.cend());
    const auto savedAt = [this](const QString &id) {
        const QFileInfo info(pathOf(id, kData));
        return info.exists() ? info.lastModified().toMSecsSinceEpoch() : qint64(0);
    };
    std::sort(sorted.begin(), sorted.end(), [&](const QString &a, const QString &b) {
        const qint64 ta = savedAt(a), tb = savedAt(b);
        return ta != tb ? ta > tb : a < b;
    });
    return sorted;
}

std::optional<RecoveryStore::Leftover> RecoveryStore::take(const QString &id) const
{
    const QString data = pathOf(id, kData);
    const QString temp = pathOf(id, kTemp);
    const QString lockPath = pathOf(id, kLock);
    const QString fresh = pathOf(id, kNewLock);
    // Its process makes the lock before either file and removes it after both: a file
    // without a lock has no process.
    const bool files = exists(data) || exists(temp);
    std::optional<OwnerLock> lock = OwnerLock::take(lockPath, files);
    if (!lock) {
        // A lock whose process ended while making it.
        if (!exists(lockPath) && exists(fresh)) {
            if (std::optional<OwnerLock> half = OwnerLock::take(fresh, false))
                half->remove();
        }
        return std::nullopt;
    }
    // A temporary file never became the recovery file: the one before it is whole.
    removeFile(temp);
    removeFile(fresh);
    if (!exists(data)) {
        lock->remove();
        return std::nullopt;
    }
    return Leftover(m_folder, id, std::move(*lock));
}

bool RecoveryStore::adopt(Leftover &leftover)
{
    if (!ensureOwnLock().isEmpty())
        return false;
    {
        QMutexLocker locker(&m_mutex);
        if (rename(QFile::encodeName(leftover.filePath()).constData(), QFile::encodeName(pathOf(m_id, kData)).constData())
            != 0)
            return false;
        m_hasFile = true;
    }
    leftover.m_lock.remove();
    syncFolder(m_folder);
    return true;
}

QString defaultRecoveryFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)).filePath(QStringLiteral("recovery"));
}

} // namespace vorni
