#include "forms/commandform.h"

#include "app/quon3.h"
#include "dialogkit/keyfilter.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace vorni {

CommandForm::CommandForm(Quon3 &window) : VorniDialog(&window), m_window(window)
{
    setObjectName(QStringLiteral("CommandForm"));
    setWindowTitle(QStringLiteral("コマンドボタンの設定"));

    auto *label = new QLabel(QStringLiteral("ボタンに表示する文字列"), this);
    label->setObjectName(QStringLiteral("Label1"));
    m_caption = new QLineEdit(this);
    m_caption->setObjectName(QStringLiteral("Text1"));
    label->setBuddy(m_caption);

    m_reset = new QRadioButton(QStringLiteral("リセットボタン"), this);
    m_reset->setObjectName(QStringLiteral("Option1(0)"));
    m_submit = new QRadioButton(QStringLiteral("送信ボタン"), this);
    m_submit->setObjectName(QStringLiteral("Option1(1)"));
    auto *group = new QButtonGroup(this);
    group->addButton(m_reset, 0);
    group->addButton(m_submit, 1);
    m_reset->setChecked(true);

    auto *okButton = new QPushButton(QStringLiteral("OK"), this);
    okButton->setObjectName(QStringLiteral("Command1(0)"));
    auto *cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    cancel->setObjectName(QStringLiteral("Command1(1)"));
    okButton->setDefault(true);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_reset);
    bottom->addWidget(m_submit);
    bottom->addStretch();
    bottom->addWidget(okButton);
    bottom->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(m_caption);
    layout->addLayout(bottom);

    connect(okButton, &QPushButton::clicked, this, &CommandForm::ok);
    connect(cancel, &QPushButton::clicked, this, &CommandForm::onCancel);
    for (QWidget *w : std::initializer_list<QWidget *>{m_caption, m_reset, m_submit})
        onEnter(*w, [this] { ok(); });

    fixSize();
}

QString CommandForm::markup(const QString &caption, bool submit)
{
    QString text = submit ? QStringLiteral("<input type = \"submit\"") : QStringLiteral("<input type = \"reset\"");
    text += caption.isEmpty() ? QStringLiteral(">") : QStringLiteral(" value = \"") + caption + QStringLiteral("\">");
    return text + QStringLiteral("\r\n");
}

void CommandForm::ok()
{
    m_window.editor().setSelText(markup(m_caption->text(), m_submit->isChecked()));
    hide();
}

} // namespace vorni
