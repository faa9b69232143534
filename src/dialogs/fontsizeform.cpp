#include "dialogs/fontsizeform.h"

#include "app/quon3.h"
#include "commands/pagekind.h"
#include "dialogkit/keyfilter.h"
#include "markup/html5markup.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>
#include <optional>

namespace vorni {

const QString kDirectSizeScale = QStringLiteral("1        2       3        4        5        6       7");

namespace {

const QString kRelativeSizeScale = QStringLiteral("1          2         3          4         5          6");

enum Option { Direct, Plus, Minus };

} // namespace

FontSizeForm::FontSizeForm(Quon3 &window) : VorniDialog(&window), m_window(window)
{
    setObjectName(QStringLiteral("FontSizeForm"));
    setWindowTitle(QStringLiteral("フォントサイズの変更"));

    auto *group = new QButtonGroup(this);
    auto *optionRow = new QHBoxLayout;
    const QString captions[3] = {QStringLiteral("直接指定"), QStringLiteral("＋"), QStringLiteral("－")};
    for (int i = 0; i < 3; ++i) {
        m_options[i] = new QRadioButton(captions[i], this);
        m_options[i]->setObjectName(QStringLiteral("Option1(%1)").arg(i));
        // Enter on an option acts as OK.
        onEnter(*m_options[i], [this] { ok(); });
        group->addButton(m_options[i], i);
        optionRow->addWidget(m_options[i]);
    }
    optionRow->addStretch();

    m_scale = new QLabel(this);
    m_scale->setObjectName(QStringLiteral("Label1"));
    m_scale->setTextFormat(Qt::PlainText);
    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setObjectName(QStringLiteral("Slider1"));
    m_slider->setRange(1, 7);
    m_slider->setSingleStep(1);
    m_slider->setPageStep(1);
    m_slider->setTickPosition(QSlider::TicksBelow);
    m_slider->setTickInterval(1);
    m_slider->setValue(1);
    m_slider->setAccessibleName(windowTitle());
    onEnter(*m_slider, [this] { ok(); });
    m_scale->setBuddy(m_slider);

    QHBoxLayout *buttons = okCancelRow(QStringLiteral("Command1"), [this] { ok(); });

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(optionRow);
    layout->addWidget(m_scale);
    layout->addWidget(m_slider);
    layout->addLayout(buttons);

    m_options[Direct]->setChecked(true);
    optionChosen(Direct);
    // Arrow keys and clicks both select an option; either way the rule follows it.
    for (int i = 0; i < 3; ++i)
        connect(m_options[i], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on)
                optionChosen(i);
        });
    m_slider->setMinimumWidth(m_scale->fontMetrics().horizontalAdvance(kRelativeSizeScale) + 16);
    fixSize();
}

void FontSizeForm::optionChosen(int option)
{
    if (option == Direct) {
        m_scale->setText(kDirectSizeScale);
        m_slider->setMaximum(7);
    } else {
        m_scale->setText(kRelativeSizeScale);
        // A slider at 7 moves to 6 with its range.
        m_slider->setMaximum(6);
    }
}

void FontSizeForm::ok()
{
    m_slider->setFocus();
    std::optional<QString> sign;
    if (m_options[Plus]->isChecked())
        sign = QStringLiteral("+");
    else if (m_options[Minus]->isChecked())
        sign = QStringLiteral("-");
    EditorControl &editor = m_window.editor();
    const qint16 size = qint16(m_slider->value());
    if (isHtml5Page(m_window))
        editor.setSelText(html5::fontSize(editor.SelText(), m_window.markup().FontSizeLevel(size, sign)));
    else
        editor.setSelText(m_window.markup().FontSizeTag(editor.SelText(), size, sign));
    hide();
}

void FontSizeForm::onCancel()
{
    m_slider->setFocus();
    hide();
}

} // namespace vorni
