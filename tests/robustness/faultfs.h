#pragma once

// File-system faults for tests that run as root as well as for a normal user: root
// ignores permission bits, so an unwritable path is made with the immutable flag or a
// read-only bind mount instead, and a full disk is a small tmpfs.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorni::test {

// Mounts made afterwards vanish with this process, whatever way it ends.
inline bool usePrivateMounts()
{
    if (geteuid() != 0)
        return false;
    return unshare(CLONE_NEWNS) == 0 && mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// Makes a file or folder unwritable for this process until destroyed.
class Unwritable
{
public:
    explicit Unwritable(const QString &path) : m_path(QFile::encodeName(path))
    {
        struct stat st {};
        if (stat(m_path.constData(), &st) != 0)
            return;
        m_isDir = S_ISDIR(st.st_mode);
        if (geteuid() != 0) {
            m_mode = st.st_mode;
            if (chmod(m_path.constData(), st.st_mode & ~(S_IWUSR | S_IWGRP | S_IWOTH)) == 0 && check())
                m_how = Permissions;
            return;
        }
        if (setImmutable(true) && check()) {
            m_how = Immutable;
            return;
        }
        setImmutable(false);
        if (mount(m_path.constData(), m_path.constData(), nullptr, MS_BIND, nullptr) == 0) {
            m_how = ReadOnlyBind;
            if (mount(nullptr, m_path.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0 && check())
                return;
            undo();
            m_how = None;
        }
    }
    ~Unwritable() { undo(); }
    Unwritable(const Unwritable &) = delete;
    Unwritable &operator=(const Unwritable &) = delete;

    bool ok() const { return m_how != None; }
    // Writes then fail as on a read-only file system rather than for want of permission.
    bool readOnlyMount() const { return m_how == ReadOnlyBind; }
    const char *how() const
    {
        switch (m_how) {
        case Permissions: return "write bits removed";
        case Immutable: return "immutable flag (chattr +i)";
        case ReadOnlyBind: return "read-only bind mount";
        case None: break;
        }
        return "nothing worked";
    }

private:
    enum How { None, Permissions, Immutable, ReadOnlyBind };

    bool setImmutable(bool on)
    {
        const int fd = open(m_path.constData(), O_RDONLY | O_NONBLOCK | (m_isDir ? O_DIRECTORY : 0));
        if (fd < 0)
            return false;
        int flags = 0;
        bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            done = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        close(fd);
        return done;
    }

    // The fault is real only when a write really fails.
    bool check() const
    {
        if (m_isDir) {
            const QByteArray probe = m_path + "/.probe";
            const int fd = open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            if (fd >= 0) {
                close(fd);
                unlink(probe.constData());
                return false;
            }
            return true;
        }
        const int fd = open(m_path.constData(), O_WRONLY);
        if (fd >= 0) {
            close(fd);
            return false;
        }
        return true;
    }

    void undo()
    {
        switch (m_how) {
        case Permissions: chmod(m_path.constData(), m_mode); break;
        case Immutable: setImmutable(false); break;
        case ReadOnlyBind: umount2(m_path.constData(), MNT_DETACH); break;
        case None: break;
        }
        m_how = None;
    }

    QByteArray m_path;
    bool m_isDir = false;
    mode_t m_mode = 0;
    How m_how = None;
};

// A tmpfs of the given size on an existing folder, unmounted when destroyed.
class SmallDisk
{
public:
    SmallDisk(const QString &folder, qint64 bytes) : m_path(QFile::encodeName(folder))
    {
        const QByteArray options = "size=" + QByteArray::number(bytes);
        if (mount("tmpfs", m_path.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) == 0)
            m_mounted = true;
        else
            m_error = QString::fromLocal8Bit(std::strerror(errno));
    }
    ~SmallDisk()
    {
        if (m_mounted)
            umount2(m_path.constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool ok() const { return m_mounted; }
    QString error() const { return m_error; }

    // Writes filler until the disk refuses another byte.
    void fill() const
    {
        QFile f(QString::fromLocal8Bit(m_path) + QStringLiteral("/filler"));
        if (!f.open(QIODevice::WriteOnly))
            return;
        const QByteArray block(4096, 'f');
        while (f.write(block) == block.size() && f.flush()) {
        }
        f.unsetError();
        while (f.write("f", 1) == 1 && f.flush()) {
        }
    }

private:
    QByteArray m_path;
    bool m_mounted = false;
    QString m_error;
};

} // namespace vorni::test
