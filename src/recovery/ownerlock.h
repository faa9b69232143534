#pragma once

// Which process a recovery file belongs to: a lock file beside it, held with flock()
// for as long as its process runs. The kernel lets go of the lock however the process
// ends (a kill, a crash; a power cut ends every lock), so a lock that can be taken is
// one whose process has gone, and only one process can take it. Where the file
// system has no locks, the process recorded in the file (its pid, its start time and
// the boot) is looked up instead.

#include <QByteArray>
#include <QString>
#include <optional>

namespace vorni {

// A process told apart from any later one that gets its pid: the start time in clock
// ticks after boot, and the boot.
struct ProcessIdentity
{
    qint64 pid = 0;
    quint64 startTicks = 0;
    QByteArray bootId;
    bool operator==(const ProcessIdentity &) const = default;

    static ProcessIdentity current();
    // The identity recorded in a lock file ("pid ticks boot"); nothing when it is not one.
    static std::optional<ProcessIdentity> parse(const QByteArray &line);
    QByteArray line() const;
};

// True while the process of that identity runs.
bool processRuns(const ProcessIdentity &process);

// A held lock file. Move-only; destroying it lets go of the lock and leaves the file.
class OwnerLock
{
public:
    OwnerLock() = default;
    ~OwnerLock();
    OwnerLock(OwnerLock &&other) noexcept;
    OwnerLock &operator=(OwnerLock &&other) noexcept;
    OwnerLock(const OwnerLock &) = delete;
    OwnerLock &operator=(const OwnerLock &) = delete;

    // Makes path a lock held by this process. It appears under path already held, so
    // no other process can ever take it from a living owner; false (errno set) when
    // the folder refuses the file or path exists.
    static std::optional<OwnerLock> create(const QString &path);
    // Takes the lock at path from a process that has ended; nothing while its process
    // runs, or when path is gone. With createMissing, a missing path is made and taken
    // (a file left without its lock has no owner); of two processes trying at once,
    // one gets it.
    static std::optional<OwnerLock> take(const QString &path, bool createMissing);

    bool held() const { return m_fd >= 0; }
    const QString &path() const { return m_path; }
    // Removes the file, then lets go.
    void remove();
    void release();

private:
    OwnerLock(int fd, QString path) : m_fd(fd), m_path(std::move(path)) {}
    int m_fd = -1;
    QString m_path;
};

} // namespace vorni
