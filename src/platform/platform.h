#pragma once

#include <QFont>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QDialog;
class QMenu;
class QUrl;
class QWidget;

namespace vorni {

// The window system's services that commands use, each behind a small interface so
// that tests answer them with scripted fakes while the program uses Qt.

enum class MsgIcon { Exclamation, Question, Information };
enum class MsgButtons { Ok, YesNoCancel, YesNo };
enum class MsgAnswer { Ok, Yes, No, Cancel };

class MessageBoxes
{
public:
    virtual ~MessageBoxes() = default;
    // A modal box titled "Vorni", above parent's window and above every window kept on
    // top. With YesNoCancel, Yes is the default button; with YesNo ("はい", "いいえ"), No
    // is, and closing the box answers No. Once closed, parent's window is active again.
    virtual MsgAnswer show(QWidget *parent, const QString &text, MsgIcon icon, MsgButtons buttons) = 0;
};

class InputPrompt
{
public:
    virtual ~InputPrompt() = default;
    // A modal one-line prompt, placed as a message box is; returns the typed text, or ""
    // when cancelled.
    virtual QString ask(QWidget *parent, const QString &message, const QString &title, const QString &defaultAnswer) = 0;
};

class Clipboard
{
public:
    virtual ~Clipboard() = default;
    virtual QString text() const = 0;
    virtual void setText(const QString &text) = 0;
    virtual bool hasText() const = 0;
};

class Printer
{
public:
    virtual ~Printer() = default;
    // Prints text on the default printer and ends the job. Returns false when there
    // is no printer or the job failed; never shows anything.
    virtual bool printText(const QString &text) = 0;
};

// What the file and colour pickers of the shared common dialog ask the window system.
struct FileFilter
{
    QString description;
    QStringList patterns; // "*.htm", "*.html"
};

class PickerBackend
{
public:
    virtual ~PickerBackend() = default;
    // The chosen path, or nothing when cancelled. initialPath is a file to propose or
    // a folder to start in.
    virtual std::optional<QString> openFile(QWidget *parent, const QList<FileFilter> &filters, const QString &initialPath) = 0;
    virtual std::optional<QString> saveFile(QWidget *parent, const QList<FileFilter> &filters, const QString &initialPath) = 0;
    // The index of the filter chosen in the last file picker, or -1 when not known.
    virtual int chosenFilter() const { return -1; }
    // The chosen colour (red in the lowest byte), or nothing when cancelled.
    virtual std::optional<qint32> color(QWidget *parent, qint32 initial) = 0;
    // The chosen font, or nothing when cancelled; the picker starts on initial.
    virtual std::optional<QFont> font(QWidget *parent, const QFont &initial) = 0;
};

// Runs a dialog modally: returns when the dialog has hidden itself (or was destroyed).
class ModalRunner
{
public:
    virtual ~ModalRunner() = default;
    virtual void runModal(QDialog &dialog) = 0;
};

// Pops a menu up at the mouse pointer and returns when it has closed.
class PopupMenus
{
public:
    virtual ~PopupMenus() = default;
    virtual void popup(QMenu &menu) = 0;
};

// Hands a URL to the user's default browser (a local file to the program that shows
// its type). Returns false when nothing could be started.
class UrlOpener
{
public:
    virtual ~UrlOpener() = default;
    virtual bool openUrl(const QUrl &url) = 0;
};

struct Platform
{
    std::unique_ptr<MessageBoxes> messages;
    std::unique_ptr<InputPrompt> prompt;
    std::unique_ptr<Clipboard> clipboard;
    std::unique_ptr<Printer> printer;
    std::unique_ptr<PickerBackend> pickers;
    std::unique_ptr<ModalRunner> modal;
    std::unique_ptr<PopupMenus> popups;
    std::unique_ptr<UrlOpener> urls;
};

// The real services over Qt.
Platform makeQtPlatform();

} // namespace vorni
