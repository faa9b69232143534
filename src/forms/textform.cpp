#include "forms/textform.h"

#include "app/quon3.h"
#include "dialogkit/keyfilter.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace vorni {

namespace {

bool isDigits(const QString &text)
{
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

// The key rule of a box that takes digits only: Enter runs onEnter, control
// characters pass, every other typed character but 0 to 9 is swallowed. Pasted text
// is not filtered.
void installDigitFilter(QLineEdit &box, std::function<void()> onEnter)
{
    installKeyFilter(box, [onEnter = std::move(onEnter)](QKeyEvent &event) {
        if (isEnterKey(event)) {
            onEnter();
            return true;
        }
        const QString typed = event.text();
        // Keys that type nothing (arrows, Home) and control characters (Backspace,
        // the clipboard shortcuts, Delete) keep their editing work. Some systems
        // report Ctrl+V with the letter rather than its control code.
        if (typed.isEmpty() || typed.front() < QLatin1Char(' ') || typed.front() == QChar(0x7f))
            return false;
        const Qt::KeyboardModifiers mods = event.modifiers();
        if ((mods & (Qt::ControlModifier | Qt::MetaModifier)) && !(mods & Qt::AltModifier))
            return false;
        return !isDigits(typed);
    });
    closeToInputMethod(box, [](QChar c) { return isDigits(QString(c)); });
}

} // namespace

TextForm::TextForm(Quon3 &window) : VorniDialog(&window), m_window(window)
{
    setObjectName(QStringLiteral("TextForm"));
    setWindowTitle(QStringLiteral("テキストボックスの設定"));

    auto field = [this](int index, const QString &caption, QLineEdit *&box) {
        auto *label = new QLabel(caption, this);
        label->setObjectName(QStringLiteral("Label1(%1)").arg(index));
        box = new QLineEdit(this);
        box->setObjectName(QStringLiteral("Text1(%1)").arg(index));
        label->setBuddy(box);
        return label;
    };
    QLabel *nameLabel = field(0, QStringLiteral("名前"), m_name);
    QLabel *rowsLabel = field(1, QStringLiteral("行数"), m_rows);
    QLabel *columnsLabel = field(2, QStringLiteral("１行の文字数"), m_columns);
    for (QLineEdit *box : {m_rows, m_columns}) {
        box->setAlignment(Qt::AlignRight);
        box->setMaximumWidth(60);
    }

    m_hidden = new QCheckBox(QStringLiteral("入力された文字を表示しない"), this);
    m_hidden->setObjectName(QStringLiteral("Check1"));
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("Command1(0)"));
    auto *cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    cancel->setObjectName(QStringLiteral("Command1(1)"));
    m_ok->setDefault(true);

    auto *grid = new QGridLayout(this);
    grid->addWidget(nameLabel, 0, 0);
    grid->addWidget(m_name, 0, 1, 1, 3);
    grid->addWidget(rowsLabel, 1, 0);
    grid->addWidget(m_rows, 1, 1);
    grid->addWidget(columnsLabel, 1, 2);
    grid->addWidget(m_columns, 1, 3);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_hidden);
    bottom->addStretch();
    bottom->addWidget(m_ok);
    bottom->addWidget(cancel);
    grid->addLayout(bottom, 2, 0, 1, 4);

    connect(m_ok, &QPushButton::clicked, this, &TextForm::ok);
    connect(cancel, &QPushButton::clicked, this, &TextForm::onCancel);
    for (QLineEdit *box : {m_rows, m_columns})
        installDigitFilter(*box, [this] { m_ok->click(); });

    fixSize();
}

QString TextForm::markup(const QString &name, const QString &rows, const QString &columns, bool hidden)
{
    if (rows == QLatin1String("0") || columns == QLatin1String("0"))
        return QString();
    const QString nameEnd = name.isEmpty() ? QStringLiteral(">") : QStringLiteral(" name = \"") + name + QStringLiteral("\">");
    if (!rows.isEmpty()) {
        if (columns.isEmpty())
            return QString();
        // The numbers go in as typed, unquoted: "05" stays "05".
        return QStringLiteral("<textarea rows = ") + rows + QStringLiteral(" cols = ") + columns + nameEnd
               + QStringLiteral("\r\n</textarea>\r\n");
    }
    return QStringLiteral("<input type = ") + (hidden ? QStringLiteral("\"password\"") : QStringLiteral("\"text\"")) + nameEnd
           + QStringLiteral("\r\n");
}

void TextForm::ok()
{
    const QString text = markup(m_name->text(), m_rows->text(), m_columns->text(), m_hidden->isChecked());
    if (text.isEmpty())
        return;
    m_window.editor().setSelText(text);
    hide();
}

} // namespace vorni
