#include "app/quon3.h"

#include "app/backgroundload.h"
#include "app/install.h"
#include "app/menutable.h"
#include "app/recentfiles.h"
#include "app/statusline.h"
#include "base/logging.h"
#include "base/messages.h"
#include "file/linelist.h"
#include "file/safewrite.h"
#include "recovery/recoverycontroller.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QScopeGuard>
#include <QSet>
#include <QSettings>
#include <QStatusBar>
#include <QSplitter>
#include <QToolBar>

namespace vorni {

Quon3::Quon3(Platform platform, QString programFolder, QWidget *parent)
    : QMainWindow(parent),
      m_platform(std::move(platform)),
      m_programFolder(std::move(programFolder)),
      m_commonDialog(*m_platform.pickers, this),
      m_mainModule(*this)
{
    setObjectName(QStringLiteral("Quon3"));
    setWindowTitle(QStringLiteral("Quon3"));
    resize(699, 489);

    m_toolbar = new QToolBar(QStringLiteral("Toolbar1"), this);
    m_toolbar->setObjectName(QStringLiteral("Toolbar1"));
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    m_toolbar->setContextMenuPolicy(Qt::PreventContextMenu);
    addToolBar(Qt::TopToolBarArea, m_toolbar);

    // The editor fills the client area below the toolbar; QMainWindow keeps it so on
    // every resize (and leaves it alone while minimised).
    m_editor = new EditorControl(this);
    setCentralWidget(m_editor);
    setContextMenuPolicy(Qt::NoContextMenu);
    statusBar()->setObjectName(QStringLiteral("StatusBar1"));
    auto *statusLine = new StatusLine(*statusBar(), *m_editor);
    connect(statusLine, &StatusLine::encodingClicked, this, [this] { click(QStringLiteral("mnuChangeEncoding")); });
    m_load = new BackgroundLoad(*this, *statusLine);

    const QByteArray geometry = QSettings(QStringLiteral("Vorni"), QStringLiteral("Vorni")).value(QStringLiteral("window/geometry")).toByteArray();
    if (!geometry.isEmpty())
        restoreGeometry(geometry);

    buildMenus();

    installDocumentCommands(*this);
    installFileDrops(*this);
    installFileWatch(*this);
    installRecentFiles(*this);
    installEditCommands(*this);
    installFindCommand(*this);
    installSiteFind(*this);
    installMarkupCommands(*this);
    installColorCommands(*this);
    installMediaCommands(*this);
    installLinkCommands(*this);
    installPageCommands(*this);
    installInsertionDialogs(*this);
    installImageDialog(*this);
    installFormCommands(*this);
    installPhraseCommands(*this);
    installTagColouring(*this);
    installTypingHelp(*this);
    installEditorView(*this);
    installToolbar(*this);
    installPreview(*this);
    installChecker(*this);
}

Quon3::~Quon3()
{
    m_dialogs.UnloadDialogs();
    // Before the editor it watches; a recovery file still in place stays, as after a kill.
    m_unsavedWork.reset();
}

void Quon3::keepUnsavedWork(const QString &folder)
{
    m_unsavedWork = std::make_unique<RecoveryController>(*this, folder);
}

void Quon3::buildMenus()
{
    for (const MenuEntry &e : menuTable()) {
        QMenu *parentMenu = e.parent.isEmpty() ? nullptr : m_menus.value(e.parent);
        QAction *a = nullptr;
        switch (e.kind) {
        case MenuEntry::Menu: {
            QMenu *m = parentMenu ? parentMenu->addMenu(e.caption) : menuBar()->addMenu(e.caption);
            m->setObjectName(e.name);
            m_menus.insert(e.name, m);
            a = m->menuAction();
            break;
        }
        case MenuEntry::Item: {
            a = parentMenu->addAction(e.caption);
            // Window shortcuts: a modal dialog in front holds the keys.
            a->setShortcuts(shortcuts(e));
            a->setShortcutContext(Qt::WindowShortcut);
            const QString name = e.name;
            connect(a, &QAction::triggered, this, [this, name] { click(name); });
            break;
        }
        case MenuEntry::Separator:
            a = parentMenu->addSeparator();
            break;
        }
        a->setObjectName(e.name);
        if (e.hidden)
            a->setVisible(false);
        if (e.disabled)
            a->setEnabled(false);
        m_actions.insert(e.name, a);
    }
}

QSplitter &Quon3::splitter()
{
    if (!m_splitter) {
        // Made only when something is to sit beside the editor.
        const bool hadFocus = m_editor->hasFocus();
        takeCentralWidget();
        m_splitter = new QSplitter(Qt::Horizontal, this);
        m_splitter->setObjectName(QStringLiteral("Splitter1"));
        m_splitter->setChildrenCollapsible(false);
        m_splitter->addWidget(m_editor);
        setCentralWidget(m_splitter);
        m_splitter->show();
        m_editor->show();
        if (hadFocus)
            m_editor->setFocus();
    }
    return *m_splitter;
}

QAction *Quon3::action(const QString &name) const
{
    QAction *a = m_actions.value(name);
    Q_ASSERT_X(a, "Quon3::action", qPrintable(name));
    return a;
}

QMenu *Quon3::menu(const QString &name) const
{
    QMenu *m = m_menus.value(name);
    Q_ASSERT_X(m, "Quon3::menu", qPrintable(name));
    return m;
}

void Quon3::setHandler(const QString &name, std::function<void()> handler)
{
    // A name that is no item of the menu table is a typo: its command could never run.
    const QAction *a = m_actions.value(name);
    if (!a || a->menu() || a->isSeparator()) {
        qCWarning(lcCommand, "setHandler: \"%s\" is not a menu item", qUtf8Printable(name));
        return;
    }
    m_handlers.insert(name, std::move(handler));
}

bool Quon3::isLoading() const
{
    return m_load->isLoading();
}

void Quon3::whenDocumentIn(std::function<void()> action)
{
    m_load->whenLoaded(std::move(action));
}

namespace {

// The commands that only look at the document or the view, which run while a file is
// read in the background; any other would edit, save or open, or act on a text that is
// not all there yet.
bool runsWhileLoading(const QString &name)
{
    static const QSet<QString> names{
        QStringLiteral("mnuExit"),         QStringLiteral("mnuCopy"),         QStringLiteral("mnuAllSelect"),
        QStringLiteral("mnuFindNext"),     QStringLiteral("mnuFindPrevious"), QStringLiteral("mnuPreview"),
        QStringLiteral("mnuPreviewUpdate"), QStringLiteral("mnuTagColour"),   QStringLiteral("mnuAutoEndTag"),
        QStringLiteral("mnuLineNumbers"),  QStringLiteral("mnuEditorFont")};
    return names.contains(name);
}

} // namespace

void Quon3::click(const QString &name)
{
    const auto it = m_handlers.constFind(name);
    if (it == m_handlers.constEnd()) {
        qCWarning(lcCommand, "click: no command named \"%s\"", qUtf8Printable(name));
        return;
    }
    if (isLoading() && !runsWhileLoading(name))
        return;
    // Copy: a command may replace handlers while it runs.
    const std::function<void()> handler = it.value();
    const quint64 changesBefore = m_editor->textDocument().changes();
    // A command that changed the text has its recovery snapshot at once, whichever
    // way it ended.
    const auto keepChanges = qScopeGuard([this, changesBefore] {
        if (m_unsavedWork && m_editor->textDocument().changes() != changesBefore)
            m_unsavedWork->commandChanged();
    });
    try {
        handler();
    } catch (const PickerCancelled &) {
        // A cancelled picker ends its command silently.
    } catch (const FileError &e) {
        message(e.message(), MsgIcon::Exclamation);
    } catch (const std::exception &e) {
        // Whatever went wrong inside one command, the program goes on.
        qCWarning(lcCommand, "%s failed: %s", qUtf8Printable(name), e.what());
    }
}

QString Quon3::programFile(const QString &name) const
{
    return QDir(m_programFolder).filePath(name);
}

MsgAnswer Quon3::message(const QString &text, MsgIcon icon, MsgButtons buttons, QWidget *owner)
{
    if (!owner) {
        // Raised while one of this window's dialogs is active: over that dialog, which
        // stays on top and would hide a box that belongs to the main window.
        QWidget *active = QApplication::activeWindow();
        owner = active && active != this && active->isVisible() && active->parentWidget()
                    && active->parentWidget()->window() == this
                ? active
                : this;
    }
    return m_platform.messages->show(owner, text, icon, buttons);
}

void Quon3::loadLists()
{
    // Load: the two line lists and their menus.
    LoadLineList(programFile(QStringLiteral("VorniP.Dat")), m_phrases);
    LoadLineList(programFile(QStringLiteral("VorniR.Dat")), m_recentFiles);
    RefreshPhraseMenu(*this);
    RefreshRecentMenu(*this);
    offerRecoveryCopies();
}

void Quon3::startupWithNewFile(const QString &path)
{
    loadLists();
    // Unsaved work put back is this window's document; the one asked for opens in a
    // process of its own.
    if (m_unsavedWork && m_unsavedWork->offerLeftovers()) {
        m_unsavedWork->launch({QStringLiteral("--"), path});
        return;
    }
    m_mainModule.NewNamedDocument(path);
}

void Quon3::startup(const QString &argumentText)
{
    loadLists();
    if (m_unsavedWork && m_unsavedWork->offerLeftovers()) {
        const QString restored = m_mainModule.GetCurrentFileName();
        if (!argumentText.isEmpty() && QFileInfo(argumentText).absoluteFilePath() != QFileInfo(restored).absoluteFilePath())
            m_unsavedWork->launch({QStringLiteral("--"), argumentText});
        return;
    }

    if (argumentText.isEmpty())
        m_mainModule.NewHtmlDocument();
    else
        m_mainModule.OpenDocument(argumentText);
}

bool Quon3::IsModified() const
{
    return m_editor->isModifiedFlag();
}

bool Quon3::SaveDocument(const QString &path, std::optional<TextEncoding> encoding)
{
    if (path.isEmpty())
        return true;
    // Another program's change is not thrown away without asking.
    if (m_editor->changedOnDisk(path)
        && message(messages::changedOnDisk(), MsgIcon::Question,
                   MsgButtons::YesNo)
               != MsgAnswer::Yes)
        return false;
    try {
        m_editor->SaveFile(path, encoding);
    } catch (const FileError &e) {
        message(e.message(), MsgIcon::Exclamation);
        return false;
    }
    m_editor->clearModified();
    showDocumentFormat();
    return true;
}

void Quon3::showStatus(const QString &text)
{
    statusBar()->showMessage(text, 10000);
}

void Quon3::showDocumentFormat()
{
    // The status bar's own fields name the encoding and line end; the status line
    // speaks only when saving will change the file's line ends. A save in another
    // encoding changes neither text nor caret, so the fields are told here.
    if (auto *fields = statusBar()->findChild<StatusLine *>())
        fields->refresh();
    if (m_editor->hadMixedLineEnds()) {
        showStatus(messages::mixedLineEnds(lineEndName(m_editor->lineEnd())));
    } else {
        statusBar()->clearMessage();
    }
}

void Quon3::offerRecoveryCopies()
{
    for (const RecoveryCopy &copy : findRecoveryCopies()) {
        // The file whole, old or new, needs nothing put back: only a torn one is asked
        // about, and its copy is never thrown away unasked.
        if (recoveryStateOf(copy) != RecoveryState::Torn) {
            discardRecoveryCopy(copy);
            continue;
        }
        const QString kept = keptCopyPlace(copy);
        const MsgAnswer answer = message(messages::interruptedSave(copy.target, kept), MsgIcon::Question, MsgButtons::YesNo);
        try {
            if (answer == MsgAnswer::Yes)
                restoreRecoveryCopy(copy);
            else
                keepRecoveryCopy(copy, kept);
        } catch (const FileError &e) {
            message(e.message(), MsgIcon::Exclamation);
        }
    }
}

bool Quon3::askSaveChanges()
{
    if (!IsModified())
        return true;
    const QString name = m_mainModule.GetCurrentFileName();
    const MsgAnswer answer = message(messages::saveChanges(name), MsgIcon::Question,
                                     MsgButtons::YesNoCancel);
    if (answer == MsgAnswer::Cancel)
        return false;
    if (answer == MsgAnswer::No)
        return true;
    // A failed save stops the command, so the changes are not thrown away.
    if (!MainModule::isPlaceholder(name) && !name.isEmpty())
        return SaveDocument(name);
    try {
        CancelErrorScope scope(m_commonDialog);
        m_commonDialog.FileName.clear();
        m_commonDialog.Filter = documentFilter();
        m_commonDialog.InitDir = documentStartFolder(name);
        m_commonDialog.ShowSave();
    } catch (const PickerCancelled &) {
        // No name for the untitled document: nothing is saved, and the command goes on.
        return true;
    }
    rememberDocumentFolder(m_commonDialog.FileName);
    return SaveDocument(m_commonDialog.FileName);
}

void Quon3::reportListWriteFailure(const FileError &error)
{
    if (m_listWriteReported)
        return;
    m_listWriteReported = true;
    message(messages::listsKeptForThisRun(error.message()), MsgIcon::Exclamation);
}

void Quon3::closeEvent(QCloseEvent *event)
{
    bool goOn = false;
    try {
        goOn = askSaveChanges();
    } catch (const std::exception &e) {
        qCWarning(lcCommand, "close refused, the save-changes question failed: %s", e.what());
        goOn = false;
    }
    if (!goOn) {
        event->ignore();
        return;
    }
    m_dialogs.UnloadDialogs();
    QSettings(QStringLiteral("Vorni"), QStringLiteral("Vorni")).setValue(QStringLiteral("window/geometry"), saveGeometry());
    // Saved or given up: nothing is left to recover.
    if (m_unsavedWork)
        m_unsavedWork->discard();
    m_load->abandon();
    event->accept();
}

} // namespace vorni
