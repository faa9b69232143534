#include "forms/selectform.h"

#include "app/quon3.h"
#include "commands/pagekind.h"
#include "dialogkit/entrylist.h"
#include "dialogkit/keyfilter.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace vorni {

SelectForm::SelectForm(Quon3 &window) : VorniDialog(&window), m_window(window)
{
    setObjectName(QStringLiteral("SelectForm"));
    setWindowTitle(QStringLiteral("選択メニューの追加"));

    auto *entryLabel = new QLabel(QStringLiteral("メニュー項目"), this);
    entryLabel->setObjectName(QStringLiteral("Label1"));
    m_entry = new QLineEdit(this);
    m_entry->setObjectName(QStringLiteral("Text1"));
    entryLabel->setBuddy(m_entry);
    auto *addButton = new QPushButton(QStringLiteral("追加(&A)"), this);
    addButton->setObjectName(QStringLiteral("Command1"));

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("List1"));
    m_list->setAccessibleName(QStringLiteral("メニュー項目"));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setFixedHeight(120);

    auto *nameLabel = new QLabel(QStringLiteral("フィールド名"), this);
    nameLabel->setObjectName(QStringLiteral("Label2"));
    m_fieldName = new QLineEdit(this);
    m_fieldName->setObjectName(QStringLiteral("Text2"));
    nameLabel->setBuddy(m_fieldName);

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
    bottom->addStretch();
    bottom->addWidget(okButton);
    bottom->addWidget(cancel);
    grid->addLayout(bottom, 5, 0, 1, 2);

    connect(addButton, &QPushButton::clicked, this, &SelectForm::add);
    connect(okButton, &QPushButton::clicked, this, &SelectForm::ok);
    connect(cancel, &QPushButton::clicked, this, &SelectForm::onCancel);
    onEnter(*m_entry, [this] { add(); });
    onEnter(*m_fieldName, [this] { ok(); });

    fixSize();
}

QStringList SelectForm::items() const
{
    return entryTexts(*m_list);
}

void SelectForm::add()
{
    appendEntry(*m_entry, *m_list);
}

void SelectForm::ok()
{
    const QString name = m_fieldName->text();
    if (m_list->count() == 0 || name.isEmpty())
        return;
    // An option without a label shows as an empty line of the menu: an HTML5 page
    // shows each item's text there too.
    const bool labelled = isHtml5Page(m_window);
    EditorControl &editor = m_window.editor();
    EditorControl::EditGroup group(editor);
    editor.setSelText(QStringLiteral("<select name = \"") + name + QStringLiteral("\">\r\n"));
    for (int i = 0; i < m_list->count(); ++i) {
        const QListWidgetItem *item = m_list->item(i);
        const QString start = item->isSelected() ? QStringLiteral("<option selected value = \"") : QStringLiteral("<option value = \"");
        editor.setSelText(start + item->text() + QStringLiteral("\">") + (labelled ? item->text() : QString())
                          + QStringLiteral("\r\n"));
    }
    editor.setSelText(QStringLiteral("</select>\r\n"));
    hide();
}

} // namespace vorni
