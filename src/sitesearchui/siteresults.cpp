#include "sitesearchui/siteresults.h"

#include <QApplication>
#include <QDir>
#include <QPainter>

namespace vorni {

SiteResults::SiteResults(QObject *parent) : QAbstractTableModel(parent) {}

void SiteResults::setFolder(const QString &folder)
{
    m_folder = folder;
}

void SiteResults::clear()
{
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

void SiteResults::append(std::vector<Row> rows)
{
    if (rows.empty())
        return;
    const int first = size();
    beginInsertRows(QModelIndex(), first, first + int(rows.size()) - 1);
    m_rows.insert(m_rows.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    endInsertRows();
}

int SiteResults::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : size();
}

int SiteResults::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString SiteResults::shownPath(const QString &path) const
{
    if (m_folder.isEmpty())
        return path;
    const QString relative = QDir(m_folder).relativeFilePath(path);
    return relative.startsWith(QLatin1String("..")) ? path : relative;
}

QVariant SiteResults::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= size())
        return {};
    const Row &r = at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case FileColumn:
            return shownPath(r.path);
        case LineColumn:
            return r.kind == Match ? QVariant(qlonglong(r.line)) : QVariant();
        case ColumnColumn:
            return r.kind == Match ? QVariant(qlonglong(r.column)) : QVariant();
        case TextColumn:
            return r.text;
        }
        return {};
    case Qt::ToolTipRole:
        return index.column() == FileColumn ? QVariant(r.path) : QVariant();
    case Qt::ForegroundRole:
        if (r.kind == Skipped || r.kind == Failed)
            return QApplication::palette().color(QPalette::Disabled, QPalette::Text);
        return {};
    case Qt::TextAlignmentRole:
        if (index.column() == LineColumn || index.column() == ColumnColumn)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    case MarkStartRole:
        return qlonglong(r.markStart);
    case MarkLengthRole:
        return r.kind == Match ? qlonglong(r.markLength) : 0;
    case KindRole:
        return int(r.kind);
    }
    return {};
}

QVariant SiteResults::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case FileColumn:
        return QStringLiteral("ファイル");
    case LineColumn:
        return QStringLiteral("行");
    case ColumnColumn:
        return QStringLiteral("列");
    case TextColumn:
        return QStringLiteral("内容");
    }
    return {};
}

void MarkedTextDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const qsizetype length = index.data(SiteResults::MarkLengthRole).toLongLong();
    if (length <= 0) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem o(option);
    initStyleOption(&o, index);
    const QString text = o.text;
    o.text.clear();
    const QWidget *widget = o.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &o, painter, widget);
    const QRect area = style->subElementRect(QStyle::SE_ItemViewItemText, &o, widget).adjusted(3, 0, -3, 0);
    const qsizetype start = std::clamp<qsizetype>(index.data(SiteResults::MarkStartRole).toLongLong(), 0, text.size());
    const QString parts[3] = {text.left(start), text.mid(start, length), text.mid(start + length)};
    const bool selected = o.state & QStyle::State_Selected;
    const QColor ink = o.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    painter->save();
    painter->setClipRect(area);
    painter->setFont(o.font);
    const QFontMetrics metrics(o.font);
    int x = area.left();
    for (int i = 0; i < 3; ++i) {
        const int width = metrics.horizontalAdvance(parts[i]);
        const QRect box(x, area.top(), width, area.height());
        if (i == 1) {
            painter->fillRect(box, QColor(255, 214, 102));
            painter->setPen(Qt::black);
        } else {
            painter->setPen(ink);
        }
        painter->drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, parts[i]);
        x += width;
        if (x > area.right())
            break;
    }
    painter->restore();
}

} // namespace vorni
