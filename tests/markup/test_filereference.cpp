#include "markup/filereference.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using namespace vorni;

class FileReferenceTest : public QObject
{
    Q_OBJECT
private slots:
    void reference_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("sameVolume");
        QTest::addColumn<QString>("expected");
        QTest::newRow("same folder") << "/site/index.htm" << "/site/a.png" << true << "a.png";
        QTest::newRow("sub folder") << "/site/index.htm" << "/site/img/a.png" << true << "img/a.png";
        QTest::newRow("two folders down") << "/site/index.htm" << "/site/img/2026/a.png" << true << "img/2026/a.png";
        QTest::newRow("parent") << "/site/pages/p.htm" << "/site/b.gif" << true << "../b.gif";
        QTest::newRow("beside the parent") << "/site/pages/p.htm" << "/site/img/b.gif" << true << "../img/b.gif";
        QTest::newRow("page at the root") << "/p.htm" << "/img/a.png" << true << "img/a.png";
        QTest::newRow("dots in the path") << "/site/./pages/../index.htm" << "/site/img/./x/../a.png" << true << "img/a.png";
        QTest::newRow("another volume") << "/home/u/site/p.htm" << "/media/usb/pics/a.png" << false
                                        << "file:///media/usb/pics/a.png";
        QTest::newRow("another volume, spaces") << "/home/u/site/p.htm" << "/media/usb/my pics/a.png" << false
                                                << "file:///media/usb/my%20pics/a.png";
        QTest::newRow("spaces and #") << "/site/index.htm" << "/site/my pics/a#1.png" << true << "my%20pics/a%231.png";
        QTest::newRow("space and # beside the page") << "/site/index.htm" << "/site/a #1.png" << true << "a%20%231.png";
        QTest::newRow("percent, query, ampersand") << "/site/index.htm" << "/site/100%?&.png" << true << "100%25%3F%26.png";
        QTest::newRow("quotes and brackets") << "/site/index.htm" << "/site/\"<a>\".png" << true << "%22%3Ca%3E%22.png";
        QTest::newRow("Japanese stays readable") << "/site/index.htm" << "/site/画像/写真 1.png" << true << "画像/写真%201.png";
        QTest::newRow("unsaved page: the name alone") << "" << "/anywhere/deep/a.png" << true << "a.png";
        QTest::newRow("unsaved page, escaped") << "" << "/anywhere/deep/a b#.png" << true << "a%20b%23.png";
        QTest::newRow("no file name: nothing") << "/site/index.htm" << "/site/img/" << true << "";
        QTest::newRow("unsaved page, no file name") << "" << "/site/img/" << true << "";
        QTest::newRow("unsaved page, another volume") << "" << "/media/usb/a.png" << false << "a.png";
    }
    void reference()
    {
        QFETCH(QString, page);
        QFETCH(QString, file);
        QFETCH(bool, sameVolume);
        QFETCH(QString, expected);
        QCOMPARE(fileReference(page, file, sameVolume), expected);
    }

    // Files that exist, on the volume of the temporary folder.
    void realFilesOnOneVolume()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("site/img")));
        const QString page = dir.filePath(QStringLiteral("site/index.htm"));
        QCOMPARE(fileReference(page, dir.filePath(QStringLiteral("site/img/a.png"))), QStringLiteral("img/a.png"));
        QCOMPARE(fileReference(page, dir.filePath(QStringLiteral("b.gif"))), QStringLiteral("../b.gif"));
        // A page named before its folder exists still refers from that folder.
        QCOMPARE(fileReference(dir.filePath(QStringLiteral("new/p.htm")), dir.filePath(QStringLiteral("site/a.png"))),
                 QStringLiteral("../site/a.png"));
    }

    void urlPath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "img/a-b_c.~1.png" << "img/a-b_c.~1.png";
        QTest::newRow("allowed marks") << "a!$'()*+,;=:@.png" << "a!$'()*+,;=:@.png";
        QTest::newRow("every escaped mark") << " \"#%&<>?[\\]^`{|}" << "%20%22%23%25%26%3C%3E%3F%5B%5C%5D%5E%60%7B%7C%7D";
        QTest::newRow("controls") << QString::fromUtf8("a\tb\x7f") << "a%09b%7F";
        QTest::newRow("non-ASCII kept") << "ｶﾅ漢字.png" << "ｶﾅ漢字.png";
    }
    void urlPath()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(vorni::urlPath(path), expected);
    }
};

QTEST_GUILESS_MAIN(FileReferenceTest)
#include "test_filereference.moc"
