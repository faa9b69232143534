#include "commandchecks.h"

#include <QApplication>
#include <QtTest>

using namespace vorni;
using namespace vorni::test;

namespace {

QString s(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

const QString page = QStringLiteral("<html>\r\n<body>\r\n</body>\r\n</html>\r\n");
constexpr qint32 red = 255;
constexpr qint32 green = 65280;
constexpr qint32 blue = 16711680;

} // namespace

class ColorCommandsTest : public QObject
{
    Q_OBJECT

    // Runs item on text with a selection and one colour answer; checks the text, the
    // caret right after the insertion (-1: after what replaced the selection), and that
    // one Undo restores the text.
    static void run(const QString &item, const QString &text, int start, int length, qint32 colour,
                    const QString &expected, int caret)
    {
        Harness h;
        h.start();
        h.setText(text);
        h.select(start, length);
        h.fakes().pickers->colors << colour;
        h.window().click(item);
        QCOMPARE(h.fakes().pickers->calls.size(), 1);
        QCOMPARE(h.fakes().pickers->calls[0].kind, s("color"));
        QCOMPARE(h.editor().Text(), expected);
        if (caret < 0)
            caret = start + int(expected.size() - text.size()) + length;
        QCOMPARE(h.editor().SelStart(), caret);
        QCOMPARE(h.editor().SelLength(), 0);
        QVERIFY(h.window().IsModified());
        QVERIFY(!h.window().commonDialog().CancelError);
        checkOneUndoStep(h, text);
    }

private slots:
    void cleanup() { QCOMPARE(QApplication::topLevelWidgets().size(), 0); }

    void pageColour_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("colour");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("caret");

        const auto tagged = [](const char *attribute) {
            return s("<html>\r\n<body") + s(attribute) + s(">\r\n</body>\r\n</html>\r\n");
        };
        // "<body" stands at 8: the attribute goes in at 13.
        QTest::newRow("background") << s("mnuCBG") << page << 0 << 0 << red << tagged(" bgcolor = \"#FF0000\"") << 13 + 20;
        QTest::newRow("text") << s("mnuCText") << page << 0 << 0 << 0 << tagged(" text = \"#000000\"") << 13 + 17;
        QTest::newRow("link") << s("mnuCLink") << page << 0 << 0 << green << tagged(" link = \"#00FF00\"") << 13 + 17;
        QTest::newRow("active link") << s("mnuCALink") << page << 0 << 0 << blue << tagged(" alink = \"#0000FF\"") << 13 + 18;
        QTest::newRow("visited link") << s("mnuCVLink") << page << 0 << 0 << 33023 << tagged(" vlink = \"#FF8000\"") << 13 + 18;
        QTest::newRow("selection elsewhere is only deselected")
            << s("mnuCBG") << page << 25 << 7 << red << tagged(" bgcolor = \"#FF0000\"") << 13 + 20;
        QTest::newRow("goes in front of the tag's attributes")
            << s("mnuCText") << s("<body bgcolor = \"#FF0000\">") << 0 << 0 << 0
            << s("<body text = \"#000000\" bgcolor = \"#FF0000\">") << 5 + 17;
        QTest::newRow("first <body wins, even in a comment")
            << s("mnuCLink") << s("<!-- <bodyguard -->\r\n<body>") << 0 << 0 << red
            << s("<!-- <body link = \"#FF0000\"guard -->\r\n<body>") << 10 + 17;
        QTest::newRow("<BODY is not a body tag: the selection is wrapped")
            << s("mnuCText") << s("<BODY>\r\nHello") << 8 << 5 << blue
            << s("<BODY>\r\n<body text = \"#0000FF\">Hello</body>\r\n") << -1;
        QTest::newRow("<Body is not a body tag")
            << s("mnuCBG") << s("<Body>x") << 7 << 0 << red << s("<Body>x<body bgcolor = \"#FF0000\"></body>\r\n") << -1;
        QTest::newRow("no body, nothing selected")
            << s("mnuCLink") << s("ab") << 1 << 0 << green << s("a<body link = \"#00FF00\"></body>\r\nb") << -1;
        QTest::newRow("no body, selection across lines")
            << s("mnuCALink") << s("a\r\nb") << 0 << 4 << red << s("<body alink = \"#FF0000\">a\r\nb</body>\r\n") << -1;
        QTest::newRow("no body, visited link") << s("mnuCVLink") << QString() << 0 << 0 << 0
                                               << s("<body vlink = \"#000000\"></body>\r\n") << -1;

        // Where the first "<body" starts does not matter, far past 32,767 characters too.
        const QString far = QString(32767, QLatin1Char('x'));
        QTest::newRow("<body at the 32,768th character")
            << s("mnuCBG") << far + s("<body>") << 0 << 0 << red << far + s("<body bgcolor = \"#FF0000\">") << 32767 + 5 + 20;
        const QString farther = QString(40000, QLatin1Char('x')) + s("\r\n");
        QTest::newRow("<body past 40,000 characters")
            << s("mnuCVLink") << farther + s("<body>\r\n") << 3 << 2 << blue
            << farther + s("<body vlink = \"#0000FF\">\r\n") << 40002 + 5 + 18;
    }
    void pageColour()
    {
        QFETCH(QString, item);
        QFETCH(QString, text);
        QFETCH(int, start);
        QFETCH(int, length);
        QFETCH(int, colour);
        QFETCH(QString, expected);
        QFETCH(int, caret);
        run(item, text, start, length, colour, expected, caret);
    }

