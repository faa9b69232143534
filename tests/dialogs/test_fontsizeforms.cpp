#include "dialogs/basefontform.h"
#include "dialogs/fontsizeform.h"

#include "dialogtest.h"
#include "harness.h"

#include <QApplication>
#include <QLabel>
#include <QRadioButton>
#include <QSlider>
#include <QtTest>

using namespace vorni;
using namespace vorni::test;

namespace {

const QString kDirect = QStringLiteral("1        2       3        4        5        6       7");
const QString kRelative = QStringLiteral("1          2         3          4         5          6");

// The modeless dialogs are opened from the menu and then driven directly.
FontSizeForm &openFontSize(Harness &h)
{
    h.window().click(QStringLiteral("mnuFontSize"));
    FontSizeForm *d = h.window().dialogs().find<FontSizeForm>();
    if (!d)
        throw std::runtime_error("no font size dialog");
    return *d;
}

BaseFontForm &openBaseFont(Harness &h)
{
    h.window().click(QStringLiteral("mnuBaseFont"));
    BaseFontForm *d = h.window().dialogs().find<BaseFontForm>();
    if (!d)
        throw std::runtime_error("no base font dialog");
    return *d;
}

QSlider &slider(QDialog &d) { return control<QSlider>(d, "Slider1"); }
QRadioButton &option(QDialog &d, int i) { return control<QRadioButton>(d, QStringLiteral("Option1(%1)").arg(i)); }

void insertBaseFont(Harness &h, int size)
{
    BaseFontForm &b = openBaseFont(h);
    slider(b).setValue(size);
    press(b, "Command1(0)");
}

} // namespace

