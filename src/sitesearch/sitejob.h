#pragma once

#include "sitesearch/filesearch.h"
#include "sitesearch/folderwalk.h"
#include "sitesearch/sitematcher.h"

#include <QList>
#include <QObject>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace vorni {

// A search or replace over many files, run on worker threads so that the thread that
// owns the job (the UI's) never waits for the disk. The files are worked on several
// at a time; their reports come back on the owner's thread in the order of the walk,
// in batches as large as have piled up since the last one was taken.
class SiteJob : public QObject
{
    Q_OBJECT
public:
    explicit SiteJob(QObject *parent = nullptr);
    // Stops and waits for the threads: each ends the file it is at.
    ~SiteJob() override;

    // Searches the files of scope for the query (which must be valid). Only while no
    // job runs.
    void startSearch(const SiteQuery &query, const SiteScope &scope);
    // Rewrites the targets with every occurrence of the query replaced (replaceInFile).
    void startReplace(const SiteQuery &query, const QList<ReplaceTarget> &targets);
    // Asks the threads to end: no file is begun after this and no report is handed
    // back any more; finished(true) follows once they have ended.
    void stop();
    bool isRunning() const { return !m_threads.empty(); }

    // Called on a worker thread before each file is taken up, with its place in the
    // walk (from 0) and its path: a pause point for tests.
    void setBeforeFile(std::function<void(qsizetype index, const QString &path)> hook) { m_beforeFile = std::move(hook); }

    // Files worked on at once.
    static int threadCount();
    // Reports past this many rows in all keep their counts but no rows (rowsCut).
    static constexpr qsizetype kMaxRows = 100000;

signals:
    // Files with occurrences, skipped files and, for a replace, every file.
    void reported(const QList<vorni::FileReport> &reports);
    // Files done, files known so far; allKnown once the walk has ended.
    void progress(qsizetype done, qsizetype known, bool allKnown);
    void finished(bool stopped);

private:
    struct Shared;
    struct Task;
    void start(std::function<FileReport(const Task &, const SiteMatcher &)> work, const SiteQuery &query);
    void deliver();

    std::shared_ptr<Shared> m_shared;
    std::vector<std::thread> m_threads;
    std::function<void(qsizetype, const QString &)> m_beforeFile;
};

} // namespace vorni
