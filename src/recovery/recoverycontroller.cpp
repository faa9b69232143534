#include "recovery/recoverycontroller.h"

#include "app/mainmodule.h"
#include "app/quon3.h"
#include "base/logging.h"
#include "base/messages.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <algorithm>
#include <unistd.h>

namespace vorni {

RecoveryController::RecoveryController(Quon3 &window, const QString &folder)
    : m_window(window), m_store(std::make_unique<RecoveryStore>(folder))
{
    setObjectName(QStringLiteral("unsavedWork"));
    m_pool.setMaxThreadCount(1);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &RecoveryController::check);
    Document &document = window.editor().textDocument();
    connect(&document, &Document::textChanged, this, &RecoveryController::changed);
    connect(&document, &Document::modificationChanged, this, [this](bool modified) {
        if (!modified)
            discard();
    });
    m_launcher = [](const QStringList &arguments) {
        QProcess::startDetached(QCoreApplication::applicationFilePath(), arguments);
    };
}

RecoveryController::~RecoveryController()
{
    m_pool.waitForDone();
}

void RecoveryController::launch(const QStringList &arguments)
{
    if (m_launcher)
        m_launcher(arguments);
}

void RecoveryController::changed()
{
    // Per key: a clock read; the timer is set again only when it has run out.
    m_lastChange.start();
    if (!m_firstUnwritten.isValid())
        m_firstUnwritten.start();
    if (!m_timer.isActive())
        m_timer.start(std::min(m_delays.pauseMs, m_delays.longestMs));
}

void RecoveryController::commandChanged()
{
    m_now = true;
    m_timer.start(0);
}

void RecoveryController::check()
{
    if (m_now || !m_firstUnwritten.isValid()) {
        snapshot();
        return;
    }
    const qint64 idle = m_lastChange.elapsed();
    const qint64 waited = m_firstUnwritten.elapsed();
    if (waited >= m_delays.longestMs)
        m_overdue = true;
    const qint64 quiet = m_overdue ? m_delays.quietMs : m_delays.pauseMs;
    const qint64 limit = m_overdue ? qint64(m_delays.longestMs) + m_delays.graceMs : m_delays.longestMs;
    if (idle >= quiet || waited >= limit) {
        snapshot();
        return;
    }
    m_timer.start(int(std::max<qint64>(1, std::min(quiet - idle, limit - waited))));
}

void RecoveryController::snapshot()
{
    m_timer.stop();
    m_now = false;
    Document &document = m_window.editor().textDocument();
    if (!document.isModified()) {
        m_firstUnwritten.invalidate();
        m_overdue = false;
        return;
    }
    if (m_writing) {
        // One write at a time; the copy is taken when this one ends.
        m_again = true;
        return;
    }
    m_firstUnwritten.invalidate();
    m_overdue = false;
    if (document.changes() == m_copied && m_store->hasFile())
        return;

    RecoverySnapshot s;
    const QString name = m_window.mainModule().GetCurrentFileName();
    s.untitled = name.isEmpty() || MainModule::isPlaceholder(name);
    s.name = s.untitled ? (name.isEmpty() ? MainModule::kUntitledHtml : name) : QFileInfo(name).absoluteFilePath();
    s.encoding = document.encoding();
    s.lineEnd = document.lineEnd();
    s.mixedLineEnds = document.hadMixedLineEnds();
    s.text = document.flatText();
    s.original = document.originalText();
    s.stamp = document.fileStamp();
    s.caret = m_window.editor().caretPosition();
    s.savedAt = QDateTime::currentDateTimeUtc();
    s.pid = getpid();
    m_copied = document.changes();
    const quint64 serial = ++m_serial;
    m_writing = true;
    // The text goes with the job and is let go of on the writing thread.
    m_pool.start([this, s = std::move(s), serial]() mutable {
        const RecoveryStore::Outcome outcome = m_store->write(s, serial);
        s = RecoverySnapshot();
        {
            QMutexLocker locker(&m_resultMutex);
            m_result = outcome;
        }
        QMetaObject::invokeMethod(this, &RecoveryController::endWrite, Qt::QueuedConnection);
    });
}

