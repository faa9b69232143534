#include "sitesearchui/sitefindpane.h"

#include "app/commandline.h"
#include "app/filewatch.h"
#include "app/quon3.h"
#include "base/messages.h"
#include "sitesearchui/sitefind.h"
#include "sitesearchui/sitefindform.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace vorni {

namespace {

// Remembers the keys held at the last key press or click, which decide how a row
// opens (Ctrl: in a process of its own).
class ResultsView : public QTreeView
{
public:
    using QTreeView::QTreeView;
    Qt::KeyboardModifiers lastModifiers() const { return m_modifiers; }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        m_modifiers = event->modifiers();
        QTreeView::keyPressEvent(event);
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        m_modifiers = event->modifiers();
        QTreeView::mousePressEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        m_modifiers = event->modifiers();
        QTreeView::mouseReleaseEvent(event);
    }
    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        m_modifiers = event->modifiers();
        QTreeView::mouseDoubleClickEvent(event);
    }

private:
    Qt::KeyboardModifiers m_modifiers;
};

bool sameSearch(const SiteQuery &a, const SiteQuery &b)
{
    return a.text == b.text && a.matchCase == b.matchCase && a.wholeWord == b.wholeWord && a.regex == b.regex;
}

bool sameScope(const SiteScope &a, const SiteScope &b)
{
    return a.folder == b.folder && a.patterns == b.patterns && a.subfolders == b.subfolders;
}

bool sameFile(const FileStamp &a, const FileStamp &b)
{
    return a.exists && b.exists && a.device == b.device && a.inode == b.inode;
}

// Every occurrence in the editor's text replaced, as one undo step; their number.
qsizetype replaceInEditor(EditorControl &editor, const SiteQuery &query)
{
    const SiteMatcher matcher(query);
    const QList<SiteMatcher::Occurrence> found = matcher.replacements(editor.Text(), LineBreaks::CrLf);
    if (found.isEmpty())
        return 0;
    EditorControl::BulkEdit bulk(editor);
    // From the last, so that the positions before each stay as they were found.
    for (auto it = found.crbegin(); it != found.crend(); ++it) {
        editor.setSelStart(it->start);
        editor.setSelLength(it->length);
        editor.setSelText(it->replacement);
    }
    return found.size();
}

} // namespace

SiteFindPane::SiteFindPane(Quon3 &window, SiteFind &owner, QWidget *parent)
    : QWidget(parent), m_window(window), m_owner(owner)
{
    setObjectName(QStringLiteral("SiteFindPane"));
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("Label1"));
    m_status->setTextFormat(Qt::PlainText);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("ProgressBar1"));
    m_progress->setTextVisible(false);
    m_progress->setMaximumWidth(220);
    m_progress->setRange(0, 1);
    m_progress->setValue(0);
    m_stop = new QPushButton(QStringLiteral("中止(&T)"), this);
    m_stop->setObjectName(QStringLiteral("Command1"));
    m_stop->setAutoDefault(false);
    m_stop->setEnabled(false);

    auto *view = new ResultsView(this);
    m_view = view;
    m_view->setObjectName(QStringLiteral("List1"));
    m_view->setModel(&m_results);
    m_view->setItemDelegateForColumn(SiteResults::TextColumn, new MarkedTextDelegate(m_view));
    m_view->setRootIsDecorated(false);
    m_view->setUniformRowHeights(true);
    m_view->setAllColumnsShowFocus(true);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setTextElideMode(Qt::ElideMiddle);
    QHeaderView *header = m_view->header();
    header->setStretchLastSection(true);
    header->resizeSection(SiteResults::FileColumn, 220);
    header->resizeSection(SiteResults::LineColumn, 56);
    header->resizeSection(SiteResults::ColumnColumn, 48);

    auto *top = new QHBoxLayout;
    top->addWidget(m_status, 1);
    top->addWidget(m_progress);
    top->addWidget(m_stop);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(top);
    layout->addWidget(m_view, 1);

    connect(m_stop, &QPushButton::clicked, this, &SiteFindPane::stop);
    connect(m_view, &QAbstractItemView::activated, this, [this, view](const QModelIndex &index) {
        activateRow(index.row(), view->lastModifiers() & Qt::ControlModifier);
    });
    connect(&m_job, &SiteJob::reported, this, &SiteFindPane::onReported);
    connect(&m_job, &SiteJob::progress, this, &SiteFindPane::onProgress);
    connect(&m_job, &SiteJob::finished, this, &SiteFindPane::onFinished);
}

SiteFindPane::~SiteFindPane() = default;

QWidget *SiteFindPane::messageOwner() const
{
    SiteFindForm *form = m_owner.formIfAny();
    return form && form->isVisible() ? static_cast<QWidget *>(form) : nullptr;
}

void SiteFindPane::setMode(Mode mode)
{
    const bool was = isBusy();
    m_mode = mode;
    m_stop->setEnabled(isBusy());
    if (was != isBusy())
        emit busyChanged(isBusy());
}

