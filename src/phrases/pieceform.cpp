#include "phrases/pieceform.h"

#include "app/quon3.h"
#include "dialogkit/keyfilter.h"

#include <QEvent>
#include <QGridLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace vorni {

namespace {

const QString kBlank = QStringLiteral(" ");

QPushButton *button(const QString &name, const QString &caption, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    return b;
}

} // namespace

PieceForm::PieceForm(Quon3 &window) : VorniDialog(&window)
{
    setObjectName(QStringLiteral("PieceForm"));
    setWindowTitle(QStringLiteral("短文の登録"));

    m_text = new QLineEdit(this);
    m_text->setObjectName(QStringLiteral("Text1"));
    m_text->setAccessibleName(QStringLiteral("短文"));
    m_text->setMinimumWidth(220);
    m_register = button(QStringLiteral("Command1"), QStringLiteral("登録"), this);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("List1"));
    m_list->setAccessibleName(QStringLiteral("登録された短文"));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_delete = button(QStringLiteral("Command3"), QStringLiteral("削除"), this);
    m_ok = button(QStringLiteral("Command2(0)"), QStringLiteral("OK"), this);
    m_cancel = button(QStringLiteral("Command2(1)"), QStringLiteral("キャンセル"), this);
    m_ok->setDefault(true);

    auto *grid = new QGridLayout(this);
    grid->addWidget(m_text, 0, 0, 1, 2);
    grid->addWidget(m_register, 0, 2);
    grid->addWidget(m_list, 1, 0, 1, 3);
    grid->addWidget(m_delete, 2, 0);
    grid->addWidget(m_ok, 2, 1);
    grid->addWidget(m_cancel, 2, 2);

    // Load: the main list as it is, filled up to nine slots; an empty slot holds " "
    // so that the file written after OK keeps every phrase in its slot.
    QStringList loaded = window.phrases();
    while (loaded.size() < kSlots)
        loaded.append(kBlank);
    for (int row = 0; row < loaded.size(); ++row) {
        auto *item = new QListWidgetItem(isEmptySlot(loaded[row]) ? kBlank : loaded[row], m_list);
        // Lines past the ninth (a phrase file edited by hand) are shown but are no
        // slots: OK does not copy them back, so they cannot be chosen or edited.
        if (row >= kSlots)
            item->setFlags(item->flags() & ~(Qt::ItemIsSelectable | Qt::ItemIsEnabled));
    }
    m_list->setFixedHeight(m_list->sizeHintForRow(0) * kSlots + 2 * m_list->frameWidth());

    // The list never keeps the keyboard: typing always goes to the entry field. It
    // comes last in the tab chain so that Tab still reaches every button.
    setTabOrder(m_text, m_register);
    setTabOrder(m_register, m_delete);
    setTabOrder(m_delete, m_ok);
    setTabOrder(m_ok, m_cancel);
    setTabOrder(m_cancel, m_list);
    m_list->installEventFilter(this);
    m_text->installEventFilter(this);

    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) {
        if (QListWidgetItem *item = m_list->item(row))
            showSlotText(item->text());
    });
    // A click on the slot that is already chosen shows its text again.
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        if (item == m_list->currentItem())
            showSlotText(item->text());
    });
    connect(m_text, &QLineEdit::textEdited, this, [this] { m_blankShown = false; });
    connect(m_register, &QPushButton::clicked, this, &PieceForm::registerEntry);
    connect(m_delete, &QPushButton::clicked, this, &PieceForm::deleteEntry);
    connect(m_ok, &QPushButton::clicked, this, [this] {
        m_confirmed = true;
        hide();
    });
    connect(m_cancel, &QPushButton::clicked, this, &PieceForm::onCancel);

    chooseSlot(0);
    fixSize();
}

void PieceForm::showSlotText(const QString &text)
{
    m_text->setText(text);
    // The blank of an empty slot stands selected, so that typing replaces it.
    m_blankShown = text == kBlank;
    if (m_blankShown)
        m_text->selectAll();
}

void PieceForm::dropBlankBeforeTyping(QEvent *event)
{
    if (!m_blankShown || m_text->text() != kBlank)
        return;
    bool types = false;
    switch (event->type()) {
    case QEvent::KeyPress: {
        const auto *key = static_cast<QKeyEvent *>(event);
        const QString typed = key->text();
        types = key->matches(QKeySequence::Paste)
            || (!typed.isEmpty() && typed.front() >= QLatin1Char(' ') && typed.front() != QChar(0x7f)
                && !(key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)));
        break;
    }
    case QEvent::InputMethod:
        types = !static_cast<QInputMethodEvent *>(event)->commitString().isEmpty();
        break;
    case QEvent::Drop:
        types = true;
        break;
    case QEvent::ContextMenu:
        // The menu's paste then replaces the blank too.
        m_text->selectAll();
        return;
    default:
        return;
    }
    // Typed next to the blank, after a click into the field moved the caret: the text
    // goes in on its own all the same.
    if (types)
        m_text->clear();
}

QStringList PieceForm::entries() const
{
    QStringList result;
    for (int row = 0; row < m_list->count(); ++row)
        result.append(m_list->item(row)->text());
    return result;
}

void PieceForm::chooseSlot(int row)
{
    m_list->setCurrentRow(row);
}

int PieceForm::chosenSlot() const
{
    const int row = m_list->currentRow();
    return row >= 0 && row < kSlots ? row : -1;
}

void PieceForm::registerEntry()
{
    const QString text = m_text->text();
    if (isEmptyPhrase(text))
        return;
    const int slot = chosenSlot();
    if (slot < 0)
        return;
    m_list->item(slot)->setText(text);
    // At the last slot the choice stays, and with it the registered text.
    if (slot < kSlots - 1)
        chooseSlot(slot + 1);
}

void PieceForm::deleteEntry()
{
    const int slot = chosenSlot();
    if (slot < 0)
        return;
    for (int i = slot; i < kSlots - 1; ++i)
        m_list->item(i)->setText(m_list->item(i + 1)->text());
    m_list->item(kSlots - 1)->setText(kBlank);
    m_text->clear();
    m_blankShown = false;
}

void PieceForm::onCancel()
{
    m_confirmed = false;
    hide();
}

bool PieceForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list && event->type() == QEvent::FocusIn) {
        m_text->setFocus(Qt::OtherFocusReason);
        return false;
    }
    if (watched == m_text && event->type() == QEvent::KeyPress) {
        if (isEnterKey(*static_cast<QKeyEvent *>(event)) && !isComposing(*m_text)) {
            // Enter registers and goes no further: it must not reach OK.
            registerEntry();
            return true;
        }
    }
    if (watched == m_text)
        dropBlankBeforeTyping(event);
    return VorniDialog::eventFilter(watched, event);
}

} // namespace vorni