void RecoveryController::endWrite()
{
    std::optional<RecoveryStore::Outcome> outcome;
    {
        QMutexLocker locker(&m_resultMutex);
        outcome = std::exchange(m_result, std::nullopt);
    }
    if (!outcome)
        return;
    m_writing = false;
    if (outcome->kind == RecoveryStore::Outcome::Failed) {
        qCWarning(lcFile, "unsaved changes not kept in %s: %s", qUtf8Printable(m_store->folder()),
                  qUtf8Printable(outcome->reason));
        if (!m_failureShown)
            m_window.showStatus(messages::unsavedWorkNotKept(outcome->reason));
        m_failureShown = true;
        // Tried again after the usual pause, whether or not more is typed.
        m_copied = ~quint64(0);
        if (!m_firstUnwritten.isValid())
            m_firstUnwritten.start();
        m_lastChange.start();
        if (!m_timer.isActive())
            m_timer.start(m_delays.pauseMs);
    } else if (outcome->kind == RecoveryStore::Outcome::Written) {
        m_failureShown = false;
    }
    if (std::exchange(m_again, false)) {
        m_overdue = true;
        if (!m_firstUnwritten.isValid())
            m_firstUnwritten.start();
        check();
    }
    emit writeEnded();
}

void RecoveryController::snapshotNow()
{
    waitForWrites();
    snapshot();
}

void RecoveryController::waitForWrites()
{
    while (m_writing) {
        m_pool.waitForDone();
        endWrite();
    }
}

void RecoveryController::discard()
{
    m_timer.stop();
    m_now = false;
    m_again = false;
    m_overdue = false;
    m_firstUnwritten.invalidate();
    m_copied = ~quint64(0);
    m_store->discard(m_serial);
}

bool RecoveryController::offerLeftovers()
{
    bool restored = false;
    const QStringList ids = m_store->candidates();
    for (qsizetype i = 0; i < ids.size(); ++i) {
        if (restored) {
            // This window has its document: another process asks about the rest.
            for (qsizetype j = i; j < ids.size(); ++j) {
                if (m_store->take(ids[j])) {
                    launch({});
                    break;
                }
            }
            break;
        }
        std::optional<RecoveryStore::Leftover> left = m_store->take(ids[i]);
        if (!left)
            continue;
        const std::optional<RecoverySnapshot> s = left->read();
        if (!s) {
            qCWarning(lcFile, "recovery file %s is not whole; removed", qUtf8Printable(left->filePath()));
            left->remove();
            continue;
        }
        const QString time = s->savedAt.toLocalTime().toString(QStringLiteral("yyyy/MM/dd HH:mm"));
        const MsgAnswer answer = m_window.message(messages::unsavedWorkLeft(s->name, time), MsgIcon::Question,
                                                  MsgButtons::YesNoCancel);
        if (answer == MsgAnswer::Yes) {
            restore(*s);
            if (!m_store->adopt(*left))
                qCWarning(lcFile, "recovery file %s could not be taken over", qUtf8Printable(left->filePath()));
            restored = true;
        } else if (answer == MsgAnswer::No) {
            if (m_window.message(messages::discardUnsavedWork(s->name), MsgIcon::Question, MsgButtons::YesNo)
                == MsgAnswer::Yes)
                left->remove();
        }
    }
    return restored;
}

void RecoveryController::restore(const RecoverySnapshot &s)
{
    EditorControl &editor = m_window.editor();
    Document &document = editor.textDocument();
    document.restore(s.text, s.encoding, s.lineEnd, s.mixedLineEnds, s.original, s.stamp);
    m_window.mainModule().SetCurrentFileName(s.name);
    m_window.mainModule().setCaption(s.name);
    editor.setSelStart(std::clamp<qsizetype>(s.caret, 0, editor.TextLength()));
    m_window.showDocumentFormat();
    // The file taken over holds this text already.
    m_copied = document.changes();
    m_timer.stop();
    m_firstUnwritten.invalidate();
}

} // namespace vorni
