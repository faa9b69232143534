#include "harness.h"

#include "dialogs/imageform.h"

#include <QApplication>
#include <QBuffer>
#include <QImageReader>
#include <QLabel>
#include <QListWidget>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

using namespace vorni;
using namespace vorni::test;

namespace {

// Waits until no picture is read in the background and every ended read's report has
// been handled (a report may start another read).
void settleReads()
{
    do {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents();
    } while (QThreadPool::globalInstance()->activeThreadCount() > 0);
}

QByteArray encoded(QSize size, const char *format)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(20, 120, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, format))
        qFatal("cannot write %s", format);
    return bytes;
}

// Qt reads GIF but does not write it: a logical screen of the given size with one
// one-pixel frame, which a reader decodes to a picture of the screen's size.
QByteArray gif(QSize size)
{
    QByteArray b("GIF89a");
    auto le16 = [&b](int v) { b.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)); };
    le16(size.width());
    le16(size.height());
    b.append("\x80\x00\x00", 3);                 // a global table of two colours
    b.append("\xFF\x00\x00\x00\x00\xFF", 6);     // red, blue
    b.append(',');
    le16(0), le16(0), le16(1), le16(1);
    b.append('\0');
    b.append("\x02\x02\x44\x01\x00", 5);         // clear, colour 0, end
    b.append(';');
    return b;
}

QByteArray svg(QSize size)
{
    return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\">"
                          "<rect width=\"%1\" height=\"%2\" fill=\"#208040\"/></svg>")
        .arg(size.width())
        .arg(size.height())
        .toLatin1();
}

struct Picture
{
    QString name;
    QByteArray bytes;
};

QLabel *label(QDialog &d, const char *name)
{
    return d.findChild<QLabel *>(QLatin1String(name));
}

void select(ImageForm &form, const QString &name)
{
    auto *list = form.findChild<QListWidget *>(QStringLiteral("File1"));
    const QList<QListWidgetItem *> found = list->findItems(name, Qt::MatchExactly);
    QVERIFY2(found.size() == 1, qPrintable(name));
    list->setCurrentItem(found.first());
}

} // namespace

Q_DECLARE_METATYPE(Picture)

class ImagePreviewTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        const QList<QByteArray> formats = QImageReader::supportedImageFormats();
        for (const char *f : {"gif", "jpeg", "png", "svg", "webp"})
            QVERIFY2(formats.contains(f), f); // the Qt image plugins of scripts/deps.sh
    }
    void cleanup() { QCOMPARE(QApplication::topLevelWidgets().size(), 0); }

    void preview_data()
    {
        QTest::addColumn<Picture>("picture");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QSize>("shown"); // the preview's size; 0 by 0: nothing shown
        const QString unreadable = QStringLiteral("このファイルは読み込めません");
        QTest::newRow("wide PNG scaled to the box's width")
            << Picture{"wide.png", encoded({400, 100}, "png")} << "400 × 100 ピクセル" << QSize(180, 45);
        QTest::newRow("GIF scaled to the box's height")
            << Picture{"tall.GIF", gif({300, 600})} << "300 × 600 ピクセル" << QSize(60, 120);
        QTest::newRow("small JPEG not enlarged")
            << Picture{"small.jpeg", encoded({50, 40}, "jpeg")} << "50 × 40 ピクセル" << QSize(50, 40);
        QTest::newRow("SVG at its declared size")
            << Picture{"plan.svg", svg({640, 480})} << "640 × 480 ピクセル" << QSize(160, 120);
        QTest::newRow("WebP") << Picture{"photo.webp", encoded({360, 240}, "webp")} << "360 × 240 ピクセル"
                              << QSize(180, 120);
        QTest::newRow("content decides, not the extension")
            << Picture{"really-png.gif", encoded({90, 30}, "png")} << "90 × 30 ピクセル" << QSize(90, 30);
        QTest::newRow("broken file") << Picture{"broken.png", QByteArray("this is no picture")} << unreadable << QSize(0, 0);
        QTest::newRow("empty file") << Picture{"empty.jpg", QByteArray()} << unreadable << QSize(0, 0);
        QByteArray cut = encoded({200, 200}, "png");
        cut.truncate(cut.indexOf("IDAT") + 12); // the header survives, the pixels do not
        QTest::newRow("truncated PNG: size known, picture lost")
            << Picture{"cut.png", cut} << "200 × 200 ピクセル (表示できません)" << QSize(0, 0);
    }

    // The reader itself, then the dialog showing its result under the file list.
    void preview()
    {
        QFETCH(Picture, picture);
        QFETCH(QString, text);
        QFETCH(QSize, shown);
        QTemporaryDir dir;
        QFile file(dir.filePath(picture.name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(picture.bytes), picture.bytes.size());
        file.close();

        const ImagePreview read = readImagePreview(file.fileName(), ImageForm::kPreviewBox);
        QCOMPARE(read.image.size(), shown);

        Harness h;
        h.start();
        ImageForm &form = h.window().dialogs().ensure<ImageForm>(h.window());
        form.setFolder(dir.path());
        QSignalSpy spy(&form, &ImageForm::previewShown);
        select(form, picture.name);
        // Read in the background: the selection returns before the picture is read.
        QCOMPARE(form.previewText(), QStringLiteral("読み込み中…"));
        QVERIFY(label(form, "Picture1")->pixmap().isNull());
        QVERIFY(spy.wait(10000));
        QCOMPARE(form.previewText(), text);
        QCOMPARE(label(form, "Label1")->text(), text);
        QCOMPARE(label(form, "Picture1")->pixmap().size(), shown);
    }

    // A selection made while a read is under way wins; the older result is dropped.
    void latestSelectionWins()
    {
        QTemporaryDir dir;
        for (const Picture &p : {Picture{"a.png", encoded({1200, 1200}, "png")}, Picture{"b.svg", svg({30, 20})}}) {
            QFile f(dir.filePath(p.name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(p.bytes);
        }
        Harness h;
        h.start();
        ImageForm &form = h.window().dialogs().ensure<ImageForm>(h.window());
        form.setFolder(dir.path());
        QSignalSpy spy(&form, &ImageForm::previewShown);
        select(form, QStringLiteral("a.png"));
        select(form, QStringLiteral("b.svg"));
        QVERIFY(spy.wait(10000));
        QCOMPARE(form.previewText(), QStringLiteral("30 × 20 ピクセル"));
        QCOMPARE(label(form, "Picture1")->pixmap().size(), QSize(30, 20));
        // Every read has ended and reported: the older one was dropped, not shown after.
        settleReads();
        QCOMPARE(spy.size(), 1);

        // No file chosen (another folder): the preview is empty again.
        form.setFolder(QDir::tempPath());
        QCOMPARE(form.previewText(), QString());
        QVERIFY(label(form, "Picture1")->pixmap().isNull());
    }

    // The dialog may be closed while a picture is still being read.
    void closingWhileReading()
    {
        QTemporaryDir dir;
        QFile f(dir.filePath(QStringLiteral("big.png")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(encoded({3000, 3000}, "png"));
        f.close();
        Harness h;
        h.start();
        h.fakes().modal->scripts << [&](QDialog &d) {
            auto &form = static_cast<ImageForm &>(d);
            form.setFolder(dir.path());
            select(form, QStringLiteral("big.png"));
            d.close();
        };
        h.window().click(QStringLiteral("mnuImage"));
        QVERIFY(!h.window().dialogs().exists(DialogId::ImageForm));
        // The read ends and reports to a dialog that is gone.
        settleReads();
    }
};

QTEST_MAIN(ImagePreviewTest)
#include "test_imagepreview.moc"
