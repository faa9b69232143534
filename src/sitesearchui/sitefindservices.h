#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QWidget;

namespace vorni {

// The window system's services the search in a folder uses beyond Platform's, behind
// interfaces so that tests answer them with fakes.

class FolderPicker
{
public:
    virtual ~FolderPicker() = default;
    // The folder chosen, or nothing when cancelled.
    virtual std::optional<QString> pickFolder(QWidget *parent, const QString &startFolder) = 0;
};

class ProgramLauncher
{
public:
    virtual ~ProgramLauncher() = default;
    // Starts another process of this program with these arguments (after its name:
    // argumentsToOpen, app/commandline.h); false when it could not be started.
    virtual bool openInNewProcess(const QStringList &arguments) = 0;
};

std::unique_ptr<FolderPicker> makeQtFolderPicker();
std::unique_ptr<ProgramLauncher> makeProcessLauncher();

} // namespace vorni
