#pragma once

#include "platform/platform.h"

#include <QDialog>
#include <QList>
#include <QMenu>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

namespace vorni::test {

// Scripted stand-ins for the window system's services. Each records what it was asked
// and answers from a queue that the test fills beforehand.

struct FakeMessages : MessageBoxes
{
    struct Shown
    {
        QString text;
        MsgIcon icon;
        MsgButtons buttons;
    };
    QList<Shown> shown;
    QList<MsgAnswer> answers; // for question boxes; an unanswered one counts as Cancel (YesNo: No)
    MsgAnswer show(QWidget *, const QString &text, MsgIcon icon, MsgButtons buttons) override;
    QStringList texts() const;
};

struct FakePrompt : InputPrompt
{
    struct Asked
    {
        QString message, title, defaultAnswer;
    };
    QList<Asked> asked;
    QStringList answers; // "" stands for a cancel
    QString ask(QWidget *, const QString &message, const QString &title, const QString &defaultAnswer) override;
};

struct FakeClipboard : Clipboard
{
    std::optional<QString> content; // nothing: no text on the clipboard
    QString text() const override { return content.value_or(QString()); }
    void setText(const QString &text) override { content = text; }
    bool hasText() const override { return content.has_value(); }
};

struct FakePrinter : Printer
{
    bool available = true;
    QStringList printed;
    bool printText(const QString &text) override;
};

struct FakePickers : PickerBackend
{
    struct Call
    {
        QString kind; // "open", "save", "color", "font"
        QList<FileFilter> filters;
        QString initialPath;
        QFont initialFont = QFont();
    };
    QList<Call> calls;
    QList<std::optional<QString>> files;   // answers to open and save, in order
    QList<std::optional<qint32>> colors;   // answers to colour
    QList<std::optional<QFont>> fonts;     // answers to font
    QString failure;                       // when set, every pick fails with this message
    std::function<void()> onAsk;           // run at each pick before it answers
    QList<int> filterChoices;              // the filter each save picks; none: not known
    int lastFilter = -1;
    int chosenFilter() const override { return lastFilter; }
    std::optional<QString> openFile(QWidget *, const QList<FileFilter> &filters, const QString &initialPath) override;
    std::optional<QString> saveFile(QWidget *, const QList<FileFilter> &filters, const QString &initialPath) override;
    std::optional<qint32> color(QWidget *, qint32 initial) override;
    std::optional<QFont> font(QWidget *, const QFont &initial) override;
};

// Shows the dialog, runs the next script on it (the script plays the user: it sets
// controls and clicks buttons), then notes whether the dialog was left open.
struct FakeModal : ModalRunner
{
    using Script = std::function<void(QDialog &)>;
    QList<Script> scripts;
    int runs = 0;
    bool leftOpen = false; // the last dialog was still shown after its script
    void runModal(QDialog &dialog) override;
};

// Records the menus popped up, announcing each (aboutToShow) as a real popup does;
// optionally picks an item by object name.
struct FakePopups : PopupMenus
{
    QStringList popped;
    QStringList picks; // one object name per popup; "" dismisses
    void popup(QMenu &menu) override;
};

// Records every URL handed to the browser and, for a local file, its bytes at that
// moment (the program may rewrite or remove the file later).
struct FakeUrlOpener : UrlOpener
{
    struct Opened
    {
        QUrl url;
        std::optional<QByteArray> bytes; // nothing: no such file
    };
    QList<Opened> opened;
    bool starts = true; // false: as if no browser could be started
    bool openUrl(const QUrl &url) override;
};

struct FakePlatform
{
    FakeMessages *messages;
    FakePrompt *prompt;
    FakeClipboard *clipboard;
    FakePrinter *printer;
    FakePickers *pickers;
    FakeModal *modal;
    FakePopups *popups;
    FakeUrlOpener *urls;
    // Fills platform with fakes; the pointers stay valid for the platform's life.
    static FakePlatform make(Platform &platform);
};

} // namespace vorni::test
