#include "dialogs/tableform.h"

#include "app/quon3.h"
#include "base/logging.h"
#include "base/messages.h"
#include "commands/pagekind.h"
#include "markup/html5markup.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace vorni {

TableForm::TableForm(Quon3 &window) : VorniDialog(&window), m_window(window)
{
    setObjectName(QStringLiteral("TableForm"));
    setWindowTitle(QStringLiteral("表の作成"));

    auto *fileLabel = new QLabel(QStringLiteral("ＣＳＶファイル名"), this);
    fileLabel->setObjectName(QStringLiteral("Label1"));
    m_file = new QLineEdit(this);
    m_file->setObjectName(QStringLiteral("Text1"));
    m_file->setMinimumWidth(300);
    fileLabel->setBuddy(m_file);
    auto *browseButton = new QPushButton(QStringLiteral("参照"), this);
    browseButton->setObjectName(QStringLiteral("Command1"));
    connect(browseButton, &QPushButton::clicked, this, &TableForm::browse);

    auto *captionFrame = new QGroupBox(QStringLiteral("表のタイトル"), this);
    captionFrame->setObjectName(QStringLiteral("Frame2"));
    m_caption = new QLineEdit(captionFrame);
    m_caption->setObjectName(QStringLiteral("Text2"));
    m_caption->setAccessibleName(captionFrame->title());
    auto *captionGroup = new QButtonGroup(this);
    const QString places[2] = {QStringLiteral("上に表示"), QStringLiteral("下に表示")};
    auto *captionRow = new QHBoxLayout(captionFrame);
    captionRow->addWidget(m_caption, 1);
    for (int i = 0; i < 2; ++i) {
        m_captionPlace[i] = new QRadioButton(places[i], captionFrame);
        m_captionPlace[i]->setObjectName(QStringLiteral("Option2(%1)").arg(i));
        captionGroup->addButton(m_captionPlace[i], i);
        captionRow->addWidget(m_captionPlace[i]);
    }
    m_captionPlace[0]->setChecked(true);

    m_border = new QCheckBox(QStringLiteral("外枠"), this);
    m_border->setObjectName(QStringLiteral("Check1"));
    auto *alignFrame = new QGroupBox(this);
    alignFrame->setObjectName(QStringLiteral("Frame1"));
    auto *alignGroup = new QButtonGroup(this);
    const QString alignments[3] = {QStringLiteral("中央に表示"), QStringLiteral("左に表示"), QStringLiteral("右に表示")};
    auto *alignRow = new QHBoxLayout(alignFrame);
    for (int i = 0; i < 3; ++i) {
        m_align[i] = new QRadioButton(alignments[i], alignFrame);
        m_align[i]->setObjectName(QStringLiteral("Option1(%1)").arg(i));
        alignGroup->addButton(m_align[i], i);
        alignRow->addWidget(m_align[i]);
    }
    m_align[0]->setChecked(true);

    QHBoxLayout *buttons = okCancelRow(QStringLiteral("Command2"), [this] { ok(); });

    auto *layout = new QGridLayout(this);
    layout->addWidget(fileLabel, 0, 0, 1, 3);
    layout->addWidget(m_file, 1, 0, 1, 2);
    layout->addWidget(browseButton, 1, 2);
    layout->addWidget(captionFrame, 2, 0, 1, 3);
    layout->addWidget(m_border, 3, 0);
    layout->addWidget(alignFrame, 3, 1, 1, 2);
    layout->addLayout(buttons, 4, 0, 1, 3);
    fixSize();
}

void TableForm::browse()
{
    CommonDialog &picker = m_window.commonDialog();
    try {
        CancelErrorScope scope(picker);
        picker.Filter = QStringLiteral("CSVﾌｧｲﾙ(*.csv)|*.csv");
        picker.ShowOpen(this);
        m_file->setText(picker.FileName);
    } catch (const PickerCancelled &) {
        // A cancelled pick leaves the box as it was.
    } catch (const std::exception &e) {
        // The picker itself failed: the box stays as it was too.
        qCWarning(lcFile, "the CSV file picker failed: %s", e.what());
    }
}

void TableForm::ok()
{
    // The box is what the user sees and may have edited, so it names the file to convert.
    const QString path = m_file->text();
    if (path.isEmpty())
        return;
    QString attributes;
    if (m_border->isChecked())
        attributes += QStringLiteral(" Border");
    if (m_align[1]->isChecked())
        attributes += QStringLiteral(" Align = \"Left\"");
    else if (m_align[2]->isChecked())
        attributes += QStringLiteral(" Align = \"Right\"");
    const QString captionAlignment = m_captionPlace[1]->isChecked() ? QStringLiteral("Bottom") : QString();

    const html5::Alignment alignment = m_align[1]->isChecked()   ? html5::Alignment::Left
                                       : m_align[2]->isChecked() ? html5::Alignment::Right
                                                                 : html5::Alignment::None;
    const bool html5Page = isHtml5Page(m_window);
    QString table;
    try {
        table = html5Page ? html5::csvFileTable(path, m_border->isChecked(), alignment, m_caption->text(),
                                                m_captionPlace[1]->isChecked())
                          : MarkupModule::CsvFileToTable(path, attributes, m_caption->text(), captionAlignment);
    } catch (const FileError &e) {
        // The dialog stays open so that the name can be corrected.
        m_window.message(messages::tableNotMade(e.message()), MsgIcon::Exclamation);
        return;
    } catch (const std::exception &e) {
        qCWarning(lcFile, "no table from %s: %s", qUtf8Printable(path), e.what());
        m_window.message(messages::tableNotMadeFrom(path), MsgIcon::Exclamation);
        return;
    }
    m_window.editor().setSelText(table);
    hide();
}

} // namespace vorni
