#pragma once

#include "app/dialogregistry.h"
#include "dialogkit/vornidialog.h"
#include "editing/searchrange.h"

class QCheckBox;
class QComboBox;
class QPushButton;

namespace vorni {

class Quon3;

// FindForm: searches the main window's editor and replaces occurrences, one at a time
// or all at once. Modeless: the user goes on editing while it is open. Cancel only
// hides it, so texts, histories, options, direction and range last until its close box.
class FindForm : public VorniDialog
{
    Q_OBJECT
public:
    static constexpr DialogId kId = DialogId::FindForm;

    explicit FindForm(Quon3 &window);

    // The program's setting of the search text; counts as an edit of the field.
    void setSearchText(const QString &text);

    // Searches for the dialog's search text from the caret, with its options, without
    // showing it: downward from the selection's end or upward from its start. False
    // when there is no search text.
    bool findAgain(bool upward);

    // SearchStart and SearchEnd as they stand.
    SearchRange range() const { return m_range; }
    // SearchOptions as the last click of an action button set them.
    int searchOptions() const { return m_options; }

private:
    SearchDirection direction() const;
    void applyRange();
    void applyButtons();
    // Steps shared by the three actions: reads the options and searches once. Returns
    // the position found, or -1 after saying that the search has ended.
    qsizetype probe();
    qsizetype find();
    void findNext();
    void replace();
    void replaceAll();
    void rememberSearch();
    void rememberReplacement();
    void focusMainWindow();

    Quon3 &m_window;
    QComboBox *m_search = nullptr;
    QComboBox *m_replacement = nullptr;
    QComboBox *m_direction = nullptr;
    QCheckBox *m_wholeWord = nullptr;
    QCheckBox *m_matchCase = nullptr;
    QPushButton *m_findNext = nullptr;
    QPushButton *m_replace = nullptr;
    QPushButton *m_replaceAll = nullptr;
    QPushButton *m_cancel = nullptr;
    SearchRange m_range;
    int m_options = 0;
};

} // namespace vorni
