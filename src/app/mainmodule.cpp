#include "app/mainmodule.h"

#include "app/backgroundload.h"
#include "app/quon3.h"
#include "app/recentfiles.h"
#include "base/messages.h"

#include <QFileInfo>

namespace vorni {

QString commandLineText(const QStringList &arguments)
{
    return arguments.mid(1).join(QLatin1Char(' '));
}

QString MainModule::GetCurrentFileName() const
{
    return m_window.editor().textDocument().fileName();
}

void MainModule::SetCurrentFileName(const QString &name)
{
    m_window.editor().textDocument().setFileName(name);
}

bool MainModule::isTextName(const QString &name)
{
    return QFileInfo(name).suffix().compare(QLatin1String("txt"), Qt::CaseInsensitive) == 0;
}

void MainModule::setCaption(const QString &name)
{
    m_window.setWindowTitle(QStringLiteral("Vorni - ") + name);
}

void MainModule::NewHtmlDocument()
{
    EditorControl &editor = m_window.editor();
    try {
        editor.LoadFile(m_window.programFile(QStringLiteral("Autoload.htm")));
    } catch (const FileError &) {
        m_window.message(messages::noTemplate(), MsgIcon::Exclamation);
        if (editor.TextLength() != 0)
            return;
    }
    // A new document is saved with CR LF whatever the template's line ends are.
    editor.forgetFile();
    setCaption(kUntitledHtml);
    SetCurrentFileName(kUntitledHtml);
}

void MainModule::NewTextDocument()
{
    m_window.editor().ClearText();
    setCaption(kUntitledText);
    SetCurrentFileName(kUntitledText);
}

void MainModule::NewNamedDocument(const QString &path)
{
    m_window.editor().ClearText();
    m_window.editor().clearModified();
    setCaption(path);
    SetCurrentFileName(path);
}

void MainModule::OpenDocument(const QString &path)
{
    if (path.isEmpty()) {
        NewHtmlDocument();
        return;
    }
    // One file comes in at a time: an open while another is read in the background is
    // refused, as the open commands are.
    BackgroundLoad &load = m_window.backgroundLoad();
    if (load.isLoading())
        return;
    if (load.takes(path)) {
        load.start(path);
        return;
    }
    try {
        m_window.editor().LoadFile(path);
    } catch (const FileError &e) {
        // A missing or unreadable file gets the usual words; a refusal (not a regular
        // file, bytes that are not text, too large) says why.
        m_window.message(e.kind() == FileError::Unreadable ? messages::fileMissing(path)
                                                            : e.message(),
                         MsgIcon::Exclamation);
        return;
    }
    setCaption(path);
    SetCurrentFileName(path);
    m_window.showDocumentFormat();
    try {
        AddRecentFile(m_window, path);
    } catch (const FileError &e) {
        m_window.reportListWriteFailure(e);
    }
}

} // namespace vorni
