#include "benchregistry.h"
#include "benchwindow.h"

#include "app/quon3.h"
#include "dialogs/imageform.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QTemporaryDir>

namespace {

using namespace vorni;

// A 6000 by 4000 photograph-sized PNG (24 megapixels) in the image dialog, shown.
struct Fixture
{
    QTemporaryDir dir;
    QString picture;
    std::unique_ptr<Quon3> window;
    ImageForm *form = nullptr;
    QListWidget *files = nullptr;

    Fixture()
    {
        picture = dir.filePath(QStringLiteral("photo.png"));
        QImage image(6000, 4000, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                line[x] = qRgb((x * 7 + y) & 0xFF, (y * 3) & 0xFF, (x ^ y) & 0xFF);
        }
        image.save(picture, "png");
        bench::writeTemplate(dir.path());
        window = std::make_unique<Quon3>(makeQtPlatform(), dir.path());
        window->startup(QString());
        window->show();
        form = &window->dialogs().ensure<ImageForm>(*window);
        form->setFolder(dir.path());
        form->show();
        files = form->findChild<QListWidget *>(QStringLiteral("File1"));
        QApplication::processEvents();
    }

    void select()
    {
        files->clearSelection();
        files->setCurrentRow(0);
    }
};

Fixture &fixture()
{
    return bench::lasting<Fixture>();
}

// Floor: the same scaled read and the same label painting, done in the foreground.
void readInForeground(const QString &path, QLabel &label)
{
    QImageReader reader(path);
    const QSize size = reader.size();
    reader.setScaledSize(size.scaled(ImageForm::kPreviewBox, Qt::KeepAspectRatio));
    label.setPixmap(QPixmap::fromImage(reader.read()));
    label.repaint();
}

// From the click on the file to the preview on show.
bench::Result previewCase()
{
    Fixture &f = fixture();
    QLabel bare;
    bare.setFixedSize(ImageForm::kPreviewBox);
    bare.show();
    QApplication::processEvents();
    bench::Result r = bench::bestOf(3, [&] {
        QEventLoop loop;
        QObject::connect(f.form, &ImageForm::previewShown, &loop, &QEventLoop::quit);
        f.select();
        loop.exec();
        f.form->findChild<QLabel *>(QStringLiteral("Picture1"))->repaint();
    }, [&] { readInForeground(f.picture, bare); });
    if (f.form->previewText() != QStringLiteral("6000 × 4000 ピクセル"))
        r.ms = -1;
    return r;
}

// How long a hundred clicks on the file hold the dialog up: the preview is read
// meanwhile. The floor is the same clicks in a list without a preview.
bench::Result clickCase()
{
    Fixture &f = fixture();
    QListWidget bare;
    bare.addItem(QStringLiteral("photo.png"));
    bare.show();
    QApplication::processEvents();
    bench::Result r = bench::bestOf(5, [&] {
        for (int i = 0; i < 100; ++i) {
            f.select();
            f.files->repaint();
        }
    }, [&] {
        for (int i = 0; i < 100; ++i) {
            bare.clearSelection();
            bare.setCurrentRow(0);
            bare.repaint();
        }
    });
    // Let the last read finish before the fixture goes.
    QEventLoop loop;
    QObject::connect(f.form, &ImageForm::previewShown, &loop, &QEventLoop::quit);
    if (f.form->previewText() == QStringLiteral("読み込み中…"))
        loop.exec();
    return r;
}

bench::Register previewReg("image-preview-24mp", previewCase);
bench::Register clickReg("image-click-24mp", clickCase);

} // namespace
