/*
 * Starts the application through the harness under different conditions and checks what the user
 * sees first: caption, file name, text, messages and menus. Files are put in place between
 * building the Harness and calling start(), because the template, the lists and the document are
 * read during start(). Without an argument the template becomes an untitled HTML document; with
 * one, that path is loaded or reported as missing. The last test calls commandLineText() directly,
 * without a window.
 */
#include "harness.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QtTest>

using namespace vorni;
using namespace vorni::test;

class StartupTest : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { QCOMPARE(QApplication::topLevelWidgets().size(), 0); }

    void templateBecomesUntitledHtml()
    {
        Harness h;
        h.start();
        QCOMPARE(h.window().windowTitle(), QStringLiteral("Vorni - NoName.htm"));
        QCOMPARE(h.window().mainModule().GetCurrentFileName(), QStringLiteral("NoName.htm"));
        QCOMPARE(h.editor().Text(), QStringLiteral("<html>\r\n<body>\r\n</body>\r\n</html>\r\n"));
        QVERIFY(!h.window().IsModified());
        QVERIFY(h.fakes().messages->shown.isEmpty());
    }

    void missingTemplateShowsMessageThenEmptyUntitled()
    {
        Harness::Options o;
        // Without a template the start still ends in an untitled HTML document, but an empty one,
        // after one message.
        o.withTemplate = false;
        Harness h(o);
        h.start();
        QCOMPARE(h.fakes().messages->texts(),
                 QStringList{QStringLiteral("Autoload.htm ファイルがありません\r\nテンプレートが使用できません")});
        QCOMPARE(h.fakes().messages->shown.first().icon, MsgIcon::Exclamation);
        QCOMPARE(h.window().windowTitle(), QStringLiteral("Vorni - NoName.htm"));
        QCOMPARE(h.editor().Text(), QString());
    }

    void unloadablePathLeavesNoName_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::newRow("missing") << QStringLiteral("/no/such/file.htm");
        // %1 is replaced by the path of a page that does exist, so the load can fail only because
        // the quotes count as part of the name.
        QTest::newRow("quoted path keeps its quotes") << QStringLiteral("\"%1\"");
    }
    void unloadablePathLeavesNoName()
    {
        QFETCH(QString, argument);
        Harness h;
        h.writeFile(QStringLiteral("page.htm"), "x");
        const QString arg = argument.contains(QLatin1String("%1")) ? argument.arg(h.path(QStringLiteral("page.htm"))) : argument;
        h.start(arg);
        QCOMPARE(h.fakes().messages->texts(), QStringList{QStringLiteral("ファイル") + arg + QStringLiteral("がありません")});
        // No document was set, so the caption lacks the "Vorni - " prefix and the file name is
        // empty. An untitled document would be called NoName.htm instead.
        QCOMPARE(h.window().windowTitle(), QStringLiteral("Quon3"));
        QCOMPARE(h.window().mainModule().GetCurrentFileName(), QString());
    }

    // A template that is there but cannot be used counts as missing.
    void unusableTemplate_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("a folder") << "folder";
        QTest::newRow("invalid bytes") << "bytes";
    }
    void unusableTemplate()
    {
        QFETCH(QString, how);
        Harness::Options o;
        // The folder row must have no template file, or mkdir() could not create a folder of the
        // same name.
        o.withTemplate = how != QLatin1String("folder");
        o.templateBytes = QByteArray("<html>\xff\r\n");
        Harness h(o);
        if (how == QLatin1String("folder"))
            QVERIFY(QDir().mkdir(h.path(QStringLiteral("Autoload.htm"))));
        h.start();
        QCOMPARE(h.fakes().messages->texts(),
                 QStringList{QStringLiteral("Autoload.htm ファイルがありません\r\nテンプレートが使用できません")});
        QCOMPARE(h.window().windowTitle(), QStringLiteral("Vorni - NoName.htm"));
        // Same outcome as with no template at all: the invalid bytes must not leave part of their
        // text in the editor.
        QCOMPARE(h.window().mainModule().GetCurrentFileName(), QStringLiteral("NoName.htm"));
        QCOMPARE(h.editor().Text(), QString());
    }

    // The argument text is one path, blanks and all.
    void argumentTakenWhole()
    {
        Harness h;
        // Shift-JIS bytes that must come out as ページ, which shows that the file was decoded as well
        // as found.
        h.writeFile(QStringLiteral("my page.htm"), "\x83\x79\x81\x5b\x83\x57\r\n");
        const QString path = h.path(QStringLiteral("my page.htm"));
        h.start(path);
        QVERIFY(h.fakes().messages->shown.isEmpty());
        QCOMPARE(h.window().windowTitle(), QStringLiteral("Vorni - ") + path);
        QCOMPARE(h.window().mainModule().GetCurrentFileName(), path);
        QCOMPARE(h.editor().Text(), QStringLiteral("ページ\r\n"));
        QVERIFY(!h.window().IsModified());
    }

    // The lists are read and their menus built before the first document is set; the
    // file opened at start then joins the menu at once.
    void listsComeBeforeTheFirstDocument()
    {
        Harness h;
        h.writeFile(QStringLiteral("a.htm"), "a");
        // The phrase list, one phrase to a line; its first entry appears below as mnuPiece(0).
        h.writeFile(QStringLiteral("VorniP.Dat"), "abc\r\n");
        const QString path = h.path(QStringLiteral("a.htm"));
        h.start(path);
        QCOMPARE(h.window().recentFiles(), QStringList{path});
        // The list is written during start, not put off until the window closes.
        QCOMPARE(h.readFile(QStringLiteral("VorniR.Dat")), path.toUtf8() + "\r\n");
        QVERIFY(h.window().action(QStringLiteral("mnuRecent(0)"))->isVisible());
        // The number in the label counts from 1 while the action's index counts from 0; the
        // ampersand makes the digit the access key.
        QCOMPARE(h.window().action(QStringLiteral("mnuRecent(0)"))->text(), QStringLiteral("&1 ") + path);
        // Entries without a file stay hidden, and the separator shows because there is one file to
        // set apart.
        QVERIFY(!h.window().action(QStringLiteral("mnuRecent(1)"))->isVisible());
        QVERIFY(h.window().action(QStringLiteral("mnuSepF2"))->isVisible());
        QCOMPARE(h.window().action(QStringLiteral("mnuPiece(0)"))->text(), QStringLiteral("\"abc\" (1)"));
        QCOMPARE(h.window().phrases(), QStringList{QStringLiteral("abc")});
    }

    void commandLineText_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << QStringList{"vorni"} << "";
        QTest::newRow("one word") << QStringList{"vorni", "/a/b.htm"} << "/a/b.htm";
        QTest::newRow("blanks inside one argument") << QStringList{"vorni", "/my docs/a b.htm"} << "/my docs/a b.htm";
        // The program name is dropped and the rest joined with single blanks, so a path with a
        // blank that was typed without quotes is whole again.
        QTest::newRow("split words joined") << QStringList{"vorni", "/my", "docs/a.htm"} << "/my docs/a.htm";
        QTest::newRow("quotes kept") << QStringList{"vorni", "\"/a.htm\""} << "\"/a.htm\"";
        QTest::newRow("empty argument") << QStringList{"vorni", ""} << "";
    }
    void commandLineText()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, text);
        // The namespace is needed: inside the class the plain name means the test slot, which
        // hides the free function.
        QCOMPARE(vorni::commandLineText(arguments), text);
    }
};

QTEST_MAIN(StartupTest)
#include "test_startup.moc"
