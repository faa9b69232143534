/*
 * Simulates files and links dropped on the program and checks what the user sees and what is on
 * disk afterwards. Each test starts the program in a Harness of its own, calls drop and then
 * compares messages, title, text or files. Where the save-changes question is expected, its answer
 * is queued beforehand, because it is asked while the drop is still being handled.
 */
#include "drops.h"
#include "harness.h"

#include <QApplication>
#include <QUrl>
#include <QtTest>

using namespace vorni;
using namespace vorni::test;

class DropTest : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs this after each data row too. The Harness is local to the test function and
    // gone by then, so a window counted here has outlived it.
    void cleanup() { QCOMPARE(QApplication::topLevelWidgets().size(), 0); }

    void droppedFileOpens_data()
    {
        QTest::addColumn<QString>("target");   // "window" or "editor"
        QTest::addColumn<bool>("modified");
        QTest::addColumn<int>("answer");       // to the save-changes question, when asked
        QTest::addColumn<bool>("opens");
        // Without changes nothing is asked, so Ok is only a filler here; it also keeps these rows
        // out of the Yes branch below.
        QTest::newRow("on the editor") << "editor" << false << int(MsgAnswer::Ok) << true;
        QTest::newRow("on the window") << "window" << false << int(MsgAnswer::Ok) << true;
        QTest::newRow("changes, No") << "editor" << true << int(MsgAnswer::No) << true;
        QTest::newRow("changes, Cancel") << "editor" << true << int(MsgAnswer::Cancel) << false;
        QTest::newRow("changes, Yes: saved first") << "window" << true << int(MsgAnswer::Yes) << true;
    }
    void droppedFileOpens()
    {
        QFETCH(QString, target);
        QFETCH(bool, modified);
        QFETCH(int, answer);
        QFETCH(bool, opens);
        Harness h;
        h.writeFile(QStringLiteral("doc.htm"), "doc\r\n");
        h.writeFile(QStringLiteral("dropped.htm"), "dropped\r\n");
        const QString doc = h.path(QStringLiteral("doc.htm"));
        const QString dropped = h.path(QStringLiteral("dropped.htm"));
        h.start(doc);
        if (modified)
            h.editor().setSelText(QStringLiteral("typed"));
        const QString before = h.editor().Text();
        h.fakes().messages->answers << MsgAnswer(answer);
        QWidget *onto = target == QLatin1String("editor") ? h.editor().viewport() : static_cast<QWidget *>(&h.window());
        // True is expected on Cancel as well: the drop counts as handled even when the old
        // document stays.
        QVERIFY(drop(onto, {QUrl::fromLocalFile(dropped)}, dropped));

        const FakeMessages &m = *h.fakes().messages;
        QCOMPARE(m.shown.size(), modified ? 1 : 0);
        if (modified)
            QCOMPARE(m.shown[0].text, doc + QStringLiteral(" は変更されています\r\n変更を保存しますか？"));
        // Typing at the start turns doc into typeddoc in the editor, and only Yes may carry that
        // to the disk.
        if (answer == int(MsgAnswer::Yes))
            QCOMPARE(h.readFile(QStringLiteral("doc.htm")), QByteArray("typeddoc\r\n"));
        else
            QCOMPARE(h.readFile(QStringLiteral("doc.htm")), QByteArray("doc\r\n"));
        // The path is never typed into the text.
        QCOMPARE(h.editor().Text(), opens ? QStringLiteral("dropped\r\n") : before);
        QCOMPARE(h.window().windowTitle(), QStringLiteral("Vorni - ") + (opens ? dropped : doc));
        QCOMPARE(h.window().recentFiles().value(0), opens ? dropped : doc);
    }

    // What is not a local file is left to the editor: text drops in as text.
    void otherDropsAreNotFiles()
    {
        Harness h;
        h.start();
        h.setText(QString());
        QVERIFY(!drop(&h.window(), {QUrl(QStringLiteral("https://example.com/a.htm"))}));
        QCOMPARE(h.window().windowTitle(), QStringLiteral("Vorni - NoName.htm"));
        QVERIFY(h.fakes().messages->shown.isEmpty());
    }

    // A file that cannot be read says so as Open does, and the document stays.
    void unreadableDropKeepsTheDocument()
    {
        Harness h;
        h.start();
        const QString missing = h.path(QStringLiteral("gone.htm"));
        // The file was never written, yet the drop counts as handled, since its URL is a local
        // one.
        QVERIFY(drop(h.editor().viewport(), {QUrl::fromLocalFile(missing)}));
        QCOMPARE(h.fakes().messages->texts(), QStringList{QStringLiteral("ファイル") + missing + QStringLiteral("がありません")});
        QCOMPARE(h.window().windowTitle(), QStringLiteral("Vorni - NoName.htm"));
    }
};

QTEST_MAIN(DropTest)
#include "test_drop.moc"
