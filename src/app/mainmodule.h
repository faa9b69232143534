#pragma once

#include <QString>
#include <QStringList>

namespace vorni {

class Quon3;

// MainModule: the document's name and the procedures that put a new or loaded
// document into the editor.
class MainModule
{
public:
    explicit MainModule(Quon3 &window) : m_window(window) {}

    static inline const QString kUntitledHtml = QStringLiteral("NoName.htm");
    static inline const QString kUntitledText = QStringLiteral("NoName.txt");

    // CurrentFileName: the document's name, which the document keeps (Document::fileName).
    QString GetCurrentFileName() const;
    void SetCurrentFileName(const QString &name);
    static bool isPlaceholder(const QString &name) { return name == kUntitledHtml || name == kUntitledText; }
    // A document under name is text, not a page, when the name's suffix is "txt" in
    // any letter case; so is the untitled text document.
    static bool isTextName(const QString &name);

    void NewHtmlDocument();
    void NewTextDocument();
    // A large file is read in the background (app/backgroundload.h) and is not in yet
    // when this returns: Quon3::whenDocumentIn runs what needs it.
    void OpenDocument(const QString &path);
    // An empty HTML document named path, for a file that is to be created there.
    void NewNamedDocument(const QString &path);

    // The caption "Vorni - " + name.
    void setCaption(const QString &name);

private:
    Quon3 &m_window;
};

// The command line's argument text from the program's arguments (its own name first):
// taken whole as one path, the words the system split it into joined by single blanks.
QString commandLineText(const QStringList &arguments);

} // namespace vorni
