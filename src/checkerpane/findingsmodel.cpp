#include "checkerpane/findingsmodel.h"

#include "base/messages.h"

#include <QApplication>
#include <QIcon>
#include <QStyle>

namespace vorni {

namespace {

bool sameFinding(const Finding &a, const Finding &b)
{
    return a.kind == b.kind && a.code == b.code && a.message == b.message;
}

} // namespace

QString kindName(FindingKind kind)
{
    switch (kind) {
    case FindingKind::Error:
        return messages::checkerError();
    case FindingKind::Warning:
        return messages::checkerWarning();
    case FindingKind::Info:
        break;
    }
    return messages::checkerInfo();
}

void FindingsModel::setFindings(const QList<Finding> &findings)
{
    const qsizetype oldCount = m_findings.size();
    const qsizetype newCount = findings.size();
    qsizetype head = 0;
    while (head < oldCount && head < newCount && sameFinding(m_findings[head], findings[head]))
        ++head;
    qsizetype tail = 0;
    while (tail < oldCount - head && tail < newCount - head
           && sameFinding(m_findings[oldCount - 1 - tail], findings[newCount - 1 - tail]))
        ++tail;
    if (oldCount - tail > head) {
        beginRemoveRows(QModelIndex(), int(head), int(oldCount - tail - 1));
        m_findings.remove(head, oldCount - tail - head);
        endRemoveRows();
    }
    if (newCount - tail > head) {
        beginInsertRows(QModelIndex(), int(head), int(newCount - tail - 1));
        m_findings.insert(head, newCount - tail - head, Finding());
        for (qsizetype i = head; i < newCount - tail; ++i)
            m_findings[i] = findings[i];
        endInsertRows();
    }
    // The rows kept may have moved in the text.
    m_findings = findings;
    if (newCount > 0)
        emit dataChanged(index(0, 0), index(int(newCount - 1), ColumnCount - 1));
}

int FindingsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_findings.size());
}

int FindingsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant FindingsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_findings.size())
        return {};
    const Finding &f = m_findings[index.row()];
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case LineColumn:
            return QString::number(f.line);
        case ColumnColumn:
            return QString::number(f.column);
        case KindColumn:
            return kindName(f.kind);
        case MessageColumn:
            return f.message;
        }
    } else if (role == Qt::DecorationRole && index.column() == KindColumn) {
        const QStyle::StandardPixmap icon = f.kind == FindingKind::Error     ? QStyle::SP_MessageBoxCritical
                                            : f.kind == FindingKind::Warning ? QStyle::SP_MessageBoxWarning
                                                                             : QStyle::SP_MessageBoxInformation;
        return QApplication::style()->standardIcon(icon);
    } else if (role == Qt::TextAlignmentRole && index.column() <= ColumnColumn) {
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    }
    return {};
}

QVariant FindingsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case LineColumn:
        return QStringLiteral("行");
    case ColumnColumn:
        return QStringLiteral("桁");
    case KindColumn:
        return QStringLiteral("種類");
    case MessageColumn:
        return QStringLiteral("内容");
    }
    return {};
}

} // namespace vorni
