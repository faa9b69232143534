#pragma once

#include "recovery/recoverystore.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QObject>
#include <QStringList>
#include <QThreadPool>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

namespace vorni {

class Quon3;

// Keeps the window's unsaved text in its recovery file (recoverystore.h), and offers
// those of ended processes at start. Fed by the document's signals: once the text has
// changed, a snapshot is taken when typing pauses, or while it goes on at the first
// quiet moment (no key for a moment) once the longest wait has passed, and at once
// after a command that changed the text. The copy of the text is taken on the UI
// thread; the file is written on a thread of its own. A document without unsaved
// changes has no recovery file: a save, New, Open (the modified flag going) and a
// normal exit remove it.
class RecoveryController : public QObject
{
    Q_OBJECT
public:
    RecoveryController(Quon3 &window, const QString &folder);
    // Waits for a write under way (which a discard has cut short).
    ~RecoveryController() override;

    RecoveryStore &store() { return *m_store; }

    struct Delays
    {
        int pauseMs = 1000;   // typing has paused this long: a snapshot
        int longestMs = 2000; // changes wait no longer than this ...
        int quietMs = 50;     // ... for a gap between keys this long
        int graceMs = 500;    // ... or, with no gap, this much longer
    };
    void setDelays(const Delays &delays) { m_delays = delays; }

    // At start, before the first document: asks about each recovery file an ended
    // process left, newest first. はい makes it this window's document (modified,
    // under its name, in its encoding; the file itself untouched) and hands the ones
    // not yet asked about to a new process; いいえ removes it after a second question;
    // キャンセル leaves it for a later start. True when a document was put back.
    bool offerLeftovers();

    // How another process of the program is started; tests record the arguments.
    using Launcher = std::function<void(const QStringList &arguments)>;
    void setLauncher(Launcher launcher) { m_launcher = std::move(launcher); }
    void launch(const QStringList &arguments);

    // A command has changed the text: a snapshot as soon as the event loop is free.
    void commandChanged();
    // Takes a snapshot of changes not yet written now, once the write under way ends.
    void snapshotNow();
    // Returns once no write is under way; each outcome has been dealt with.
    void waitForWrites();
    // A snapshot is due: waiting for its moment or being written.
    bool pending() const { return m_timer.isActive() || m_writing; }
    // The changes are saved or given up: the recovery file goes, and a write under way
    // is dropped.
    void discard();

signals:
    // A write has ended, whatever its outcome.
    void writeEnded();

private:
    void changed();
    void check();
    void snapshot();
    void endWrite();
    void restore(const RecoverySnapshot &snapshot);

    Quon3 &m_window;
    std::unique_ptr<RecoveryStore> m_store;
    Delays m_delays;
    Launcher m_launcher;
    QTimer m_timer;
    QElapsedTimer m_lastChange;
    QElapsedTimer m_firstUnwritten; // the first change no snapshot holds yet
    bool m_now = false;             // a command asked for a snapshot
    bool m_overdue = false;         // the longest wait is over: any quiet moment
    quint64 m_copied = ~quint64(0); // the document's changes() in the last snapshot
    quint64 m_serial = 0;
    bool m_writing = false;
    bool m_again = false;
    bool m_failureShown = false;
    QMutex m_resultMutex;
    std::optional<RecoveryStore::Outcome> m_result;
    // Declared last: destroyed first, waiting for the write under way.
    QThreadPool m_pool;
};

} // namespace vorni
