#pragma once

#include "app/dialogregistry.h"

#include <QHash>
#include <QImage>
#include <QSize>
#include <QStringList>

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
template <typename T> class QFutureWatcher;

namespace vorni {

class Quon3;

// The volumes a drive list offers: the root first, then the other mounted volumes.
QStringList mountedDriveRoots();

// The file types the image dialog lists and the background-image picker offers.
extern const QStringList kImagePatterns;

// A picture read for the preview: scaled down to fit the box (never enlarged) and its
// own pixel size. size is empty when the file could not be read as a picture at all;
// image is null when the picture could not be decoded.
struct ImagePreview
{
    QString path;
    QImage image;
    QSize size;
};
// Reads path with QImageReader; safe to call on any thread.
ImagePreview readImagePreview(const QString &path, QSize box);
// The size a browser shows the picture at: its pixel size, turned as its own
// orientation tag says (a photo taken upright is stored on its side); invalid when it
// cannot be read.
QSize displaySize(const QString &path);

// ImageForm: browses drives and folders for a picture and writes an image element
// naming the file as the page refers to it, aligned as chosen; in an HTML5 page also
// with the alternative text typed and the picture's size. It starts in the page's
// folder (the working folder for a page without a file). The chosen picture is shown
// under the file list, read in the background so that a huge file never holds the
// dialog up.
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

    // The line under the preview: the pixel size, a note while it is read, or that the
    // file cannot be read; "" with no file selected.
    QString previewText() const;
    static constexpr QSize kPreviewBox{180, 120};

signals:
    // The preview of the selected file is on show (or says that it cannot be read).
    void previewShown();

protected:
    // The alternative text is asked for only where the page takes it.
    void showEvent(QShowEvent *event) override;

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
    void selectionChanged();
    void readPreview(const QString &path);
    void previewRead();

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
    QLabel *m_preview = nullptr;
    QLabel *m_previewSize = nullptr;
    QLineEdit *m_alt = nullptr;
    // One read at a time; a selection made meanwhile is read when it ends.
    QFutureWatcher<ImagePreview> *m_reading = nullptr;
    bool m_busy = false;
    QString m_wanted;
};

} // namespace vorni
