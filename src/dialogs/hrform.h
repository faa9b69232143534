#pragma once

#include "app/dialogregistry.h"
#include "dialogkit/vornidialog.h"

#include <array>

class QCheckBox;
class QLineEdit;
class QRadioButton;
class QSlider;

namespace vorni {

class Quon3;

// HrForm ("罫線の設定"): thickness, width, alignment and shading of one horizontal
// rule. Each quantity has a slider and a number box that follow each other; the rule
// is always built from the sliders.
class HrForm : public VorniDialog
{
    Q_OBJECT
public:
    static constexpr DialogId kId = DialogId::HrForm;
    explicit HrForm(Quon3 &window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ok();
    void boxChanged(int row);
    void sliderChanged(int row);

    Quon3 &m_window;
    std::array<QSlider *, 2> m_sliders{};
    std::array<QLineEdit *, 2> m_boxes{};
    std::array<QRadioButton *, 3> m_options{};
    QCheckBox *m_noShade = nullptr;
};

} // namespace vorni
