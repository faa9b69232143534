#pragma once

#include "sitesearchui/sitefindservices.h"

#include <QObject>
#include <QPointer>
#include <memory>

class QDockWidget;

namespace vorni {

class Quon3;
class SiteFindForm;
class SiteFindPane;

// The search in a folder on the main window: its dialog, made at first use and gone
// with its close box, and its results pane below the editor, which stays. Found on
// the window as its child named "SiteFind".
class SiteFind : public QObject
{
    Q_OBJECT
public:
    explicit SiteFind(Quon3 &window);
    ~SiteFind() override;

    static SiteFind *of(Quon3 &window);

    void setFolderPicker(std::unique_ptr<FolderPicker> picker) { m_folders = std::move(picker); }
    void setLauncher(std::unique_ptr<ProgramLauncher> launcher) { m_launcher = std::move(launcher); }
    FolderPicker &folderPicker() { return *m_folders; }
    ProgramLauncher &launcher() { return *m_launcher; }

    // The menu command: shows the dialog, with the selection (one line of it) as the
    // text to find.
    void open();
    // The dialog if it exists now, else nullptr.
    SiteFindForm *formIfAny() const;
    // The results pane, made and shown in its dock when first asked for.
    SiteFindPane &pane();
    SiteFindPane *paneIfAny() const;

private:
    Quon3 &m_window;
    std::unique_ptr<FolderPicker> m_folders;
    std::unique_ptr<ProgramLauncher> m_launcher;
    QPointer<SiteFindForm> m_form;
    QPointer<SiteFindPane> m_pane;
    QPointer<QDockWidget> m_dock;
};

} // namespace vorni
