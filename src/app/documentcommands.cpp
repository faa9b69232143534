#include "app/install.h"
#include "app/quon3.h"
#include "app/recentfiles.h"
#include "base/messages.h"
#include "dialogkit/vornidialog.h"
#include "file/charset.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace vorni {

namespace {

const QString kLastFolderKey = QStringLiteral("folders/last");

const QString kDocumentFilter = QStringLiteral(
    "HTMLﾌｧｲﾙ (*.htm;*.html)|*.htm;*.html|Textﾌｧｲﾙ (*.txt)|*.txt|すべてのﾌｧｲﾙ(*.*)|*.*");

// Asks for the encoding of a file: a pick-only list, OK and Cancel.
class EncodingForm : public VorniDialog
{
public:
    EncodingForm(QWidget *parent, const QString &title, const QList<TextEncoding> &choices, TextEncoding initial)
        : VorniDialog(parent), m_choices(choices)
    {
        setObjectName(QStringLiteral("EncodingForm"));
        setWindowTitle(title);
        auto *layout = new QVBoxLayout(this);
        auto *row = new QHBoxLayout;
        auto *label = new QLabel(QStringLiteral("文字コード(&C):"), this);
        m_combo = new QComboBox(this);
        m_combo->setObjectName(QStringLiteral("Combo1"));
        for (TextEncoding e : choices)
            m_combo->addItem(encodingName(e));
        m_combo->setCurrentIndex(std::max<qsizetype>(0, choices.indexOf(initial)));
        label->setBuddy(m_combo);
        row->addWidget(label);
        row->addWidget(m_combo, 1);
        layout->addLayout(row);
        layout->addLayout(okCancelRow(QStringLiteral("Command1"), [this] { hide(); }));
        connect(this, &VorniDialog::closedByCloseBox, this, [this] { m_cancelled = true; });
        fixSize();
    }
    // The encoding shown when the dialog went away, unless it was cancelled.
    std::optional<TextEncoding> chosen() const
    {
        if (m_cancelled)
            return std::nullopt;
        return m_choices.value(m_combo->currentIndex());
    }

protected:
    void onCancel() override
    {
        m_cancelled = true;
        hide();
    }

private:
    QList<TextEncoding> m_choices;
    QComboBox *m_combo = nullptr;
    bool m_cancelled = false;
};

std::optional<TextEncoding> chooseEncoding(Quon3 &w, const QString &title, const QList<TextEncoding> &choices,
                                           TextEncoding initial)
{
    EncodingForm form(&w, title, choices, initial);
    w.platform().modal->runModal(form);
    return form.chosen();
}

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
    picker.InitDir = documentStartFolder(w.mainModule().GetCurrentFileName());
    picker.ShowOpen();
    rememberDocumentFolder(picker.FileName);
    w.mainModule().OpenDocument(picker.FileName);
}

// Reads the current file again in an encoding the user names: for a page whose
// encoding was guessed wrong.
void reopenInEncoding(Quon3 &w)
{
    const QString path = w.mainModule().GetCurrentFileName();
    if (MainModule::isPlaceholder(path) || path.isEmpty()) {
        w.message(messages::notSavedYet(), MsgIcon::Exclamation);
        return;
    }
    if (!w.askSaveChanges())
        return;
    const TextEncoding current =
        w.editor().encoding() == TextEncoding::Utf8Bom ? TextEncoding::Utf8 : w.editor().encoding();
    const std::optional<TextEncoding> encoding = chooseEncoding(
        w, QStringLiteral("文字コードを指定して開き直す"),
        {TextEncoding::Cp932, TextEncoding::Utf8, TextEncoding::EucJp, TextEncoding::Iso2022Jp}, current);
    if (!encoding)
        return;
    try {
        w.editor().LoadFile(path, *encoding);
    } catch (const FileError &e) {
        w.message(e.kind() == FileError::Unreadable ? messages::fileMissing(path)
                                                    : e.message(),
                  MsgIcon::Exclamation);
        return;
    }
    w.showDocumentFormat();
}

