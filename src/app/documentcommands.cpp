#include "app/install.h"
#include "app/quon3.h"
#include "app/recentfiles.h"

namespace vorni {

namespace {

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
    // A cancel throws and so ends the command before the document is touched.
    CancelErrorScope scope(picker);
    picker.FileName.clear();
    picker.Filter = kDocumentFilter;
    picker.ShowOpen();
    w.mainModule().OpenDocument(picker.FileName);
}

void saveAs(Quon3 &w)
{
    CommonDialog &picker = w.commonDialog();
    CancelErrorScope scope(picker);
    picker.FileName.clear();
    picker.Filter = kDocumentFilter;
    picker.ShowSave();
    const QString path = picker.FileName;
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
    w.SaveDocument(name);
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
