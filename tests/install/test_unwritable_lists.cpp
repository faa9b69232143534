#include "harness.h"

#include <QApplication>
#include <QDir>
#include <QtTest>

using namespace vorni;
using namespace vorni::test;

// A program folder where VorniR.Dat cannot be written (a system-wide install): the
// user hears of it once per run, and opening and saving go on as usual.
class UnwritableListsTest : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { QCOMPARE(QApplication::topLevelWidgets().size(), 0); }

    void reportedOnceAndDocumentsStillOpenAndSave()
    {
        Harness h;
        // A folder in the file's place fails every write, whoever runs the test (root
        // writes through permissions).
        QVERIFY(QDir(h.folder()).mkdir(QStringLiteral("VorniR.Dat")));
        h.writeFile(QStringLiteral("a.htm"), "a\r\n");
        h.writeFile(QStringLiteral("b.htm"), "b\r\n");
        const QString a = h.path(QStringLiteral("a.htm"));
        const QString b = h.path(QStringLiteral("b.htm"));
        const QString c = h.path(QStringLiteral("c.htm"));

        h.start(a);
        QCOMPARE(h.window().windowTitle(), QStringLiteral("Vorni - ") + a);
        QCOMPARE(h.fakes().messages->shown.size(), 1);
        const FakeMessages::Shown report = h.fakes().messages->shown.first();
        QCOMPARE(report.icon, MsgIcon::Exclamation);
        QVERIFY2(report.text.startsWith(QStringLiteral("ファイル") + h.path(QStringLiteral("VorniR.Dat")) + QStringLiteral("に保存できません")),
                 qPrintable(report.text));
        QVERIFY2(report.text.endsWith(QStringLiteral("短文と最近使ったファイルの一覧は、この実行の間だけ保たれます")), qPrintable(report.text));

        h.fakes().pickers->files << b;
        h.window().click(QStringLiteral("mnuOpen"));
        QCOMPARE(h.editor().Text(), QStringLiteral("b\r\n"));
        QCOMPARE(h.window().windowTitle(), QStringLiteral("Vorni - ") + b);

        h.fakes().pickers->files << c;
        h.window().click(QStringLiteral("mnuSaveAs"));
        QCOMPARE(h.readFile(QStringLiteral("c.htm")), QByteArray("b\r\n"));
        QCOMPARE(h.window().windowTitle(), QStringLiteral("Vorni - ") + c);
        QCOMPARE(h.window().mainModule().GetCurrentFileName(), c);

        QCOMPARE(h.fakes().messages->shown.size(), 1);
        // The run keeps its list although the file could not take it.
        QCOMPARE(h.window().recentFiles(), (QStringList{c, b, a}));
    }
};

QTEST_MAIN(UnwritableListsTest)
#include "test_unwritable_lists.moc"
