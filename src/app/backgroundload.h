#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace vorni {

class Quon3;
class StatusLine;

// The text a file's first bytes show, read as the whole file would be as far as a part
// of it allows: cut where no character can be split (after the last line break, else
// before the last ISO-2022-JP escape, else after the last byte below 0x40, which CP932,
// EUC-JP and UTF-8 hold only as a character of its own) and decoded with the same detection.
// whole: head is the whole file, taken as it is. Nothing where no cut or no encoding fits.
std::optional<QString> firstScreenOf(const QByteArray &head, bool whole, const QString &path);

// Opening a large file without holding up the window: the file is read and decoded on
// a thread of its own while the window goes on answering. The document takes the file's
// name at once and shows its first screen, read-only, as soon as that is decoded; the
// status line shows the bytes done and 中止. Until the whole text is in, the editor
// takes no edit and the window runs only the commands that neither edit nor save
// (Quon3::click), opens nothing else (MainModule::OpenDocument), and its open dialogs
// are disabled.
class BackgroundLoad : public QObject
{
    Q_OBJECT
public:
    BackgroundLoad(Quon3 &window, StatusLine &status);
    // Stops a read still running and waits for its thread.
    ~BackgroundLoad() override;

    static constexpr qint64 kDefaultThreshold = 4 * 1024 * 1024;
    static constexpr qsizetype kFirstScreenBytes = 64 * 1024;

    // Files of at least this many bytes are read here (tests make small files large).
    qint64 threshold() const { return m_threshold; }
    void setThreshold(qint64 bytes) { m_threshold = bytes; }
    // Whether path is read here: a regular file that opens, of at least threshold bytes
    // and no more than the reader takes. Anything else goes the synchronous way, with
    // its message and the old document kept.
    bool takes(const QString &path) const;

    // Starts reading path; the document is the file's from now on, empty until its first
    // screen is decoded.
    void start(const QString &path);
    bool isLoading() const { return m_current != nullptr; }
    // 中止: the read stops, and the window gets a new untitled page from the template.
    void cancel();
    // The window closes: the read stops and nothing is put in.
    void abandon();
    // Runs action once the document being opened is in: at once when nothing is read in
    // the background, at the end of the read when it succeeded, never when it failed or
    // was stopped.
    void whenLoaded(std::function<void()> action);

    // Tests stop the reading thread: once after the first screen went to the window,
    // then at each report of the bytes decoded (the reader waits meanwhile).
    enum class Step { FirstScreen, Progress };
    using PausePoint = std::function<void(Step step, qint64 done, qint64 total)>;
    void setPausePoint(PausePoint pause) { m_pause = std::move(pause); }

    // How a read's thread ended.
    enum class Outcome { Loaded, Failed, Stopped };
    Q_ENUM(Outcome)

signals:
    void firstScreenShown();
    // The window is no longer loading: the file is in, or the read failed or was stopped.
    void finished();
    // A read's thread has ended, its result taken or (once stopped) dropped.
    void threadEnded(vorni::BackgroundLoad::Outcome outcome);

private:
    struct Run;
    void read(const std::shared_ptr<Run> &run);
    void showFirstScreen(const std::shared_ptr<Run> &run, const QString &text);
    void showProgress(const std::shared_ptr<Run> &run);
    void ended(const std::shared_ptr<Run> &run);
    // Ends the loading state: the progress hidden, the editor and the dialogs as before.
    void leave();

    Quon3 &m_window;
    StatusLine &m_status;
    qint64 m_threshold = kDefaultThreshold;
    PausePoint m_pause;
    // The read whose file the window shows, null when none; and every read whose thread
    // may still run (a stopped one winds down on its own).
    std::shared_ptr<Run> m_current;
    std::vector<std::shared_ptr<Run>> m_runs;
    std::vector<std::function<void()>> m_whenLoaded;
    bool m_wasReadOnly = false;
    QList<QPointer<QWidget>> m_disabled;
};

} // namespace vorni
