#include "fakeplatform.h"
#include "platform/commondialog.h"

#include <QtTest>

using namespace vorni;
using namespace vorni::test;

class CommonDialogTest : public QObject
{
    Q_OBJECT
private slots:
    void filters_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("descriptions");
        QTest::addColumn<QList<QStringList>>("patterns");
        QTest::newRow("documents") << QStringLiteral("HTMLﾌｧｲﾙ (*.htm;*.html)|*.htm;*.html|Textﾌｧｲﾙ (*.txt)|*.txt|すべてのﾌｧｲﾙ(*.*)|*.*")
                                   << QStringList{"HTMLﾌｧｲﾙ (*.htm;*.html)", "Textﾌｧｲﾙ (*.txt)", "すべてのﾌｧｲﾙ(*.*)"}
                                   << QList<QStringList>{{"*.htm", "*.html"}, {"*.txt"}, {"*.*"}};
        QTest::newRow("sound") << QStringLiteral("MIDIﾌｧｲﾙ (*.mid)|*.mid") << QStringList{"MIDIﾌｧｲﾙ (*.mid)"}
                               << QList<QStringList>{{"*.mid"}};
        QTest::newRow("images") << QStringLiteral("GIFﾌｧｲﾙ (*.gif)|*.gif|JPEGﾌｧｲﾙ (*.jpg)|*.jpg")
                                << QStringList{"GIFﾌｧｲﾙ (*.gif)", "JPEGﾌｧｲﾙ (*.jpg)"}
                                << QList<QStringList>{{"*.gif"}, {"*.jpg"}};
        QTest::newRow("CSV") << QStringLiteral("CSVﾌｧｲﾙ(*.csv)|*.csv") << QStringList{"CSVﾌｧｲﾙ(*.csv)"}
                             << QList<QStringList>{{"*.csv"}};
        QTest::newRow("none") << QString() << QStringList() << QList<QStringList>();
    }
    void filters()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, descriptions);
        QFETCH(QList<QStringList>, patterns);
        const QList<FileFilter> parsed = CommonDialog::parseFilter(filter);
        QCOMPARE(parsed.size(), descriptions.size());
        for (qsizetype i = 0; i < parsed.size(); ++i) {
            QCOMPARE(parsed[i].description, descriptions[i]);
            QCOMPARE(parsed[i].patterns, patterns[i]);
        }
    }

    void patternsIgnoreCase_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("patterns");
        QTest::addColumn<bool>("matches");
        const QStringList html{"*.htm", "*.html"};
        QTest::newRow("htm") << "a.htm" << html << true;
        QTest::newRow("upper case") << "INDEX.HTM" << html << true;
        QTest::newRow("html") << "a.Html" << html << true;
        QTest::newRow("not a prefix") << "a.htmx" << html << false;
        QTest::newRow("not a suffix") << "a.txt.bak" << QStringList{"*.txt"} << false;
        QTest::newRow("Japanese name") << "表.CSV" << QStringList{"*.csv"} << true;
        // As on the system the filters come from, "*.*" means every file.
        QTest::newRow("all files, with extension") << "a.gif" << QStringList{"*.*"} << true;
        QTest::newRow("all files, without extension") << "README" << QStringList{"*.*"} << true;
    }
    void patternsIgnoreCase()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, patterns);
        QFETCH(bool, matches);
        QCOMPARE(CommonDialog::matchesPatterns(name, patterns), matches);
    }

    void openAndSaveSetNameAndTitle()
    {
        Platform p;
        FakePlatform f = FakePlatform::make(p);
        CommonDialog d(*p.pickers, nullptr);
        d.Filter = QStringLiteral("CSVﾌｧｲﾙ(*.csv)|*.csv");
        d.FileName = QStringLiteral("/last/x.csv");
        f.pickers->files << QStringLiteral("/data/表.csv") << QStringLiteral("/out/a.htm");
        d.ShowOpen();
        QCOMPARE(d.FileName, QStringLiteral("/data/表.csv"));
        QCOMPARE(d.FileTitle, QStringLiteral("表.csv"));
        // A use that sets no filter gets the last one; the last name is offered.
        d.ShowSave();
        QCOMPARE(d.FileName, QStringLiteral("/out/a.htm"));
        QCOMPARE(f.pickers->calls.size(), 2);
        QCOMPARE(f.pickers->calls[0].kind, QStringLiteral("open"));
        QCOMPARE(f.pickers->calls[0].initialPath, QStringLiteral("/last/x.csv"));
        QCOMPARE(f.pickers->calls[1].kind, QStringLiteral("save"));
        QCOMPARE(f.pickers->calls[1].initialPath, QStringLiteral("/data/表.csv"));
        QCOMPARE(f.pickers->calls[1].filters.size(), 1);
        QCOMPARE(f.pickers->calls[1].filters[0].patterns, QStringList{"*.csv"});
    }

    void cancelReporting()
    {
        Platform p;
        FakePlatform f = FakePlatform::make(p);
        CommonDialog d(*p.pickers, nullptr);
        d.FileName = QStringLiteral("/kept.htm");
        d.Color = 0x123456;

        // Off: a cancel returns normally and changes nothing.
        d.ShowOpen();
        d.ShowSave();
        d.ShowColor();
        QCOMPARE(d.FileName, QStringLiteral("/kept.htm"));
        QCOMPARE(d.Color, 0x123456);

        // On for one command: a cancel is a failure, and reporting is off again
        // afterwards however the command ended.
        try {
            CancelErrorScope scope(d);
            d.ShowColor();
            QFAIL("no failure");
        } catch (const PickerCancelled &) {
        }
        QVERIFY(!d.CancelError);
        QCOMPARE(d.Color, 0x123456);
        {
            CancelErrorScope scope(d);
            QVERIFY_THROWS_EXCEPTION(PickerCancelled, d.ShowOpen());
            QVERIFY_THROWS_EXCEPTION(PickerCancelled, d.ShowSave());
            QVERIFY(d.CancelError);
        }
        QVERIFY(!d.CancelError);
        // The document commands then meet it off: clearing FileName, a cancel gives "".
        d.FileName.clear();
        d.ShowOpen();
        QCOMPARE(d.FileName, QString());

        // A colour chosen is kept for the caller.
        f.pickers->colors << qint32(0x0000FF);
        d.ShowColor();
        QCOMPARE(d.Color, qint32(0x0000FF));
    }
};

QTEST_GUILESS_MAIN(CommonDialogTest)
#include "test_commondialog.moc"
