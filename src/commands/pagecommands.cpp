#include "app/install.h"
#include "app/quon3.h"
#include "base/messages.h"
#include "commands/pagekind.h"
#include "commands/selectionedit.h"
#include "file/charset.h"
#include "file/textwriter.h"
#include "markup/html5markup.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QUrl>
#include <memory>

namespace vorni {

namespace {

// The copy of the text that the browser is shown. It lives in the system's temporary
// folder, readable by the user alone, and goes when the main window does.
class BrowserCopy : public QObject
{
public:
    explicit BrowserCopy(QObject *parent) : QObject(parent) {}

    // Writes bytes to the copy (one file per run, rewritten each time, so the browser
    // shows the newest text under the same address) and returns its path.
    QString write(const QByteArray &bytes, const QString &suffix)
    {
        if (!m_file || QFileInfo(m_file->fileName()).suffix() != suffix) {
            m_file = std::make_unique<QTemporaryFile>(QDir(QDir::tempPath()).filePath(QStringLiteral("vorni-XXXXXX.") + suffix));
            if (!m_file->open())
                fail(m_file->errorString());
        }
        if (!m_file->seek(0) || m_file->write(bytes) != bytes.size() || !m_file->resize(bytes.size()) || !m_file->flush())
            fail(m_file->errorString());
        return m_file->fileName();
    }

private:
    [[noreturn]] void fail(const QString &reason)
    {
        // A file that could not be created has no name yet: its folder is named.
        QString name = m_file ? m_file->fileName() : QString();
        if (name.isEmpty())
            name = QDir::tempPath();
        m_file.reset();
        throw FileError(FileError::WriteFailed, messages::browserFileUnwritable(name, reason));
    }

    std::unique_ptr<QTemporaryFile> m_file;
};

void insertCharsetDeclaration(Quon3 &w)
{
    const TextEncoding encoding = w.editor().encoding();
    replaceSelection(w.editor(), isHtml5Page(w) ? html5::charsetDeclaration(encoding) : MarkupModule::CharsetDeclaration(encoding));
}

// Only reads the document: its text, modified flag and undo history stay as they are.
void showInBrowser(Quon3 &w, BrowserCopy &copy)
{
    const QString name = w.mainModule().GetCurrentFileName();
    const bool named = !name.isEmpty() && !MainModule::isPlaceholder(name);
    const QFileInfo file(name);
    QString path;
    if (named && !w.IsModified() && file.isFile()) {
        path = file.absoluteFilePath();
    } else {
        QString page = w.editor().Text();
        if (named)
            page = MarkupModule::WithBaseHref(page, file.absolutePath());
        // A text document is shown as text; anything else as the page it is meant to be,
        // whatever its name ends in (a browser may offer ".php" for download instead).
        const QString suffix = MainModule::isTextName(name) ? QStringLiteral("txt") : QStringLiteral("htm");
        QByteArray bytes;
        try {
            bytes = encodeText(page, w.editor().encoding(), true);
        } catch (const FileError &e) {
            // The copy is written as the page would be saved; what cannot be saved
            // cannot be shown either.
            w.message(messages::cannotCheckInBrowser(e.message()), MsgIcon::Exclamation);
            return;
        }
        path = copy.write(bytes, suffix);
    }
    if (!w.platform().urls->openUrl(QUrl::fromLocalFile(path)))
        w.message(messages::cannotStartBrowser(path), MsgIcon::Exclamation);
}

} // namespace

void installPageCommands(Quon3 &w)
{
    w.setHandler(QStringLiteral("mnuCharset"), [&w] { insertCharsetDeclaration(w); });

    auto *copy = new BrowserCopy(&w);
    w.setHandler(QStringLiteral("mnuBrowser"), [&w, copy] { showInBrowser(w, *copy); });
    QAction *browser = w.action(QStringLiteral("mnuBrowser"));
    browser->setShortcut(QKeySequence(Qt::Key_F5));
    browser->setShortcutContext(Qt::WindowShortcut);
}

} // namespace vorni
