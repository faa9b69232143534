#pragma once

#include "dialogkit/vornidialog.h"
#include "sitesearch/folderwalk.h"
#include "sitesearch/sitematcher.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace vorni {

class Quon3;
class SiteFind;

// SiteFindForm: what to find and replace, and where. Modeless: the user goes on
// editing while it is open; the results go to the pane below the editor. The folder,
// the file patterns and the options are kept between runs.
class SiteFindForm : public VorniDialog
{
    Q_OBJECT
public:
    SiteFindForm(Quon3 &window, SiteFind &owner);

    // The program's setting of the text to find.
    void setSearchText(const QString &text);
    SiteQuery query() const;
    SiteScope scope() const;

    // The two actions, as their buttons run them.
    void search();
    void replaceAll();

private:
    // Checks the folder and the expressions, saying what is wrong; false then.
    bool ready(bool replacing);
    void applyButtons();
    void pickFolder();
    void remember();

    Quon3 &m_window;
    SiteFind &m_owner;
    QComboBox *m_search = nullptr;
    QComboBox *m_replacement = nullptr;
    QLineEdit *m_folder = nullptr;
    QPushButton *m_browse = nullptr;
    QLineEdit *m_patterns = nullptr;
    QCheckBox *m_subfolders = nullptr;
    QCheckBox *m_matchCase = nullptr;
    QCheckBox *m_wholeWord = nullptr;
    QCheckBox *m_regex = nullptr;
    QPushButton *m_find = nullptr;
    QPushButton *m_replaceAll = nullptr;
    QPushButton *m_close = nullptr;
};

// The file patterns offered before the user sets any.
QString defaultSitePatterns();

} // namespace vorni
