#pragma once

#include "app/dialogregistry.h"

class QLineEdit;
class QListWidget;

namespace vorni {

class Quon3;

// SelectForm: writes a selection menu with one option per item collected in its list;
// the item chosen in the list is the preselected option.
class SelectForm : public VorniDialog
{
    Q_OBJECT
public:
    static constexpr DialogId kId = DialogId::SelectForm;

    explicit SelectForm(Quon3 &window);

    QStringList items() const;

public slots:
    void add();
    void ok();

private:
    Quon3 &m_window;
    QLineEdit *m_entry = nullptr;
    QListWidget *m_list = nullptr;
    QLineEdit *m_fieldName = nullptr;
};

} // namespace vorni
