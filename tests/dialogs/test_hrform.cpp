#include "dialogs/hrform.h"

#include "dialogtest.h"
#include "harness.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QtTest>

using namespace vorni;
using namespace vorni::test;

namespace {

const QString kScale = QStringLiteral("0   10   20   30   40   50  60   70   80   90  100");

QSlider &slider(QDialog &d, int row) { return control<QSlider>(d, QStringLiteral("Slider1(%1)").arg(row)); }
QLineEdit &box(QDialog &d, int row) { return control<QLineEdit>(d, QStringLiteral("Text1(%1)").arg(row)); }

} // namespace

class HrFormTest : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { QCOMPARE(QApplication::topLevelWidgets().size(), 0); }

    void createdWithItsControls()
    {
        Harness h;
        h.start();
        h.fakes().modal->scripts << [](QDialog &d) {
            QCOMPARE(d.windowTitle(), QStringLiteral("罫線の設定"));
            QCOMPARE(control<QLabel>(d, "Label1(0)").text(), QStringLiteral("太さ(ﾋﾟｸｾﾙ)"));
            QCOMPARE(control<QLabel>(d, "Label1(1)").text(), QStringLiteral("横幅(%)"));
            QCOMPARE(control<QLabel>(d, "Label2(0)").text(), kScale);
            QCOMPARE(control<QLabel>(d, "Label2(1)").text(), kScale);
            const int values[2] = {2, 100}, singles[2] = {1, 5}, pages[2] = {5, 10};
            for (int row = 0; row < 2; ++row) {
                QSlider &s = slider(d, row);
                QCOMPARE(s.orientation(), Qt::Horizontal);
                QCOMPARE(s.minimum(), 1);
                QCOMPARE(s.maximum(), 100);
                QCOMPARE(s.value(), values[row]);
                QCOMPARE(s.singleStep(), singles[row]);
                QCOMPARE(s.pageStep(), pages[row]);
                QCOMPARE(s.tickInterval(), 10);
                QCOMPARE(box(d, row).text(), QString::number(values[row]));
                QVERIFY(box(d, row).alignment() & Qt::AlignRight);
            }
            const QString options[3] = {QStringLiteral("中央"), QStringLiteral("左寄せ"), QStringLiteral("右寄せ")};
            for (int i = 0; i < 3; ++i) {
                QRadioButton &o = control<QRadioButton>(d, QStringLiteral("Option1(%1)").arg(i));
                QCOMPARE(o.text(), options[i]);
                QVERIFY(!o.isChecked());
            }
            QCOMPARE(control<QCheckBox>(d, "Check1").text(), QStringLiteral("影なし"));
            QVERIFY(!control<QCheckBox>(d, "Check1").isChecked());
            QCOMPARE(control<QAbstractButton>(d, "Command1(0)").text(), QStringLiteral("OK"));
            QCOMPARE(control<QAbstractButton>(d, "Command1(1)").text(), QStringLiteral("キャンセル"));
            press(d, "Command1(1)");
        };
        h.window().click(QStringLiteral("mnuHr"));
        QCOMPARE(h.fakes().modal->runs, 1);
        QVERIFY(!h.fakes().modal->leftOpen);
    }

    // Each box is set as a paste or the program would set it, one text after another.
    void okWritesAttributesInOrder_data()
    {
        QTest::addColumn<QStringList>("thickness");
        QTest::addColumn<QStringList>("width");
        QTest::addColumn<int>("option");
        QTest::addColumn<bool>("noShade");
        QTest::addColumn<QString>("expected");
        // The same rule in an HTML5 page, through CSS.
        QTest::addColumn<QString>("html5");
        const auto styled = [](const char *style) { return QStringLiteral("<hr style=\"%1\">\r\n").arg(QLatin1String(style)); };
        const QString plain = QStringLiteral("<hr>\r\n");
        QTest::newRow("initial values") << QStringList() << QStringList() << -1 << false << plain << plain;
        QTest::newRow("all attributes") << QStringList{"5"} << QStringList{"50"} << 1 << true
                                        << QStringLiteral("<hr size = \"5\" width = \"50%\" align = \"left\" noshade>\r\n")
                                        << styled("height: 3px; width: 50%; margin-left: 0; margin-right: auto; border-style: solid; "
                                                  "background-color: gray");
        QTest::newRow("right alone") << QStringList() << QStringList() << 2 << false << QStringLiteral("<hr align = \"right\">\r\n")
                                     << styled("margin-left: auto; margin-right: 0");
        QTest::newRow("centre writes nothing") << QStringList() << QStringList() << 0 << false << plain << plain;
        QTest::newRow("02 is the default thickness") << QStringList{"02"} << QStringList() << -1 << false << plain << plain;
        QTest::newRow("emptied box keeps its slider") << QStringList{"7", ""} << QStringList{"30", ""} << -1 << false
                                                      << QStringLiteral("<hr size = \"7\" width = \"30%\">\r\n")
                                                      << styled("height: 5px; width: 30%");
        QTest::newRow("150 becomes 100") << QStringList{"150"} << QStringList() << -1 << false << QStringLiteral("<hr size = \"100\">\r\n")
                                         << styled("height: 98px");
        QTest::newRow("pasted 99999") << QStringList() << QStringList{"40", "99999"} << -1 << false << plain << plain;
        QTest::newRow("pasted 0 leaves the slider") << QStringList{"9", "0"} << QStringList() << -1 << false
                                                    << QStringLiteral("<hr size = \"9\">\r\n") << styled("height: 7px");
        QTest::newRow("pasted letters") << QStringList{"abc"} << QStringList{"8", "1a"} << -1 << false
                                        << QStringLiteral("<hr width = \"8%\">\r\n") << styled("width: 8%");
        QTest::newRow("leading zeros") << QStringList{"0012"} << QStringList() << -1 << false << QStringLiteral("<hr size = \"12\">\r\n")
                                       << styled("height: 10px");
        QTest::newRow("thickness 1") << QStringList{"1"} << QStringList() << -1 << false << QStringLiteral("<hr size = \"1\">\r\n")
                                     << styled("border-bottom-width: 0");
        QTest::newRow("no shade alone") << QStringList() << QStringList() << -1 << true << QStringLiteral("<hr noshade>\r\n")
                                        << styled("border-style: solid; background-color: gray");
    }
    void okWritesAttributesInOrder()
    {
        QFETCH(QStringList, thickness);
        QFETCH(QStringList, width);
        QFETCH(int, option);
        QFETCH(bool, noShade);
        QFETCH(QString, expected);
        QFETCH(QString, html5);
        for (const QString &start : {QStringLiteral("a"), QStringLiteral("<!DOCTYPE html>a")}) {
            const QString rule = start.size() > 1 ? html5 : expected;
            Harness h;
            h.start();
            h.setText(start + QStringLiteral("[sel]b"));
            h.select(start.size(), 5);
            h.fakes().modal->scripts << [&](QDialog &d) {
                for (const QString &t : thickness)
                    box(d, 0).setText(t);
                for (const QString &t : width)
                    box(d, 1).setText(t);
                if (option >= 0)
                    control<QRadioButton>(d, QStringLiteral("Option1(%1)").arg(option)).click();
                control<QCheckBox>(d, "Check1").setChecked(noShade);
                press(d, "Command1(0)");
            };
            h.window().click(QStringLiteral("mnuHr"));
            QVERIFY(!h.fakes().modal->leftOpen);
            QCOMPARE(h.editor().Text(), start + rule + QStringLiteral("b"));
            QCOMPARE(h.editor().SelStart(), start.size() + rule.size());
        }
    }

    // What the box and its slider show after odd content reached the box.
    void boxAndSliderFollowEachOther_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("box");
        QTest::addColumn<int>("slider");
        QTest::newRow("number") << 0 << QStringLiteral("37") << QStringLiteral("37") << 37;
        QTest::newRow("150") << 0 << QStringLiteral("150") << QStringLiteral("100") << 100;
        QTest::newRow("huge") << 1 << QStringLiteral("123456789012345678901234567890") << QStringLiteral("100") << 100;
        QTest::newRow("letters snap back") << 0 << QStringLiteral("abc") << QStringLiteral("2") << 2;
        QTest::newRow("sign snaps back") << 1 << QStringLiteral("-5") << QStringLiteral("100") << 100;
        QTest::newRow("zero stays, slider waits") << 0 << QStringLiteral("0") << QStringLiteral("0") << 2;
        QTest::newRow("empty") << 1 << QString() << QString() << 100;
    }
    void boxAndSliderFollowEachOther()
    {
        QFETCH(int, row);
        QFETCH(QString, content);
        QFETCH(QString, box);
        QFETCH(int, slider);
        Harness h;
        h.start();
        h.fakes().modal->scripts << [&](QDialog &d) {
            ::box(d, row).setText(content);
            QCOMPARE(::box(d, row).text(), box);
            QCOMPARE(::slider(d, row).value(), slider);
            // And back: moving the slider rewrites the box.
            ::slider(d, row).setValue(42);
            QCOMPARE(::box(d, row).text(), QStringLiteral("42"));
            press(d, "Command1(1)");
        };
        h.window().click(QStringLiteral("mnuHr"));
        QCOMPARE(h.fakes().modal->runs, 1);
    }

    void keyFilterOfTheBoxes_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("slider");
        QTest::newRow("15 then 0 becomes 100") << QStringLiteral("15") << QStringLiteral("0") << QStringLiteral("100") << 100;
        QTest::newRow("non-digits ignored") << QString() << QStringLiteral("a1 b-2.x") << QStringLiteral("12") << 12;
        QTest::newRow("full box takes no digit") << QStringLiteral("100") << QStringLiteral("5") << QStringLiteral("100") << 100;
    }
    void keyFilterOfTheBoxes()
    {
        QFETCH(QString, before);
        QFETCH(QString, typed);
        QFETCH(QString, after);
        QFETCH(int, slider);
        Harness h;
        h.start();
        h.fakes().modal->scripts << [&](QDialog &d) {
            QLineEdit &b = box(d, 1);
            b.setText(before);
            b.end(false);
            QTest::keyClicks(&b, typed);
            QCOMPARE(b.text(), after);
            QCOMPARE(::slider(d, 1).value(), slider);
            QCOMPARE(b.cursorPosition(), int(after.size()));
            press(d, "Command1(1)");
        };
        h.window().click(QStringLiteral("mnuHr"));
        QCOMPARE(h.fakes().modal->runs, 1);
    }

    void enterBackspaceAndPasteInABox()
    {
        Harness h;
        h.start();
        h.fakes().modal->scripts << [&](QDialog &d) {
            QLineEdit &b = box(d, 0);
            b.setText(QStringLiteral("15"));
            // A full-width digit is no digit of the box.
            QKeyEvent wide(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("５"));
            QApplication::sendEvent(&b, &wide);
            QCOMPARE(b.text(), QStringLiteral("15"));
            QTest::keyClick(&b, Qt::Key_Backspace);
            QCOMPARE(b.text(), QStringLiteral("1"));
            QCOMPARE(slider(d, 0).value(), 1);
            QGuiApplication::clipboard()->setText(QStringLiteral("42"));
            b.selectAll();
            QTest::keyClick(&b, Qt::Key_V, Qt::ControlModifier);
            QCOMPARE(b.text(), QStringLiteral("42"));
            QCOMPARE(slider(d, 0).value(), 42);
            // Enter is OK, and no character of the box.
            QTest::keyClick(&b, Qt::Key_Return);
            QCOMPARE(b.text(), QStringLiteral("42"));
        };
        h.fakes().modal->scripts << [&](QDialog &d) { QTest::keyClick(&box(d, 1), Qt::Key_Enter, Qt::KeypadModifier); };
        h.setText(QString());
        h.window().click(QStringLiteral("mnuHr"));
        QVERIFY(!h.fakes().modal->leftOpen);
        const QString rule = h.editor().Text();
        QVERIFY2(rule.startsWith(QStringLiteral("<hr size = \"42\"")), qPrintable(rule));
        h.window().click(QStringLiteral("mnuHr"));
        QVERIFY(!h.fakes().modal->leftOpen);
        QCOMPARE(h.editor().Text(), rule + rule);
    }

    void cancelKeepsValuesForTheNextUse()
    {
        Harness h;
        h.start();
        h.setText(QString());
        h.fakes().modal->scripts << [](QDialog &d) {
            slider(d, 0).setValue(9);
            box(d, 1).setText(QStringLiteral("60"));
            control<QRadioButton>(d, "Option1(2)").click();
            control<QCheckBox>(d, "Check1").setChecked(true);
            press(d, "Command1(1)");
        };
        h.fakes().modal->scripts << [](QDialog &d) {
            QCOMPARE(box(d, 0).text(), QStringLiteral("9"));
            QCOMPARE(slider(d, 1).value(), 60);
            QVERIFY(control<QRadioButton>(d, "Option1(2)").isChecked());
            QVERIFY(control<QCheckBox>(d, "Check1").isChecked());
            press(d, "Command1(0)");
        };
        h.window().click(QStringLiteral("mnuHr"));
        QCOMPARE(h.editor().Text(), QString());
        h.window().click(QStringLiteral("mnuHr"));
        QCOMPARE(h.editor().Text(), QStringLiteral("<hr size = \"9\" width = \"60%\" align = \"right\" noshade>\r\n"));
        // OK only hid it too.
        h.fakes().modal->scripts << [](QDialog &d) {
            QCOMPARE(slider(d, 0).value(), 9);
            press(d, "Command1(1)");
        };
        h.window().click(QStringLiteral("mnuHr"));
        QCOMPARE(h.fakes().modal->runs, 3);
    }

    void closeBoxStartsTheNextUseAfresh()
    {
        Harness h;
        h.start();
        h.setText(QString());
        h.fakes().modal->scripts << [](QDialog &d) {
            slider(d, 0).setValue(9);
            control<QRadioButton>(d, "Option1(1)").click();
            d.close();
        };
        h.fakes().modal->scripts << [](QDialog &d) {
            QCOMPARE(slider(d, 0).value(), 2);
            QCOMPARE(box(d, 0).text(), QStringLiteral("2"));
            QVERIFY(!control<QRadioButton>(d, "Option1(1)").isChecked());
            press(d, "Command1(0)");
        };
        h.window().click(QStringLiteral("mnuHr"));
        QVERIFY(!h.fakes().modal->leftOpen);
        QCOMPARE(h.editor().Text(), QString());
        QVERIFY(!h.window().dialogs().find<HrForm>());
        h.window().click(QStringLiteral("mnuHr"));
        QCOMPARE(h.editor().Text(), QStringLiteral("<hr>\r\n"));
    }
};

QTEST_MAIN(HrFormTest)
#include "test_hrform.moc"
