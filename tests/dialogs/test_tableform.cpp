#include "dialogs/tableform.h"

#include "dialogtest.h"
#include "harness.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

using namespace vorni;
using namespace vorni::test;

namespace {

const QString kRows = QStringLiteral("<td>a</td>\r\n<td>b</td>\r\n<tr>\r\n<td>1</td>\r\n<tr>\r\n</table>\r\n");

QLineEdit &fileBox(QDialog &d) { return control<QLineEdit>(d, "Text1"); }

} // namespace

class TableFormTest : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { QCOMPARE(QApplication::topLevelWidgets().size(), 0); }

    void createdWithItsControls()
    {
        Harness h;
        h.start();
        h.fakes().modal->scripts << [](QDialog &d) {
            QCOMPARE(d.windowTitle(), QStringLiteral("表の作成"));
            QCOMPARE(control<QLabel>(d, "Label1").text(), QStringLiteral("ＣＳＶファイル名"));
            QCOMPARE(control<QLabel>(d, "Label1").buddy(), &fileBox(d));
            QCOMPARE(fileBox(d).text(), QString());
            QCOMPARE(control<QAbstractButton>(d, "Command1").text(), QStringLiteral("参照"));
            QCOMPARE(control<QGroupBox>(d, "Frame2").title(), QStringLiteral("表のタイトル"));
            QCOMPARE(control<QLineEdit>(d, "Text2").parentWidget(), &control<QGroupBox>(d, "Frame2"));
            QCOMPARE(control<QLineEdit>(d, "Text2").text(), QString());
            const QString places[2] = {QStringLiteral("上に表示"), QStringLiteral("下に表示")};
            for (int i = 0; i < 2; ++i) {
                QRadioButton &o = control<QRadioButton>(d, QStringLiteral("Option2(%1)").arg(i));
                QCOMPARE(o.text(), places[i]);
                QCOMPARE(o.isChecked(), i == 0);
            }
            QCOMPARE(control<QCheckBox>(d, "Check1").text(), QStringLiteral("外枠"));
            QVERIFY(!control<QCheckBox>(d, "Check1").isChecked());
            const QString aligns[3] = {QStringLiteral("中央に表示"), QStringLiteral("左に表示"), QStringLiteral("右に表示")};
            for (int i = 0; i < 3; ++i) {
                QRadioButton &o = control<QRadioButton>(d, QStringLiteral("Option1(%1)").arg(i));
                QCOMPARE(o.text(), aligns[i]);
                QCOMPARE(o.isChecked(), i == 0);
                QCOMPARE(o.parentWidget(), &control<QGroupBox>(d, "Frame1"));
            }
            QCOMPARE(control<QAbstractButton>(d, "Command2(0)").text(), QStringLiteral("OK"));
            QCOMPARE(control<QAbstractButton>(d, "Command2(1)").text(), QStringLiteral("キャンセル"));
            press(d, "Command2(1)");
        };
        h.window().click(QStringLiteral("mnuTableMake"));
        QCOMPARE(h.fakes().modal->runs, 1);
        QVERIFY(!h.fakes().modal->leftOpen);
    }

    // The OK/Cancel row comes last in the tab order; OK is the default, and a focused
    // button presses itself on Enter.
    void tabOrderAndButtons()
    {
        Harness h;
        h.start();
        h.fakes().modal->scripts << [](QDialog &d) {
            QStringList chain;
            QWidget *w = &fileBox(d);
            do {
                if ((w->focusPolicy() & Qt::TabFocus) && d.isAncestorOf(w))
                    chain << w->objectName();
                w = w->nextInFocusChain();
            } while (w != &fileBox(d) && chain.size() < 50);
            QCOMPARE(chain, (QStringList{"Text1", "Command1", "Text2", "Option2(0)", "Option2(1)", "Check1", "Option1(0)",
                                         "Option1(1)", "Option1(2)", "Command2(0)", "Command2(1)"}));
            for (const char *name : {"Command1", "Command2(0)", "Command2(1)"}) {
                QPushButton &b = control<QPushButton>(d, name);
                QVERIFY2(b.autoDefault() && b.isDefault() == (QLatin1String(name) == QLatin1String("Command2(0)")), name);
            }
            press(d, "Command2(1)");
        };
        h.window().click(QStringLiteral("mnuTableMake"));
        QVERIFY(!h.fakes().modal->leftOpen);
    }

    void okInsertsTheTable_data()
    {
        QTest::addColumn<bool>("border");
        QTest::addColumn<int>("align");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("below");
        QTest::addColumn<QString>("head");
        QTest::newRow("start values") << false << 0 << QString() << false << QStringLiteral("<table>\r\n");
        QTest::newRow("border") << true << 0 << QString() << false << QStringLiteral("<table Border>\r\n");
        QTest::newRow("left") << false << 1 << QString() << false << QStringLiteral("<table Align = \"Left\">\r\n");
        QTest::newRow("right") << false << 2 << QString() << false << QStringLiteral("<table Align = \"Right\">\r\n");
        QTest::newRow("border left") << true << 1 << QString() << false << QStringLiteral("<table Border Align = \"Left\">\r\n");
        QTest::newRow("border right, caption below")
            << true << 2 << QStringLiteral("Sales") << true
            << QStringLiteral("<table Border Align = \"Right\">\r\n<caption align = \"Bottom\">Sales</caption>\r\n");
        QTest::newRow("caption above") << false << 0 << QStringLiteral("売上 <表>") << false
                                       << QStringLiteral("<table>\r\n<caption>売上 <表></caption>\r\n");
        QTest::newRow("position without caption") << false << 0 << QString() << true << QStringLiteral("<table>\r\n");
    }
    void okInsertsTheTable()
    {
        QFETCH(bool, border);
        QFETCH(int, align);
        QFETCH(QString, caption);
        QFETCH(bool, below);
        QFETCH(QString, head);
        Harness h;
        h.start();
        h.writeFile(QStringLiteral("t.csv"), "a,b\r\n1\r\n");
        h.fakes().pickers->files << h.path(QStringLiteral("t.csv"));
        h.setText(QStringLiteral("x[sel]y"));
        h.select(1, 5);
        h.fakes().modal->scripts << [&](QDialog &d) {
            press(d, "Command1");
            control<QCheckBox>(d, "Check1").setChecked(border);
            control<QRadioButton>(d, QStringLiteral("Option1(%1)").arg(align)).click();
            control<QLineEdit>(d, "Text2").setText(caption);
            control<QRadioButton>(d, QStringLiteral("Option2(%1)").arg(below ? 1 : 0)).click();
            press(d, "Command2(0)");
        };
        h.window().click(QStringLiteral("mnuTableMake"));
        QVERIFY(!h.fakes().modal->leftOpen);
        QCOMPARE(h.editor().Text(), QStringLiteral("x") + head + kRows + QStringLiteral("y"));
        QVERIFY(h.fakes().messages->shown.isEmpty());
    }

    // An HTML5 page gets the table in rows of their own, its frame and place through CSS.
    void html5Table_data()
    {
        QTest::addColumn<bool>("border");
        QTest::addColumn<int>("align");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("below");
        QTest::addColumn<QString>("expected");
        const QString rows = QStringLiteral("<tr>\r\n<td>a</td>\r\n<td>b</td>\r\n</tr>\r\n<tr>\r\n<td>1</td>\r\n</tr>\r\n</table>\r\n");
        const QString framed = QStringLiteral("<tr>\r\n<td style=\"border: 1px inset\">a</td>\r\n<td style=\"border: 1px inset\">b</td>\r\n"
                                              "</tr>\r\n<tr>\r\n<td style=\"border: 1px inset\">1</td>\r\n</tr>\r\n</table>\r\n");
        QTest::newRow("start values") << false << 0 << QString() << false << QStringLiteral("<table>\r\n") + rows;
        QTest::newRow("border left") << true << 1 << QString() << false
                                     << QStringLiteral("<table style=\"border: 1px outset; float: left\">\r\n") + framed;
        QTest::newRow("right, caption below") << false << 2 << QStringLiteral("売上") << true
                                              << QStringLiteral("<table style=\"float: right\">\r\n"
                                                                "<caption style=\"caption-side: bottom\">売上</caption>\r\n") + rows;
        QTest::newRow("caption above") << false << 0 << QStringLiteral("売上") << false
                                       << QStringLiteral("<table>\r\n<caption>売上</caption>\r\n") + rows;
    }
    void html5Table()
    {
        QFETCH(bool, border);
        QFETCH(int, align);
        QFETCH(QString, caption);
        QFETCH(bool, below);
        QFETCH(QString, expected);
        Harness h;
        h.start();
        h.writeFile(QStringLiteral("t.csv"), "a,b\r\n\r\n1\r\n");
        const QString top = QStringLiteral("<!DOCTYPE html>\r\n");
        h.setText(top + QStringLiteral("x[sel]y"));
        h.select(top.size() + 1, 5);
        h.fakes().modal->scripts << [&](QDialog &d) {
            fileBox(d).setText(h.path(QStringLiteral("t.csv")));
            control<QCheckBox>(d, "Check1").setChecked(border);
            control<QRadioButton>(d, QStringLiteral("Option1(%1)").arg(align)).click();
            control<QLineEdit>(d, "Text2").setText(caption);
            control<QRadioButton>(d, QStringLiteral("Option2(%1)").arg(below ? 1 : 0)).click();
            press(d, "Command2(0)");
        };
        h.window().click(QStringLiteral("mnuTableMake"));
        QVERIFY(!h.fakes().modal->leftOpen);
        QCOMPARE(h.editor().Text(), top + QStringLiteral("x") + expected + QStringLiteral("y"));
    }

    void okWithAnEmptyFileBoxStaysOpen()
    {
        Harness h;
        h.start();
        const QString before = h.editor().Text();
        h.fakes().modal->scripts << [](QDialog &d) { press(d, "Command2(0)"); };
        h.window().click(QStringLiteral("mnuTableMake"));
        QVERIFY(h.fakes().modal->leftOpen);
        QCOMPARE(h.editor().Text(), before);
        QVERIFY(h.fakes().messages->shown.isEmpty());
    }

    void browseFillsTheBoxAndCancelKeepsIt()
    {
        Harness h;
        h.start();
        CommonDialog &picker = h.window().commonDialog();
        picker.FileName = QStringLiteral("/last/used.htm");
        h.fakes().pickers->files << QStringLiteral("/data/sales.csv") << std::nullopt;
        h.fakes().modal->scripts << [&](QDialog &d) {
            press(d, "Command1");
            QCOMPARE(fileBox(d).text(), QStringLiteral("/data/sales.csv"));
            QVERIFY(!picker.CancelError);
            fileBox(d).setText(QStringLiteral("/typed/by/hand.csv"));
            press(d, "Command1");
            QCOMPARE(fileBox(d).text(), QStringLiteral("/typed/by/hand.csv"));
            QVERIFY(!picker.CancelError);
            press(d, "Command2(1)");
        };
        h.window().click(QStringLiteral("mnuTableMake"));
        QCOMPARE(h.fakes().pickers->calls.size(), 2);
        const FakePickers::Call &first = h.fakes().pickers->calls.first();
        QCOMPARE(first.kind, QStringLiteral("open"));
        QCOMPARE(first.filters.size(), 1);
        QCOMPARE(first.filters.first().description, QStringLiteral("CSVﾌｧｲﾙ(*.csv)"));
        QCOMPARE(first.filters.first().patterns, QStringList{QStringLiteral("*.csv")});
        // The name is not cleared before the pick.
        QCOMPARE(first.initialPath, QStringLiteral("/last/used.htm"));
        QCOMPARE(h.fakes().pickers->calls.at(1).initialPath, QStringLiteral("/data/sales.csv"));
        QCOMPARE(picker.Filter, QStringLiteral("CSVﾌｧｲﾙ(*.csv)|*.csv"));
        QVERIFY(h.fakes().messages->shown.isEmpty());
        // The document pickers meet cancel reporting off again.
        h.fakes().pickers->files << std::nullopt;
        picker.ShowOpen();
    }

    void convertsTheNameInTheBox()
    {
        Harness h;
        h.start();
        h.writeFile(QStringLiteral("picked.csv"), "picked\r\n");
        h.writeFile(QStringLiteral("typed.csv"), "a,b\r\n1\r\n");
        h.fakes().pickers->files << h.path(QStringLiteral("picked.csv"));
        h.setText(QString());
        h.fakes().modal->scripts << [&](QDialog &d) {
            press(d, "Command1");
            fileBox(d).setText(h.path(QStringLiteral("typed.csv")));
            press(d, "Command2(0)");
        };
        h.window().click(QStringLiteral("mnuTableMake"));
        QCOMPARE(h.editor().Text(), QStringLiteral("<table>\r\n") + kRows);
    }

    void unreadableFileIsReportedAndTheDialogStays_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("missing") << QStringLiteral("none.csv") << QByteArray();
        QTest::newRow("folder") << QStringLiteral("folder.csv") << QByteArray();
        QTest::newRow("neither Shift-JIS nor UTF-8") << QStringLiteral("bad.csv") << QByteArray("a,\x82\xff\xfe\r\n");
    }
    void unreadableFileIsReportedAndTheDialogStays()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        Harness h;
        h.start();
        if (name == QLatin1String("folder.csv"))
            QVERIFY(QDir(h.folder()).mkdir(name));
        else if (!bytes.isEmpty())
            h.writeFile(name, bytes);
        const QString path = h.path(name);
        h.setText(QStringLiteral("keep"));
        h.select(0, 4);
        h.fakes().modal->scripts << [&](QDialog &d) {
            fileBox(d).setText(path);
            press(d, "Command2(0)");
        };
        h.window().click(QStringLiteral("mnuTableMake"));
        QVERIFY(h.fakes().modal->leftOpen);
        QCOMPARE(h.editor().Text(), QStringLiteral("keep"));
        QVERIFY(!h.window().IsModified());
        QCOMPARE(h.fakes().messages->shown.size(), 1);
        QCOMPARE(h.fakes().messages->shown.first().icon, MsgIcon::Exclamation);
        QVERIFY(h.fakes().messages->shown.first().text.contains(path));
    }

    void cancelKeepsTheFieldsCloseBoxResets()
    {
        Harness h;
        h.start();
        h.setText(QString());
        h.fakes().modal->scripts << [](QDialog &d) {
            fileBox(d).setText(QStringLiteral("/x/y.csv"));
            control<QLineEdit>(d, "Text2").setText(QStringLiteral("T"));
            control<QRadioButton>(d, "Option2(1)").click();
            control<QCheckBox>(d, "Check1").setChecked(true);
            control<QRadioButton>(d, "Option1(2)").click();
            press(d, "Command2(1)");
        };
        h.fakes().modal->scripts << [](QDialog &d) {
            QCOMPARE(fileBox(d).text(), QStringLiteral("/x/y.csv"));
            QCOMPARE(control<QLineEdit>(d, "Text2").text(), QStringLiteral("T"));
            QVERIFY(control<QRadioButton>(d, "Option2(1)").isChecked());
            QVERIFY(control<QCheckBox>(d, "Check1").isChecked());
            QVERIFY(control<QRadioButton>(d, "Option1(2)").isChecked());
            d.close();
        };
        h.fakes().modal->scripts << [](QDialog &d) {
            QCOMPARE(fileBox(d).text(), QString());
            QCOMPARE(control<QLineEdit>(d, "Text2").text(), QString());
            QVERIFY(control<QRadioButton>(d, "Option2(0)").isChecked());
            QVERIFY(!control<QCheckBox>(d, "Check1").isChecked());
            QVERIFY(control<QRadioButton>(d, "Option1(0)").isChecked());
            press(d, "Command2(1)");
        };
        for (int i = 0; i < 3; ++i)
            h.window().click(QStringLiteral("mnuTableMake"));
        QCOMPARE(h.fakes().modal->runs, 3);
        QCOMPARE(h.editor().Text(), QString());
    }
};

QTEST_MAIN(TableFormTest)
#include "test_tableform.moc"
