#include "dialogs/listform.h"

#include "dialogkit/entrylist.h"
#include "dialogkit/keyfilter.h"

#include "app/quon3.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

namespace vorni {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// The start number's rule, for keys and for what an input method commits.
bool isStartDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

} // namespace

ListForm::ListForm(Quon3 &window) : VorniDialog(&window), m_window(window)
{
    setObjectName(QStringLiteral("ListForm"));
    setWindowTitle(QStringLiteral("リストの作成"));

    m_entry = new QLineEdit(this);
    m_entry->setObjectName(QStringLiteral("Text1"));
    m_entry->setAccessibleName(QStringLiteral("項目"));
    m_entry->installEventFilter(this);
    auto *addButton = new QPushButton(QStringLiteral("追加(&A)"), this);
    addButton->setObjectName(QStringLiteral("Command1"));
    connect(addButton, &QPushButton::clicked, this, &ListForm::add);

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("List1"));
    m_list->setSortingEnabled(false);
    m_list->setAccessibleName(QStringLiteral("リスト"));
    m_list->setFixedHeight(m_list->fontMetrics().height() * 7);

    m_unnumbered = new QRadioButton(QStringLiteral("番号なし"), this);
    m_unnumbered->setObjectName(QStringLiteral("Option1(0)"));
    m_unnumbered->setChecked(true);
    m_numbered = new QRadioButton(QStringLiteral("番号付き"), this);
    m_numbered->setObjectName(QStringLiteral("Option1(1)"));
    auto *group = new QButtonGroup(this);
    group->addButton(m_unnumbered, 0);
    group->addButton(m_numbered, 1);

    auto *startLabel = new QLabel(QStringLiteral("開始番号"), this);
    startLabel->setObjectName(QStringLiteral("Label1"));
    m_start = new QLineEdit(this);
    m_start->setObjectName(QStringLiteral("Text2"));
    m_start->setAlignment(Qt::AlignRight);
    m_start->setEnabled(false);
    m_start->setFixedWidth(m_start->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 12);
    closeToInputMethod(*m_start, isStartDigit);
    m_start->installEventFilter(this);
    startLabel->setBuddy(m_start);
    // The start number stays in its box while disabled, for a later switch back.
    connect(m_numbered, &QRadioButton::toggled, m_start, &QLineEdit::setEnabled);

    auto *okButton = new QPushButton(QStringLiteral("OK"), this);
    okButton->setObjectName(QStringLiteral("Command2(0)"));
    auto *cancelButton = new QPushButton(QStringLiteral("キャンセル"), this);
    cancelButton->setObjectName(QStringLiteral("Command2(1)"));
    okButton->setDefault(true);
    connect(okButton, &QPushButton::clicked, this, &ListForm::ok);
    connect(cancelButton, &QPushButton::clicked, this, &ListForm::onCancel);

    auto *layout = new QGridLayout(this);
    auto *top = new QHBoxLayout;
    top->addWidget(m_entry, 1);
    top->addWidget(addButton);
    layout->addLayout(top, 0, 0);
    layout->addWidget(m_list, 1, 0);
    auto *choices = new QHBoxLayout;
    choices->addWidget(m_unnumbered);
    choices->addWidget(m_numbered);
    choices->addStretch();
    choices->addWidget(startLabel);
    choices->addWidget(m_start);
    layout->addLayout(choices, 2, 0);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    layout->addLayout(buttons, 3, 0);
    m_entry->setMinimumWidth(260);
    fixSize();
}

bool ListForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return VorniDialog::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    if (watched == m_entry) {
        if (!isEnterKey(*key) || isComposing(*m_entry))
            return false;
        add();
        return true;
    }
    if (watched != m_start)
        return false;
    // Enter goes on to the dialog: OK.
    if (isEnterKey(*key))
        return false;
    // Shortcuts such as paste, and keys that type nothing, pass.
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QString text = key->text();
    if (text.isEmpty() || text.at(0).unicode() < 32)
        return false;
    return !isStartDigit(text.at(0));
}

void ListForm::add()
{
    appendEntry(*m_entry, *m_list);
}

void ListForm::ok()
{
    const bool numbered = m_numbered->isChecked();
    const QString open = numbered ? QStringLiteral("<ol>") : QStringLiteral("<ul>");
    const QString close = numbered ? QStringLiteral("</ol>") : QStringLiteral("</ul>");
    QString firstMark = QStringLiteral("<li>");
    if (numbered && !m_start->text().isEmpty())
        firstMark = QStringLiteral("<li value = ") + m_start->text() + QLatin1Char('>');

    EditorControl &editor = m_window.editor();
    {
        EditorControl::EditGroup group(editor);
        editor.setSelText(open + kCrLf);
        // With no entries an empty first item is written all the same.
        editor.setSelText(firstMark + (m_list->count() > 0 ? m_list->item(0)->text() : QString()) + kCrLf);
        for (int i = 1; i < m_list->count(); ++i)
            editor.setSelText(QStringLiteral("<li>") + m_list->item(i)->text() + kCrLf);
        editor.setSelText(close + kCrLf);
    }
    m_list->clear();
    hide();
}

} // namespace vorni
