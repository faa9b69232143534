#include "recovery/ownerlock.h"

#include <QFile>
#include <QList>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorni {

namespace {

QByteArray readSmallFile(const QByteArray &path)
{
    QFile f(QFile::decodeName(path));
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.read(4096);
}

std::optional<quint64> startTicksOf(qint64 pid)
{
    const QByteArray stat = readSmallFile("/proc/" + QByteArray::number(pid) + "/stat");
    // "pid (name) state ppid ...": the name may hold blanks and parentheses; the
    // start time is the 22nd field, the 20th after the name.
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    const QList<QByteArray> fields = stat.mid(close + 1).simplified().split(' ');
    if (fields.size() < 20)
        return std::nullopt;
    bool ok = false;
    const quint64 ticks = fields[19].toULongLong(&ok);
    return ok ? std::optional(ticks) : std::nullopt;
}

QByteArray currentBootId()
{
    return readSmallFile("/proc/sys/kernel/random/boot_id").trimmed();
}

bool sameFile(int fd, const QByteArray &path)
{
    struct stat a {}, b {};
    return fstat(fd, &a) == 0 && stat(path.constData(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void writeIdentity(int fd)
{
    const QByteArray line = ProcessIdentity::current().line();
    if (ftruncate(fd, 0) == 0 && pwrite(fd, line.constData(), size_t(line.size()), 0) < 0) {
        // Only the file systems without locks read it.
    }
}

} // namespace

ProcessIdentity ProcessIdentity::current()
{
    ProcessIdentity p;
    p.pid = getpid();
    p.startTicks = startTicksOf(p.pid).value_or(0);
    p.bootId = currentBootId();
    return p;
}

std::optional<ProcessIdentity> ProcessIdentity::parse(const QByteArray &line)
{
    const QList<QByteArray> parts = line.trimmed().split(' ');
    if (parts.size() != 3)
        return std::nullopt;
    bool pidOk = false, ticksOk = false;
    ProcessIdentity p;
    p.pid = parts[0].toLongLong(&pidOk);
    p.startTicks = parts[1].toULongLong(&ticksOk);
    p.bootId = parts[2];
    if (!pidOk || !ticksOk || p.pid <= 0)
        return std::nullopt;
    return p;
}

QByteArray ProcessIdentity::line() const
{
    return QByteArray::number(pid) + ' ' + QByteArray::number(startTicks) + ' '
           + (bootId.isEmpty() ? QByteArray("-") : bootId) + '\n';
}

bool processRuns(const ProcessIdentity &process)
{
    const QByteArray boot = currentBootId();
    if (!boot.isEmpty() && process.bootId != boot)
        return false;
    const std::optional<quint64> ticks = startTicksOf(process.pid);
    return ticks && *ticks == process.startTicks;
}

OwnerLock::~OwnerLock()
{
    release();
}

OwnerLock::OwnerLock(OwnerLock &&other) noexcept : m_fd(std::exchange(other.m_fd, -1)), m_path(std::move(other.m_path)) {}

OwnerLock &OwnerLock::operator=(OwnerLock &&other) noexcept
{
    if (this != &other) {
        release();
        m_fd = std::exchange(other.m_fd, -1);
        m_path = std::move(other.m_path);
    }
    return *this;
}

std::optional<OwnerLock> OwnerLock::create(const QString &path)
{
    const QByteArray target = QFile::encodeName(path);
    const QByteArray fresh = target + ".new";
    const int fd = open(fresh.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return std::nullopt;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 && (errno == EWOULDBLOCK || errno == EINTR)) {
        // Taken between its making and its locking by a process sweeping what looked
        // left behind: that process removes it.
        close(fd);
        errno = EEXIST;
        return std::nullopt;
    }
    writeIdentity(fd);
    // Linked, not renamed: a file already under the name (a process sweeping up the
    // leftovers of an earlier owner of this name) is never replaced.
    int linked = link(fresh.constData(), target.constData());
    if (linked != 0 && (errno == EPERM || errno == EOPNOTSUPP))
        linked = rename(fresh.constData(), target.constData());
    const int err = errno;
    unlink(fresh.constData());
    if (linked != 0 || !sameFile(fd, target)) {
        close(fd);
        errno = linked != 0 ? err : EEXIST;
        return std::nullopt;
    }
    return OwnerLock(fd, path);
}

std::optional<OwnerLock> OwnerLock::take(const QString &path, bool createMissing)
{
    const QByteArray native = QFile::encodeName(path);
    int fd = open(native.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT && createMissing)
        fd = open(native.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return std::nullopt;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK || errno == EINTR) {
            close(fd);
            return std::nullopt;
        }
        // No locks on this file system: the process named in the file tells.
        char buffer[256];
        const ssize_t n = pread(fd, buffer, sizeof buffer, 0);
        const std::optional<ProcessIdentity> owner = ProcessIdentity::parse(QByteArray(buffer, n > 0 ? int(n) : 0));
        if (owner && (processRuns(*owner) || owner->pid == getpid())) {
            close(fd);
            return std::nullopt;
        }
    }
    // The lock of a file its last holder removed meanwhile holds nothing.
    if (!sameFile(fd, native)) {
        close(fd);
        return std::nullopt;
    }
    writeIdentity(fd);
    return OwnerLock(fd, path);
}

void OwnerLock::remove()
{
    if (m_fd >= 0)
        unlink(QFile::encodeName(m_path).constData());
    release();
}

void OwnerLock::release()
{
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
}

} // namespace vorni
