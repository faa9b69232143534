#include "platform/vornidialog.h"

#include "platform/keyfilter.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>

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

QHBoxLayout *VorniDialog::okCancelRow(const QString &arrayName, const std::function<void()> &ok)
{
    auto *okButton = new QPushButton(QStringLiteral("OK"), this);
    okButton->setObjectName(arrayName + QStringLiteral("(0)"));
    auto *cancelButton = new QPushButton(QStringLiteral("キャンセル"), this);
    cancelButton->setObjectName(arrayName + QStringLiteral("(1)"));
    okButton->setDefault(true);
    connect(okButton, &QPushButton::clicked, this, ok);
    connect(cancelButton, &QPushButton::clicked, this, [this] { onCancel(); });
    auto *row = new QHBoxLayout;
    row->addWidget(okButton);
    row->addStretch();
    row->addWidget(cancelButton);
    return row;
}

void VorniDialog::closeEvent(QCloseEvent *event)
{
    event->accept();
    hide();
    emit closedByCloseBox();
}

void VorniDialog::showEvent(QShowEvent *event)
{
    // Every control, those made after the constructor included.
    for (QWidget *control : findChildren<QWidget *>())
        followComposition(*control);
    QDialog::showEvent(event);
}

void VorniDialog::keyPressEvent(QKeyEvent *event)
{
    // Reaches the dialog only when the control had no use for it.
    const QWidget *focus = focusWidget();
    if (isEnterKey(*event) && focus && isComposing(*focus)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void VorniDialog::reject()
{
    onCancel();
}

} // namespace vorni
