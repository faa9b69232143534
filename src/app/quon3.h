#pragma once

#include "app/dialogregistry.h"
#include "app/mainmodule.h"
#include "editor/editorcontrol.h"
#include "markup/markupmodule.h"
#include "platform/commondialog.h"
#include "platform/platform.h"

#include <QHash>
#include <QMainWindow>
#include <QStringList>
#include <functional>
#include <memory>

class QSplitter;
class QToolBar;

namespace vorni {

class BackgroundLoad;
class RecoveryController;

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
    // window is not shown here (main shows it first, and calls this from its event loop).
    void startup(const QString &argumentText);
    // The same steps for a file that does not exist yet: an empty HTML document under
    // its name, written there on the first save.
    void startupWithNewFile(const QString &path);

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
    bool hasHandler(const QString &name) const { return m_handlers.contains(name); }
    // Runs a menu item's click as the menu would, whatever the item's state; a
    // failure inside the command never leaves it. While a file is read in the
    // background only the commands that neither edit, save nor open run; the others
    // are ignored, with no word.
    void click(const QString &name);

    // The reading of large files on a thread of their own (app/backgroundload.h).
    BackgroundLoad &backgroundLoad() { return *m_load; }
    bool isLoading() const;
    // Runs action once the document being opened is in: at once, or at the end of a
    // read in the background that succeeded (never when it failed or was stopped).
    void whenDocumentIn(std::function<void()> action);

    // Messages titled "Vorni", standing over owner (a dialog that raises them) or, by
    // default, over the active dialog of this window, else over the main window.
    MsgAnswer message(const QString &text, MsgIcon icon, MsgButtons buttons = MsgButtons::Ok, QWidget *owner = nullptr);

    bool IsModified() const;
    // Writes the text under path and clears the modified flag. "" writes nothing.
    // A failed write is reported here; the flag then stays. Returns false on failure.
    bool SaveDocument(const QString &path, std::optional<TextEncoding> encoding = std::nullopt);
    // The save-changes question: true to go on, false to stop.
    bool askSaveChanges();
    // A line-list file (phrases, recent files) could not be written: said once a run.
    void reportListWriteFailure(const FileError &error);

    // A message in the status line, shown for a while.
    void showStatus(const QString &text);
    // Tells the user the encoding and line end of the document just loaded or
    // saved, and warns of a file whose line ends were mixed.
    void showDocumentFormat();
    // Offers to put back files whose in-place save was cut off in an earlier run.
    void offerRecoveryCopies();

    // From now on the unsaved text is kept in a recovery file in folder, and startup
    // offers those left by processes that ended (recovery/recoverycontroller.h).
    // Called before startup; without it nothing is kept.
    void keepUnsavedWork(const QString &folder);
    // Null until keepUnsavedWork.
    RecoveryController *unsavedWork() const { return m_unsavedWork.get(); }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildMenus();
    void loadLists();

    Platform m_platform;
    QString m_programFolder;
    EditorControl *m_editor = nullptr;
    BackgroundLoad *m_load = nullptr;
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
    std::unique_ptr<RecoveryController> m_unsavedWork;
};

// The filter of the document pickers.
QString documentFilter();
// The folder the document pickers start in: the named document's, else the last one
// a document was opened from or saved to (kept between runs), else the home folder.
QString documentStartFolder(const QString &currentName);
void rememberDocumentFolder(const QString &path);
// Opens the file as Open does, after the save-changes question, and selects length
// characters from start (editor positions); a file that is the document already is
// not read again. False when the question was cancelled or the file did not open (a
// large file read in the background has its selection once it is in).
bool openDocumentAt(Quon3 &window, const QString &path, qsizetype start, qsizetype length);

} // namespace vorni