void SiteFindPane::begin(const SiteQuery &query, const SiteScope &scope)
{
    m_query = query;
    m_scope = scope;
    m_searchComplete = false;
    m_replaced = false;
    m_targets.clear();
    m_targetCounts.clear();
    m_done = m_known = m_files = m_places = m_skipped = 0;
    m_rowsCut = false;
    m_stopped = false;
    m_results.clear();
    m_results.setFolder(scope.folder);
    m_progress->setRange(0, 0);
    setMode(Mode::Searching);
    m_job.startSearch(query, scope);
    showCounts();
}

void SiteFindPane::search(const SiteQuery &query, const SiteScope &scope)
{
    if (isBusy())
        return;
    m_replaceAfterSearch = false;
    begin(query, scope);
}

void SiteFindPane::replaceAll(const SiteQuery &query, const SiteScope &scope)
{
    if (isBusy())
        return;
    if (m_searchComplete && sameSearch(query, m_query) && sameScope(scope, m_scope)) {
        m_query.replacement = query.replacement;
        askAndReplace();
        return;
    }
    m_replaceAfterSearch = true;
    begin(query, scope);
}

void SiteFindPane::stop()
{
    m_job.stop();
}

void SiteFindPane::onReported(const QList<FileReport> &reports)
{
    std::vector<SiteResults::Row> rows;
    for (const FileReport &r : reports) {
        if (m_mode == Mode::Replacing) {
            SiteResults::Row row;
            row.path = r.path;
            if (!r.skipped.isEmpty()) {
                row.kind = SiteResults::Failed;
                row.text = messages::siteFailed(r.skipped);
                ++m_failed;
            } else {
                row.kind = SiteResults::Replaced;
                row.text = messages::siteReplacedRow(r.count);
                ++m_files;
                m_places += r.count;
            }
            rows.push_back(std::move(row));
            continue;
        }
        if (!r.skipped.isEmpty()) {
            ++m_skipped;
            SiteResults::Row row;
            row.kind = SiteResults::Skipped;
            row.path = r.path;
            row.text = messages::siteSkipped(r.skipped);
            rows.push_back(std::move(row));
            continue;
        }
        ++m_files;
        m_places += r.count;
        m_rowsCut = m_rowsCut || r.rowsCut;
        m_targets.append({r.path, r.stamp});
        m_targetCounts.append(r.count);
        for (const MatchRow &m : r.rows) {
            SiteResults::Row row;
            row.kind = SiteResults::Match;
            row.path = r.path;
            row.line = m.line;
            row.column = m.column;
            row.start = m.start;
            row.length = m.length;
            row.text = m.excerpt;
            row.markStart = m.markStart;
            row.markLength = m.markLength;
            rows.push_back(std::move(row));
        }
    }
    m_results.append(std::move(rows));
    showCounts();
}

void SiteFindPane::onProgress(qsizetype done, qsizetype known, bool allKnown)
{
    m_done = done;
    m_known = known;
    if (allKnown || known > 0) {
        m_progress->setRange(0, int(std::min<qsizetype>(known, INT_MAX)));
        m_progress->setValue(int(std::min<qsizetype>(done, INT_MAX)));
    }
    showCounts();
}

void SiteFindPane::onFinished(bool stopped)
{
    m_stopped = stopped;
    m_progress->setRange(0, 1);
    m_progress->setValue(stopped ? 0 : 1);
    if (m_mode == Mode::Replacing) {
        finishReplace(stopped);
        return;
    }
    m_searchComplete = !stopped;
    setMode(Mode::Idle);
    showCounts();
    if (m_replaceAfterSearch && !stopped) {
        m_replaceAfterSearch = false;
        askAndReplace();
    }
}

