#pragma once

#include "app/dialogregistry.h"

class QComboBox;
class QPushButton;

namespace vorni {

class Quon3;

// JumpForm: asks for the keyword of an in-page jump target and remembers every
// keyword confirmed so far. Its one caller reads text() once it has hidden itself.
class JumpForm : public VorniDialog
{
    Q_OBJECT
public:
    static constexpr DialogId kId = DialogId::JumpForm;

    explicit JumpForm(Quon3 &window);

    QString text() const;
    // The confirmed keywords, oldest first.
    QStringList keywords() const;

public slots:
    void ok();

protected:
    void onCancel() override;

private:
    QComboBox *m_combo = nullptr;
    QPushButton *m_ok = nullptr;
};

} // namespace vorni
