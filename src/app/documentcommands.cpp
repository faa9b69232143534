#include "app/install.h"
#include "app/quon3.h"
#include "app/recentfiles.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace vorni {

namespace {

const QString kLastFolderKey = QStringLiteral("folders/last");

const QString kDocumentFilter = QStringLiteral(
    "HTMLﾌｧｲﾙ (*.htm;*.html)|*.htm;*.html|Textﾌｧｲﾙ (*.txt)|*.txt|すべてのﾌｧｲﾙ(*.*)|*.*");

void newHtml(Quon3 &w)
{
    if (!w.askSaveChanges())
        return;
    w.mainModule().NewHtmlDocument();
    w.editor().clearModified();
}

void newText(Quon3 &w)
{
    if (!w.askSaveChanges())
        return;
    w.mainModule().NewTextDocument();
    w.editor().clearModified();
}

void open(Quon3 &w)
{
    if (!w.askSaveChanges())
        return;
    CommonDialog &picker = w.commonDialog();
    picker.FileName.clear();
    picker.Filter = kDocumentFilter;
    picker.InitDir = documentStartFolder(w.mainModule().GetCurrentFileName());
    picker.ShowOpen();
    if (picker.FileName.isEmpty())
        return;
    rememberDocumentFolder(picker.FileName);
    w.mainModule().OpenDocument(picker.FileName);
}

void saveAs(Quon3 &w)
{
    CommonDialog &picker = w.commonDialog();
    const QString current = w.mainModule().GetCurrentFileName();
    // The document's own name is proposed; a cancel is told apart from it by the
    // picker's cancel report.
    picker.FileName = MainModule::isPlaceholder(current) ? QString() : QFileInfo(current).fileName();
    picker.Filter = kDocumentFilter;
    picker.InitDir = documentStartFolder(current);
    try {
        CancelErrorScope reportCancel(picker);
        picker.ShowSave();
    } catch (const PickerCancelled &) {
        picker.FileName.clear();
        return;
    }
    const QString path = picker.FileName;
    if (path.isEmpty())
        return;
    rememberDocumentFolder(path);
    // A failed write keeps the old name and the modified flag.
    if (!w.SaveDocument(path))
        return;
    w.mainModule().SetCurrentFileName(path);
    try {
        AddRecentFile(w, path);
    } catch (const FileError &e) {
        w.reportListWriteFailure(e);
    }
    w.mainModule().setCaption(path);
}

void save(Quon3 &w)
{
    const QString name = w.mainModule().GetCurrentFileName();
    // A document without a real name (untitled, or the name of a file that could not
    // be opened at start) asks for one instead of silently writing nothing.
    if (MainModule::isPlaceholder(name) || name.isEmpty()) {
        saveAs(w);
        return;
    }
    // A document named on the command line before its file existed: the first save
    // creates the file, which then counts as a recent one.
    const bool created = !QFileInfo::exists(name);
    if (!w.SaveDocument(name) || !created)
        return;
    try {
        AddRecentFile(w, name);
    } catch (const FileError &e) {
        w.reportListWriteFailure(e);
    }
}

void print(Quon3 &w)
{
    // No printer, or a printer error: nothing is shown and the document is not touched.
    w.platform().printer->printText(w.editor().Text());
}

} // namespace

QString documentFilter()
{
    return kDocumentFilter;
}

QString documentStartFolder(const QString &currentName)
{
    if (!currentName.isEmpty() && !MainModule::isPlaceholder(currentName)) {
        const QFileInfo file(currentName);
        if (QFileInfo(file.absolutePath()).isDir())
            return file.absolutePath();
    }
    const QString last = QSettings(QStringLiteral("Vorni"), QStringLiteral("Vorni")).value(kLastFolderKey).toString();
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    return QDir::homePath();
}

void rememberDocumentFolder(const QString &path)
{
    QSettings(QStringLiteral("Vorni"), QStringLiteral("Vorni")).setValue(kLastFolderKey, QFileInfo(path).absolutePath());
}

void installDocumentCommands(Quon3 &w)
{
    w.setHandler(QStringLiteral("mnuNewHTML"), [&w] { newHtml(w); });
    w.setHandler(QStringLiteral("mnuNewTEXT"), [&w] { newText(w); });
    w.setHandler(QStringLiteral("mnuOpen"), [&w] { open(w); });
    w.setHandler(QStringLiteral("mnuSave"), [&w] { save(w); });
    w.setHandler(QStringLiteral("mnuSaveAs"), [&w] { saveAs(w); });
    w.setHandler(QStringLiteral("mnuPrint"), [&w] { print(w); });
    w.setHandler(QStringLiteral("mnuExit"), [&w] { w.close(); });
}

} // namespace vorni
