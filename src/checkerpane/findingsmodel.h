#pragma once

#include "checker/finding.h"

#include <QAbstractTableModel>
#include <QList>

namespace vorni {

// The rows of the checker's pane: one finding each, with its line, column, kind and
// message.
class FindingsModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { LineColumn, ColumnColumn, KindColumn, MessageColumn, ColumnCount };

    using QAbstractTableModel::QAbstractTableModel;

    // Takes the findings of a new check. Rows that stay the same finding (its kind
    // and message) at the head and at the tail of the list stay rows of the model,
    // with their new line and column, so the view keeps its selection and scroll on
    // them; only the rows between are removed and inserted.
    void setFindings(const QList<Finding> &findings);
    const QList<Finding> &findings() const { return m_findings; }
    const Finding &finding(int row) const { return m_findings.at(row); }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QList<Finding> m_findings;
};

QString kindName(FindingKind kind);

} // namespace vorni