// Makes the page's charset declaration name encoding, as one undo step; the caret
// keeps its place in the text. Returns whether the text changed.
bool updateCharsetDeclaration(EditorControl &editor, TextEncoding encoding)
{
    const std::optional<CharsetDeclaration> found = findCharsetDeclaration(editor.Text());
    if (!found)
        return false;
    const std::optional<TextEncoding> declared = encodingOfCharset(found->value);
    const TextEncoding wanted = encoding == TextEncoding::Utf8Bom ? TextEncoding::Utf8 : encoding;
    if (declared == wanted)
        return false;
    const QString name = charsetName(encoding);
    const qsizetype start = editor.SelStart();
    const qsizetype length = editor.SelLength();
    const qsizetype delta = name.size() - found->length;
    editor.setSelStart(found->position);
    editor.setSelLength(found->length);
    editor.setSelText(name);
    const auto moved = [&](qsizetype pos) { return pos >= found->position + found->length ? pos + delta : pos; };
    const qsizetype newStart = moved(start);
    editor.setSelStart(newStart);
    editor.setSelLength(moved(start + length) - newStart);
    return true;
}

// Converts the document to another encoding in place: the page's charset declaration
// follows, in the same undo step. Text the encoding cannot hold is refused, and the
// document stays as it was.
void changeEncoding(Quon3 &w)
{
    EditorControl &editor = w.editor();
    const std::optional<TextEncoding> encoding = chooseEncoding(
        w, QStringLiteral("文字コードの変更"),
        {TextEncoding::Cp932, TextEncoding::Utf8, TextEncoding::Utf8Bom, TextEncoding::EucJp, TextEncoding::Iso2022Jp},
        editor.encoding());
    if (!encoding)
        return;
    if (*encoding != editor.encoding()) {
        QString why;
        if (!editor.textDocument().canEncode(*encoding, &why)) {
            w.message(messages::cannotChangeEncoding(encodingName(*encoding), why), MsgIcon::Exclamation);
            return;
        }
    }
    // Also a declaration that was wrong already is put right; a text document keeps
    // what it says, whatever it holds.
    bool declarationChanged = false;
    {
        EditorControl::EditGroup step(editor);
        declarationChanged = !MainModule::isTextName(w.mainModule().GetCurrentFileName())
                             && updateCharsetDeclaration(editor, *encoding);
        editor.textDocument().changeEncoding(*encoding);
    }
    if (declarationChanged)
        w.showStatus(messages::charsetRewritten(charsetName(*encoding)));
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
    rememberDocumentFolder(path);
    // In the document's own encoding; a failed write keeps the old name and the
    // modified flag.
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

bool openDocumentAt(Quon3 &w, const QString &path, qsizetype start, qsizetype length)
{
    const auto isDocument = [&w, &path] {
        const QString current = w.mainModule().GetCurrentFileName();
        if (current.isEmpty() || MainModule::isPlaceholder(current))
            return false;
        const QFileInfo a(current), b(path);
        return a.absoluteFilePath() == b.absoluteFilePath()
               || (a.exists() && a.canonicalFilePath() == b.canonicalFilePath());
    };
    if (!isDocument()) {
        if (!w.askSaveChanges())
            return false;
        w.mainModule().OpenDocument(path);
        if (!isDocument())
            return false;
        rememberDocumentFolder(path);
    }
    // A large file is still coming in: the selection is made in the whole text.
    w.whenDocumentIn([&w, start, length] {
        EditorControl &editor = w.editor();
        editor.setSelStart(start);
        editor.setSelLength(length);
        w.activateWindow();
        editor.SetFocus();
    });
    return true;
}

void installDocumentCommands(Quon3 &w)
{
    w.setHandler(QStringLiteral("mnuNewHTML"), [&w] { newHtml(w); });
    w.setHandler(QStringLiteral("mnuNewTEXT"), [&w] { newText(w); });
    w.setHandler(QStringLiteral("mnuOpen"), [&w] { open(w); });
    w.setHandler(QStringLiteral("mnuReopenEncoding"), [&w] { reopenInEncoding(w); });
    w.setHandler(QStringLiteral("mnuChangeEncoding"), [&w] { changeEncoding(w); });
    w.setHandler(QStringLiteral("mnuSave"), [&w] { save(w); });
    w.setHandler(QStringLiteral("mnuSaveAs"), [&w] { saveAs(w); });
    w.setHandler(QStringLiteral("mnuPrint"), [&w] { print(w); });
    w.setHandler(QStringLiteral("mnuExit"), [&w] { w.close(); });
}

} // namespace vorni
