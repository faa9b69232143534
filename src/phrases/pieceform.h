#pragma once

#include "app/dialogregistry.h"
#include "dialogkit/vornidialog.h"
#include "file/linelist.h"

#include <QStringList>

class QLineEdit;
class QListWidget;
class QPushButton;

namespace vorni {

class Quon3;

// A slot that holds "", " " or a line that could not be read has no phrase.
inline bool isEmptyPhrase(const QString &text)
{
    return isEmptySlot(text);
}

// PieceForm "短文の登録": edits the nine phrase slots. It starts as a copy of the main
// window's phrases (filled up to nine with " "), keeps its edits across a Cancel and
// is read by the registration command through IsConfirmed() and entries().
class PieceForm : public VorniDialog
{
    Q_OBJECT
public:
    static constexpr DialogId kId = DialogId::PieceForm;
    static constexpr int kSlots = 9;

    explicit PieceForm(Quon3 &window);

    // True when the dialog was last closed with OK.
    bool IsConfirmed() const { return m_confirmed; }
    // Every entry of the dialog's list, in order: nine slots, then any entries past
    // the ninth that the phrase file held.
    QStringList entries() const;

    // Command1 "登録" and Enter in Text1: puts the entry text into the chosen slot.
    void registerEntry();
    // Command3 "削除": removes the chosen slot's phrase, moving the later ones up.
    void deleteEntry();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void onCancel() override;

private:
    void chooseSlot(int row);
    // Puts a slot's text into the entry field.
    void showSlotText(const QString &text);
    // Typing into the field while it shows an empty slot's blank replaces the blank,
    // wherever the caret stands.
    void dropBlankBeforeTyping(QEvent *event);
    // The chosen entry when it is one of the nine slots, else -1.
    int chosenSlot() const;

    QLineEdit *m_text = nullptr;     // Text1
    QPushButton *m_register = nullptr; // Command1
    QListWidget *m_list = nullptr;   // List1
    QPushButton *m_delete = nullptr; // Command3
    QPushButton *m_ok = nullptr;     // Command2(0)
    QPushButton *m_cancel = nullptr; // Command2(1)
    bool m_confirmed = false;
    // The field shows an empty slot's blank, untouched by the user.
    bool m_blankShown = false;
};

} // namespace vorni
