#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace vorni {

class Quon3;

// What the program's arguments (its own name first) ask for.
struct CommandLine
{
    enum Action { Open, Help, Version, Error };
    Action action = Open;
    // The document of this window, "" for a new one.
    QString first;
    // The further documents, each for a process of its own.
    QStringList others;
    // --select START,LENGTH: what to select in the first document, in editor positions.
    struct Selection
    {
        qsizetype start = 0;
        qsizetype length = 0;
    };
    std::optional<Selection> selection;
    // Help, Version: the text for standard output; Error: for standard error.
    QString output;
};

// The old rule first: when the arguments joined by blanks name an existing file, that
// is the one document. Otherwise options and files as the parser reads them. Help
// needs an application object.
CommandLine parseCommandLine(const QStringList &arguments);

// The arguments less the options Qt's application object takes out for itself
// (-platform offscreen, -style=fusion, --reverse, X11's -display host:0, ...), as
// it takes them, so that they can be read before that object, which needs a display,
// exists. Options of one window system only are taken out whichever is used.
QStringList withoutQtOptions(const QStringList &arguments);

// The arguments (after the program's name) that open path in another process of the
// program, with selection selected in it.
QStringList argumentsToOpen(const QString &path, std::optional<CommandLine::Selection> selection);

// Main's first document: a file that does not exist yet, in a folder that does, is a
// new document under its name; any other path goes to OpenDocument as always. The
// selection asked for is made in a file that opened, as far as its text goes.
void startFromCommandLine(Quon3 &window, const CommandLine &commandLine);

// Starts this program once for each further document.
void launchOthers(const CommandLine &commandLine);

} // namespace vorni
