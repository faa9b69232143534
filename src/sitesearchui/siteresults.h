#pragma once

#include <QAbstractTableModel>
#include <QStyledItemDelegate>
#include <QString>
#include <vector>

namespace vorni {

// The rows of the results pane: file, line, column and the line with the occurrence
// marked; or a file passed by, replaced or left whole, with what became of it.
class SiteResults : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Kind { Match, Skipped, Replaced, Failed, InEditor };
    struct Row
    {
        Kind kind = Match;
        QString path;
        qsizetype line = 0;
        qsizetype column = 0;
        // The occurrence in editor positions.
        qsizetype start = 0;
        qsizetype length = 0;
        QString text;
        qsizetype markStart = 0;
        qsizetype markLength = 0;
    };
    enum Role { MarkStartRole = Qt::UserRole + 1, MarkLengthRole, KindRole };
    enum Column { FileColumn, LineColumn, ColumnColumn, TextColumn, ColumnCount };

    explicit SiteResults(QObject *parent = nullptr);

    // Paths are shown from this folder on.
    void setFolder(const QString &folder);
    void clear();
    void append(std::vector<Row> rows);
    const Row &at(int row) const { return m_rows[std::size_t(row)]; }
    int size() const { return int(m_rows.size()); }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QString shownPath(const QString &path) const;

    QString m_folder;
    std::vector<Row> m_rows;
};

// Draws the text column with the occurrence marked.
class MarkedTextDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

} // namespace vorni
