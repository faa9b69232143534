/*
 * Declares the dialog that turns a caption and a choice of reset or submit into one HTML input
 * element.
 */
#pragma once

#include "app/dialogregistry.h"

class QLineEdit;
class QPushButton;
class QRadioButton;

namespace vorni {

class Quon3;

// CommandForm: writes a reset or submit button.
class CommandForm : public VorniDialog
{
    Q_OBJECT
public:
    static constexpr DialogId kId = DialogId::CommandForm;

    explicit CommandForm(Quon3 &window);

    // Static, so the text can be built without a dialog; it ends in CR LF.
    static QString markup(const QString &caption, bool submit);

public slots:
    void ok();

private:
    Quon3 &m_window;
    QLineEdit *m_caption = nullptr;
    QRadioButton *m_reset = nullptr;
    QRadioButton *m_submit = nullptr;
};

} // namespace vorni