class FontSizeFormsTest : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { QCOMPARE(QApplication::topLevelWidgets().size(), 0); }

    void createdWithTheirControls()
    {
        Harness h;
        h.start();
        FontSizeForm &f = openFontSize(h);
        QCOMPARE(f.windowTitle(), QStringLiteral("フォントサイズの変更"));
        const QString captions[3] = {QStringLiteral("直接指定"), QStringLiteral("＋"), QStringLiteral("－")};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(option(f, i).text(), captions[i]);
            QCOMPARE(option(f, i).isChecked(), i == 0);
        }
        QCOMPARE(control<QLabel>(f, "Label1").text(), kDirect);
        BaseFontForm &b = openBaseFont(h);
        QCOMPARE(b.windowTitle(), QStringLiteral("ベースフォントの変更"));
        QCOMPARE(control<QLabel>(b, "Label1").text(), kDirect);
        for (QDialog *d : {static_cast<QDialog *>(&f), static_cast<QDialog *>(&b)}) {
            QSlider &s = slider(*d);
            QCOMPARE(s.orientation(), Qt::Horizontal);
            QCOMPARE(s.minimum(), 1);
            QCOMPARE(s.maximum(), 7);
            QCOMPARE(s.value(), 1);
            QCOMPARE(s.singleStep(), 1);
            QCOMPARE(s.pageStep(), 1);
            QCOMPARE(s.tickInterval(), 1);
            QCOMPARE(control<QAbstractButton>(*d, "Command1(0)").text(), QStringLiteral("OK"));
            QCOMPARE(control<QAbstractButton>(*d, "Command1(1)").text(), QStringLiteral("キャンセル"));
            // Modeless: the command returned with the dialog open.
            QVERIFY(d->isVisible());
            QVERIFY(!d->isModal());
        }
        QCOMPARE(h.fakes().modal->runs, 0);
    }

    void firstUseWrapsTheSelection()
    {
        Harness h;
        h.start();
        h.setText(QStringLiteral("xabcy"));
        h.select(1, 3);
        FontSizeForm &f = openFontSize(h);
        press(f, "Command1(0)");
        QCOMPARE(h.editor().Text(), QStringLiteral("x<font size = 1>abc</font>\r\ny"));
        QVERIFY(!f.isVisible());
    }

    // bases: the base fonts inserted before, in order (none: BaseFontSize still 0).
    void fontSizeAgainstTheBase_data()
    {
        QTest::addColumn<QList<int>>("bases");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("start");
        QTest::newRow("direct 4") << QList<int>() << 0 << 4 << QStringLiteral("<font size = 4>");
        QTest::newRow("direct 7") << QList<int>() << 0 << 7 << QStringLiteral("<font size = 7>");
        QTest::newRow("minus 2, base 3") << QList<int>() << 2 << 2 << QStringLiteral("<font size = -2>");
        QTest::newRow("minus 3, base 3") << QList<int>() << 2 << 3 << QStringLiteral("<font size = 3>");
        QTest::newRow("plus 2, base 3") << QList<int>() << 1 << 2 << QStringLiteral("<font size = +2>");
        QTest::newRow("plus 5, base 3") << QList<int>() << 1 << 5 << QStringLiteral("<font size = 5>");
        QTest::newRow("plus 3, base 4") << QList<int>{4} << 1 << 3 << QStringLiteral("<font size = +3>");
        QTest::newRow("plus 4, base 4") << QList<int>{4} << 1 << 4 << QStringLiteral("<font size = 4>");
        QTest::newRow("minus 3, base 4") << QList<int>{4} << 2 << 3 << QStringLiteral("<font size = -3>");
        QTest::newRow("last base counts") << QList<int>{6, 2} << 1 << 5 << QStringLiteral("<font size = +5>");
        QTest::newRow("last base counts, minus") << QList<int>{2, 6} << 2 << 5 << QStringLiteral("<font size = -5>");
    }
    void fontSizeAgainstTheBase()
    {
        QFETCH(QList<int>, bases);
        QFETCH(int, mode);
        QFETCH(int, position);
        QFETCH(QString, start);
        Harness h;
        h.start();
        for (int base : bases)
            insertBaseFont(h, base);
        QCOMPARE(h.window().markup().BaseFontSize(), bases.isEmpty() ? 0 : bases.last());
        h.setText(QString());
        FontSizeForm &f = openFontSize(h);
        option(f, mode).click();
        slider(f).setValue(position);
        press(f, "Command1(0)");
        QCOMPARE(h.editor().Text(), start + QStringLiteral("</font>\r\n"));
    }

    void optionRuleSetsScaleAndRange()
    {
        Harness h;
        h.start();
        FontSizeForm &f = openFontSize(h);
        QLabel &scale = control<QLabel>(f, "Label1");
        slider(f).setValue(7);
        option(f, 1).click();
        QCOMPARE(scale.text(), kRelative);
        QCOMPARE(slider(f).maximum(), 6);
        QCOMPARE(slider(f).value(), 6);
        option(f, 2).click();
        QCOMPARE(scale.text(), kRelative);
        QCOMPARE(slider(f).value(), 6);
        option(f, 0).click();
        QCOMPARE(scale.text(), kDirect);
        QCOMPARE(slider(f).maximum(), 7);
        QCOMPARE(slider(f).value(), 6);
    }

    void enterActsAsOk_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("expected");
        QTest::newRow("font size slider") << QStringLiteral("mnuFontSize") << QStringLiteral("Slider1")
                                          << QStringLiteral("<font size = 3>t</font>\r\n");
        QTest::newRow("font size option") << QStringLiteral("mnuFontSize") << QStringLiteral("Option1(2)")
                                          << QStringLiteral("<font size = -2>t</font>\r\n");
        QTest::newRow("base font slider") << QStringLiteral("mnuBaseFont") << QStringLiteral("Slider1")
                                          << QStringLiteral("<basefont size = 3>\r\n");
    }
    void enterActsAsOk()
    {
        QFETCH(QString, command);
        QFETCH(QString, target);
        QFETCH(QString, expected);
        Harness h;
        h.start();
        h.setText(QStringLiteral("t"));
        h.select(0, 1);
        h.window().click(command);
        QDialog *d = command == QLatin1String("mnuFontSize") ? static_cast<QDialog *>(h.window().dialogs().find<FontSizeForm>())
                                                              : static_cast<QDialog *>(h.window().dialogs().find<BaseFontForm>());
        QVERIFY(d);
        slider(*d).setValue(target.startsWith(QLatin1String("Option")) ? 2 : 3);
        QWidget &w = control<QWidget>(*d, target);
        if (auto *o = qobject_cast<QRadioButton *>(&w))
            o->click();
        QTest::keyClick(&w, Qt::Key_Return);
        QCOMPARE(h.editor().Text(), expected);
        QVERIFY(!d->isVisible());
        QCOMPARE(d->focusWidget(), &slider(*d));
    }

    // In an HTML5 page the base size is the body's font size, and a font size the CSS
    // keyword of the size the classic element stood for, a relative one worked out
    // against the base written last, in whatever page.
    void html5Page_data()
    {
        QTest::addColumn<int>("base"); // 0: no base font first
        QTest::addColumn<int>("choice");
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("bodyTag");
        QTest::addColumn<QString>("span");
        QTest::newRow("direct 2") << 0 << 0 << 2 << QStringLiteral("<body>") << QStringLiteral("small");
        QTest::newRow("+2 from the first base, 3") << 0 << 1 << 2 << QStringLiteral("<body>") << QStringLiteral("x-large");
        QTest::newRow("-2 from 3") << 0 << 2 << 2 << QStringLiteral("<body>") << QStringLiteral("x-small");
        QTest::newRow("-3 from 3 stays 3") << 0 << 2 << 3 << QStringLiteral("<body>") << QStringLiteral("medium");
        QTest::newRow("base 5, +1") << 5 << 1 << 1 << QStringLiteral("<body style=\"font-size: x-large\">") << QStringLiteral("xx-large");
        QTest::newRow("base 5, +3 past 7 is 3") << 5 << 1 << 3 << QStringLiteral("<body style=\"font-size: x-large\">")
                                                << QStringLiteral("medium");
        QTest::newRow("base 1, direct 7") << 1 << 0 << 7 << QStringLiteral("<body style=\"font-size: x-small\">")
                                          << QStringLiteral("xxx-large");
    }
    void html5Page()
    {
        QFETCH(int, base);
        QFETCH(int, choice);
        QFETCH(int, size);
        QFETCH(QString, bodyTag);
        QFETCH(QString, span);
        Harness h;
        h.start();
        const QString top = QStringLiteral("<!DOCTYPE html>\r\n");
        h.setText(top + QStringLiteral("<body>\r\nt"));
        if (base > 0) {
            insertBaseFont(h, base);
            QCOMPARE(h.window().markup().BaseFontSize(), base);
        }
        h.select(h.editor().TextLength() - 1, 1);
        FontSizeForm &f = openFontSize(h);
        option(f, choice).click();
        slider(f).setValue(size);
        press(f, "Command1(0)");
        QCOMPARE(h.editor().Text(), top + bodyTag + QStringLiteral("\r\n<span style=\"font-size: %1\">t</span>\r\n").arg(span));
    }

    // A page without a body start tag gets one round the selection; the base font
    // replaces the size it had.
    void html5BaseFontWithoutBody()
    {
        Harness h;
        h.start();
        h.setText(QStringLiteral("<!DOCTYPE html>\r\nx"));
        h.select(17, 1);
        insertBaseFont(h, 2);
        QCOMPARE(h.editor().Text(), QStringLiteral("<!DOCTYPE html>\r\n<body style=\"font-size: small\">x</body>\r\n"));
        insertBaseFont(h, 6);
        QCOMPARE(h.editor().Text(), QStringLiteral("<!DOCTYPE html>\r\n<body style=\"font-size: xx-large\">x</body>\r\n"));
        QCOMPARE(h.window().markup().BaseFontSize(), 6);
        h.editor().Undo();
        QCOMPARE(h.editor().Text(), QStringLiteral("<!DOCTYPE html>\r\n<body style=\"font-size: small\">x</body>\r\n"));
    }

    void okTakesTheSelectionOfThatMoment()
    {
        Harness h;
        h.start();
        h.setText(QStringLiteral("one two"));
        h.select(0, 3);
        FontSizeForm &f = openFontSize(h);
        slider(f).setValue(2);
        h.select(4, 3);
        press(f, "Command1(0)");
        QCOMPARE(h.editor().Text(), QStringLiteral("one <font size = 2>two</font>\r\n"));
        // The base font overwrites the selection, whatever it holds.
        h.select(0, 3);
        BaseFontForm &b = openBaseFont(h);
        slider(b).setValue(4);
        press(b, "Command1(0)");
        QCOMPARE(h.editor().Text(), QStringLiteral("<basefont size = 4>\r\n <font size = 2>two</font>\r\n"));
        QCOMPARE(h.window().markup().BaseFontSize(), 4);
    }

    void cancelAndReopenKeepTheState()
    {
        Harness h;
        h.start();
        h.setText(QStringLiteral("t"));
        FontSizeForm &f = openFontSize(h);
        option(f, 1).click();
        slider(f).setValue(4);
        press(f, "Command1(1)");
        QVERIFY(!f.isVisible());
        QCOMPARE(f.focusWidget(), &slider(f));
        BaseFontForm &b = openBaseFont(h);
        slider(b).setValue(5);
        press(b, "Command1(1)");
        QCOMPARE(h.editor().Text(), QStringLiteral("t"));
        QCOMPARE(h.window().markup().BaseFontSize(), 0);

        FontSizeForm &again = openFontSize(h);
        QCOMPARE(&again, &f);
        QVERIFY(again.isVisible());
        QVERIFY(option(again, 1).isChecked());
        QCOMPARE(control<QLabel>(again, "Label1").text(), kRelative);
        QCOMPARE(slider(again).value(), 4);
        QCOMPARE(slider(again).maximum(), 6);
        // Choosing the command while it is open keeps the one dialog.
        QCOMPARE(&openFontSize(h), &f);
        QCOMPARE(slider(openBaseFont(h)).value(), 5);
    }

    void closeBoxStartsAfresh()
    {
        Harness h;
        h.start();
        FontSizeForm &f = openFontSize(h);
        option(f, 2).click();
        slider(f).setValue(5);
        f.close();
        QVERIFY(!h.window().dialogs().find<FontSizeForm>());
        BaseFontForm &b = openBaseFont(h);
        slider(b).setValue(6);
        b.close();
        QVERIFY(!h.window().dialogs().find<BaseFontForm>());
        QCOMPARE(h.window().markup().BaseFontSize(), 0);

        FontSizeForm &fresh = openFontSize(h);
        QVERIFY(option(fresh, 0).isChecked());
        QCOMPARE(control<QLabel>(fresh, "Label1").text(), kDirect);
        QCOMPARE(slider(fresh).value(), 1);
        QCOMPARE(slider(fresh).maximum(), 7);
        QCOMPARE(slider(openBaseFont(h)).value(), 1);
    }
};

QTEST_MAIN(FontSizeFormsTest)
#include "test_fontsizeforms.moc"
