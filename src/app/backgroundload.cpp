#include "app/backgroundload.h"

#include "app/quon3.h"
#include "app/recentfiles.h"
#include "app/statusline.h"
#include "base/logging.h"
#include "base/messages.h"
#include "file/textreader.h"

#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <atomic>

namespace vorni {

std::optional<QString> firstScreenOf(const QByteArray &head, bool whole, const QString &path)
{
    qsizetype cut = head.size();
    if (!whole) {
        cut = head.lastIndexOf('\n') + 1;
        if (cut == 0)
            cut = head.lastIndexOf('\x1b');
        if (cut <= 0) {
            cut = 0;
            for (qsizetype i = head.size(); i > 0; --i) {
                if (uchar(head[i - 1]) < 0x40) {
                    cut = i;
                    break;
                }
            }
        }
        if (cut <= 0)
            return std::nullopt;
    }
    try {
        return decodeText(head.left(cut), path, true).text;
    } catch (const FileError &) {
        return std::nullopt;
    }
}

// One file's read: what the thread and the window share.
struct BackgroundLoad::Run
{
    QString path;
    PausePoint pause;
    QThread *thread = nullptr;
    std::atomic<bool> stop{false};
    std::atomic<qint64> done{0};
    std::atomic<qint64> total{0};
    // A report of the bytes done waits for the window: no more are sent meanwhile.
    std::atomic<bool> progressSent{false};
    // Written by the thread before it says it ended.
    std::optional<BufferedText> loaded;
    std::optional<FileError> error;
    // Failed without a FileError to tell.
    bool broke = false;
};

BackgroundLoad::BackgroundLoad(Quon3 &window, StatusLine &status) : QObject(&window), m_window(window), m_status(status)
{
    connect(&status, &StatusLine::loadCancelClicked, this, &BackgroundLoad::cancel);
}

BackgroundLoad::~BackgroundLoad()
{
    for (const std::shared_ptr<Run> &run : m_runs)
        run->stop = true;
    for (const std::shared_ptr<Run> &run : m_runs) {
        run->thread->wait();
        delete run->thread;
    }
}

bool BackgroundLoad::takes(const QString &path) const
{
    const QFileInfo info(path);
    if (!info.isFile() || info.size() < m_threshold || info.size() > kMaxTextFileBytes)
        return false;
    // A file that does not open gets today's message at once, the old document kept.
    QFile file(path);
    return file.open(QIODevice::ReadOnly);
}

void BackgroundLoad::start(const QString &path)
{
    auto run = std::make_shared<Run>();
    run->path = path;
    run->pause = m_pause;
    run->total = QFileInfo(path).size();
    m_current = run;
    m_runs.push_back(run);
    m_whenLoaded.clear();

    // Until the whole text is in, the document stands for no file: nothing compares
    // the first screen with the file on disk.
    EditorControl &editor = m_window.editor();
    editor.ClearText();
    m_window.mainModule().setCaption(path);
    m_window.mainModule().SetCurrentFileName(path);
    m_wasReadOnly = editor.isReadOnly();
    editor.setReadOnly(true);
    m_status.showLoading(run->total);
    // A dialog left open would write into the first screen, which the whole text replaces.
    for (QDialog *dialog : m_window.findChildren<QDialog *>()) {
        if (dialog->isWindow() && dialog->isEnabled()) {
            dialog->setEnabled(false);
            m_disabled << dialog;
        }
    }

    run->thread = QThread::create([this, run] { read(run); });
    run->thread->setObjectName(QStringLiteral("BackgroundLoad"));
    run->thread->start();
}

void BackgroundLoad::read(const std::shared_ptr<Run> &run)
{
    // On the thread: the window is reached only through queued calls.
    {
        QFile file(run->path);
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray head = file.read(kFirstScreenBytes);
            const bool whole = file.atEnd() && file.read(1).isEmpty();
            if (const std::optional<QString> text = firstScreenOf(head, whole, run->path)) {
                QMetaObject::invokeMethod(this, [this, run, text = *text] { showFirstScreen(run, text); },
                                          Qt::QueuedConnection);
            }
        }
    }
    if (run->pause)
        run->pause(Step::FirstScreen, 0, run->total);
    const auto progress = [this, run](qint64 done, qint64 total) {
        run->done = done;
        run->total = total;
        if (!run->progressSent.exchange(true))
            QMetaObject::invokeMethod(this, [this, run] { showProgress(run); }, Qt::QueuedConnection);
        if (run->pause)
            run->pause(Step::Progress, done, total);
        return !run->stop;
    };
    try {
        run->loaded = readTextFileInto(run->path, std::nullopt, progress);
    } catch (const ReadCancelled &) {
    } catch (const FileError &e) {
        run->error = e;
    } catch (const std::exception &e) {
        // Out of memory, most likely: the read ends as a failure with nothing put in.
        qCWarning(lcFile, "reading %s failed: %s", qUtf8Printable(run->path), e.what());
        run->broke = true;
    }
    QMetaObject::invokeMethod(this, [this, run] { ended(run); }, Qt::QueuedConnection);
}

