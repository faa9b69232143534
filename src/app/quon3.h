#pragma once

#include "app/dialogregistry.h"
#include "app/mainmodule.h"
#include "markup/markupmodule.h"
#include "platform/commondialog.h"
#include "platform/editorcontrol.h"
#include "platform/platform.h"

#include <QHash>
#include <QMainWindow>
#include <QStringList>
#include <functional>

class QSplitter;
class QToolBar;

namespace vorni {

// Quon3: the main window. It owns the editor, the shared picker, the two hidden lists,
// the menus and the dialogs; the commands themselves live in their own modules and
// register a handler for their menu item here.
class Quon3 : public QMainWindow
{
    Q_OBJECT
public:
    // programFolder holds Autoload.htm, VorniP.Dat and VorniR.Dat.
    Quon3(Platform platform, QString programFolder, QWidget *parent = nullptr);
    ~Quon3() override;

    // Main's steps after creating the window: the Load handler (line lists and their
    // menus), then the first document from the command line's argument text. The
    // window is not shown here.
    void startup(const QString &argumentText);

    EditorControl &editor() { return *m_editor; }
    CommonDialog &commonDialog() { return m_commonDialog; }
    Platform &platform() { return m_platform; }
    MarkupModule &markup() { return m_markup; }
    MainModule &mainModule() { return m_mainModule; }
    DialogRegistry &dialogs() { return m_dialogs; }
    QToolBar &toolbar() { return *m_toolbar; }
    // Holds the editor, and beside it the preview pane; made at the first call.
    QSplitter &splitter();
    // List1: the phrase slots. List2: the recent files.
    QStringList &phrases() { return m_phrases; }
    QStringList &recentFiles() { return m_recentFiles; }

    QString programFile(const QString &name) const;

    // Menu items and menus by object name ("mnuBold", "mnuRecent(3)").
    QAction *action(const QString &name) const;
    QMenu *menu(const QString &name) const;
    // The command run by a menu item's click.
    void setHandler(const QString &name, std::function<void()> handler);
    // Runs a menu item's click as the menu would, whatever the item's state; a
    // failure inside the command never leaves it.
    void click(const QString &name);

    // Messages titled "Vorni".
    MsgAnswer message(const QString &text, MsgIcon icon, MsgButtons buttons = MsgButtons::Ok);

    bool IsModified() const;
    // Writes the text under path and clears the modified flag. "" writes nothing.
    // A failed write is reported here; the flag then stays. Returns false on failure.
    bool SaveDocument(const QString &path);
    // The save-changes question: true to go on, false to stop.
    bool askSaveChanges();
    // A line-list file (phrases, recent files) could not be written: said once a run.
    void reportListWriteFailure(const FileError &error);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildMenus();

    Platform m_platform;
    QString m_programFolder;
    EditorControl *m_editor = nullptr;
    QToolBar *m_toolbar = nullptr;
    QSplitter *m_splitter = nullptr;
    CommonDialog m_commonDialog;
    MarkupModule m_markup;
    MainModule m_mainModule;
    DialogRegistry m_dialogs;
    QStringList m_phrases;
    QStringList m_recentFiles;
    QHash<QString, QAction *> m_actions;
    QHash<QString, QMenu *> m_menus;
    QHash<QString, std::function<void()>> m_handlers;
    bool m_listWriteReported = false;
};

// The filter of the document pickers.
QString documentFilter();

} // namespace vorni
