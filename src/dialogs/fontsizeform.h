#pragma once

#include "app/dialogregistry.h"
#include "dialogkit/vornidialog.h"

#include <array>

class QLabel;
class QRadioButton;
class QSlider;

namespace vorni {

class Quon3;

// The scale above a slider of sizes 1 to 7, its numbers spaced to stand over the ticks.
extern const QString kDirectSizeScale;

// FontSizeForm ("フォントサイズの変更"), modeless: wraps the selection at the moment of
// OK in a font element of an absolute size or of one relative to the base font.
class FontSizeForm : public VorniDialog
{
    Q_OBJECT
public:
    static constexpr DialogId kId = DialogId::FontSizeForm;
    explicit FontSizeForm(Quon3 &window);

protected:
    void onCancel() override;

private:
    void ok();
    void optionChosen(int option);

    Quon3 &m_window;
    std::array<QRadioButton *, 3> m_options{};
    QLabel *m_scale = nullptr;
    QSlider *m_slider = nullptr;
};

} // namespace vorni