void BackgroundLoad::showFirstScreen(const std::shared_ptr<Run> &run, const QString &text)
{
    if (run != m_current)
        return;
    m_window.editor().textDocument().setText(text);
    emit firstScreenShown();
}

void BackgroundLoad::showProgress(const std::shared_ptr<Run> &run)
{
    run->progressSent = false;
    if (run == m_current)
        m_status.setLoadProgress(run->done, run->total);
}

void BackgroundLoad::ended(const std::shared_ptr<Run> &run)
{
    run->thread->wait();
    delete run->thread;
    run->thread = nullptr;
    std::erase(m_runs, run);
    const Outcome outcome = run->loaded ? Outcome::Loaded : run->error || run->broke ? Outcome::Failed : Outcome::Stopped;
    if (run != m_current) {
        emit threadEnded(outcome);
        return;
    }
    m_current.reset();
    EditorControl &editor = m_window.editor();
    if (run->loaded) {
        try {
            editor.textDocument().takeLoaded(std::move(*run->loaded), run->path);
        } catch (const FileError &e) {
            run->error = e;
        }
        run->loaded.reset();
    }
    leave();
    const std::vector<std::function<void()>> actions = std::exchange(m_whenLoaded, {});
    if (!run->error && !run->broke) {
        // As a file opened at once: the caret at the start, the format said, the file listed.
        editor.setSelStart(0);
        m_window.showDocumentFormat();
        try {
            AddRecentFile(m_window, run->path);
        } catch (const FileError &e) {
            m_window.reportListWriteFailure(e);
        }
        emit finished();
        emit threadEnded(outcome);
        for (const std::function<void()> &action : actions)
            action();
        return;
    }
    // The words OpenDocument has for a file that does not open.
    if (const std::optional<FileError> &e = run->error)
        m_window.message(e->kind() == FileError::Unreadable ? messages::fileMissing(run->path) : e->message(),
                         MsgIcon::Exclamation);
    // The first screen under the file's name would be saved over the file: a new page instead.
    m_window.mainModule().NewHtmlDocument();
    editor.clearModified();
    emit finished();
    emit threadEnded(Outcome::Failed);
}

void BackgroundLoad::cancel()
{
    if (!m_current)
        return;
    std::exchange(m_current, nullptr)->stop = true;
    m_whenLoaded.clear();
    leave();
    m_window.mainModule().NewHtmlDocument();
    m_window.editor().clearModified();
    emit finished();
}

void BackgroundLoad::abandon()
{
    if (!m_current)
        return;
    std::exchange(m_current, nullptr)->stop = true;
    m_whenLoaded.clear();
    leave();
    emit finished();
}

void BackgroundLoad::whenLoaded(std::function<void()> action)
{
    if (m_current)
        m_whenLoaded.push_back(std::move(action));
    else
        action();
}

void BackgroundLoad::leave()
{
    m_status.hideLoading();
    m_window.editor().setReadOnly(m_wasReadOnly);
    for (const QPointer<QWidget> &dialog : std::exchange(m_disabled, {})) {
        if (dialog)
            dialog->setEnabled(true);
    }
}

} // namespace vorni