void SiteFindPane::askAndReplace()
{
    EditorControl &editor = m_window.editor();
    const QString document = m_window.mainModule().GetCurrentFileName();
    const FileStamp documentFile =
        document.isEmpty() || MainModule::isPlaceholder(document) ? FileStamp() : stampOf(document);
    // The open document with unsaved changes is replaced in the editor, so it is
    // counted there.
    QList<ReplaceTarget> onDisk;
    bool inEditor = false;
    qsizetype places = 0;
    for (qsizetype i = 0; i < m_targets.size(); ++i) {
        const ReplaceTarget &t = m_targets[i];
        if (editor.isModifiedFlag() && sameFile(t.stamp, documentFile)) {
            inEditor = true;
            places += SiteMatcher(m_query).find(editor.Text(), LineBreaks::CrLf).size();
            continue;
        }
        onDisk.append(t);
        places += m_targetCounts[i];
    }
    const qsizetype files = onDisk.size() + (inEditor ? 1 : 0);
    if (places == 0) {
        m_window.message(messages::siteNothingToReplace(), MsgIcon::Information, MsgButtons::Ok, messageOwner());
        return;
    }
    if (m_window.message(messages::siteReplaceAsk(files, places), MsgIcon::Question, MsgButtons::YesNo, messageOwner())
        != MsgAnswer::Yes)
        return;

    m_searchComplete = false;
    m_replaced = true;
    m_results.clear();
    m_files = m_places = m_skipped = m_failed = m_inEditor = 0;
    m_rowsCut = false;
    m_stopped = false;
    m_reloadPath.clear();
    std::vector<SiteResults::Row> rows;
    if (inEditor) {
        m_inEditor = replaceInEditor(editor, m_query);
        SiteResults::Row row;
        row.kind = SiteResults::InEditor;
        row.path = QFileInfo(document).absoluteFilePath();
        row.text = messages::siteReplacedInEditorRow(m_inEditor);
        rows.push_back(std::move(row));
    } else {
        for (const ReplaceTarget &t : std::as_const(onDisk)) {
            if (sameFile(t.stamp, documentFile)) {
                // Read again once rewritten, so that the editor shows what the file holds.
                m_reloadPath = document;
                m_reloadCaret = editor.SelStart();
            }
        }
    }
    // The rewrite of the open document's file is the program's own: no question.
    if (FileWatch *watch = FileWatch::of(m_window); watch && !m_reloadPath.isEmpty())
        watch->hold(true);
    m_results.append(std::move(rows));
    m_done = 0;
    m_known = onDisk.size();
    m_progress->setRange(0, int(std::max<qsizetype>(1, onDisk.size())));
    m_progress->setValue(0);
    setMode(Mode::Replacing);
    m_job.startReplace(m_query, onDisk);
    showCounts();
}

void SiteFindPane::finishReplace(bool stopped)
{
    setMode(Mode::Idle);
    EditorControl &editor = m_window.editor();
    if (!m_reloadPath.isEmpty() && !editor.isModifiedFlag()
        && m_window.mainModule().GetCurrentFileName() == m_reloadPath && editor.changedOnDisk(m_reloadPath)) {
        try {
            editor.LoadFile(m_reloadPath);
            editor.setSelStart(std::min(m_reloadCaret, editor.TextLength()));
            m_window.showDocumentFormat();
        } catch (const FileError &e) {
            m_window.message(e.message(), MsgIcon::Exclamation);
        }
    }
    m_reloadPath.clear();
    if (FileWatch *watch = FileWatch::of(m_window))
        watch->hold(false);
    showCounts();
    QStringList summary{messages::siteReplaced(m_files, m_places)};
    if (m_failed > 0)
        summary << messages::siteNotReplaced(m_failed);
    if (m_inEditor > 0)
        summary << messages::siteReplacedInEditor(m_inEditor);
    if (stopped)
        summary << messages::siteReplaceStopped();
    m_window.message(summary.join(QStringLiteral("\r\n")), MsgIcon::Information, MsgButtons::Ok, messageOwner());
}

QString SiteFindPane::statusText() const
{
    return m_status->text();
}

void SiteFindPane::showCounts()
{
    QString text;
    if (m_mode == Mode::Replacing) {
        text = messages::siteReplacing(m_done, m_known);
    } else if (m_mode == Mode::Searching) {
        text = messages::siteSearching(m_done, m_known) + QStringLiteral("、") + messages::siteFound(m_files, m_places);
    } else if (m_replaced) {
        text = messages::siteReplaced(m_files, m_places);
        if (m_failed > 0)
            text += QStringLiteral("、") + messages::siteNotReplaced(m_failed);
    } else if (m_searchComplete || m_stopped) {
        text = (m_stopped ? messages::siteStopped(m_done) : messages::siteSearched(m_done)) + QStringLiteral("、")
               + messages::siteFound(m_files, m_places);
    }
    if (m_skipped > 0)
        text += QStringLiteral("、") + messages::siteSkippedCount(m_skipped);
    if (m_rowsCut)
        text += QLatin1Char(' ') + messages::siteRowsCut(SiteJob::kMaxRows);
    m_status->setText(text);
}

void SiteFindPane::activateRow(int row, bool newProcess)
{
    if (row < 0 || row >= m_results.size())
        return;
    const SiteResults::Row &r = m_results.at(row);
    if (r.kind == SiteResults::Skipped)
        return;
    const QString path = r.path;
    const qsizetype start = r.kind == SiteResults::Match ? r.start : 0;
    const qsizetype length = r.kind == SiteResults::Match ? r.length : 0;
    if (newProcess) {
        // The occurrence is selected there as it would be here.
        std::optional<CommandLine::Selection> selection;
        if (r.kind == SiteResults::Match)
            selection = CommandLine::Selection{start, length};
        m_owner.launcher().openInNewProcess(argumentsToOpen(path, selection));
        return;
    }
    openDocumentAt(m_window, path, start, length);
}

} // namespace vorni
