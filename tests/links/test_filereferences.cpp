#include "harness.h"

#include "dialogs/imageform.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QImageWriter>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace vorni;
using namespace vorni::test;

// Files picked for a page are referred to from the page's folder by every command that
// picks one, and the image dialog starts in that folder.
namespace {

// A site: the page site/index.htm, pictures in and around it.
struct Site
{
    QTemporaryDir root;
    Site()
    {
        for (const char *folder : {"site/img", "site/my pics", "site/pages", "other"})
            QDir(root.path()).mkpath(QLatin1String(folder));
        for (const char *file : {"site/a.png", "site/img/a.png", "b.png", "site/my pics/a #1.png", "other/c.png"})
            picture(path(file));
    }
    QString path(const char *name) const { return root.filePath(QLatin1String(name)); }
    static void picture(const QString &file, QSize size = QSize(4, 3))
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::red);
        if (!image.save(file, "PNG"))
            QFAIL("cannot write a picture");
    }
};

// The page opened from its file (or a new page when page is "").
std::unique_ptr<Harness> open(const Site &site, const char *page)
{
    auto h = std::make_unique<Harness>();
    QByteArray text("<html>\r\n<body>\r\nx\r\n</body>\r\n</html>\r\n");
    if (*page) {
        QFile f(site.path(page));
        if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
            throw std::runtime_error("cannot write the page");
        f.close();
        h->start(site.path(page));
    } else {
        h->start();
        h->setText(QString::fromLatin1(text));
    }
    return h;
}

void selectX(Harness &h)
{
    h.select(h.editor().Text().indexOf(u'x'), 1);
}

QListWidget *files(QDialog &d) { return d.findChild<QListWidget *>(QStringLiteral("File1")); }

// Picks file in the image dialog and presses OK.
void pickImage(Harness &h, const QString &file, const QString &alt = QString())
{
    h.fakes().modal->scripts << [file, alt](QDialog &d) {
        static_cast<ImageForm &>(d).setFolder(QFileInfo(file).absolutePath());
        const QList<QListWidgetItem *> found = files(d)->findItems(QFileInfo(file).fileName(), Qt::MatchExactly);
        QCOMPARE(found.size(), 1);
        files(d)->setCurrentItem(found.first());
        if (!alt.isEmpty())
            d.findChild<QLineEdit *>(QStringLiteral("Text1"))->setText(alt);
        d.findChild<QPushButton *>(QStringLiteral("Command1(0)"))->click();
    };
    h.window().click(QStringLiteral("mnuImage"));
}

} // namespace

