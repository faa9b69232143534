#include "platform/vornidialog.h"

#include <QCloseEvent>
#include <QLayout>

namespace vorni {

void MakeTopmost(QWidget &form)
{
    const bool visible = form.isVisible();
    form.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // Changing a window flag hides a shown window; bring it back where it was.
    if (visible)
        form.show();
}

VorniDialog::VorniDialog(QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    MakeTopmost(*this);
}

void VorniDialog::fixSize()
{
    if (layout())
        layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void VorniDialog::closeEvent(QCloseEvent *event)
{
    event->accept();
    hide();
    emit closedByCloseBox();
}

void VorniDialog::reject()
{
    onCancel();
}

} // namespace vorni