    void successivePageColours_data()
    {
        QTest::addColumn<QString>("second");
        QTest::addColumn<int>("colour");
        QTest::addColumn<QString>("tag");
        QTest::newRow("background then text") << s("mnuCText") << 0 << s("<body text = \"#000000\" bgcolor = \"#FF0000\">");
        QTest::newRow("background twice, newer first")
            << s("mnuCBG") << blue << s("<body bgcolor = \"#0000FF\" bgcolor = \"#FF0000\">");
    }
    void successivePageColours()
    {
        QFETCH(QString, second);
        QFETCH(int, colour);
        QFETCH(QString, tag);
        Harness h;
        h.start();
        h.setText(page);
        h.fakes().pickers->colors << red << colour;
        h.window().click(s("mnuCBG"));
        h.window().click(second);
        QCOMPARE(h.editor().Text(), s("<html>\r\n") + tag + s("\r\n</body>\r\n</html>\r\n"));
        h.editor().Undo();
        QCOMPARE(h.editor().Text(), s("<html>\r\n<body bgcolor = \"#FF0000\">\r\n</body>\r\n</html>\r\n"));
        h.editor().Undo();
        QCOMPARE(h.editor().Text(), page);
    }

    void fontColour_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("caret");

        const QString attr = s(" Color = \"#FF0000\""); // 18 characters
        QTest::newRow("capitalised element gets the attribute")
            << s("<Font Size = 5>Big</Font>") << 0 << 25 << s("<Font Color = \"#FF0000\" Size = 5>Big</Font>") << 5 + 18;
        QTest::newRow("attribute goes into the selected element, not an earlier one")
            << s("<Font Size=3>a</Font>\r\n<Font Size=3>x</Font>") << 23 << 21
            << s("<Font Size=3>a</Font>\r\n<Font") + attr + s(" Size=3>x</Font>") << 28 + 18;
        QTest::newRow("existing colour stays")
            << s("<Font Size=1 Color = \"#000000\">x</Font>") << 0 << 39
            << s("<Font") + attr + s(" Size=1 Color = \"#000000\">x</Font>") << 5 + 18;
        QTest::newRow("lower case and a line end: wrapped")
            << s("<font size = 3>x</font>\r\n") << 0 << 25
            << s("<font color = \"#FF0000\"><font size = 3>x</font>\r\n</font>\r\n") << -1;
        QTest::newRow("closing tag in lower case: wrapped")
            << s("<Font Size = 5>Big</font>") << 0 << 25
            << s("<font color = \"#FF0000\"><Font Size = 5>Big</font></font>\r\n") << -1;
        QTest::newRow("leading space: wrapped")
            << s(" <Font Size = 5>Big</Font>") << 0 << 26
            << s("<font color = \"#FF0000\"> <Font Size = 5>Big</Font></font>\r\n") << -1;
        QTest::newRow("plain text wrapped") << s("abc") << 0 << 3 << s("<font color = \"#FF0000\">abc</font>\r\n") << -1;
        QTest::newRow("nothing selected") << s("ab") << 1 << 0 << s("a<font color = \"#FF0000\"></font>\r\nb") << -1;
    }
    void fontColour()
    {
        QFETCH(QString, text);
        QFETCH(int, start);
        QFETCH(int, length);
        QFETCH(QString, expected);
        QFETCH(int, caret);
        run(s("mnuFontColor"), text, start, length, red, expected, caret);
    }

    // A long line opened from a file and shown: the layout the view holds of it must
    // never be used after the edit changed the line.
    void shownLongLine_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("caret");
        for (int n : {1000, 2000, 5000, 10000, 20000, 32767}) {
            const QString as(n, QLatin1Char('a'));
            QTest::addRow("background after %d characters", n)
                << s("mnuCBG") << as + s("<body>") << 0 << 0 << as + s("<body bgcolor = \"#FF0000\">") << n + 5 + 20;
        }
        const QString line(10000, QLatin1Char('a'));
        QTest::newRow("font colour at the end of 10,000 characters")
            << s("mnuFontColor") << line + s("<Font Size=1>x</Font>") << 10000 << 21
            << line + s("<Font Color = \"#FF0000\" Size=1>x</Font>") << 10000 + 5 + 18;
    }
    void shownLongLine()
    {
        QFETCH(QString, item);
        QFETCH(QString, text);
        QFETCH(int, start);
        QFETCH(int, length);
        QFETCH(QString, expected);
        QFETCH(int, caret);
        Harness h;
        h.writeFile(s("long.htm"), text.toLatin1());
        h.start(h.path(s("long.htm")));
        QCOMPARE(h.editor().Text(), text);
        h.window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&h.window()));
        h.select(start, length);
        QCoreApplication::processEvents();
        h.fakes().pickers->colors << red;
        h.window().click(item);
        QCoreApplication::processEvents();
        QCOMPARE(h.editor().Text(), expected);
        QCOMPARE(h.editor().SelStart(), caret);
        QCOMPARE(h.editor().SelLength(), 0);
        checkOneUndoStep(h, text);
        h.window().close();
    }

    void cancelChangesNothing_data()
    {
        QTest::addColumn<QString>("item");
        for (const char *item : {"mnuCBG", "mnuCText", "mnuCLink", "mnuCALink", "mnuCVLink", "mnuFontColor"})
            QTest::newRow(item) << s(item);
    }
    void cancelChangesNothing()
    {
        QFETCH(QString, item);
        Harness h;
        h.start();
        h.setText(page);
        h.select(8, 6);
        h.window().click(item);
        QCOMPARE(h.fakes().pickers->calls.size(), 1);
        QCOMPARE(h.editor().Text(), page);
        QCOMPARE(h.editor().SelStart(), 8);
        QCOMPARE(h.editor().SelLength(), 6);
        QVERIFY(!h.window().IsModified());
        QVERIFY(h.fakes().messages->shown.isEmpty());
        checkCancelledOpenDoesNothing(h);
    }
};

QTEST_MAIN(ColorCommandsTest)
#include "test_colorcommands.moc"
