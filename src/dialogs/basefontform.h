#pragma once

#include "app/dialogregistry.h"
#include "dialogkit/vornidialog.h"

class QSlider;

namespace vorni {

class Quon3;

// BaseFontForm ("ベースフォントの変更"), modeless: inserts a base-font element, which
// also sets the size that later relative font sizes are judged against.
class BaseFontForm : public VorniDialog
{
    Q_OBJECT
public:
    static constexpr DialogId kId = DialogId::BaseFontForm;
    explicit BaseFontForm(Quon3 &window);

protected:
    void onCancel() override;

private:
    void ok();

    Quon3 &m_window;
    QSlider *m_slider = nullptr;
};

} // namespace vorni
