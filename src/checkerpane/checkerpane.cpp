#include "checkerpane/checkerpane.h"

#include "base/messages.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QTreeView>
#include <QVBoxLayout>

namespace vorni {

CheckerPane::CheckerPane(QWidget *parent) : QDockWidget(messages::checkerTitle(), parent)
{
    setObjectName(QStringLiteral("CheckerPane"));
    // Stays under the editor: closed, not floated or moved elsewhere.
    setFeatures(QDockWidget::DockWidgetClosable);
    setAllowedAreas(Qt::BottomDockWidgetArea);

    auto *body = new QWidget(this);
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_notice = new QLabel(body);
    m_notice->setObjectName(QStringLiteral("lblCheckNotice"));
    m_notice->setContentsMargins(6, 4, 6, 4);
    m_notice->setWordWrap(true);
    m_notice->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_notice->hide();
    layout->addWidget(m_notice);
    m_note = new QLabel(body);
    m_note->setObjectName(QStringLiteral("lblCheckNote"));
    m_note->setContentsMargins(6, 4, 6, 4);
    m_note->setWordWrap(true);
    m_note->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_note->hide();
    layout->addWidget(m_note);
    m_view = new QTreeView(body);
    m_view->setObjectName(QStringLiteral("lstFindings"));
    m_view->setRootIsDecorated(false);
    m_view->setItemsExpandable(false);
    m_view->setUniformRowHeights(true);
    m_view->setAllColumnsShowFocus(true);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setModel(&m_model);
    // Fixed widths rather than fitted ones: fitting measures every row.
    const QFontMetrics metrics = m_view->fontMetrics();
    QHeaderView *header = m_view->header();
    header->setStretchLastSection(true);
    header->resizeSection(FindingsModel::LineColumn, metrics.horizontalAdvance(QStringLiteral("0000000")) + 12);
    header->resizeSection(FindingsModel::ColumnColumn, metrics.horizontalAdvance(QStringLiteral("000000")) + 12);
    header->resizeSection(FindingsModel::KindColumn, metrics.horizontalAdvance(messages::checkerWarning()) * 2 + 40);
    layout->addWidget(m_view, 1);
    setWidget(body);
    connect(m_view, &QAbstractItemView::activated, this, [this](const QModelIndex &index) {
        if (index.isValid())
            emit rowActivated(index.row());
    });
}

void CheckerPane::showReport(const CheckReport &report)
{
    m_model.setFindings(report.findings);
    setWindowTitle(messages::checkerTitleWithCounts(report.rules, report.count(FindingKind::Error),
                                                    report.count(FindingKind::Warning), report.count(FindingKind::Info)));
    setNote(report.findings.isEmpty() ? messages::checkerNothingFound() : QString());
}

void CheckerPane::showRunning()
{
    if (m_model.rowCount() == 0)
        setNote(messages::checkerRunning());
}

QString CheckerPane::note() const
{
    return m_note->isHidden() ? QString() : m_note->text();
}

void CheckerPane::setNotice(const QString &notice)
{
    // Per keystroke over the limit: one comparison.
    if (notice == m_notice->text())
        return;
    m_notice->setText(notice);
    m_notice->setVisible(!notice.isEmpty());
}

QString CheckerPane::notice() const
{
    return m_notice->isHidden() ? QString() : m_notice->text();
}

void CheckerPane::setNote(const QString &note)
{
    m_note->setText(note);
    m_note->setVisible(!note.isEmpty());
    m_view->setVisible(note.isEmpty());
}

int CheckerPane::currentRow() const
{
    const QModelIndexList rows = m_view->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void CheckerPane::selectRow(int row)
{
    const QModelIndex index = m_model.index(row, 0);
    m_view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_view->scrollTo(index);
}

void CheckerPane::closeEvent(QCloseEvent *event)
{
    QDockWidget::closeEvent(event);
    if (event->isAccepted())
        emit closed();
}

void CheckerPane::resizeEvent(QResizeEvent *event)
{
    QDockWidget::resizeEvent(event);
    if (isVisible())
        emit heightChanged(height());
}

} // namespace vorni
