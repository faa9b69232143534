#include "dialogkit/vornidialog.h"

#include <QCloseEvent>
#include <QHBoxLayout>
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
    okButton->setAutoDefault(false);
    cancelButton->setAutoDefault(false);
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

void VorniDialog::reject()
{
    onCancel();
}

} // namespace vorni