class FileReferencesTest : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { QCOMPARE(QApplication::topLevelWidgets().size(), 0); }

    // The page ("" for a new page), the file picked, the reference written.
    void pickedFilesFromThePagesFolder_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("reference");
        QTest::newRow("beside the page") << "site/index.htm" << "site/a.png" << "a.png";
        QTest::newRow("in a sub folder") << "site/index.htm" << "site/img/a.png" << "img/a.png";
        QTest::newRow("in the parent") << "site/index.htm" << "b.png" << "../b.png";
        QTest::newRow("beside the page's folder") << "site/pages/p.htm" << "site/img/a.png" << "../img/a.png";
        QTest::newRow("elsewhere") << "site/pages/p.htm" << "other/c.png" << "../../other/c.png";
        QTest::newRow("spaces and #") << "site/index.htm" << "site/my pics/a #1.png" << "my%20pics/a%20%231.png";
        QTest::newRow("new page: the name alone") << "" << "site/img/a.png" << "a.png";
    }
    void pickedFilesFromThePagesFolder()
    {
        QFETCH(QString, page);
        QFETCH(QString, file);
        QFETCH(QString, reference);
        Site site;
        const QString picked = site.path(qPrintable(file));
        const QString wanted[] = {
            QStringLiteral("<a href = \"%1\">x</a>\r\n"),
            QStringLiteral("<body background = \"%1\"></body>\r\n"),
            QStringLiteral("<body background = \"%1\" bgproperty = \"fixed\"></body>\r\n"),
            QStringLiteral("<bgsound src = \"%1\" loop = INFINITE>\r\n"),
            QStringLiteral("<img src = \"%1\">"),
        };
        const char *items[] = {"mnuLink", "mnuBGNormal", "mnuBGFixed", "mnuSound", "mnuImage"};
        for (int i = 0; i < 5; ++i) {
            const std::unique_ptr<Harness> h = open(site, qPrintable(page));
            const QString before = h->editor().Text();
            selectX(*h);
            if (i == 4) {
                pickImage(*h, picked);
            } else {
                h->fakes().pickers->files << picked;
                h->window().click(QLatin1String(items[i]));
            }
            const qsizetype x = before.indexOf(u'x');
            QCOMPARE(h->editor().Text(), before.left(x) + wanted[i].arg(reference) + before.mid(x + 1));
        }
    }

    // An HTML5 page refers to them in the same way, background pictures in CSS.
    void html5PageReferencesTheSame()
    {
        Site site;
        const std::unique_ptr<Harness> h = open(site, "site/pages/p.htm");
        h->setText(QStringLiteral("<!DOCTYPE html>\r\n<body>\r\nx"));
        h->fakes().pickers->files << site.path("site/my pics/a #1.png");
        h->window().click(QStringLiteral("mnuBGNormal"));
        QCOMPARE(h->editor().Text(), QStringLiteral("<!DOCTYPE html>\r\n<body style=\"background-image: url('../my%20pics/a%20%231.png')\">\r\nx"));
        selectX(*h);
        pickImage(*h, site.path("b.png"), QStringLiteral("B"));
        QVERIFY(h->editor().Text().endsWith(QStringLiteral("<img src=\"../../b.png\" alt=\"B\" width=\"4\" height=\"3\">")));
    }

    // The image dialog starts where the page's pictures usually are.
    void imageDialogStartsInThePagesFolder()
    {
        Site site;
        {
            const std::unique_ptr<Harness> h = open(site, "site/pages/p.htm");
            ImageForm &form = h->window().dialogs().ensure<ImageForm>(h->window());
            QCOMPARE(form.folder(), QDir::cleanPath(site.path("site/pages")));
            QCOMPARE(form.drive(), form.findChild<QComboBox *>(QStringLiteral("Drive1"))->currentText());
        }
        {
            // A page named before its file exists, in a folder that does not exist either.
            Harness h;
            h.start(site.path("no such folder/p.htm"));
            ImageForm &form = h.window().dialogs().ensure<ImageForm>(h.window());
            QCOMPARE(form.folder(), QDir::cleanPath(QDir::currentPath()));
        }
    }

    // The alternative text is asked for where it is written: in an HTML5 page.
    void alternativeTextOnlyForHtml5()
    {
        Site site;
        for (const bool html5 : {false, true}) {
            const std::unique_ptr<Harness> h = open(site, "site/index.htm");
            h->setText(html5 ? QStringLiteral("<!DOCTYPE html>\r\nx") : QStringLiteral("x"));
            selectX(*h);
            bool enabled = !html5;
            h->fakes().modal->scripts << [&](QDialog &d) {
                auto *alt = d.findChild<QLineEdit *>(QStringLiteral("Text1"));
                QVERIFY(alt);
                enabled = alt->isEnabled();
                d.findChild<QPushButton *>(QStringLiteral("Command1(1)"))->click();
            };
            h->window().click(QStringLiteral("mnuImage"));
            QCOMPARE(enabled, html5);
        }
    }

    // Enter in the alternative text is OK; the next picture starts without one.
    void alternativeTextEnterAndNext()
    {
        Site site;
        const std::unique_ptr<Harness> h = open(site, "site/index.htm");
        h->setText(QStringLiteral("<!DOCTYPE html>\r\nx"));
        selectX(*h);
        h->fakes().modal->scripts << [](QDialog &d) {
            files(d)->setCurrentItem(files(d)->findItems(QStringLiteral("a.png"), Qt::MatchExactly).value(0));
            auto *alt = d.findChild<QLineEdit *>(QStringLiteral("Text1"));
            alt->setText(QStringLiteral("赤"));
            QTest::keyClick(alt, Qt::Key_Return);
        };
        h->window().click(QStringLiteral("mnuImage"));
        QVERIFY(!h->fakes().modal->leftOpen);
        QCOMPARE(h->editor().Text(), QStringLiteral("<!DOCTYPE html>\r\n<img src=\"a.png\" alt=\"赤\" width=\"4\" height=\"3\">"));
        QString next = QStringLiteral("<none>");
        h->fakes().modal->scripts << [&next](QDialog &d) {
            next = d.findChild<QLineEdit *>(QStringLiteral("Text1"))->text();
            d.findChild<QPushButton *>(QStringLiteral("Command1(1)"))->click();
        };
        h->window().click(QStringLiteral("mnuImage"));
        QCOMPARE(next, QString());
    }

    // The size a browser shows: a photo stored on its side is written upright.
    void imageSizeAsShown_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("transformation");
        QTest::addColumn<QString>("attributes");
        QTest::newRow("PNG") << "png" << int(QImageIOHandler::TransformationNone) << " width=\"40\" height=\"30\"";
        QTest::newRow("JPEG") << "jpg" << int(QImageIOHandler::TransformationNone) << " width=\"40\" height=\"30\"";
        QTest::newRow("JPEG turned a quarter") << "jpg" << int(QImageIOHandler::TransformationRotate90)
                                               << " width=\"30\" height=\"40\"";
        QTest::newRow("unreadable: no size") << "gif" << -1 << "";
    }
    void imageSizeAsShown()
    {
        QFETCH(QString, format);
        QFETCH(int, transformation);
        QFETCH(QString, attributes);
        Site site;
        const QString file = site.path("site/img/photo.") + format;
        if (transformation < 0) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("not a picture");
        } else {
            QImage image(40, 30, QImage::Format_RGB32);
            image.fill(Qt::blue);
            QImageWriter writer(file);
            writer.setTransformation(QImageIOHandler::Transformations(transformation));
            QVERIFY2(writer.write(image), qPrintable(writer.errorString()));
        }
        const std::unique_ptr<Harness> h = open(site, "site/index.htm");
        h->setText(QStringLiteral("<!DOCTYPE html>\r\nx"));
        selectX(*h);
        pickImage(*h, file, QStringLiteral("写真"));
        QCOMPARE(h->editor().Text(), QStringLiteral("<!DOCTYPE html>\r\n<img src=\"img/photo.%1\" alt=\"写真\"%2>").arg(format, attributes));
    }
};

QTEST_MAIN(FileReferencesTest)
#include "test_filereferences.moc"
