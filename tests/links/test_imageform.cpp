/*
 * Drives the picture dialog through its child widgets, found by object name, and checks the listed
 * files, the chosen folder and drive, and the img tag written to the editor. Some tests take the
 * form straight from ensure and call it directly. The others queue a script in the fake modal
 * runner and then click mnuImage, which runs the script on the open dialog; the script must be
 * queued before the click. What the dialog left behind is checked after the click returns.
 */
#include "harness.h"

#include "dialogs/imageform.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace vorni;
using namespace vorni::test;

namespace {

template <class T>
T *child(QDialog &d, const char *name)
{
    // Gives null when no child has this type and name, and the callers use the result at once, so
    // the name must match exactly, brackets included, as in "Option1(0)".
    return d.findChild<T *>(QLatin1String(name));
}

QListWidget *files(QDialog &d) { return child<QListWidget>(d, "File1"); }

void selectFile(QDialog &d, const QString &name)
{
    const QList<QListWidgetItem *> found = files(d)->findItems(name, Qt::MatchExactly);
    // Guards the first() below against an empty result. A failure leaves this helper but not its
    // caller, so the script goes on with the old selection.
    QVERIFY2(found.size() == 1, qPrintable(name));
    files(d)->setCurrentItem(found.first());
}

void touch(const QString &path)
{
    QFile f(path);
    // Creates an empty file, which closes when f goes out of scope. The folder must already exist,
    // as open does not create it.
    QVERIFY(f.open(QIODevice::WriteOnly));
}

// A folder of pictures and look-alikes, apart from the program folder and the page.
struct PictureFolder
{
    // Deleted along with this struct. The tests declare it before the Harness, so it is destroyed
    // after it and the folder outlives the form that lists it.
    QTemporaryDir dir;
    PictureFolder()
    {
        // Four picture types in mixed case, then two decoys: "x.gif.txt" has the type in the
        // middle, and "gif" has no dot.
        for (const char *name : {"logo.gif", "A.GIF", "b.jpg", "c.JPG", "a.png", "a.jpeg", "x.gif.txt", "gif"})
            touch(dir.filePath(QLatin1String(name)));
        // A folder with a picture's name, which belongs in the folder list and not among the
        // files.
        QDir(dir.path()).mkdir(QStringLiteral("sub.gif"));
        QDir(dir.path()).mkdir(QStringLiteral("inner"));
        touch(dir.filePath(QStringLiteral("inner/deep.jpg")));
    }
    QString path() const { return dir.path(); }
};

} // namespace

class ImageFormTest : public QObject
{
    Q_OBJECT
private slots:
    // Runs after each test and each data row, when the local Harness is already gone, so a window
    // that outlived it fails here.
    void cleanup() { QCOMPARE(QApplication::topLevelWidgets().size(), 0); }

    void startsInWorkingFolder()
    {
        Harness h;
        h.start();
        ImageForm &form = h.window().dialogs().ensure<ImageForm>(h.window());
        QCOMPARE(form.folder(), QDir::cleanPath(QDir::currentPath()));
        QCOMPARE(child<QComboBox>(form, "Drive1")->currentText(), form.drive());
        // The drive has to be a leading part of the working folder's path, whichever folder the
        // test is run from.
        QVERIFY(QDir::currentPath().startsWith(form.drive()));
        QCOMPARE(form.windowTitle(), QStringLiteral("イメージの設定"));
        QVERIFY(child<QRadioButton>(form, "Option1(0)")->isChecked());
        QVERIFY(files(form)->selectedItems().isEmpty());
    }

    void listsPicturesOnly()
    {
        PictureFolder pictures;
        Harness h;
        h.start();
        ImageForm &form = h.window().dialogs().ensure<ImageForm>(h.window());
        form.setFolder(pictures.path());
        // Left out are the two decoys, the folder "sub.gif", and "deep.jpg", which lies one level
        // down. Names keep the letter case they have on disk.
        QCOMPARE(form.fileNames(), (QStringList{"A.GIF", "a.jpeg", "a.png", "b.jpg", "c.JPG", "logo.gif"}));
        QVERIFY(files(form)->selectedItems().isEmpty());
    }

