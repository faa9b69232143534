#pragma once

#include "app/dialogregistry.h"
#include "dialogkit/vornidialog.h"

#include <array>

class QCheckBox;
class QLineEdit;
class QRadioButton;

namespace vorni {

class Quon3;

// TableForm ("表の作成"): a CSV file, a border, the table's alignment and an optional
// caption; OK inserts the table built from the file named in the file-name box.
class TableForm : public VorniDialog
{
    Q_OBJECT
public:
    static constexpr DialogId kId = DialogId::TableForm;
    explicit TableForm(Quon3 &window);

private:
    void browse();
    void ok();

    Quon3 &m_window;
    QLineEdit *m_file = nullptr;
    QLineEdit *m_caption = nullptr;
    std::array<QRadioButton *, 2> m_captionPlace{};
    QCheckBox *m_border = nullptr;
    std::array<QRadioButton *, 3> m_align{};
};

} // namespace vorni
