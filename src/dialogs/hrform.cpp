#include "dialogs/hrform.h"

#include "app/quon3.h"
#include "commands/pagekind.h"
#include "dialogkit/keyfilter.h"
#include "markup/html5markup.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>
#include <optional>

namespace vorni {

namespace {

constexpr int kDefaultThickness = 2;
constexpr int kDefaultWidth = 100;
constexpr int kLimit = 100;

const QString kScale = QStringLiteral("0   10   20   30   40   50  60   70   80   90  100");

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

enum class BoxContent { Empty, Number, Other };

// What a number box holds. Numbers above the limit are reported as the limit + 1, so
// that any length of digits compares safely.
BoxContent readBox(const QString &text, int *number)
{
    if (text.isEmpty())
        return BoxContent::Empty;
    for (QChar c : text) {
        if (!isAsciiDigit(c))
            return BoxContent::Other;
    }
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    *number = (!ok || value > kLimit) ? kLimit + 1 : int(value);
    return BoxContent::Number;
}

// A digit typed into a box: a full box takes no more digits; an empty one takes the
// first.
bool takesDigit(const QLineEdit &box, QChar c)
{
    if (!isAsciiDigit(c))
        return false;
    int number = 0;
    return !(readBox(box.text(), &number) == BoxContent::Number && number >= kLimit);
}

} // namespace

HrForm::HrForm(Quon3 &window) : VorniDialog(&window), m_window(window)
{
    setObjectName(QStringLiteral("HrForm"));
    setWindowTitle(QStringLiteral("罫線の設定"));

    auto *grid = new QGridLayout;
    const QString captions[2] = {QStringLiteral("太さ(ﾋﾟｸｾﾙ)"), QStringLiteral("横幅(%)")};
    const int positions[2] = {kDefaultThickness, kDefaultWidth};
    const int arrowSteps[2] = {1, 5};
    const int pageSteps[2] = {5, 10};
    for (int row = 0; row < 2; ++row) {
        const QString index = QStringLiteral("(%1)").arg(row);
        auto *caption = new QLabel(captions[row], this);
        caption->setObjectName(QStringLiteral("Label1") + index);
        auto *scale = new QLabel(kScale, this);
        scale->setObjectName(QStringLiteral("Label2") + index);
        scale->setTextFormat(Qt::PlainText);

        auto *slider = new QSlider(Qt::Horizontal, this);
        slider->setObjectName(QStringLiteral("Slider1") + index);
        slider->setRange(1, kLimit);
        slider->setSingleStep(arrowSteps[row]);
        slider->setPageStep(pageSteps[row]);
        slider->setTickPosition(QSlider::TicksBelow);
        slider->setTickInterval(10);
        slider->setValue(positions[row]);
        slider->setMinimumWidth(scale->sizeHint().width());

        auto *box = new QLineEdit(QString::number(positions[row]), this);
        box->setObjectName(QStringLiteral("Text1") + index);
        box->setAlignment(Qt::AlignRight);
        box->setFixedWidth(box->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 12);
        box->setAccessibleName(captions[row]);
        // Digits only: the input method would hand over text that the key filter never sees.
        closeToInputMethod(*box, [box](QChar c) { return takesDigit(*box, c); });
        box->installEventFilter(this);

        caption->setBuddy(slider);
        scale->setBuddy(slider);

        grid->addWidget(scale, row * 2, 1);
        grid->addWidget(caption, row * 2 + 1, 0);
        grid->addWidget(slider, row * 2 + 1, 1);
        grid->addWidget(box, row * 2 + 1, 2);

        m_sliders[row] = slider;
        m_boxes[row] = box;
        connect(slider, &QSlider::valueChanged, this, [this, row] { sliderChanged(row); });
        connect(box, &QLineEdit::textChanged, this, [this, row] { boxChanged(row); });
    }

    auto *choices = new QHBoxLayout;
    auto *group = new QButtonGroup(this);
    const QString alignments[3] = {QStringLiteral("中央"), QStringLiteral("左寄せ"), QStringLiteral("右寄せ")};
    for (int i = 0; i < 3; ++i) {
        auto *option = new QRadioButton(alignments[i], this);
        option->setObjectName(QStringLiteral("Option1(%1)").arg(i));
        group->addButton(option, i);
        choices->addWidget(option);
        m_options[i] = option;
    }
    choices->addSpacing(16);
    m_noShade = new QCheckBox(QStringLiteral("影なし"), this);
    m_noShade->setObjectName(QStringLiteral("Check1"));
    choices->addWidget(m_noShade);
    choices->addStretch();

    QHBoxLayout *buttons = okCancelRow(QStringLiteral("Command1"), [this] { ok(); });

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(choices);
    layout->addLayout(buttons);
    fixSize();
}

bool HrForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return VorniDialog::eventFilter(watched, event);
    auto *box = qobject_cast<QLineEdit *>(watched);
    if (!box)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    // Enter goes on to the dialog: OK.
    if (isEnterKey(*key))
        return false;
    // Shortcuts such as paste, and keys that type nothing (arrows, Delete), pass.
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QString text = key->text();
    if (text.isEmpty() || text.at(0).unicode() < 32)
        return false;
    return !takesDigit(*box, text.at(0));
}

void HrForm::boxChanged(int row)
{
    QLineEdit *box = m_boxes[row];
    QSlider *slider = m_sliders[row];
    int number = 0;
    switch (readBox(box->text(), &number)) {
    case BoxContent::Empty:
        return;
    case BoxContent::Other:
        // Pasted text that is no number: the box shows its slider again.
        box->setText(QString::number(slider->value()));
        return;
    case BoxContent::Number:
        break;
    }
    // 0 lies below the range; the slider waits for a usable number, as for an empty box.
    if (number < slider->minimum())
        return;
    if (box->text() != QString::number(slider->value()) && number <= kLimit)
        slider->setValue(number);
    if (number >= kLimit) {
        const QString full = QString::number(kLimit);
        if (box->text() != full)
            box->setText(full);
        box->setCursorPosition(int(full.size()));
    }
}

void HrForm::sliderChanged(int row)
{
    const QString position = QString::number(m_sliders[row]->value());
    if (m_boxes[row]->text() != position)
        m_boxes[row]->setText(position);
}

void HrForm::ok()
{
    const int thickness = m_sliders[0]->value();
    const int width = m_sliders[1]->value();
    if (isHtml5Page(m_window)) {
        const html5::Alignment alignment = m_options[1]->isChecked()   ? html5::Alignment::Left
                                           : m_options[2]->isChecked() ? html5::Alignment::Right
                                                                       : html5::Alignment::None;
        m_window.editor().setSelText(html5::horizontalRule(thickness, width, alignment, m_noShade->isChecked()));
        hide();
        return;
    }
    QString attributes;
    if (thickness != kDefaultThickness)
        attributes += QStringLiteral(" size = \"%1\"").arg(thickness);
    if (width != kDefaultWidth)
        attributes += QStringLiteral(" width = \"%1%\"").arg(width);
    if (m_options[1]->isChecked())
        attributes += QStringLiteral(" align = \"left\"");
    else if (m_options[2]->isChecked())
        attributes += QStringLiteral(" align = \"right\"");
    if (m_noShade->isChecked())
        attributes += QStringLiteral(" noshade");
    m_window.editor().setSelText(MarkupModule::HorizontalRule(attributes));
    hide();
}

} // namespace vorni
