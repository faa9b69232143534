#include "dialogkit/vornidialog.h"

#include "dialogkit/keyfilter.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QGridLayout>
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

namespace {

// The width at which a window manager shows the whole title: the title in the bold
// application font, centred between up to three buttons a side as many draw it.
int titleBarWidth(const QWidget &dialog)
{
    QFont font = dialog.font();
    font.setBold(true);
    const QFontMetrics metrics(font);
    return metrics.horizontalAdvance(dialog.windowTitle()) + 8 * metrics.height();
}

} // namespace

void VorniDialog::fixSize()
{
    QLayout *top = layout();
    if (!top)
        return;
    top->setSizeConstraint(QLayout::SetFixedSize);
    // As wide as the title at least, the controls spread over that width.
    const QMargins margins = top->contentsMargins();
    const int inner = titleBarWidth(*this) - margins.left() - margins.right();
    auto *box = qobject_cast<QBoxLayout *>(top);
    if (box && (box->direction() == QBoxLayout::TopToBottom || box->direction() == QBoxLayout::BottomToTop)) {
        box->addStrut(inner);
    } else if (auto *grid = qobject_cast<QGridLayout *>(top)) {
        // An empty item: it widens the grid and adds no spacing.
        grid->addItem(new QSpacerItem(inner, 0, QSizePolicy::Fixed, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                      grid->columnCount());
    } else if (box) {
        const int missing = titleBarWidth(*this) - top->totalSizeHint().width();
        if (missing > 0)
            box->addSpacing(missing);
    }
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
