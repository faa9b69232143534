#pragma once

#include "app/dialogregistry.h"

#include <QHash>
#include <QStringList>

class QButtonGroup;
class QComboBox;
class QListWidget;

namespace vorni {

class Quon3;

// The volumes a drive list offers: the root first, then the other mounted volumes.
QStringList mountedDriveRoots();

// ImageForm: browses drives and folders for a GIF or JPEG file and writes an image
// element naming the file alone, aligned as chosen.
class ImageForm : public VorniDialog
{
    Q_OBJECT
public:
    static constexpr DialogId kId = DialogId::ImageForm;

    explicit ImageForm(Quon3 &window);
    // driveRoots stand for the drives; the volumes of the working folder and of the
    // program folder are added when no root covers them.
    ImageForm(Quon3 &window, QStringList driveRoots);

    QString drive() const;
    QString folder() const { return m_folder; }
    // The files File1 lists, in order.
    QStringList fileNames() const;

    // The attribute text of each alignment option, in option order.
    static QString alignmentAttribute(int option);

public slots:
    // Folder change: shows path in the folder list and its images in the file list.
    void setFolder(const QString &path);
    // Drive change to the drive list's entry at index.
    void chooseDrive(int index);
    void ok();

private:
    int driveOf(const QString &path) const;
    int addDrive(const QString &root);
    void showFolder(const QString &folder);
    QString existingFolderOn(int drive, const QString &folder) const;

    Quon3 &m_window;
    QString m_programFolder;
    QStringList m_drives;
    // Each drive's own current folder, as on a system with drive letters.
    QHash<QString, QString> m_driveFolders;
    int m_drive = -1;
    QString m_folder;

    QComboBox *m_driveList = nullptr;
    QListWidget *m_folderList = nullptr;
    QListWidget *m_fileList = nullptr;
    QButtonGroup *m_alignment = nullptr;
};

} // namespace vorni
