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

} // namespace

class MarkupCommandsTest : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { QCOMPARE(QApplication::topLevelWidgets().size(), 0); }

    void replacesSelection_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("expected");

        QTest::newRow("bold, nothing selected") << s("mnuBold") << s("abc") << 3 << 0 << s("abc<b></b>");
        QTest::newRow("bold, selection") << s("mnuBold") << s("x abc y") << 2 << 3 << s("x <b>abc</b> y");
        QTest::newRow("bold, Japanese") << s("mnuBold") << s("日本語です") << 0 << 3 << s("<b>日本語</b>です");
        QTest::newRow("center, nothing selected") << s("mnuCenter") << s("") << 0 << 0 << s("<center></center>\r\n");
        QTest::newRow("left") << s("mnuLeft") << s("abc") << 0 << 3 << s("<p align = \"left\">abc</p>\r\n");
        QTest::newRow("right") << s("mnuRight") << s("abc") << 0 << 3 << s("<p align = \"right\">abc</p>\r\n");
        QTest::newRow("blink") << s("mnuBlink") << s("abc") << 0 << 3 << s("<blink>abc</blink>\r\n");
        QTest::newRow("italic") << s("mnuItalic") << s("abc") << 0 << 3 << s("<i>abc</i>\r\n");
        QTest::newRow("underline") << s("mnuUnderLine") << s("abc") << 0 << 3 << s("<u>abc</u>\r\n");
        QTest::newRow("comment") << s("mnuComment") << s("note") << 0 << 4 << s("<!-- note -->\r\n");
        QTest::newRow("html") << s("mnuHTML") << s("abc") << 0 << 3 << s("<html>abc</html>\r\n");
        QTest::newRow("marquee") << s("mnuMarquee") << s("abc") << 0 << 3 << s("<marquee>abc</marquee>\r\n");
        QTest::newRow("pre, two whole lines") << s("mnuPre") << s("line 1\r\nline 2") << 0 << 14
                                              << s("<pre>line 1\r\nline 2</pre>\r\n");
        QTest::newRow("italic, selection across line ends") << s("mnuItalic") << s("one\r\ntwo\r\nthree") << 2 << 9
                                                            << s("on<i>e\r\ntwo\r\nt</i>\r\nhree");
        QTest::newRow("h1") << s("mnuH(1)") << s("Top") << 0 << 3 << s("<h1>Top</h1>");
        QTest::newRow("h2, no line break after") << s("mnuH(2)") << s("abc\r\nz") << 0 << 3 << s("<h2>abc</h2>\r\nz");
        QTest::newRow("h6") << s("mnuH(6)") << s("abc") << 0 << 0 << s("<h6></h6>abc");
        QTest::newRow("<") << s("mnu1") << s("ab") << 1 << 0 << s("a&lt;b");
        QTest::newRow(">") << s("mnu2") << s("ab") << 1 << 0 << s("a&gt;b");
        QTest::newRow("& overwrites the selection") << s("mnu3") << s("abc") << 0 << 3 << s("&amp;");
        QTest::newRow("quote") << s("mnu4") << s("ab") << 2 << 0 << s("ab&quot;");
        QTest::newRow("break") << s("mnuBr") << s("abc") << 1 << 1 << s("a<br>\r\nc");
        QTest::newRow("empty paragraph overwrites the selection") << s("mnuP") << s("abc") << 0 << 3 << s("<p>\r\n");
        QTest::newRow("head") << s("mnuHead") << s("<html>\r\n") << 8 << 0 << s("<html>\r\n<head></head>\r\n");
    }
    void replacesSelection()
    {
        QFETCH(QString, item);
        QFETCH(QString, text);
        QFETCH(int, start);
        QFETCH(int, length);
        QFETCH(QString, expected);
        Harness h;
        h.start();
        h.setText(text);
        h.select(start, length);
        h.window().click(item);
        QCOMPARE(h.editor().Text(), expected);
        // The caret stands right after what went in, with nothing selected.
        const qsizetype inserted = expected.size() - text.size() + length;
        QCOMPARE(h.editor().SelStart(), start + inserted);
        QCOMPARE(h.editor().SelLength(), 0);
        QVERIFY(h.window().IsModified());
        checkOneUndoStep(h, text);
    }

    void title_data()
    {
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<QString>("expected");
        QTest::newRow("typed") << QStringList{s("私のページ")} << s("<title>私のページ</title>\r\n");
        QTest::newRow("cancelled still inserts") << QStringList{} << s("<title></title>\r\n");
    }
    void title()
    {
        QFETCH(QStringList, answers);
        QFETCH(QString, expected);
        Harness h;
        h.start();
        h.setText(s("x old y"));
        h.select(2, 3);
        h.fakes().prompt->answers = answers;
        h.window().click(s("mnuTitle"));
        QCOMPARE(h.fakes().prompt->asked.size(), 1);
        QCOMPARE(h.fakes().prompt->asked[0].message, s("ホームページのタイトルを入力してください。"));
        QCOMPARE(h.fakes().prompt->asked[0].title, s("Vorni"));
        QCOMPARE(h.fakes().prompt->asked[0].defaultAnswer, QString());
        QCOMPARE(h.editor().Text(), s("x ") + expected + s(" y"));
        checkOneUndoStep(h, s("x old y"));
    }

    // Commands in a row, each inserting right where the last one ended, are undone one
    // at a time: the editor would otherwise merge adjacent insertions into one step.
    void successiveCommandsUndoSeparately()
    {
        Harness h;
        h.start();
        h.setText(s("ab"));
        h.select(2, 0);
        h.window().click(s("mnuBold"));
        h.window().click(s("mnu3"));
        h.window().click(s("mnuBold"));
        h.window().click(s("mnuBr"));
        QCOMPARE(h.editor().Text(), s("ab<b></b>&amp;<b></b><br>\r\n"));
        const QStringList steps{s("ab<b></b>&amp;<b></b>"), s("ab<b></b>&amp;"), s("ab<b></b>"), s("ab")};
        for (const QString &step : steps) {
            h.editor().Undo();
            QCOMPARE(h.editor().Text(), step);
        }
    }
};

QTEST_MAIN(MarkupCommandsTest)
#include "test_markupcommands.moc"