    // Every picture type in every letter case, and names that only look like one.
    void listsEveryPictureType_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("listed");
        // Six types in three spellings make 18 rows; "gif" gives p.gif, p.GIF and p.Gif.
        for (const char *ext : {"gif", "jpg", "jpeg", "png", "webp", "svg"}) {
            const QString lower = QLatin1String(ext);
            QString mixed = lower;
            mixed[0] = mixed[0].toUpper();
            for (const QString &e : {lower, lower.toUpper(), mixed})
                QTest::addRow("p.%s", qPrintable(e)) << QStringLiteral("p.") + e << true;
        }
        QTest::newRow("bitmap") << "p.bmp" << false;
        QTest::newRow("svgz") << "p.svgz" << false;
        QTest::newRow("picture type inside the name") << "p.png.bak" << false;
        QTest::newRow("extension alone as a name") << "webp" << false;
        QTest::newRow("type written without the dot") << "ppng" << false;
    }
    void listsEveryPictureType()
    {
        QFETCH(QString, name);
        QFETCH(bool, listed);
        QTemporaryDir dir;
        touch(dir.filePath(name));
        // A picture that is listed in every row. Without it, an unlisted name would expect an
        // empty list, which a form that never read the folder would pass too. The names under test
        // all sort before it.
        touch(dir.filePath(QStringLiteral("z.gif")));
        Harness h;
        h.start();
        ImageForm &form = h.window().dialogs().ensure<ImageForm>(h.window());
        form.setFolder(dir.path());
        QCOMPARE(form.fileNames(), (listed ? QStringList{name, "z.gif"} : QStringList{"z.gif"}));
    }

    void folderListShowsPathAndSubfolders()
    {
        PictureFolder pictures;
        Harness h;
        h.start();
        // Captures by reference, which works because the script runs during the click below, while
        // these locals are alive.
        h.fakes().modal->scripts << [&](QDialog &d) {
            auto &form = static_cast<ImageForm &>(d);
            form.setFolder(pictures.path());
            QListWidget *dirs = child<QListWidget>(d, "Dir1");
            QStringList paths;
            // The item's data holds the full path, so the checks do not depend on how the entry is
            // displayed.
            for (int i = 0; i < dirs->count(); ++i)
                paths << dirs->item(i)->data(Qt::UserRole).toString();
            QCOMPARE(paths.first(), form.drive());
            QCOMPARE(dirs->currentItem()->data(Qt::UserRole).toString(), pictures.path());
            // The list runs from the drive down to the current folder and then on to its
            // subfolders, so whatever follows the current folder must be its direct children.
            QCOMPARE(paths.mid(paths.indexOf(pictures.path()) + 1),
                     (QStringList{pictures.dir.filePath("inner"), pictures.dir.filePath("sub.gif")}));

            // Opening a folder in the list (a double-click) moves the file list there.
            const QPoint at = dirs->visualItemRect(dirs->item(int(paths.indexOf(pictures.dir.filePath("inner"))))).center();
            // The point is computed before the first click, because opening the folder refills the
            // list and moves its entries.
            QTest::mouseClick(dirs->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(dirs->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseRelease(dirs->viewport(), Qt::LeftButton, {}, at);
            QCOMPARE(form.folder(), pictures.dir.filePath("inner"));
            QCOMPARE(form.fileNames(), QStringList{"deep.jpg"});
            // Cancels, so that the script does not leave the dialog open; leftOpen is checked
            // after the click.
            child<QPushButton>(d, "Command1(1)")->click();
        };
        h.window().click(QStringLiteral("mnuImage"));
        QVERIFY(!h.fakes().modal->leftOpen);
    }

    void okWritesBareName_data()
    {
        QTest::addColumn<int>("option");
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("expected");
        // The option number is the one in the radio button's name. Option 0 writes no align
        // attribute at all.
        QTest::newRow("centre, OK") << 0 << "ok" << "<img src = \"logo.gif\">";
        QTest::newRow("left, double-click") << 1 << "double" << "<img src = \"logo.gif\" align = \"left\">";
        QTest::newRow("right, Enter") << 2 << "enter" << "<img src = \"logo.gif\" align = \"right\">";
    }
    void okWritesBareName()
    {
        QFETCH(int, option);
        QFETCH(QString, how);
        QFETCH(QString, expected);
        PictureFolder pictures;
        Harness h;
        h.start();
        h.setText(QStringLiteral("[pic]after"));
        // Selects the five characters of "[pic]", so the tag has to replace them and leave "after"
        // in place.
        h.select(0, 5);
        h.fakes().modal->scripts << [&](QDialog &d) {
            static_cast<ImageForm &>(d).setFolder(pictures.path());
            // The byte array behind constData() lives until the end of this statement, long enough
            // for the lookup.
            child<QRadioButton>(d, QStringLiteral("Option1(%1)").arg(option).toLatin1().constData())->click();
            // Has to follow setFolder, which fills the list with this folder's names.
            selectFile(d, QStringLiteral("logo.gif"));
            if (how == QLatin1String("ok")) {
                child<QPushButton>(d, "Command1(0)")->click();
            } else if (how == QLatin1String("enter")) {
                // The key goes to the file list, not to the OK button, so the list itself must
                // accept Enter.
                QTest::keyClick(files(d), Qt::Key_Return);
            } else {
                QListWidget *list = files(d);
                // The window system's order: press, release, double-click, release.
                const QPoint at = list->visualItemRect(list->currentItem()).center();
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
                QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
                // The double-click may already have closed the dialog, and then there is no
                // visible list to release the button over.
                if (d.isVisible())
                    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
            }
        };
        h.window().click(QStringLiteral("mnuImage"));
        QVERIFY(!h.fakes().modal->leftOpen);
        // The tag carries just the file name, although the picture lies in a folder apart from the
        // page.
        QCOMPARE(h.editor().Text(), expected + QStringLiteral("after"));
    }

    void nothingSelectedKeepsDialogOpen()
    {
        PictureFolder pictures;
        Harness h;
        h.start();
        h.setText(QStringLiteral("page"));
        // Starts false, so the check after the click also fails if the script never ran.
        bool openAfterOk = false;
        h.fakes().modal->scripts << [&](QDialog &d) {
            static_cast<ImageForm &>(d).setFolder(pictures.path());
            child<QPushButton>(d, "Command1(0)")->click();
            openAfterOk = d.isVisible();
            // Enter without a selection is tried after OK; leftOpen then shows that neither of
            // them closed the dialog.
            QTest::keyClick(files(d), Qt::Key_Return);
        };
        h.window().click(QStringLiteral("mnuImage"));
        QVERIFY(openAfterOk);
        QVERIFY(h.fakes().modal->leftOpen);
        QCOMPARE(h.editor().Text(), QStringLiteral("page"));
    }

    void cancelKeepsFolderAndOption()
    {
        PictureFolder pictures;
        Harness h;
        h.start();
        h.setText(QStringLiteral("page"));
        h.fakes().modal->scripts << [&](QDialog &d) {
            static_cast<ImageForm &>(d).setFolder(pictures.path());
            child<QRadioButton>(d, "Option1(2)")->click();
            selectFile(d, QStringLiteral("b.jpg"));
            child<QPushButton>(d, "Command1(1)")->click();
        };
        h.window().click(QStringLiteral("mnuImage"));
        QCOMPARE(h.editor().Text(), QStringLiteral("page"));
        // Second opening in the same run. The script sets neither folder, option nor file, so
        // whatever it finds was kept from the cancelled one.
        h.fakes().modal->scripts << [&](QDialog &d) {
            auto &form = static_cast<ImageForm &>(d);
            QCOMPARE(form.folder(), pictures.path());
            QVERIFY(child<QRadioButton>(d, "Option1(2)")->isChecked());
            // The file chosen last is still chosen: OK takes it.
            child<QPushButton>(d, "Command1(0)")->click();
        };
        h.window().click(QStringLiteral("mnuImage"));
        // Nothing was selected in the editor, so the tag goes in ahead of "page" and replaces no
        // text.
        QCOMPARE(h.editor().Text(), QStringLiteral("<img src = \"b.jpg\" align = \"right\">page"));
    }

    void closeBoxStartsAgainInWorkingFolder()
    {
        PictureFolder pictures;
        Harness h;
        h.start();
        h.fakes().modal->scripts << [&](QDialog &d) {
            static_cast<ImageForm &>(d).setFolder(pictures.path());
            child<QRadioButton>(d, "Option1(1)")->click();
            d.close();
        };
        h.window().click(QStringLiteral("mnuImage"));
        // Closing by the window's own box discards the form, unlike Cancel, so the ensure below
        // builds a new one with the starting folder and option.
        QVERIFY(!h.window().dialogs().exists(DialogId::ImageForm));
        ImageForm &again = h.window().dialogs().ensure<ImageForm>(h.window());
        QCOMPARE(again.folder(), QDir::cleanPath(QDir::currentPath()));
        QVERIFY(child<QRadioButton>(again, "Option1(0)")->isChecked());
    }

    // Folders stand in for mounted volumes here; the program folder is a drive of its own.
    void unreadableDriveFallsBackToProgramDrive()
    {
        Harness h;
        h.start();
        // Gives the program folder one known picture, so the list after the fallback can be
        // compared exactly.
        h.writeFile(QStringLiteral("home.gif"), "x");
        const QString programFolder = QDir::cleanPath(h.folder());
        // The second argument replaces the list of drives, here with the root, the program folder
        // and a path that does not exist.
        ImageForm &form = h.window().dialogs().ensure<ImageForm>(
            h.window(), QStringList{QDir::rootPath(), programFolder, QStringLiteral("/no/such/vorni/drive")});
        QComboBox *drives = child<QComboBox>(form, "Drive1");
        const int missing = drives->findText(QStringLiteral("/no/such/vorni/drive"));
        QVERIFY(missing >= 0);
        QCOMPARE(form.drive(), QDir::rootPath());

        // Emitted by hand because QComboBox sends activated for a user's choice and not for
        // setCurrentIndex. The form has to act on the index passed here.
        emit drives->activated(missing);
        // Drive box, drive, folder and file list must all move together to the program folder, and
        // no message may be shown.
        QCOMPARE(drives->currentText(), programFolder);
        QCOMPARE(form.drive(), programFolder);
        QCOMPARE(form.folder(), programFolder);
        QCOMPARE(form.fileNames(), QStringList{"home.gif"});
        QVERIFY(h.fakes().messages->shown.isEmpty());
    }

    void eachDriveKeepsItsCurrentFolder()
    {
        QTemporaryDir a, b;
        QVERIFY(QDir(b.path()).mkdir(QStringLiteral("pics")));
        touch(b.filePath(QStringLiteral("pics/p.gif")));
        Harness h;
        h.start();
        const QString driveA = QDir::cleanPath(a.path());
        const QString driveB = QDir::cleanPath(b.path());
        ImageForm &form = h.window().dialogs().ensure<ImageForm>(h.window(), QStringList{QDir::rootPath(), driveA, driveB});
        QComboBox *drives = child<QComboBox>(form, "Drive1");
        // The folder lies under both the root and driveB. The drive box must show driveB, the
        // longer match, even though the root comes first in the list.
        form.setFolder(b.filePath(QStringLiteral("pics")));
        QCOMPARE(drives->currentText(), driveB);

        emit drives->activated(drives->findText(driveA));
        QCOMPARE(form.drive(), driveA);
        // Nothing was opened on driveA yet, so its current folder is the drive's own top folder.
        QCOMPARE(form.folder(), driveA);
        emit drives->activated(drives->findText(driveB));
        QCOMPARE(form.drive(), driveB);
        // Returning to driveB brings back "pics", the folder left there, and not the top of the
        // drive.
        QCOMPARE(form.folder(), b.filePath(QStringLiteral("pics")));
        QCOMPARE(form.fileNames(), QStringList{"p.gif"});
    }
};

QTEST_MAIN(ImageFormTest)
#include "test_imageform.moc"
