#include "app/quon3.h"

#include "app/install.h"
#include "app/linelist.h"
#include "app/menutable.h"
#include "app/recentfiles.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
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

    buildMenus();

    installDocumentCommands(*this);
    installRecentFiles(*this);
    installEditCommands(*this);
    installFindCommand(*this);
    installMarkupCommands(*this);
    installColorCommands(*this);
    installMediaCommands(*this);
    installLinkCommands(*this);
    installInsertionDialogs(*this);
    installImageDialog(*this);
    installFormCommands(*this);
    installPhraseCommands(*this);
    installToolbar(*this);
    installPreview(*this);
}

Quon3::~Quon3()
{
    m_dialogs.UnloadDialogs();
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
            if (e.ctrlF > 0)
                a->setShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_F1 + e.ctrlF - 1)));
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
    m_handlers.insert(name, std::move(handler));
}

void Quon3::click(const QString &name)
{
    const auto it = m_handlers.constFind(name);
    if (it == m_handlers.constEnd())
        return;
    // Copy: a command may replace handlers while it runs.
    const std::function<void()> handler = it.value();
    try {
        handler();
    } catch (const PickerCancelled &) {
        // A cancelled picker ends its command silently.
    } catch (const FileError &e) {
        message(e.message(), MsgIcon::Exclamation);
    } catch (const std::exception &) {
        // Whatever went wrong inside one command, the program goes on.
    }
}

QString Quon3::programFile(const QString &name) const
{
    return QDir(m_programFolder).filePath(name);
}

MsgAnswer Quon3::message(const QString &text, MsgIcon icon, MsgButtons buttons)
{
    return m_platform.messages->show(this, text, icon, buttons);
}

void Quon3::startup(const QString &argumentText)
{
    // Load: the two line lists and their menus.
    LoadLineList(programFile(QStringLiteral("VorniP.Dat")), m_phrases);
    LoadLineList(programFile(QStringLiteral("VorniR.Dat")), m_recentFiles);
    RefreshPhraseMenu(*this);
    RefreshRecentMenu(*this);

    if (argumentText.isEmpty())
        m_mainModule.NewHtmlDocument();
    else
        m_mainModule.OpenDocument(argumentText);
}

bool Quon3::IsModified() const
{
    return m_editor->isModifiedFlag();
}

bool Quon3::SaveDocument(const QString &path)
{
    if (path.isEmpty())
        return true;
    try {
        m_editor->SaveFile(path);
    } catch (const FileError &e) {
        message(e.message(), MsgIcon::Exclamation);
        return false;
    }
    m_editor->clearModified();
    return true;
}

bool Quon3::askSaveChanges()
{
    if (!IsModified())
        return true;
    const QString name = m_mainModule.GetCurrentFileName();
    const MsgAnswer answer = message(name + QStringLiteral(" は変更されています\r\n変更を保存しますか？"), MsgIcon::Question,
                                     MsgButtons::YesNoCancel);
    if (answer == MsgAnswer::Cancel)
        return false;
    if (answer == MsgAnswer::No)
        return true;
    // A failed save stops the command, so the changes are not thrown away.
    if (!MainModule::isPlaceholder(name) && !name.isEmpty())
        return SaveDocument(name);
    m_commonDialog.FileName.clear();
    m_commonDialog.Filter = documentFilter();
    m_commonDialog.ShowSave();
    if (m_commonDialog.FileName.isEmpty())
        return true;
    return SaveDocument(m_commonDialog.FileName);
}

void Quon3::reportListWriteFailure(const FileError &error)
{
    if (m_listWriteReported)
        return;
    m_listWriteReported = true;
    message(error.message() + QStringLiteral("\r\n短文と最近使ったファイルの一覧は、この実行の間だけ保たれます"), MsgIcon::Exclamation);
}

void Quon3::closeEvent(QCloseEvent *event)
{
    bool goOn = false;
    try {
        goOn = askSaveChanges();
    } catch (const std::exception &) {
        goOn = false;
    }
    if (!goOn) {
        event->ignore();
        return;
    }
    m_dialogs.UnloadDialogs();
    event->accept();
}

} // namespace vorni
