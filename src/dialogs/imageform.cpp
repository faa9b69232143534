#include "dialogs/imageform.h"

#include "app/quon3.h"
#include "base/messages.h"
#include "commands/pagekind.h"
#include "dialogkit/keyfilter.h"
#include "markup/html5markup.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QGridLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStorageInfo>
#include <QStyle>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace vorni {

namespace {

QString cleanAbsolute(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

bool isUnder(const QString &path, const QString &root)
{
    if (path == root)
        return true;
    const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    return path.startsWith(prefix);
}

// A drive whose medium is gone, or whose root cannot be listed, is not ready.
bool isReadable(const QString &root)
{
    const QFileInfo info(root);
    if (!info.isDir() || !info.isReadable())
        return false;
    const QStorageInfo storage(root);
    return storage.isValid() && storage.isReady();
}

} // namespace

const QStringList kImagePatterns{QStringLiteral("*.gif"), QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"),
                                 QStringLiteral("*.png"), QStringLiteral("*.webp"), QStringLiteral("*.svg")};

ImagePreview readImagePreview(const QString &path, QSize box)
{
    ImagePreview result{path, {}, {}};
    QImageReader reader(path);
    // Picture files often carry the wrong extension; the content decides.
    reader.setDecideFormatFromContent(true);
    QSize size = reader.size();
    if (size.isValid() && !size.isEmpty()) {
        if (size.width() > box.width() || size.height() > box.height())
            reader.setScaledSize(size.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
        result.size = size;
        result.image = reader.read();
        return result;
    }
    // Formats that tell their size only once decoded.
    QImage full = reader.read();
    if (full.isNull())
        return result;
    result.size = full.size();
    if (full.width() > box.width() || full.height() > box.height())
        full = full.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    result.image = full;
    return result;
}

QSize displaySize(const QString &path)
{
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        size = reader.read().size();
    if (size.isEmpty())
        return QSize();
    return reader.transformation() & QImageIOHandler::TransformationRotate90 ? size.transposed() : size;
}

QStringList mountedDriveRoots()
{
    QStringList roots{QStorageInfo::root().rootPath()};
    QStringList others;
    for (const QStorageInfo &volume : QStorageInfo::mountedVolumes()) {
        // Files mounted on their own (as containers do) are no drives.
        if (volume.isValid() && QFileInfo(volume.rootPath()).isDir() && !roots.contains(volume.rootPath())
            && !others.contains(volume.rootPath()))
            others << volume.rootPath();
    }
    others.sort();
    return roots + others;
}

ImageForm::ImageForm(Quon3 &window) : ImageForm(window, mountedDriveRoots()) {}

ImageForm::ImageForm(Quon3 &window, QStringList driveRoots)
    : VorniDialog(&window), m_window(window)
{
    setObjectName(QStringLiteral("ImageForm"));
    setWindowTitle(QStringLiteral("イメージの設定"));

    m_driveList = new QComboBox(this);
    m_driveList->setObjectName(QStringLiteral("Drive1"));
    m_driveList->setAccessibleName(QStringLiteral("ドライブ"));
    m_folderList = new QListWidget(this);
    m_folderList->setObjectName(QStringLiteral("Dir1"));
    m_folderList->setAccessibleName(QStringLiteral("フォルダ"));
    m_fileList = new QListWidget(this);
    m_fileList->setObjectName(QStringLiteral("File1"));
    m_fileList->setAccessibleName(QStringLiteral("ファイル"));
    m_fileList->setSelectionMode(QAbstractItemView::SingleSelection);
    for (QListWidget *list : {m_folderList, m_fileList})
        list->setFixedSize(180, 220);
    m_preview = new QLabel(this);
    m_preview->setObjectName(QStringLiteral("Picture1"));
    m_preview->setAccessibleName(QStringLiteral("プレビュー"));
    m_preview->setFixedSize(kPreviewBox);
    m_preview->setAlignment(Qt::AlignCenter);
    m_preview->setFrameShape(QFrame::StyledPanel);
    m_previewSize = new QLabel(this);
    m_previewSize->setObjectName(QStringLiteral("Label1"));
    m_previewSize->setAlignment(Qt::AlignCenter);
    m_previewSize->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_reading = new QFutureWatcher<ImagePreview>(this);
    connect(m_reading, &QFutureWatcherBase::finished, this, &ImageForm::previewRead);

    m_alignment = new QButtonGroup(this);
    auto *options = new QVBoxLayout;
    const QStringList captions{QStringLiteral("中央に表示"), QStringLiteral("左に表示"), QStringLiteral("右に表示")};
    for (int i = 0; i < captions.size(); ++i) {
        auto *option = new QRadioButton(captions[i], this);
        option->setObjectName(QStringLiteral("Option1(%1)").arg(i));
        m_alignment->addButton(option, i);
        options->addWidget(option);
    }
    m_alignment->button(0)->setChecked(true);

    auto *altLabel = new QLabel(QStringLiteral("代替テキスト"), this);
    altLabel->setObjectName(QStringLiteral("Label2"));
    m_alt = new QLineEdit(this);
    m_alt->setObjectName(QStringLiteral("Text1"));
    m_alt->setAccessibleName(altLabel->text());
    altLabel->setBuddy(m_alt);
    auto *altRow = new QHBoxLayout;
    altRow->addWidget(altLabel);
    altRow->addWidget(m_alt, 1);

    auto *okButton = new QPushButton(QStringLiteral("OK"), this);
    okButton->setObjectName(QStringLiteral("Command1(0)"));
    auto *cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    cancel->setObjectName(QStringLiteral("Command1(1)"));
    okButton->setDefault(true);

    auto *right = new QVBoxLayout;
    right->addLayout(options);
    right->addStretch();
    right->addWidget(okButton);
    right->addWidget(cancel);
    auto *layout = new QGridLayout(this);
    layout->addWidget(m_driveList, 0, 0);
    layout->addWidget(m_folderList, 1, 0);
    layout->addWidget(m_fileList, 0, 1, 2, 1);
    layout->addWidget(m_preview, 2, 1);
    layout->addWidget(m_previewSize, 3, 1);
    layout->addLayout(right, 0, 2, 4, 1);
    layout->addLayout(altRow, 4, 0, 1, 3);

    connect(m_driveList, &QComboBox::activated, this, &ImageForm::chooseDrive);
    connect(m_folderList, &QListWidget::itemActivated, this,
            [this](QListWidgetItem *item) { setFolder(item->data(Qt::UserRole).toString()); });
    connect(m_fileList, &QListWidget::itemDoubleClicked, this, &ImageForm::ok);
    connect(m_fileList, &QListWidget::itemSelectionChanged, this, &ImageForm::selectionChanged);
    onEnter(*m_fileList, [this] { ok(); });
    onEnter(*m_alt, [this] { ok(); });
    connect(okButton, &QPushButton::clicked, this, &ImageForm::ok);
    connect(cancel, &QPushButton::clicked, this, &ImageForm::onCancel);

    m_programFolder = QFileInfo(window.programFile(QStringLiteral("Autoload.htm"))).absolutePath();
    for (const QString &root : driveRoots)
        addDrive(root);
    const QString working = cleanAbsolute(QDir::currentPath());
    for (const QString &path : {working, m_programFolder}) {
        if (driveOf(path) < 0) {
            const QStorageInfo volume(path);
            addDrive(volume.isValid() ? volume.rootPath() : QDir::rootPath());
        }
    }
    // The page's own folder, where its pictures usually are.
    const QString page = pageFile(window);
    const QString pageFolder = page.isEmpty() ? QString() : cleanAbsolute(QFileInfo(page).absolutePath());
    const QString start = !pageFolder.isEmpty() && QFileInfo(pageFolder).isDir() ? pageFolder : working;
    if (driveOf(start) < 0) {
        const QStorageInfo volume(start);
        addDrive(volume.isValid() ? volume.rootPath() : QDir::rootPath());
    }
    m_driveFolders.insert(m_drives.value(driveOf(working)), working);
    m_driveFolders.insert(m_drives.value(driveOf(start)), start);
    setFolder(start);
    fixSize();
}

void ImageForm::showEvent(QShowEvent *event)
{
    m_alt->setEnabled(isHtml5Page(m_window));
    VorniDialog::showEvent(event);
}

int ImageForm::addDrive(const QString &root)
{
    const QString clean = cleanAbsolute(root);
    const qsizetype known = m_drives.indexOf(clean);
    if (known >= 0)
        return int(known);
    m_drives << clean;
    m_driveList->addItem(clean);
    return int(m_drives.size() - 1);
}

int ImageForm::driveOf(const QString &path) const
{
    // The innermost volume holding the path.
    int best = -1;
    for (int i = 0; i < m_drives.size(); ++i) {
        if (isUnder(path, m_drives[i]) && (best < 0 || m_drives[i].size() > m_drives[best].size()))
            best = i;
    }
    return best;
}

QString ImageForm::drive() const
{
    return m_drives.value(m_drive);
}

QStringList ImageForm::fileNames() const
{
    QStringList names;
    for (int i = 0; i < m_fileList->count(); ++i)
        names << m_fileList->item(i)->text();
    return names;
}

QString ImageForm::alignmentAttribute(int option)
{
    switch (option) {
    case 1: return QStringLiteral(" align = \"left\"");
    case 2: return QStringLiteral(" align = \"right\"");
    default: return QString();
    }
}

QString ImageForm::existingFolderOn(int drive, const QString &folder) const
{
    // A remembered folder may have gone since; its nearest surviving parent stands in.
    const QString root = m_drives.value(drive);
    QString path = folder.isEmpty() ? root : folder;
    while (path != root && !QFileInfo(path).isDir()) {
        const QString parent = QFileInfo(path).absolutePath();
        if (parent == path || !isUnder(parent, root))
            return root;
        path = parent;
    }
    return path;
}

void ImageForm::chooseDrive(int index)
{
    if (index < 0 || index >= m_drives.size())
        return;
    if (!isReadable(m_drives[index])) {
        // Silently back to the drive of the program's own folder.
        const int home = driveOf(m_programFolder);
        if (home >= 0 && home != index && isReadable(m_drives[home])) {
            chooseDrive(home);
        } else {
            m_driveList->setCurrentIndex(m_drive);
        }
        return;
    }
    m_drive = index;
    m_driveList->setCurrentIndex(index);
    showFolder(existingFolderOn(index, m_driveFolders.value(m_drives[index])));
}

void ImageForm::setFolder(const QString &path)
{
    if (!QFileInfo(path).isDir())
        return;
    const QString folder = cleanAbsolute(path);
    int drive = driveOf(folder);
    if (drive < 0) {
        const QStorageInfo volume(folder);
        drive = addDrive(volume.isValid() ? volume.rootPath() : QDir::rootPath());
    }
    m_drive = drive;
    m_driveList->setCurrentIndex(drive);
    showFolder(folder);
}

void ImageForm::showFolder(const QString &folder)
{
    m_folder = folder;
    m_driveFolders.insert(drive(), folder);

    // Folder list: the path from the drive's root down, then the subfolders.
    m_folderList->clear();
    const QString root = drive();
    QStringList chain{root};
    const QStringList parts = folder.mid(root.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &part : parts)
        chain << QDir(chain.last()).filePath(part);
    const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = style()->standardIcon(QStyle::SP_DirIcon);
    for (int depth = 0; depth < chain.size(); ++depth) {
        const QString name = depth == 0 ? root : QFileInfo(chain[depth]).fileName();
        auto *item = new QListWidgetItem(open, QString(depth * 2, QLatin1Char(' ')) + name, m_folderList);
        item->setData(Qt::UserRole, chain[depth]);
    }
    m_folderList->setCurrentRow(int(chain.size() - 1));
    const QDir dir(folder);
    const QString indent(chain.size() * 2, QLatin1Char(' '));
    for (const QString &sub : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase)) {
        auto *item = new QListWidgetItem(closed, indent + sub, m_folderList);
        item->setData(Qt::UserRole, dir.filePath(sub));
    }

    // File list: the images of the folder, nothing selected.
    m_fileList->clear();
    for (const QString &name : dir.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase)) {
        if (CommonDialog::matchesPatterns(name, kImagePatterns))
            m_fileList->addItem(name);
    }
    selectionChanged();
}

