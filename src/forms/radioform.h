#pragma once

#include "app/dialogregistry.h"

class QLineEdit;
class QListWidget;
class QRadioButton;

namespace vorni {

class Quon3;

// RadioForm: writes a run of radio buttons or check boxes sharing one field name,
// one per caption collected in its list.
class RadioForm : public VorniDialog
{
    Q_OBJECT
public:
    static constexpr DialogId kId = DialogId::RadioForm;

    explicit RadioForm(Quon3 &window);

    QStringList captions() const;

public slots:
    void add();
    void ok();

private:
    Quon3 &m_window;
    QLineEdit *m_entry = nullptr;
    QListWidget *m_list = nullptr;
    QLineEdit *m_fieldName = nullptr;
    QRadioButton *m_checkbox = nullptr;
};

} // namespace vorni
