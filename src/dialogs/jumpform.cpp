#include "dialogs/jumpform.h"

#include "app/quon3.h"
#include "dialogkit/keyfilter.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vorni {

JumpForm::JumpForm(Quon3 &window) : VorniDialog(&window)
{
    setObjectName(QStringLiteral("JumpForm"));
    setWindowTitle(QStringLiteral("ジャンプ先の設定"));

    auto *label = new QLabel(QStringLiteral("ジャンプ先"), this);
    label->setObjectName(QStringLiteral("Label1"));
    m_combo = new QComboBox(this);
    m_combo->setObjectName(QStringLiteral("Combo1"));
    m_combo->setEditable(true);
    // The list grows only by OK, with its own duplicate rule.
    m_combo->setInsertPolicy(QComboBox::NoInsert);
    // Keywords count their letter case: the field keeps what was typed, never completed
    // from the list nor swapped for an entry that differs in case when editing ends.
    m_combo->setCompleter(nullptr);
    m_combo->setMinimumContentsLength(24);
    label->setBuddy(m_combo);

    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("Command1(0)"));
    auto *cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    cancel->setObjectName(QStringLiteral("Command1(1)"));
    m_ok->setDefault(true);

    auto *field = new QHBoxLayout;
    field->addWidget(label);
    field->addWidget(m_combo, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(field);
    layout->addLayout(buttons);

    connect(m_ok, &QPushButton::clicked, this, &JumpForm::ok);
    connect(cancel, &QPushButton::clicked, this, &JumpForm::onCancel);
    onEnter(*m_combo, [this] { m_ok->click(); });
    onEnter(*m_combo->lineEdit(), [this] { m_ok->click(); });

    m_combo->setEditText(QString());
    fixSize();
}

QString JumpForm::text() const
{
    return m_combo->currentText();
}

QStringList JumpForm::keywords() const
{
    QStringList list;
    for (int i = 0; i < m_combo->count(); ++i)
        list << m_combo->itemText(i);
    return list;
}

void JumpForm::ok()
{
    const QString keyword = text();
    // Whole strings, letter case counting: "top" and "Top" are two keywords. The
    // empty keyword is listed like any other.
    if (!keywords().contains(keyword, Qt::CaseSensitive)) {
        m_combo->addItem(keyword);
        // Adding the first item selects it, which would rewrite the field.
        m_combo->setEditText(keyword);
    }
    hide();
}

void JumpForm::onCancel()
{
    hide();
    m_combo->setEditText(QString());
}

} // namespace vorni