QString ImageForm::previewText() const
{
    return m_previewSize->text();
}

void ImageForm::selectionChanged()
{
    const QList<QListWidgetItem *> selected = m_fileList->selectedItems();
    m_preview->clear();
    if (selected.isEmpty()) {
        m_wanted.clear();
        m_previewSize->clear();
        return;
    }
    m_wanted = QDir(m_folder).filePath(selected.first()->text());
    m_previewSize->setText(messages::imageLoading());
    if (!m_busy)
        readPreview(m_wanted);
}

void ImageForm::readPreview(const QString &path)
{
    // The watcher gets a new future only once the last one has reported, so a report
    // never reads the result of a read still under way.
    m_busy = true;
    m_reading->setFuture(QtConcurrent::run(readImagePreview, path, kPreviewBox));
}

void ImageForm::previewRead()
{
    m_busy = false;
    const ImagePreview result = m_reading->result();
    if (m_wanted.isEmpty())
        return;
    if (result.path != m_wanted) {
        readPreview(m_wanted);
        return;
    }
    if (result.image.isNull()) {
        m_preview->clear();
        m_previewSize->setText(result.size.isValid()
                                   ? messages::imageSizeNotShown(result.size.width(), result.size.height())
                                   : messages::imageUnreadable());
    } else {
        m_preview->setPixmap(QPixmap::fromImage(result.image));
        m_previewSize->setText(messages::imageSize(result.size.width(), result.size.height()));
    }
    emit previewShown();
}

void ImageForm::ok()
{
    const QList<QListWidgetItem *> selected = m_fileList->selectedItems();
    if (selected.isEmpty())
        return;
    const QString path = QDir(m_folder).filePath(selected.first()->text());
    const QString reference = referenceTo(m_window, path);
    QString tag;
    if (isHtml5Page(m_window)) {
        const int option = m_alignment->checkedId();
        const html5::Alignment alignment = option == 1 ? html5::Alignment::Left
                                           : option == 2 ? html5::Alignment::Right
                                                         : html5::Alignment::None;
        tag = html5::image(reference, m_alt->text(), displaySize(path), alignment);
        // The text describes that one picture.
        m_alt->clear();
    } else {
        tag = MarkupModule::ImageTag(reference, alignmentAttribute(m_alignment->checkedId()));
    }
    m_window.editor().setSelText(tag);
    hide();
}

} // namespace vorni
