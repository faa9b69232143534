#include "dialogs/listform.h"

#include "dialogtest.h"
#include "harness.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QtTest>

using namespace vorni;
using namespace vorni::test;

namespace {

QLineEdit &entryBox(QDialog &d) { return control<QLineEdit>(d, "Text1"); }
QLineEdit &startBox(QDialog &d) { return control<QLineEdit>(d, "Text2"); }
QListWidget &entries(QDialog &d) { return control<QListWidget>(d, "List1"); }

QStringList items(QDialog &d)
{
    QStringList out;
    for (int i = 0; i < entries(d).count(); ++i)
        out << entries(d).item(i)->text();
    return out;
}

void addEntries(QDialog &d, const QStringList &list)
{
    for (const QString &e : list) {
        entryBox(d).setText(e);
        press(d, "Command1");
    }
}

} // namespace

class ListFormTest : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { QCOMPARE(QApplication::topLevelWidgets().size(), 0); }

    void createdWithItsControls()
    {
        Harness h;
        h.start();
        h.fakes().modal->scripts << [](QDialog &d) {
            QCOMPARE(d.windowTitle(), QStringLiteral("リストの作成"));
            QCOMPARE(entryBox(d).text(), QString());
            QCOMPARE(control<QAbstractButton>(d, "Command1").text(), QStringLiteral("追加(&A)"));
            QCOMPARE(entries(d).count(), 0);
            QCOMPARE(control<QRadioButton>(d, "Option1(0)").text(), QStringLiteral("番号なし"));
            QVERIFY(control<QRadioButton>(d, "Option1(0)").isChecked());
            QCOMPARE(control<QRadioButton>(d, "Option1(1)").text(), QStringLiteral("番号付き"));
            QCOMPARE(control<QLabel>(d, "Label1").text(), QStringLiteral("開始番号"));
            QCOMPARE(control<QLabel>(d, "Label1").buddy(), &startBox(d));
            QVERIFY(!startBox(d).isEnabled());
            QVERIFY(startBox(d).alignment() & Qt::AlignRight);
            QCOMPARE(control<QAbstractButton>(d, "Command2(0)").text(), QStringLiteral("OK"));
            QCOMPARE(control<QAbstractButton>(d, "Command2(1)").text(), QStringLiteral("キャンセル"));
            press(d, "Command2(1)");
        };
        h.window().click(QStringLiteral("mnuList"));
        QCOMPARE(h.fakes().modal->runs, 1);
        QVERIFY(!h.fakes().modal->leftOpen);
    }

    void okWritesTheList_data()
    {
        QTest::addColumn<QStringList>("added");
        QTest::addColumn<bool>("numbered");
        QTest::addColumn<QString>("start");
        QTest::addColumn<bool>("backToUnnumbered");
        QTest::addColumn<QString>("expected");
        const QStringList ab{QStringLiteral("A"), QStringLiteral("B")};
        QTest::newRow("unnumbered") << ab << false << QString() << false
                                    << QStringLiteral("<ul>\r\n<li>A\r\n<li>B\r\n</ul>\r\n");
        QTest::newRow("numbered from 5") << ab << true << QStringLiteral("5") << false
                                         << QStringLiteral("<ol>\r\n<li value = 5>A\r\n<li>B\r\n</ol>\r\n");
        QTest::newRow("numbered without start") << ab << true << QString() << false
                                                << QStringLiteral("<ol>\r\n<li>A\r\n<li>B\r\n</ol>\r\n");
        QTest::newRow("start as typed") << QStringList{QStringLiteral("x")} << true << QStringLiteral("007") << false
                                        << QStringLiteral("<ol>\r\n<li value = 007>x\r\n</ol>\r\n");
        QTest::newRow("start left behind") << ab << true << QStringLiteral("5") << true
                                           << QStringLiteral("<ul>\r\n<li>A\r\n<li>B\r\n</ul>\r\n");
        QTest::newRow("no entries") << QStringList() << false << QString() << false
                                    << QStringLiteral("<ul>\r\n<li>\r\n</ul>\r\n");
        QTest::newRow("numbered, no entries") << QStringList() << true << QStringLiteral("3") << false
                                              << QStringLiteral("<ol>\r\n<li value = 3>\r\n</ol>\r\n");
        QTest::newRow("entries unchanged") << QStringList{QStringLiteral("a < b"), QStringLiteral("  "), QStringLiteral("&amp;")}
                                           << false << QString() << false
                                           << QStringLiteral("<ul>\r\n<li>a < b\r\n<li>  \r\n<li>&amp;\r\n</ul>\r\n");
    }
    void okWritesTheList()
    {
        QFETCH(QStringList, added);
        QFETCH(bool, numbered);
        QFETCH(QString, start);
        QFETCH(bool, backToUnnumbered);
        QFETCH(QString, expected);
        Harness h;
        h.start();
        h.setText(QStringLiteral("a[sel]b"));
        h.select(1, 5);
        h.fakes().modal->scripts << [&](QDialog &d) {
            addEntries(d, added);
            QCOMPARE(items(d), added);
            if (numbered)
                control<QRadioButton>(d, "Option1(1)").click();
            QTest::keyClicks(&startBox(d), start);
            if (backToUnnumbered)
                control<QRadioButton>(d, "Option1(0)").click();
            press(d, "Command2(0)");
        };
        h.window().click(QStringLiteral("mnuList"));
        QVERIFY(!h.fakes().modal->leftOpen);
        QCOMPARE(h.editor().Text(), QStringLiteral("a") + expected + QStringLiteral("b"));
        QCOMPARE(h.editor().SelStart(), 1 + expected.size());
    }

    void addTakesNonEmptyEntries()
    {
        Harness h;
        h.start();
        h.fakes().modal->scripts << [](QDialog &d) {
            QLineEdit &entry = entryBox(d);
            press(d, "Command1");
            QTest::keyClick(&entry, Qt::Key_Return);
            QCOMPARE(entries(d).count(), 0);
            QTest::keyClicks(&entry, QStringLiteral("one"));
            QTest::keyClick(&entry, Qt::Key_Return);
            QTest::keyClicks(&entry, QStringLiteral(" "));
            QTest::keyClick(&entry, Qt::Key_Enter, Qt::KeypadModifier);
            entry.setText(QStringLiteral("z"));
            press(d, "Command1");
            QTest::keyClicks(&entry, QStringLiteral("b"));
            QTest::keyClicks(&entry, QStringLiteral("a"));
            QCOMPARE(items(d), (QStringList{QStringLiteral("one"), QStringLiteral(" "), QStringLiteral("z")}));
            // Enter added and went no further: the dialog is still open, the box emptied.
            QVERIFY(d.isVisible());
            QCOMPARE(entry.text(), QStringLiteral("ba"));
            press(d, "Command2(1)");
        };
        h.window().click(QStringLiteral("mnuList"));
        QCOMPARE(h.fakes().modal->runs, 1);
    }

    void startNumberBox()
    {
        Harness h;
        h.start();
        h.fakes().modal->scripts << [](QDialog &d) {
            QLineEdit &start = startBox(d);
            control<QRadioButton>(d, "Option1(1)").click();
            QVERIFY(start.isEnabled());
            QTest::keyClicks(&start, QStringLiteral("1a-2 3."));
            QTest::keyClicks(&start, QStringLiteral("45678901234567890"));
            QCOMPARE(start.text(), QStringLiteral("12345678901234567890"));
            QTest::keyClick(&start, Qt::Key_Backspace);
            QCOMPARE(start.text(), QStringLiteral("1234567890123456789"));
            control<QRadioButton>(d, "Option1(0)").click();
            QVERIFY(!start.isEnabled());
            QCOMPARE(start.text(), QStringLiteral("1234567890123456789"));
            control<QRadioButton>(d, "Option1(1)").click();
            QVERIFY(start.isEnabled());
            // Enter is OK, and no character of the box.
            QTest::keyClick(&start, Qt::Key_Return);
            QCOMPARE(start.text(), QStringLiteral("1234567890123456789"));
        };
        h.setText(QString());
        h.window().click(QStringLiteral("mnuList"));
        QCOMPARE(h.fakes().modal->runs, 1);
        QVERIFY(!h.fakes().modal->leftOpen);
        QCOMPARE(h.editor().Text(), QStringLiteral("<ol>\r\n<li value = 1234567890123456789>\r\n</ol>\r\n"));
    }

    void cancelKeepsEverythingOkEmptiesTheList()
    {
        Harness h;
        h.start();
        h.setText(QString());
        h.fakes().modal->scripts << [](QDialog &d) {
            addEntries(d, {QStringLiteral("A")});
            entryBox(d).setText(QStringLiteral("pending"));
            control<QRadioButton>(d, "Option1(1)").click();
            QTest::keyClicks(&startBox(d), QStringLiteral("3"));
            press(d, "Command2(1)");
        };
        h.fakes().modal->scripts << [](QDialog &d) {
            QCOMPARE(items(d), QStringList{QStringLiteral("A")});
            QCOMPARE(entryBox(d).text(), QStringLiteral("pending"));
            QVERIFY(control<QRadioButton>(d, "Option1(1)").isChecked());
            QVERIFY(startBox(d).isEnabled());
            QCOMPARE(startBox(d).text(), QStringLiteral("3"));
            press(d, "Command2(0)");
        };
        h.fakes().modal->scripts << [](QDialog &d) {
            QCOMPARE(entries(d).count(), 0);
            QCOMPARE(entryBox(d).text(), QStringLiteral("pending"));
            QCOMPARE(startBox(d).text(), QStringLiteral("3"));
            press(d, "Command2(1)");
        };
        h.window().click(QStringLiteral("mnuList"));
        QCOMPARE(h.editor().Text(), QString());
        h.window().click(QStringLiteral("mnuList"));
        QCOMPARE(h.editor().Text(), QStringLiteral("<ol>\r\n<li value = 3>A\r\n</ol>\r\n"));
        h.window().click(QStringLiteral("mnuList"));
        QCOMPARE(h.fakes().modal->runs, 3);
    }

    void closeBoxDropsTheEntries()
    {
        Harness h;
        h.start();
        h.setText(QString());
        h.fakes().modal->scripts << [](QDialog &d) {
            addEntries(d, {QStringLiteral("A")});
            control<QRadioButton>(d, "Option1(1)").click();
            d.close();
        };
        h.fakes().modal->scripts << [](QDialog &d) {
            QCOMPARE(entries(d).count(), 0);
            QVERIFY(control<QRadioButton>(d, "Option1(0)").isChecked());
            QVERIFY(!startBox(d).isEnabled());
            press(d, "Command2(1)");
        };
        h.window().click(QStringLiteral("mnuList"));
        QCOMPARE(h.editor().Text(), QString());
        QVERIFY(!h.window().dialogs().find<ListForm>());
        h.window().click(QStringLiteral("mnuList"));
        QCOMPARE(h.fakes().modal->runs, 2);
    }

    void theWholeListIsOneUndoStep()
    {
        Harness h;
        h.start();
        h.setText(QStringLiteral("keep"));
        h.select(0, 4);
        h.fakes().modal->scripts << [](QDialog &d) {
            addEntries(d, {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
            press(d, "Command2(0)");
        };
        h.window().click(QStringLiteral("mnuList"));
        QCOMPARE(h.editor().Text(), QStringLiteral("<ul>\r\n<li>A\r\n<li>B\r\n<li>C\r\n</ul>\r\n"));
        QVERIFY(h.editor().CanUndo());
        h.editor().Undo();
        QCOMPARE(h.editor().Text(), QStringLiteral("keep"));
    }
};

QTEST_MAIN(ListFormTest)
#include "test_listform.moc"
