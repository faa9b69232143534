#pragma once

// The folder of recovery files: this process's own, written whole or not at all, and
// those left by processes that have ended. Each file <id>.vrec has its lock <id>.lock
// (ownerlock.h) beside it, made before the file and removed after it, and is written
// as <id>.tmp first.

#include "recovery/ownerlock.h"
#include "recovery/recoveryfile.h"

#include <QMutex>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace vorni {

class RecoveryStore
{
public:
    // folder is made (mode 0700) at the first write.
    explicit RecoveryStore(QString folder);
    // Lets go of the lock. A recovery file still in place stays, as a kill would
    // leave it; the lock file goes with it otherwise.
    ~RecoveryStore();
    RecoveryStore(const RecoveryStore &) = delete;
    RecoveryStore &operator=(const RecoveryStore &) = delete;

    const QString &folder() const { return m_folder; }
    // This process's recovery file; "" before the first write.
    QString filePath() const;
    bool hasFile() const;

    // Called at each step of a write, on the writing thread: "partial" (part of the
    // temporary file written), "synced" (the temporary file whole on disk), "renamed"
    // (the file in place, its folder not yet synced). For tests that stop there.
    using PausePoint = std::function<void(const char *step)>;
    void setPausePoint(PausePoint pause) { m_pause = std::move(pause); }

    struct Outcome
    {
        enum Kind { Written, Dropped, Failed };
        Kind kind = Written;
        QString reason; // Failed: why, in the user's words
    };
    // Writes snapshot as this process's recovery file: a temporary file, flushed to
    // disk, mode 0600, then renamed over the last one, so that the file under its name
    // is always one whole snapshot. serial counts the caller's snapshots: one no later
    // than the last discard() is dropped. Never throws; may run on any one thread at a
    // time, beside discard() on another.
    Outcome write(const RecoverySnapshot &snapshot, quint64 serial);
    // Removes this process's recovery file, and drops every write of a serial up to
    // serial that has not put its file in place yet.
    void discard(quint64 serial);

    // A recovery file of an ended process, held (its lock taken) while this lives;
    // destroying it leaves the file for a later start.
    class Leftover
    {
    public:
        const QString &id() const { return m_id; }
        QString filePath() const;
        // The snapshot it holds; nothing when it is not whole.
        std::optional<RecoverySnapshot> read() const;
        // Removes the file and its lock.
        void remove();

    private:
        friend class RecoveryStore;
        Leftover(QString folder, QString id, OwnerLock lock)
            : m_folder(std::move(folder)), m_id(std::move(id)), m_lock(std::move(lock))
        {
        }
        QString m_folder;
        QString m_id;
        OwnerLock m_lock;
    };

    // The names of the recovery files in the folder other than this process's, the
    // newest first: candidates for take().
    QStringList candidates() const;
    // Takes id's file when its process has ended; nothing while the process runs, or
    // when no file is left (what remains of it, a torn temporary file or a lock, is
    // swept away then).
    std::optional<Leftover> take(const QString &id) const;
    // Makes leftover this process's recovery file. False when it cannot be moved; it
    // stays as it was then.
    bool adopt(Leftover &leftover);

private:
    QString pathOf(const QString &id, const char *suffix) const;
    // Makes the folder and this process's lock; the reason on failure.
    QString ensureOwnLock();
    void pause(const char *step) const;

    QString m_folder;
    PausePoint m_pause;
    mutable QMutex m_mutex; // m_lock, m_id, m_hasFile, m_discarded
    OwnerLock m_lock;
    QString m_id;
    bool m_hasFile = false;
    quint64 m_discarded = 0;
};

// The user's recovery folder: "recovery" in the program's data folder.
QString defaultRecoveryFolder();

} // namespace vorni
