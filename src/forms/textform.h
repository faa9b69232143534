#pragma once

#include "app/dialogregistry.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace vorni {

class Quon3;

// TextForm: writes a one-line text box, a password box or a text area.
class TextForm : public VorniDialog
{
    Q_OBJECT
public:
    static constexpr DialogId kId = DialogId::TextForm;

    explicit TextForm(Quon3 &window);

    // The markup for the fields as they stand, or "" while OK must refuse them.
    static QString markup(const QString &name, const QString &rows, const QString &columns, bool hidden);

public slots:
    void ok();

private:
    Quon3 &m_window;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_rows = nullptr;
    QLineEdit *m_columns = nullptr;
    QCheckBox *m_hidden = nullptr;
    QPushButton *m_ok = nullptr;
};

} // namespace vorni
