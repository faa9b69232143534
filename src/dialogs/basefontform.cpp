#include "dialogs/basefontform.h"

#include "app/quon3.h"
#include "dialogkit/keyfilter.h"
#include "dialogs/fontsizeform.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

namespace vorni {

BaseFontForm::BaseFontForm(Quon3 &window) : VorniDialog(&window), m_window(window)
{
    setObjectName(QStringLiteral("BaseFontForm"));
    setWindowTitle(QStringLiteral("ベースフォントの変更"));

    auto *scale = new QLabel(kDirectSizeScale, this);
    scale->setObjectName(QStringLiteral("Label1"));
    scale->setTextFormat(Qt::PlainText);
    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setObjectName(QStringLiteral("Slider1"));
    m_slider->setRange(1, 7);
    m_slider->setSingleStep(1);
    m_slider->setPageStep(1);
    m_slider->setTickPosition(QSlider::TicksBelow);
    m_slider->setTickInterval(1);
    m_slider->setValue(1);
    m_slider->setMinimumWidth(scale->sizeHint().width() + 16);
    m_slider->setAccessibleName(windowTitle());
    onEnter(*m_slider, [this] { ok(); });
    scale->setBuddy(m_slider);

    QHBoxLayout *buttons = okCancelRow(QStringLiteral("Command1"), [this] { ok(); });

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(scale);
    layout->addWidget(m_slider);
    layout->addLayout(buttons);
    fixSize();
}

void BaseFontForm::ok()
{
    m_slider->setFocus();
    m_window.editor().setSelText(m_window.markup().BaseFontTag(qint16(m_slider->value())));
    hide();
}

void BaseFontForm::onCancel()
{
    m_slider->setFocus();
    hide();
}

} // namespace vorni
