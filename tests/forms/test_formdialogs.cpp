#include "harness.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

using namespace vorni;
using namespace vorni::test;

namespace {

template <class T>
T *child(QDialog &d, const QString &name)
{
    T *found = d.findChild<T *>(name);
    if (!found)
        qFatal("no control %s", qPrintable(name));
    return found;
}

QLineEdit *edit(QDialog &d, const QString &name) { return child<QLineEdit>(d, name); }
void click(QDialog &d, const QString &name) { child<QPushButton>(d, name)->click(); }

void addEntries(QDialog &d, const QStringList &entries)
{
    for (const QString &entry : entries) {
        QTest::keyClicks(edit(d, "Text1"), entry);
        click(d, "Command1");
    }
}

QStringList listed(QDialog &d)
{
    QStringList items;
    QListWidget *list = child<QListWidget>(d, "List1");
    for (int i = 0; i < list->count(); ++i)
        items << list->item(i)->text();
    return items;
}

} // namespace

class FormDialogsTest : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { QCOMPARE(QApplication::topLevelWidgets().size(), 0); }

    void textForm_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("rows");
        QTest::addColumn<QString>("columns");
        QTest::addColumn<bool>("hidden");
        QTest::addColumn<QString>("expected"); // "" : OK refused, the dialog stays open
        QTest::newRow("textarea") << "msg" << "5" << "40" << false << "<textarea rows = 5 cols = 40 name = \"msg\">\r\n</textarea>\r\n";
        QTest::newRow("textarea, no name") << "" << "5" << "40" << true << "<textarea rows = 5 cols = 40>\r\n</textarea>\r\n";
        QTest::newRow("rows 05 as typed") << "" << "05" << "40" << false << "<textarea rows = 05 cols = 40>\r\n</textarea>\r\n";
        QTest::newRow("rows 00 as typed") << "" << "00" << "3" << false << "<textarea rows = 00 cols = 3>\r\n</textarea>\r\n";
        QTest::newRow("password") << "pw" << "" << "" << true << "<input type = \"password\" name = \"pw\">\r\n";
        QTest::newRow("all empty") << "" << "" << "" << false << "<input type = \"text\">\r\n";
        QTest::newRow("characters unused by input") << "" << "" << "40" << false << "<input type = \"text\">\r\n";
        QTest::newRow("rows without characters") << "msg" << "5" << "" << false << "";
        QTest::newRow("rows 0") << "" << "0" << "40" << false << "";
        QTest::newRow("characters 0") << "" << "5" << "0" << false << "";
        QTest::newRow("characters 0, no rows") << "" << "" << "0" << false << "";
    }
    void textForm()
    {
        QFETCH(QString, name);
        QFETCH(QString, rows);
        QFETCH(QString, columns);
        QFETCH(bool, hidden);
        QFETCH(QString, expected);
        Harness h;
        h.start();
        h.setText(QStringLiteral("[sel]"));
        h.select(0, 5);
        h.fakes().modal->scripts << [&](QDialog &d) {
            QCOMPARE(d.windowTitle(), QStringLiteral("テキストボックスの設定"));
            QTest::keyClicks(edit(d, "Text1(0)"), name);
            QTest::keyClicks(edit(d, "Text1(1)"), rows);
            QTest::keyClicks(edit(d, "Text1(2)"), columns);
            child<QCheckBox>(d, "Check1")->setChecked(hidden);
            click(d, "Command1(0)");
        };
        h.window().click(QStringLiteral("mnuTextBox"));
        QCOMPARE(h.fakes().modal->leftOpen, expected.isEmpty());
        QCOMPARE(h.editor().Text(), expected.isEmpty() ? QStringLiteral("[sel]") : expected);
    }

    void numberBoxKeys()
    {
        Harness h;
        h.start();
        h.setText(QString());
        QGuiApplication::clipboard()->setText(QStringLiteral("ab"));
        h.fakes().modal->scripts << [](QDialog &d) {
            QLineEdit *rows = edit(d, "Text1(1)");
            QLineEdit *columns = edit(d, "Text1(2)");
            QTest::keyClicks(rows, QStringLiteral("a5-b 1"));
            QCOMPARE(rows->text(), QStringLiteral("51"));
            QTest::keyClick(rows, Qt::Key_Backspace);
            QCOMPARE(rows->text(), QStringLiteral("5"));
            // A double-byte digit, typed or through an input method, is refused.
            QTest::sendKeyEvent(QTest::Click, columns, Qt::Key_unknown, QStringLiteral("４"), Qt::NoModifier);
            QInputMethodEvent composed;
            composed.setCommitString(QStringLiteral("０"));
            QApplication::sendEvent(columns, &composed);
            QCOMPARE(columns->text(), QString());
            // Pasting is not filtered.
            QTest::keyClick(columns, Qt::Key_V, Qt::ControlModifier);
            QCOMPARE(columns->text(), QStringLiteral("ab"));
            columns->setText(QStringLiteral("7"));
            // Enter in a number box is OK.
            QTest::keyClick(columns, Qt::Key_Return);
        };
        // In the name field, Return presses the default button, OK.
        h.fakes().modal->scripts << [](QDialog &d) { QTest::keyClick(edit(d, "Text1(0)"), Qt::Key_Return); };
        const QString textarea = QStringLiteral("<textarea rows = 5 cols = 7>\r\n</textarea>\r\n");
        h.window().click(QStringLiteral("mnuTextBox"));
        QVERIFY(!h.fakes().modal->leftOpen);
        QCOMPARE(h.editor().Text(), textarea);
        h.window().click(QStringLiteral("mnuTextBox"));
        QVERIFY(!h.fakes().modal->leftOpen);
        QCOMPARE(h.editor().Text(), textarea + textarea);
    }

    void textFormKeepsValuesUntilCloseBox()
    {
        Harness h;
        h.start();
        QStringList shown;
        auto record = [&shown](QDialog &d) {
            shown << edit(d, "Text1(0)")->text() + QLatin1Char('|') + edit(d, "Text1(1)")->text() + QLatin1Char('|')
                         + edit(d, "Text1(2)")->text() + (child<QCheckBox>(d, "Check1")->isChecked() ? "|x" : "|-");
        };
        h.fakes().modal->scripts << [](QDialog &d) {
            QTest::keyClicks(edit(d, "Text1(0)"), QStringLiteral("pw"));
            child<QCheckBox>(d, "Check1")->setChecked(true);
            click(d, "Command1(0)");
        };
        h.fakes().modal->scripts << [&](QDialog &d) {
            record(d);
            QTest::keyClicks(edit(d, "Text1(1)"), QStringLiteral("3"));
            click(d, "Command1(1)");
        };
        h.fakes().modal->scripts << [&](QDialog &d) {
            record(d);
            d.close();
        };
        h.fakes().modal->scripts << record;
        for (int i = 0; i < 4; ++i)
            h.window().click(QStringLiteral("mnuTextBox"));
        QCOMPARE(shown, (QStringList{"pw|||x", "pw|3||x", "|||-"}));
    }

    void commandForm_data()
    {
        QTest::addColumn<bool>("submit");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("expected");
        QTest::newRow("reset with caption") << false << "Clear" << "ok" << "<input type = \"reset\" value = \"Clear\">\r\n";
        QTest::newRow("submit, no caption") << true << "" << "ok" << "<input type = \"submit\">\r\n";
        QTest::newRow("Enter in the caption") << true << "Go" << "enter:Text1" << "<input type = \"submit\" value = \"Go\">\r\n";
        QTest::newRow("Enter on an option") << false << "" << "enter:Option1(1)" << "<input type = \"reset\">\r\n";
    }
    void commandForm()
    {
        QFETCH(bool, submit);
        QFETCH(QString, caption);
        QFETCH(QString, how);
        QFETCH(QString, expected);
        Harness h;
        h.start();
        h.setText(QStringLiteral("x"));
        h.select(0, 1);
        h.fakes().modal->scripts << [&](QDialog &d) {
            QVERIFY(child<QRadioButton>(d, "Option1(0)")->isChecked());
            QTest::keyClicks(edit(d, "Text1"), caption);
            if (submit)
                child<QRadioButton>(d, "Option1(1)")->click();
            if (how == QLatin1String("ok"))
                click(d, "Command1(0)");
            else
                QTest::keyClick(d.findChild<QWidget *>(how.mid(6)), Qt::Key_Return);
        };
        h.window().click(QStringLiteral("mnuCommand"));
        QVERIFY(!h.fakes().modal->leftOpen);
        QCOMPARE(h.editor().Text(), expected);
    }

    void radioForm_data()
    {
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<QString>("fieldName");
        QTest::addColumn<bool>("checkboxes");
        QTest::addColumn<QString>("expected");
        QTest::newRow("radio buttons") << QStringList{"A", "B"} << "q" << false
                                       << "<input type = \"radio\" name = \"q\" Value = \"A\">A\r\n"
                                          "<input type = \"radio\" name = \"q\" Value = \"B\">B\r\n";
        QTest::newRow("check box, no name") << QStringList{"A"} << "" << true << "<input type = \"checkbox\" Value = \"A\">A\r\n";
        QTest::newRow("same caption twice") << QStringList{"A", "A"} << "" << false
                                            << "<input type = \"radio\" Value = \"A\">A\r\n"
                                               "<input type = \"radio\" Value = \"A\">A\r\n";
        QTest::newRow("empty list") << QStringList{} << "q" << false << "[sel]";
    }
    void radioForm()
    {
        QFETCH(QStringList, captions);
        QFETCH(QString, fieldName);
        QFETCH(bool, checkboxes);
        QFETCH(QString, expected);
        Harness h;
        h.start();
        h.setText(QStringLiteral("[sel]"));
        h.select(0, 5);
        h.fakes().modal->scripts << [&](QDialog &d) {
            QCOMPARE(d.windowTitle(), QStringLiteral("ラジオボタン / チェックボックスの設定"));
            addEntries(d, captions);
            QCOMPARE(listed(d), captions);
            QTest::keyClicks(edit(d, "Text2"), fieldName);
            if (checkboxes)
                child<QRadioButton>(d, "Option1(1)")->click();
            click(d, "Command2(0)");
        };
        h.window().click(QStringLiteral("mnuSelect"));
        QVERIFY(!h.fakes().modal->leftOpen);
        QCOMPARE(h.editor().Text(), expected);
        if (captions.isEmpty()) {
            QCOMPARE(h.editor().SelText(), QStringLiteral("[sel]"));
            return;
        }
        // However many lines, one undo step takes them back.
        h.editor().Undo();
        QCOMPARE(h.editor().Text(), QStringLiteral("[sel]"));
    }

    void radioFormKeysAndMemory()
    {
        Harness h;
        h.start();
        h.setText(QString());
        h.fakes().modal->scripts << [](QDialog &d) {
            QLineEdit *entry = edit(d, "Text1");
            click(d, "Command1"); // nothing to add
            QTest::keyClicks(entry, QStringLiteral("A"));
            QTest::keyClick(entry, Qt::Key_Return);
            QCOMPARE(entry->text(), QString());
            QVERIFY(d.isVisible());
            QTest::keyClicks(edit(d, "Text2"), QStringLiteral("q"));
            QTest::keyClick(edit(d, "Text2"), Qt::Key_Return);
        };
        h.fakes().modal->scripts << [](QDialog &d) {
            QCOMPARE(listed(d), QStringList{"A"});
            QCOMPARE(edit(d, "Text2")->text(), QStringLiteral("q"));
            addEntries(d, {"B"});
            click(d, "Command2(1)");
        };
        h.fakes().modal->scripts << [](QDialog &d) { click(d, "Command2(0)"); };
        h.fakes().modal->scripts << [](QDialog &d) { d.close(); };
        h.fakes().modal->scripts << [](QDialog &d) {
            QCOMPARE(listed(d), QStringList{});
            QCOMPARE(edit(d, "Text2")->text(), QString());
            click(d, "Command2(1)");
        };
        for (int i = 0; i < 5; ++i)
            h.window().click(QStringLiteral("mnuSelect"));
        QCOMPARE(h.editor().Text(), QStringLiteral("<input type = \"radio\" name = \"q\" Value = \"A\">A\r\n"
                                                   "<input type = \"radio\" name = \"q\" Value = \"A\">A\r\n"
                                                   "<input type = \"radio\" name = \"q\" Value = \"B\">B\r\n"));
    }

    void selectForm_data()
    {
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QString>("fieldName");
        QTest::addColumn<int>("chosen");
        QTest::addColumn<QString>("expected"); // "" : OK refused
        QTest::newRow("second chosen") << QStringList{"x", "y"} << "s" << 1
                                       << "<select name = \"s\">\r\n<option value = \"x\">\r\n<option selected value = \"y\">\r\n</select>\r\n";
        QTest::newRow("none chosen") << QStringList{"x", "x"} << "s" << -1
                                     << "<select name = \"s\">\r\n<option value = \"x\">\r\n<option value = \"x\">\r\n</select>\r\n";
        QTest::newRow("no field name") << QStringList{"x"} << "" << 0 << "";
        QTest::newRow("empty list") << QStringList{} << "s" << -1 << "";
    }
    void selectForm()
    {
        QFETCH(QStringList, items);
        QFETCH(QString, fieldName);
        QFETCH(int, chosen);
        QFETCH(QString, expected);
        Harness h;
        h.start();
        h.setText(QStringLiteral("[sel]"));
        h.select(0, 5);
        h.fakes().modal->scripts << [&](QDialog &d) {
            QCOMPARE(d.windowTitle(), QStringLiteral("選択メニューの追加"));
            addEntries(d, items);
            QListWidget *list = child<QListWidget>(d, "List1");
            QVERIFY(list->selectedItems().isEmpty());
            if (chosen >= 0)
                list->setCurrentRow(chosen);
            QTest::keyClicks(edit(d, "Text2"), fieldName);
            click(d, "Command2(0)");
        };
        h.window().click(QStringLiteral("mnuCombo"));
        QCOMPARE(h.fakes().modal->leftOpen, expected.isEmpty());
        if (expected.isEmpty()) {
            QCOMPARE(h.editor().Text(), QStringLiteral("[sel]"));
            return;
        }
        QCOMPARE(h.editor().Text(), expected);
        h.editor().Undo();
        QCOMPARE(h.editor().Text(), QStringLiteral("[sel]"));
    }

    void selectFormWritesListAgain()
    {
        Harness h;
        h.start();
        h.setText(QString());
        h.fakes().modal->scripts << [](QDialog &d) {
            addEntries(d, {"x"});
            QTest::keyClicks(edit(d, "Text2"), QStringLiteral("s"));
            QTest::keyClick(edit(d, "Text2"), Qt::Key_Return);
        };
        h.fakes().modal->scripts << [](QDialog &d) {
            QCOMPARE(listed(d), QStringList{"x"});
            QTest::keyClicks(edit(d, "Text1"), QStringLiteral("y"));
            QTest::keyClick(edit(d, "Text1"), Qt::Key_Return);
            click(d, "Command2(0)");
        };
        h.window().click(QStringLiteral("mnuCombo"));
        h.window().click(QStringLiteral("mnuCombo"));
        QCOMPARE(h.editor().Text(), QStringLiteral("<select name = \"s\">\r\n<option value = \"x\">\r\n</select>\r\n"
                                                   "<select name = \"s\">\r\n<option value = \"x\">\r\n<option value = \"y\">\r\n</select>\r\n"));
    }
};

QTEST_MAIN(FormDialogsTest)
#include "test_formdialogs.moc"
