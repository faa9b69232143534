#pragma once

#include "sitesearch/sitejob.h"
#include "sitesearchui/siteresults.h"

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;
class QTreeView;

namespace vorni {

class Quon3;
class SiteFind;

// The results pane: the rows as they come in, a progress bar, the running count and
// Stop. It runs the searches and replaces the dialog asks for.
class SiteFindPane : public QWidget
{
    Q_OBJECT
public:
    SiteFindPane(Quon3 &window, SiteFind &owner, QWidget *parent);
    ~SiteFindPane() override;

    // Lists the occurrences of the query (valid) in the files of scope.
    void search(const SiteQuery &query, const SiteScope &scope);
    // Replaces every occurrence, after asking; searches first unless the rows shown
    // are a search with these settings that ran to its end.
    void replaceAll(const SiteQuery &query, const SiteScope &scope);
    void stop();
    bool isBusy() const { return m_mode != Mode::Idle; }

    // Opens the row's file at its occurrence and selects it: in this window after the
    // save-changes question, or with newProcess in another process of the program.
    void activateRow(int row, bool newProcess);

    SiteResults &results() { return m_results; }
    SiteJob &job() { return m_job; }
    QTreeView &view() { return *m_view; }
    QString statusText() const;

signals:
    void busyChanged(bool busy);

private:
    enum class Mode { Idle, Searching, Replacing };
    void setMode(Mode mode);
    void begin(const SiteQuery &query, const SiteScope &scope);
    void onReported(const QList<FileReport> &reports);
    void onProgress(qsizetype done, qsizetype known, bool allKnown);
    void onFinished(bool stopped);
    void askAndReplace();
    void finishReplace(bool stopped);
    void showCounts();
    QWidget *messageOwner() const;

    Quon3 &m_window;
    SiteFind &m_owner;
    SiteJob m_job;
    SiteResults m_results;
    QLabel *m_status = nullptr;
    QProgressBar *m_progress = nullptr;
    QPushButton *m_stop = nullptr;
    QTreeView *m_view = nullptr;

    Mode m_mode = Mode::Idle;
    SiteQuery m_query;
    SiteScope m_scope;
    // The rows are a search with m_query and m_scope that ran to its end.
    bool m_searchComplete = false;
    bool m_replaceAfterSearch = false;
    // The files the search found occurrences in, and how many in each.
    QList<ReplaceTarget> m_targets;
    QList<qsizetype> m_targetCounts;
    // The rows are what a replace did.
    bool m_replaced = false;
    qsizetype m_done = 0;
    qsizetype m_known = 0;
    qsizetype m_files = 0;
    qsizetype m_places = 0;
    qsizetype m_skipped = 0;
    bool m_rowsCut = false;
    bool m_stopped = false;
    // A replace: files left whole, and the open document's part.
    qsizetype m_failed = 0;
    qsizetype m_inEditor = 0;
    QString m_reloadPath;
    qsizetype m_reloadCaret = 0;
};

} // namespace vorni
