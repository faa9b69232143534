#include "file/linelist.h"
#include "harness.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QtTest>

using namespace vorni;
using namespace vorni::test;

namespace {

QByteArray lines(const QStringList &entries)
{
    QByteArray out;
    for (const QString &e : entries)
        out += e.toUtf8() + "\r\n";
    return out;
}

QStringList numbered(const QString &prefix, int count)
{
    QStringList out;
    for (int i = 1; i <= count; ++i)
        out << prefix + QString::number(i);
    return out;
}

// The visible items of the File menu, by object name.
QStringList visibleFileItems(Quon3 &w)
{
    QStringList names;
    for (QAction *a : w.menu(QStringLiteral("mnuFile"))->actions())
        if (a->isVisible())
            names << a->objectName();
    return names;
}

QStringList recentCaptions(Quon3 &w)
{
    QStringList captions;
    for (int i = 0; i < 9; ++i) {
        QAction *a = w.action(QStringLiteral("mnuRecent(%1)").arg(i));
        if (a->isVisible())
            captions << a->text();
    }
    return captions;
}

} // namespace

class RecentFilesTest : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { QCOMPARE(QApplication::topLevelWidgets().size(), 0); }

    void menuShowsTheListAsItStoodAtStart_data()
    {
        QTest::addColumn<bool>("withFile");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<bool>("separator");
        // The menu right after new.htm was opened, or "same" when it does not change.
        QTest::addColumn<QStringList>("afterOpen");
        const QStringList same{QStringLiteral("same")};
        QTest::newRow("no file") << false << QByteArray() << QStringList() << false << QStringList{"&1 NEW"};
        QTest::newRow("empty file") << true << QByteArray() << QStringList() << false << QStringList{"&1 NEW"};
        QTest::newRow("two entries") << true << QByteArray("/a.htm\r\n/b.htm\r\n")
                                     << QStringList{"&1 /a.htm", "&2 /b.htm"} << true
                                     << QStringList{"&1 NEW", "&2 /a.htm", "&3 /b.htm"};
        QTest::newRow("longer than nine") << true << lines(numbered(QStringLiteral("/f"), 12))
                                          << QStringList{"&1 /f1", "&2 /f2", "&3 /f3", "&4 /f4", "&5 /f5", "&6 /f6",
                                                         "&7 /f7", "&8 /f8", "&9 /f9"}
                                          << true
                                          << QStringList{"&1 NEW", "&2 /f1", "&3 /f2", "&4 /f3", "&5 /f4", "&6 /f5",
                                                         "&7 /f6", "&8 /f7", "&9 /f8"};
        QTest::newRow("exactly nine: full") << true << lines(numbered(QStringLiteral("/f"), 9))
                                            << QStringList{"&1 /f1", "&2 /f2", "&3 /f3", "&4 /f4", "&5 /f5", "&6 /f6",
                                                           "&7 /f7", "&8 /f8", "&9 /f9"}
                                            << true << same;
        QTest::newRow("blank slot ends the menu") << true << QByteArray("/a\r\n \r\n/b\r\n") << QStringList{"&1 /a"}
                                                  << true << QStringList{"&1 NEW", "&2 /a"};
        QTest::newRow("blank first slot") << true << QByteArray(" \r\n/a\r\n") << QStringList() << true
                                          << QStringList{"&1 NEW"};
        QTest::newRow("ampersand shown as is") << true << QByteArray("/x/a&b.htm\r\n") << QStringList{"&1 /x/a&b.htm"}
                                               << true << QStringList{"&1 NEW", "&2 /x/a&b.htm"};
        QTest::newRow("LF-only file is one entry") << true << QByteArray("/a\n/b\n") << QStringList{"&1 /a\n/b\n"}
                                                   << true << QStringList{"&1 NEW", "&2 /a\n/b\n"};
    }
    void menuShowsTheListAsItStoodAtStart()
    {
        QFETCH(bool, withFile);
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, captions);
        QFETCH(bool, separator);
        QFETCH(QStringList, afterOpen);
        Harness h;
        if (withFile)
            h.writeFile(QStringLiteral("VorniR.Dat"), bytes);
        h.start();
        Quon3 &w = h.window();
        QCOMPARE(recentCaptions(w), captions);
        QCOMPARE(w.action(QStringLiteral("mnuSepF2"))->isVisible(), separator);
        // The File menu: the recent items stand between the two separators.
        QStringList expected{"mnuNew", "mnuOpen", "mnuReopenEncoding", "mnuChangeEncoding", "mnuSave", "mnuSaveAs", "mnuSepF3", "mnuPrint", "mnuBrowser", "mnuSepF1"};
        for (int i = 0; i < captions.size(); ++i)
            expected << QStringLiteral("mnuRecent(%1)").arg(i);
        if (separator)
            expected << QStringLiteral("mnuSepF2");
        expected << QStringLiteral("mnuExit");
        QCOMPARE(visibleFileItems(w), expected);

        // Opening a file shows it in the menu at once, as the list file has it.
        const QString opened = h.path(QStringLiteral("new.htm"));
        h.writeFile(QStringLiteral("new.htm"), "n");
        h.fakes().pickers->files << opened;
        w.click(QStringLiteral("mnuOpen"));
        if (afterOpen == QStringList{QStringLiteral("same")}) {
            QCOMPARE(recentCaptions(w), captions);
        } else {
            QCOMPARE(w.recentFiles().value(0), opened);
            afterOpen[0].replace(QStringLiteral("NEW"), opened);
            QCOMPARE(recentCaptions(w), afterOpen);
            QCOMPARE(w.action(QStringLiteral("mnuSepF2"))->isVisible(), true);
        }
    }

    // A listed path changes nothing and writes nothing; the file's empty line shows
    // whether it was rewritten.
    void addingAPath_data()
    {
        QTest::addColumn<QString>("via");
        QTest::addColumn<bool>("withFile");
        QTest::addColumn<QStringList>("before");  // "%1": the path that is added
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<bool>("rewritten");
        const QStringList nine = numbered(QStringLiteral("/f"), 9);
        QTest::newRow("first file, no list") << "open" << false << QStringList() << QStringList{"%1"} << true;
        QTest::newRow("first file, empty list") << "open" << true << QStringList() << QStringList{"%1"} << true;
        QTest::newRow("new path enters at the top") << "open" << true << QStringList{"/a", "/b"}
                                                    << QStringList{"%1", "/a", "/b"} << true;
        QTest::newRow("saved as enters at the top") << "save as" << true << QStringList{"/a"} << QStringList{"%1", "/a"}
                                                    << true;
        QTest::newRow("started with enters at the top") << "start" << true << QStringList{"/a"}
                                                        << QStringList{"%1", "/a"} << true;
        QTest::newRow("listed path, open") << "open" << true << QStringList{"/a", "%1", "/b"}
                                           << QStringList{"/a", "%1", "/b"} << false;
        QTest::newRow("listed path, save as") << "save as" << true << QStringList{"/a", "%1"} << QStringList{"/a", "%1"}
                                              << false;
        QTest::newRow("listed path, start") << "start" << true << QStringList{"%1"} << QStringList{"%1"} << false;
        QTest::newRow("tenth path not added, file rewritten") << "open" << true << nine << nine << true;
        QTest::newRow("list longer than nine still takes it") << "open" << true << numbered(QStringLiteral("/f"), 11)
                                                              << QStringList{"%1"} + numbered(QStringLiteral("/f"), 11)
                                                              << true;
        QTest::newRow("blank slot kept") << "open" << true << QStringList{"/a", " ", "/b"}
                                         << QStringList{"%1", "/a", " ", "/b"} << true;
        QTest::newRow("letter case makes another path") << "open" << true << QStringList{"%2"}
                                                        << QStringList{"%1", "%2"} << true;
    }
    void addingAPath()
    {
        QFETCH(QString, via);
        QFETCH(bool, withFile);
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QFETCH(bool, rewritten);
        Harness h;
        h.writeFile(QStringLiteral("page.htm"), "page");
        h.writeFile(QStringLiteral("PAGE.htm"), "PAGE");
        const QString path = h.path(QStringLiteral("page.htm"));
        const QString upper = h.path(QStringLiteral("PAGE.htm"));
        for (QString &e : before)
            e = e.replace(QLatin1String("%1"), path).replace(QLatin1String("%2"), upper);
        for (QString &e : after)
            e = e.replace(QLatin1String("%1"), path).replace(QLatin1String("%2"), upper);
        // An empty line first, which a rewrite drops.
        const QByteArray oldBytes = "\r\n" + lines(before);
        if (withFile)
            h.writeFile(QStringLiteral("VorniR.Dat"), oldBytes);

        if (via == QLatin1String("start")) {
            h.start(path);
        } else {
            h.start();
            h.fakes().pickers->files << path;
            h.window().click(via == QLatin1String("open") ? QStringLiteral("mnuOpen") : QStringLiteral("mnuSaveAs"));
        }
        QCOMPARE(h.window().mainModule().GetCurrentFileName(), path);
        QVERIFY(h.fakes().messages->shown.isEmpty());
        QCOMPARE(h.window().recentFiles(), after);
        QCOMPARE(h.readFile(QStringLiteral("VorniR.Dat")), rewritten ? lines(after) : oldBytes);
        // The menu shows the list at once: its first nine entries up to a blank one.
        QStringList captions;
        for (const QString &e : after.mid(0, 9)) {
            if (e.trimmed().isEmpty())
                break;
            captions << QStringLiteral("&%1 ").arg(captions.size() + 1) + e;
        }
        QCOMPARE(recentCaptions(h.window()), captions);
    }

    void reopeningFromTheMenuKeepsTheOrder()
    {
        Harness h;
        h.writeFile(QStringLiteral("a.htm"), "A");
        h.writeFile(QStringLiteral("b&c.htm"), "B");
        const QString a = h.path(QStringLiteral("a.htm"));
        const QString b = h.path(QStringLiteral("b&c.htm"));
        const QByteArray oldBytes = "\r\n" + lines({a, b});
        h.writeFile(QStringLiteral("VorniR.Dat"), oldBytes);
        h.start();
        QCOMPARE(h.window().action(QStringLiteral("mnuRecent(1)"))->text(), QStringLiteral("&2 ") + b);
        h.window().click(QStringLiteral("mnuRecent(1)"));
        // The path taken from the caption keeps its ampersand.
        QCOMPARE(h.window().mainModule().GetCurrentFileName(), b);
        QCOMPARE(h.window().windowTitle(), QStringLiteral("Vorni - ") + b);
        QCOMPARE(h.editor().Text(), QStringLiteral("B"));
        h.window().click(QStringLiteral("mnuRecent(0)"));
        QCOMPARE(h.editor().Text(), QStringLiteral("A"));
        QCOMPARE(h.window().recentFiles(), (QStringList{a, b}));
        QCOMPARE(h.readFile(QStringLiteral("VorniR.Dat")), oldBytes);
        QVERIFY(h.fakes().messages->shown.isEmpty());
    }

    void recentFileGoneStaysListed()
    {
        Harness h;
        const QString gone = h.path(QStringLiteral("gone.htm"));
        h.writeFile(QStringLiteral("VorniR.Dat"), lines({gone}));
        h.start();
        h.window().click(QStringLiteral("mnuRecent(0)"));
        QCOMPARE(h.fakes().messages->texts(), QStringList{QStringLiteral("ファイル") + gone + QStringLiteral("がありません")});
        QCOMPARE(h.window().mainModule().GetCurrentFileName(), QStringLiteral("NoName.htm"));
        QVERIFY(h.window().action(QStringLiteral("mnuRecent(0)"))->isVisible());
        QCOMPARE(h.window().recentFiles(), QStringList{gone});
    }

    // A recent-files list that cannot be written: the document is loaded or saved and
    // named all the same, and the failure is told once in the run.
    void listWriteFailureIsToldOnce()
    {
        Harness h;
        QVERIFY(QDir().mkdir(h.path(QStringLiteral("VorniR.Dat"))));
        h.writeFile(QStringLiteral("a.htm"), "A");
        h.writeFile(QStringLiteral("b.htm"), "B");
        const QString a = h.path(QStringLiteral("a.htm"));
        const QString b = h.path(QStringLiteral("b.htm"));
        const QString c = h.path(QStringLiteral("c.htm"));
        h.start(a);
        FakeMessages &m = *h.fakes().messages;
        QCOMPARE(m.shown.size(), 1);
        QCOMPARE(m.shown[0].icon, MsgIcon::Exclamation);
        QVERIFY2(m.shown[0].text.contains(h.path(QStringLiteral("VorniR.Dat"))), qPrintable(m.shown[0].text));
        QVERIFY(!m.shown[0].text.contains(QStringLiteral("がありません")));
        QCOMPARE(h.editor().Text(), QStringLiteral("A"));
        QCOMPARE(h.window().mainModule().GetCurrentFileName(), a);
        QCOMPARE(h.window().windowTitle(), QStringLiteral("Vorni - ") + a);

        h.fakes().pickers->files << b << c;
        h.window().click(QStringLiteral("mnuOpen"));
        QCOMPARE(h.window().mainModule().GetCurrentFileName(), b);
        h.window().click(QStringLiteral("mnuSaveAs"));
        QCOMPARE(h.readFile(QStringLiteral("c.htm")), QByteArray("B"));
        QCOMPARE(h.window().mainModule().GetCurrentFileName(), c);
        QCOMPARE(h.window().windowTitle(), QStringLiteral("Vorni - ") + c);
        QVERIFY(!h.window().IsModified());
        QCOMPARE(m.shown.size(), 1);
        QVERIFY(QFileInfo(h.path(QStringLiteral("VorniR.Dat"))).isDir());
    }

    // Paths that Shift-JIS cannot hold are listed and kept for the next run.
    void pathBeyondShiftJisIsKept()
    {
        Harness h;
        h.writeFile(QStringLiteral("Müller.htm"), "M");
        const QString path = h.path(QStringLiteral("Müller.htm"));
        h.start(path);
        QVERIFY(h.fakes().messages->shown.isEmpty());
        QStringList read;
        LoadLineList(h.path(QStringLiteral("VorniR.Dat")), read);
        QCOMPARE(read, QStringList{path});
    }

    void phraseMenu_data()
    {
        QTest::addColumn<bool>("withFile");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<QList<bool>>("enabled");
        const QStringList design{"\"\"(&1)", "\"\"(&2)", "\"\"(&3)", "\"\"(&4)", "\"\"(&5)",
                                 "\"\"(&6)", "\"\"(&7)", "\"\"(&8)", "\"\"(&9)"};
        const QList<bool> none(9, false);
        QTest::newRow("no phrase file") << false << QByteArray() << design << none;
        QTest::newRow("empty phrase file") << true << QByteArray() << design << none;
        QTest::newRow("slots with blanks") << true << QByteArray("abc\r\n \r\nxyz\r\n \r\n \r\n \r\n \r\n \r\n \r\n")
                                           << QStringList{"\"abc\" (1)", "\"\" (2)", "\"xyz\" (3)", "\"\" (4)", "\"\" (5)",
                                                          "\"\" (6)", "\"\" (7)", "\"\" (8)", "\"\" (9)"}
                                           << QList<bool>{true, false, true, false, false, false, false, false, false};
        QTest::newRow("fewer than nine") << true << QByteArray("\x93\xfa\x96\x7b\r\n")
                                         << QStringList{"\"日本\" (1)", "\"\" (2)", "\"\" (3)", "\"\" (4)", "\"\" (5)",
                                                        "\"\" (6)", "\"\" (7)", "\"\" (8)", "\"\" (9)"}
                                         << QList<bool>{true, false, false, false, false, false, false, false, false};
        QTest::newRow("more than nine") << true << lines(numbered(QStringLiteral("p"), 11))
                                        << QStringList{"\"p1\" (1)", "\"p2\" (2)", "\"p3\" (3)", "\"p4\" (4)", "\"p5\" (5)",
                                                       "\"p6\" (6)", "\"p7\" (7)", "\"p8\" (8)", "\"p9\" (9)"}
                                        << QList<bool>(9, true);
    }
    void phraseMenu()
    {
        QFETCH(bool, withFile);
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, captions);
        QFETCH(QList<bool>, enabled);
        Harness h;
        if (withFile)
            h.writeFile(QStringLiteral("VorniP.Dat"), bytes);
        h.start();
        for (int i = 0; i < 9; ++i) {
            QAction *a = h.window().action(QStringLiteral("mnuPiece(%1)").arg(i));
            QCOMPARE(a->text(), captions[i]);
            QCOMPARE(a->isEnabled(), enabled[i]);
            QCOMPARE(a->shortcut(), QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_F1 + i)));
        }
    }

    // One bad byte in a line loses only that line's slot: the other entries stay, the
    // bad line is written back byte for byte when a path is added, and it shows as an
    // empty slot (in the phrase menu, and as the end of the recent-files menu).
    void badLineKeepsItsPlace()
    {
        Harness h;
        const QByteArray recent("/a.htm\r\n/b.htm\r\n/c.htm\r\n/\x82\x20.htm\r\n/e.htm\r\n");
        const QByteArray phrases("abc\r\n\xff\r\nxyz\r\n");
        h.writeFile(QStringLiteral("VorniR.Dat"), recent);
        h.writeFile(QStringLiteral("VorniP.Dat"), phrases);
        h.writeFile(QStringLiteral("new.htm"), "new");
        h.start();
        QCOMPARE(h.window().recentFiles().size(), 5);
        QCOMPARE(recentCaptions(h.window()), (QStringList{"&1 /a.htm", "&2 /b.htm", "&3 /c.htm"}));
        QCOMPARE(h.window().action(QStringLiteral("mnuPiece(0)"))->text(), QStringLiteral("\"abc\" (1)"));
        QCOMPARE(h.window().action(QStringLiteral("mnuPiece(1)"))->text(), QStringLiteral("\"\" (2)"));
        QVERIFY(!h.window().action(QStringLiteral("mnuPiece(1)"))->isEnabled());
        QCOMPARE(h.window().action(QStringLiteral("mnuPiece(2)"))->text(), QStringLiteral("\"xyz\" (3)"));
        // Ctrl+F2 on the bad slot types nothing.
        const QString before = h.editor().Text();
        h.window().click(QStringLiteral("mnuPiece(1)"));
        QCOMPARE(h.editor().Text(), before);
        QVERIFY(!h.window().IsModified());

        h.fakes().pickers->files << h.path(QStringLiteral("new.htm"));
        h.window().click(QStringLiteral("mnuOpen"));
        QCOMPARE(h.fakes().messages->texts(), QStringList());
        QCOMPARE(h.readFile(QStringLiteral("VorniR.Dat")), h.path(QStringLiteral("new.htm")).toUtf8() + "\r\n" + recent);
    }
};

QTEST_MAIN(RecentFilesTest)
#include "test_recentfiles.moc"
