#pragma once

#include "checker/checker.h"
#include "checkerpane/findingsmodel.h"

#include <QDockWidget>

class QLabel;
class QTreeView;

namespace vorni {

// The checker's findings under the editor: one row per finding, the rules used and the
// counts in the title. A row activated (double click, Enter) is reported with
// rowActivated; the pane itself never touches the editor.
class CheckerPane : public QDockWidget
{
    Q_OBJECT
public:
    explicit CheckerPane(QWidget *parent = nullptr);

    // The rows and the title of a finished check.
    void showReport(const CheckReport &report);
    // A check is running and none has finished yet.
    void showRunning();

    FindingsModel &model() { return m_model; }
    QTreeView &view() { return *m_view; }
    // The line shown instead of rows ("問題は見つかりませんでした"), or "" with rows.
    QString note() const;
    // A line above the rows, whatever they are ("" for none).
    void setNotice(const QString &notice);
    QString notice() const;
    // The selected row, or -1.
    int currentRow() const;
    void selectRow(int row);

signals:
    void rowActivated(int row);
    void closed();
    void heightChanged(int height);

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void setNote(const QString &note);

    FindingsModel m_model;
    QTreeView *m_view = nullptr;
    QLabel *m_note = nullptr;
    QLabel *m_notice = nullptr;
};

} // namespace vorni
