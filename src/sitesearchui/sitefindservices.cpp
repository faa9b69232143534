#include "sitesearchui/sitefindservices.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QProcess>

namespace vorni {

namespace {

class QtFolderPicker : public FolderPicker
{
public:
    std::optional<QString> pickFolder(QWidget *parent, const QString &startFolder) override
    {
        const QString folder = QFileDialog::getExistingDirectory(parent, QStringLiteral("検索するフォルダ"), startFolder);
        if (folder.isEmpty())
            return std::nullopt;
        return folder;
    }
};

class ProcessLauncher : public ProgramLauncher
{
public:
    bool openInNewProcess(const QStringList &arguments) override
    {
        return QProcess::startDetached(QCoreApplication::applicationFilePath(), arguments);
    }
};

} // namespace

std::unique_ptr<FolderPicker> makeQtFolderPicker()
{
    return std::make_unique<QtFolderPicker>();
}

std::unique_ptr<ProgramLauncher> makeProcessLauncher()
{
    return std::make_unique<ProcessLauncher>();
}

} // namespace vorni
