#include "app/filewatch.h"

#include "app/install.h"
#include "app/quon3.h"
#include "base/messages.h"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>

namespace vorni {

namespace {

// The contract position of a line and column (both from 1, a column counting a pair
// of surrogates as one character), the nearest one where the text is shorter.
qsizetype positionOf(const QString &text, qsizetype line, qsizetype column)
{
    qsizetype pos = 0;
    for (qsizetype l = 1; l < line; ++l) {
        const qsizetype next = text.indexOf(QLatin1String("\r\n"), pos);
        if (next < 0)
            break;
        pos = next + 2;
    }
    qsizetype end = text.indexOf(QLatin1String("\r\n"), pos);
    if (end < 0)
        end = text.size();
    for (qsizetype c = 1; c < column && pos < end; ++c)
        pos += pos + 1 < end && text[pos].isHighSurrogate() && text[pos + 1].isLowSurrogate() ? 2 : 1;
    return pos;
}

} // namespace

FileWatch::FileWatch(Quon3 &window)
    : QObject(&window), m_window(window), m_watcher(new QFileSystemWatcher(this)), m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("FileWatch"));
    // One look for a burst of reports: a save through a temporary file alone reports
    // the folder twice and the file.
    m_timer->setSingleShot(true);
    m_timer->setInterval(0);
    connect(m_timer, &QTimer::timeout, this, &FileWatch::check);
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, [this] { schedule(true); });
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] { schedule(false); });
    connect(&window.editor().textDocument(), &Document::fileNameChanged, this, &FileWatch::follow);
    window.installEventFilter(this);
}

FileWatch *FileWatch::of(Quon3 &window)
{
    return window.findChild<FileWatch *>(QString(), Qt::FindDirectChildrenOnly);
}

void FileWatch::hold(bool held)
{
    m_held = held;
    if (!held)
        schedule(true);
}

bool FileWatch::eventFilter(QObject *watched, QEvent *event)
{
    // A file system that reports no changes (a network share) is looked at when the
    // user comes back to the window.
    if (watched == &m_window && event->type() == QEvent::WindowActivate)
        schedule(false);
    if (watched == m_modal && event->type() == QEvent::Hide) {
        m_modal->removeEventFilter(this);
        m_modal = nullptr;
        schedule(false);
    }
    return false;
}

void FileWatch::follow()
{
    const QString name = m_window.mainModule().GetCurrentFileName();
    const QString path = name.isEmpty() || MainModule::isPlaceholder(name) ? QString() : QFileInfo(name).absoluteFilePath();
    if (path != m_path) {
        const QStringList watched = m_watcher->files() + m_watcher->directories();
        if (!watched.isEmpty())
            m_watcher->removePaths(watched);
        m_path = path;
        m_inode = 0;
        m_declined.reset();
        m_missingShown = false;
    }
    if (m_path.isEmpty())
        return;
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!m_watcher->directories().contains(folder) && QFileInfo(folder).isDir())
        m_watcher->addPath(folder);
    // A watch holds the file it was set on, which a rename over it replaces.
    const FileStamp now = stampOf(m_path);
    const bool watching = m_watcher->files().contains(m_path);
    if (watching && (!now.exists || now.inode != m_inode))
        m_watcher->removePath(m_path);
    if (now.exists && (!watching || now.inode != m_inode) && m_watcher->addPath(m_path))
        m_inode = now.inode;
}

void FileWatch::schedule(bool readBytes)
{
    m_readBytes = m_readBytes || readBytes;
    m_timer->start();
}

void FileWatch::check()
{
    follow();
    if (m_path.isEmpty()) {
        m_readBytes = false;
        emit checked();
        return;
    }
    // A question over a modal window would stand in its way, or behind it.
    if (QWidget *modal = QApplication::activeModalWidget()) {
        waitFor(modal);
        emit checked();
        return;
    }
    // Reports that come while the question is open are answered by it: the answer
    // takes the file as it is then.
    if (m_asking || m_held) {
        emit checked();
        return;
    }
    const bool readBytes = std::exchange(m_readBytes, false);
    switch (m_window.editor().textDocument().checkFile(readBytes)) {
    case Document::FileState::NoFile:
        break;
    case Document::FileState::Same:
        m_missingShown = false;
        m_declined.reset();
        break;
    case Document::FileState::Missing:
        // The next save writes the file again, as for a new one.
        if (!m_missingShown)
            m_window.showStatus(messages::fileDeleted());
        m_missingShown = true;
        break;
    case Document::FileState::Changed:
        m_missingShown = false;
        if (!declined(readBytes))
            ask();
        break;
    }
    emit checked();
}

void FileWatch::waitFor(QWidget *modal)
{
    if (m_modal == modal)
        return;
    if (m_modal)
        m_modal->removeEventFilter(this);
    m_modal = modal;
    modal->installEventFilter(this);
    // A modal window destroyed while shown sends no hide.
    connect(modal, &QObject::destroyed, m_timer, qOverload<>(&QTimer::start), Qt::UniqueConnection);
}

bool FileWatch::declined(bool readBytes)
{
    if (!m_declined)
        return false;
    const FileStamp now = stampOf(m_path);
    if (!readBytes && sameStamp(now, m_declined->stamp))
        return true;
    const std::optional<ContentKey> key = keyOfFile(m_path);
    if (key != m_declined->key)
        return false;
    m_declined->stamp = now;
    return true;
}

void FileWatch::ask()
{
    const QString name = m_window.mainModule().GetCurrentFileName();
    const QString question = m_window.IsModified() ? messages::changedOutsideLosingEdits(name) : messages::changedOutside(name);
    m_asking = true;
    const MsgAnswer answer = m_window.message(question, MsgIcon::Question, MsgButtons::YesNo);
    m_asking = false;
    if (answer == MsgAnswer::Yes)
        reload();
    else
        m_declined = Declined{stampOf(m_path), keyOfFile(m_path)};
}

void FileWatch::reload()
{
    EditorControl &editor = m_window.editor();
    const EditorControl::LineColumn at = editor.lineColumn(editor.caretPosition());
    const QString name = m_window.mainModule().GetCurrentFileName();
    try {
        // Read as opening the file would: another program may have written it in
        // another encoding.
        editor.LoadFile(name);
    } catch (const FileError &e) {
        m_window.message(e.message(), MsgIcon::Exclamation);
        m_declined = Declined{stampOf(m_path), keyOfFile(m_path)};
        return;
    }
    editor.setSelStart(positionOf(editor.Text(), at.line, at.column));
    m_window.showDocumentFormat();
}

void installFileWatch(Quon3 &window)
{
    new FileWatch(window);
}

} // namespace vorni
