#include "harness.h"

#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QtTest>

using namespace vorni;
using namespace vorni::test;

namespace {

// Settings shared by several windows in a row, as by several runs of the program.
Harness::Options sharing(const QTemporaryDir &settings)
{
    Harness::Options o;
    o.settingsFolder = settings.path();
    return o;
}

} // namespace

class FoldersTest : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { QCOMPARE(QApplication::topLevelWidgets().size(), 0); }

    // Where Open and Save As start: the document's folder, else the last folder used,
    // else home; Save As proposes the document's name.
    void pickersStartWhereTheDocumentIs_data()
    {
        QTest::addColumn<QString>("document"); // "" untitled; else a file under the folder "docs"
        QTest::addColumn<QString>("last");     // the folder remembered; "gone" one that no longer exists
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("expected"); // HOME, or a path under the test folder
        QTest::newRow("untitled, nothing used: home") << "" << "" << "mnuOpen" << "HOME";
        QTest::newRow("untitled, save as: home") << "" << "" << "mnuSaveAs" << "HOME";
        QTest::newRow("untitled, last folder") << "" << "used" << "mnuOpen" << "used";
        QTest::newRow("untitled, save as in the last folder") << "" << "used" << "mnuSaveAs" << "used";
        QTest::newRow("untitled, last folder gone: home") << "" << "gone" << "mnuOpen" << "HOME";
        QTest::newRow("named: its folder before the last") << "docs/page.htm" << "used" << "mnuOpen" << "docs";
        QTest::newRow("named, save as proposes its name") << "docs/page.htm" << "used" << "mnuSaveAs"
                                                         << "docs/page.htm";
    }
    void pickersStartWhereTheDocumentIs()
    {
        QFETCH(QString, document);
        QFETCH(QString, last);
        QFETCH(QString, command);
        QFETCH(QString, expected);
        Harness h;
        QVERIFY(QDir(h.folder()).mkpath(QStringLiteral("docs")));
        QVERIFY(QDir(h.folder()).mkpath(QStringLiteral("used")));
        if (!last.isEmpty())
            QSettings(QStringLiteral("Vorni"), QStringLiteral("Vorni")).setValue(QStringLiteral("folders/last"), h.path(last));
        if (document.isEmpty()) {
            h.start();
        } else {
            h.writeFile(document, "x");
            h.start(h.path(document));
        }
        h.window().click(command);
        const FakePickers &p = *h.fakes().pickers;
        QCOMPARE(p.calls.size(), 1);
        QCOMPARE(p.calls[0].initialPath, expected == QLatin1String("HOME") ? QDir::homePath() : h.path(expected));
        // A cancel changes nothing, and the next open proposes no name.
        QCOMPARE(h.window().mainModule().GetCurrentFileName(), document.isEmpty() ? QStringLiteral("NoName.htm") : h.path(document));
        QVERIFY(h.window().commonDialog().FileName.isEmpty());
    }

    // The folder of a file opened or saved is the next start, also in the next run.
    void lastFolderIsRememberedBetweenRuns()
    {
        QTemporaryDir settings;
        QString opened;
        {
            Harness first(sharing(settings));
            QVERIFY(QDir(first.folder()).mkpath(QStringLiteral("sub")));
            first.writeFile(QStringLiteral("sub/a.htm"), "a");
            opened = first.path(QStringLiteral("sub/a.htm"));
            first.start();
            first.fakes().pickers->files << opened;
            first.window().click(QStringLiteral("mnuOpen"));
            QCOMPARE(first.window().mainModule().GetCurrentFileName(), opened);
            // Save As to a third folder: that one is the last.
            QVERIFY(QDir(first.folder()).mkpath(QStringLiteral("third")));
            first.fakes().pickers->files << first.path(QStringLiteral("third/b.htm"));
            first.window().click(QStringLiteral("mnuSaveAs"));
            QCOMPARE(first.readFile(QStringLiteral("third/b.htm")), QByteArray("a"));
            Harness second(sharing(settings));
            second.start();
            second.window().click(QStringLiteral("mnuOpen"));
            QCOMPARE(second.fakes().pickers->calls.value(0).initialPath, first.path(QStringLiteral("third")));
        }
        QVERIFY(!opened.isEmpty());
    }

    // A name typed without an extension gets the chosen filter's.
    void saveAddsTheFiltersExtension_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("filter"); // 0 HTML, 1 text, 2 all files, -1 not known
        QTest::addColumn<QString>("written");
        QTest::newRow("HTML filter") << "page" << 0 << "page.htm";
        QTest::newRow("text filter") << "notes" << 1 << "notes.txt";
        QTest::newRow("all files: as typed") << "plain" << 2 << "plain";
        QTest::newRow("filter not known: as typed") << "plain" << -1 << "plain";
        QTest::newRow("extension typed") << "page.html" << 0 << "page.html";
        QTest::newRow("other extension typed") << "notes.md" << 1 << "notes.md";
        QTest::newRow("folder with a dot, name without") << "v1.2/page" << 0 << "v1.2/page.htm";
    }
    void saveAddsTheFiltersExtension()
    {
        QFETCH(QString, typed);
        QFETCH(int, filter);
        QFETCH(QString, written);
        Harness h;
        QVERIFY(QDir(h.folder()).mkpath(QStringLiteral("v1.2")));
        h.start();
        h.fakes().pickers->files << h.path(typed);
        h.fakes().pickers->filterChoices << filter;
        h.window().click(QStringLiteral("mnuSaveAs"));
        QVERIFY(QFileInfo::exists(h.path(written)));
        QCOMPARE(h.window().mainModule().GetCurrentFileName(), h.path(written));
        QCOMPARE(h.window().windowTitle(), QStringLiteral("Vorni - ") + h.path(written));
        QCOMPARE(h.window().recentFiles().value(0), h.path(written));
        if (written != typed)
            QVERIFY(!QFileInfo::exists(h.path(typed)));
    }

    // Size and position come back in the next run; a refused close keeps nothing.
    void windowGeometryIsRemembered()
    {
        QTemporaryDir settings;
        {
            Harness first(sharing(settings));
            first.start();
            first.window().show();
            QVERIFY(QTest::qWaitForWindowExposed(&first.window()));
            first.window().setGeometry(40, 50, 820, 610);
            QVERIFY(first.window().close());
        }
        {
            Harness second(sharing(settings));
            QCOMPARE(second.window().size(), QSize(820, 610));
            QCOMPARE(second.window().geometry().topLeft(), QPoint(40, 50));
            second.start();
            second.window().show();
            QVERIFY(QTest::qWaitForWindowExposed(&second.window()));
            second.window().resize(500, 400);
            second.editor().setSelText(QStringLiteral("x"));
            second.fakes().messages->answers << MsgAnswer::Cancel;
            QVERIFY(!second.window().close());
            second.window().hide();
        }
        Harness third(sharing(settings));
        QCOMPARE(third.window().size(), QSize(820, 610));
        // A fresh configuration: the built-in size.
        Harness fresh;
        QCOMPARE(fresh.window().size(), QSize(699, 489));
    }
};

QTEST_MAIN(FoldersTest)
#include "test_folders.moc"
