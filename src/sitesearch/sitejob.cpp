#include "sitesearch/sitejob.h"

#include <QThread>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

namespace vorni {

struct SiteJob::Task
{
    qsizetype index = 0;
    QString path;
    QString skipped; // passed by on the walk: nothing to work on
    FileStamp stamp;
};

struct SiteJob::Shared
{
    std::mutex mutex;
    std::condition_variable wake;
    std::atomic<bool> stopping{false};
    std::deque<Task> queue;
    bool producing = false;
    qsizetype known = 0;
    // Reports not handed on yet, by place; handed on in order from next.
    std::map<qsizetype, FileReport> ready;
    qsizetype next = 0;
    qsizetype rows = 0;
    QList<FileReport> outgoing;
    int running = 0;
    bool posted = false;
    SiteJob *owner = nullptr;

    // Under the lock: asks the owner's thread to take what is there, once.
    void post()
    {
        if (posted)
            return;
        posted = true;
        QMetaObject::invokeMethod(owner, [o = owner] { o->deliver(); }, Qt::QueuedConnection);
    }

    void add(Task task)
    {
        std::lock_guard lock(mutex);
        task.index = known++;
        queue.push_back(std::move(task));
        wake.notify_one();
    }

    void complete(qsizetype index, FileReport report)
    {
        std::lock_guard lock(mutex);
        ready.emplace(index, std::move(report));
        for (auto it = ready.find(next); it != ready.end(); it = ready.find(next)) {
            FileReport &r = it->second;
            if (!r.skipped.isEmpty() || r.count > 0 || !r.rows.isEmpty()) {
                if (rows + r.rows.size() > kMaxRows) {
                    r.rows.resize(std::max<qsizetype>(0, kMaxRows - rows));
                    r.rowsCut = true;
                }
                rows += r.rows.size();
                outgoing.append(std::move(r));
            }
            ready.erase(it);
            ++next;
        }
        post();
    }

    void ended()
    {
        std::lock_guard lock(mutex);
        --running;
        if (running == 0)
            post();
    }
};

SiteJob::SiteJob(QObject *parent) : QObject(parent) {}

SiteJob::~SiteJob()
{
    if (m_shared)
        stop();
    for (std::thread &t : m_threads)
        t.join();
}

int SiteJob::threadCount()
{
    return std::clamp(QThread::idealThreadCount(), 1, 16);
}

void SiteJob::start(std::function<FileReport(const Task &, const SiteMatcher &)> work, const SiteQuery &query)
{
    const int workers = threadCount();
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->running += workers;
    }
    for (int i = 0; i < workers; ++i) {
        m_threads.emplace_back([shared = m_shared, work, query, hook = m_beforeFile] {
            // Each thread its own: a compiled expression is not shared between threads.
            const SiteMatcher matcher(query);
            for (;;) {
                Task task;
                {
                    std::unique_lock lock(shared->mutex);
                    shared->wake.wait(lock, [&] { return shared->stopping || !shared->queue.empty() || !shared->producing; });
                    if (shared->stopping || shared->queue.empty())
                        break;
                    task = std::move(shared->queue.front());
                    shared->queue.pop_front();
                }
                if (hook)
                    hook(task.index, task.path);
                if (shared->stopping)
                    break;
                FileReport report;
                if (task.skipped.isEmpty()) {
                    report = work(task, matcher);
                } else {
                    report.path = task.path;
                    report.skipped = task.skipped;
                }
                shared->complete(task.index, std::move(report));
            }
            shared->ended();
        });
    }
}

void SiteJob::startSearch(const SiteQuery &query, const SiteScope &scope)
{
    Q_ASSERT(!isRunning());
    m_shared = std::make_shared<Shared>();
    m_shared->owner = this;
    m_shared->producing = true;
    m_shared->running = 1;
    m_threads.emplace_back([shared = m_shared, scope] {
        walkFolder(scope, [&](const WalkEntry &e) {
            if (shared->stopping)
                return false;
            shared->add({0, e.path, e.skipped, {}});
            return true;
        });
        {
            std::lock_guard lock(shared->mutex);
            shared->producing = false;
            shared->wake.notify_all();
        }
        shared->ended();
    });
    start([](const Task &t, const SiteMatcher &m) { return searchFile(t.path, m); }, query);
}

void SiteJob::startReplace(const SiteQuery &query, const QList<ReplaceTarget> &targets)
{
    Q_ASSERT(!isRunning());
    m_shared = std::make_shared<Shared>();
    m_shared->owner = this;
    for (const ReplaceTarget &t : targets)
        m_shared->add({0, t.path, QString(), t.stamp});
    start([](const Task &t, const SiteMatcher &m) { return replaceInFile({t.path, t.stamp}, m); }, query);
}

void SiteJob::stop()
{
    if (!m_shared)
        return;
    std::lock_guard lock(m_shared->mutex);
    m_shared->stopping = true;
    m_shared->wake.notify_all();
}

void SiteJob::deliver()
{
    if (!m_shared)
        return;
    QList<FileReport> batch;
    qsizetype done = 0;
    qsizetype known = 0;
    bool allKnown = false;
    bool ended = false;
    const bool stopped = m_shared->stopping;
    {
        std::lock_guard lock(m_shared->mutex);
        batch = std::exchange(m_shared->outgoing, {});
        done = m_shared->next;
        known = m_shared->known;
        allKnown = !m_shared->producing;
        ended = m_shared->running == 0;
        m_shared->posted = false;
    }
    if (!stopped) {
        if (!batch.isEmpty())
            emit reported(batch);
        emit progress(done, known, allKnown);
    }
    if (!ended)
        return;
    for (std::thread &t : m_threads)
        t.join();
    m_threads.clear();
    m_shared.reset();
    emit finished(stopped);
}

} // namespace vorni
