#include "dialogs/addressform.h"

#include "app/quon3.h"
#include "dialogkit/keyfilter.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vorni {

namespace {

bool isBareScheme(const QString &text)
{
    return text == QLatin1String("http://") || text == QLatin1String("ftp://");
}

} // namespace

AddressForm::AddressForm(Quon3 &window) : VorniDialog(&window)
{
    setObjectName(QStringLiteral("AddressForm"));
    setWindowTitle(QStringLiteral("アドレスの設定"));

    m_combo = new QComboBox(this);
    m_combo->setObjectName(QStringLiteral("Combo1"));
    m_combo->setEditable(true);
    // Enter confirms the dialog; it must not grow the fixed list.
    m_combo->setInsertPolicy(QComboBox::NoInsert);
    // What was typed is the address: no completion from the fixed entries, and no
    // swap for an entry that differs in letter case when editing ends.
    m_combo->setCompleter(nullptr);
    m_combo->setMinimumContentsLength(32);
    m_combo->addItems({QString(), QStringLiteral("http://"), QStringLiteral("ftp://")});
    m_combo->setAccessibleName(QStringLiteral("アドレス"));

    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("Command1(0)"));
    auto *cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    cancel->setObjectName(QStringLiteral("Command1(1)"));
    m_ok->setDefault(true);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_combo);
    layout->addLayout(buttons);

    connect(m_ok, &QPushButton::clicked, this, &AddressForm::ok);
    connect(cancel, &QPushButton::clicked, this, &AddressForm::onCancel);
    // Picking an entry puts it into the field and makes it the chosen one; any typing
    // afterwards leaves no entry chosen.
    connect(m_combo, &QComboBox::activated, this, [this](int index) {
        setFieldText(m_combo->itemText(index));
        m_chosen = index;
    });
    connect(m_combo->lineEdit(), &QLineEdit::textEdited, this, [this] { m_chosen = -1; });
    onEnter(*m_combo, [this] { m_ok->click(); });
    onEnter(*m_combo->lineEdit(), [this] { m_ok->click(); });

    setFieldText(m_combo->itemText(0));
    fixSize();
}

QString AddressForm::text() const
{
    return m_combo->currentText();
}

void AddressForm::setFieldText(const QString &text)
{
    m_combo->setEditText(text);
}

void AddressForm::resetToFirstEntry()
{
    setFieldText(m_combo->itemText(0));
    m_chosen = -1;
}

void AddressForm::ok()
{
    if (isBareScheme(text()))
        return;
    hide();
}

void AddressForm::onCancel()
{
    setFieldText(m_chosen >= 0 ? m_combo->itemText(m_chosen) : QString());
    hide();
}

} // namespace vorni
