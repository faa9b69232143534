#pragma once

#include "app/dialogregistry.h"
#include "dialogkit/vornidialog.h"

class QLineEdit;
class QListWidget;
class QRadioButton;

namespace vorni {

class Quon3;

// ListForm ("リストの作成"): collects list entries one by one, then writes the whole
// list, unnumbered or numbered with an optional start number. The entries are written
// exactly as typed.
class ListForm : public VorniDialog
{
    Q_OBJECT
public:
    static constexpr DialogId kId = DialogId::ListForm;
    explicit ListForm(Quon3 &window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void add();
    void ok();

    Quon3 &m_window;
    QLineEdit *m_entry = nullptr;
    QListWidget *m_list = nullptr;
    QRadioButton *m_unnumbered = nullptr;
    QRadioButton *m_numbered = nullptr;
    QLineEdit *m_start = nullptr;
};

} // namespace vorni
