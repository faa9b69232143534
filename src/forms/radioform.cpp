#include "forms/radioform.h"

#include "app/quon3.h"
#include "dialogkit/entrylist.h"
#include "dialogkit/keyfilter.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

namespace vorni {

RadioForm::RadioForm(Quon3 &window) : VorniDialog(&window), m_window(window)
{
    setObjectName(QStringLiteral("RadioForm"));
    setWindowTitle(QStringLiteral("ラジオボタン / チェックボックスの設定"));

    auto *entryLabel = new QLabel(QStringLiteral("ボタンのキャプション"), this);
    entryLabel->setObjectName(QStringLiteral("Label1"));
    m_entry = new QLineEdit(this);
    m_entry->setObjectName(QStringLiteral("Text1"));
    entryLabel->setBuddy(m_entry);
    auto *addButton = new QPushButton(QStringLiteral("追加(&A)"), this);
    addButton->setObjectName(QStringLiteral("Command1"));

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("List1"));
    m_list->setAccessibleName(QStringLiteral("ボタンのキャプション"));
    m_list->setFixedHeight(120);

    auto *nameLabel = new QLabel(QStringLiteral("フィールド名"), this);
    nameLabel->setObjectName(QStringLiteral("Label2"));
    m_fieldName = new QLineEdit(this);
    m_fieldName->setObjectName(QStringLiteral("Text2"));
    nameLabel->setBuddy(m_fieldName);

    auto *radio = new QRadioButton(QStringLiteral("ラジオボタン"), this);
    radio->setObjectName(QStringLiteral("Option1(0)"));
    m_checkbox = new QRadioButton(QStringLiteral("チェックボックス"), this);
    m_checkbox->setObjectName(QStringLiteral("Option1(1)"));
    auto *group = new QButtonGroup(this);
    group->addButton(radio, 0);
    group->addButton(m_checkbox, 1);
    radio->setChecked(true);

    auto *okButton = new QPushButton(QStringLiteral("OK"), this);
    okButton->setObjectName(QStringLiteral("Command2(0)"));
    auto *cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    cancel->setObjectName(QStringLiteral("Command2(1)"));
    okButton->setDefault(true);

    auto *grid = new QGridLayout(this);
    grid->addWidget(entryLabel, 0, 0, 1, 2);
    grid->addWidget(m_entry, 1, 0);
    grid->addWidget(addButton, 1, 1);
    grid->addWidget(m_list, 2, 0, 1, 2);
    grid->addWidget(nameLabel, 3, 0, 1, 2);
    grid->addWidget(m_fieldName, 4, 0, 1, 2);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(radio);
    bottom->addWidget(m_checkbox);
    bottom->addStretch();
    bottom->addWidget(okButton);
    bottom->addWidget(cancel);
    grid->addLayout(bottom, 5, 0, 1, 2);

    connect(addButton, &QPushButton::clicked, this, &RadioForm::add);
    connect(okButton, &QPushButton::clicked, this, &RadioForm::ok);
    connect(cancel, &QPushButton::clicked, this, &RadioForm::onCancel);
    onEnter(*m_entry, [this] { add(); });
    onEnter(*m_fieldName, [this] { ok(); });

    fixSize();
}

QStringList RadioForm::captions() const
{
    return entryTexts(*m_list);
}

void RadioForm::add()
{
    appendEntry(*m_entry, *m_list);
}

void RadioForm::ok()
{
    const QString head = m_checkbox->isChecked() ? QStringLiteral("<input type = \"checkbox\"") : QStringLiteral("<input type = \"radio\"");
    const QString name = m_fieldName->text();
    const QString namePart = name.isEmpty() ? QString() : QStringLiteral(" name = \"") + name + QStringLiteral("\"");
    EditorControl &editor = m_window.editor();
    // Every line lands after the one before; together they are one undo step.
    EditorControl::EditGroup group(editor);
    for (const QString &caption : captions())
        editor.setSelText(head + namePart + QStringLiteral(" Value = \"") + caption + QStringLiteral("\">") + caption + QStringLiteral("\r\n"));
    hide();
}

} // namespace vorni
