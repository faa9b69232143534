#include "commandchecks.h"

#include "app/statusline.h"
#include "markup/html5markup.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QStatusBar>
#include <QtTest>

using namespace vorni;
using namespace vorni::test;

// The commands of the タグ menu in an HTML5 page: the form each writes, where, and that
// the page's kind is read from its text at each command.
namespace {

QString s(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

const QString kDoctype = QStringLiteral("<!DOCTYPE html>\r\n");
const QString kHeadStart = QStringLiteral("<html>\r\n<head>\r\n<title>t</title>\r\n");

// An HTML5 page with body holding "abc"; head goes at the end of the head.
QString page(const QString &body = s("abc"), const QString &head = QString(), const QString &bodyTag = s("<body>"))
{
    return kDoctype + kHeadStart + head + s("</head>\r\n") + bodyTag + s("\r\n") + body + s("\r\n</body>\r\n</html>\r\n");
}

// Where "abc" stands in page().
const int kAbc = int(page().indexOf(s("abc")));

int at(const QString &text, const char *what)
{
    return int(text.indexOf(s(what)));
}

constexpr qint32 kRed = 255;
constexpr qint32 kBlue = 16711680;

QString statusKind(Quon3 &w)
{
    QCoreApplication::processEvents();
    const StatusLine *status = w.statusBar()->findChild<StatusLine *>();
    if (!status || !QTest::qWaitFor([status] { return !status->pending(); }, 1000))
        return QStringLiteral("<not shown>");
    const QLabel *label = w.statusBar()->findChild<QLabel *>(QStringLiteral("staKind"));
    return label ? label->text() : QStringLiteral("<no field>");
}

} // namespace

class Html5CommandsTest : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { QCOMPARE(QApplication::topLevelWidgets().size(), 0); }

    // item, page, selection, the colour or file the picker answers, the page after it
    // and where the caret stands then (-1: right after what replaced the selection).
    void writesTheHtml5Form_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("length");
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("caret");
        const QVariant none;
        const auto abc = [](const char *markup) { return page(s(markup)); };
        QTest::newRow("centre") << s("mnuCenter") << page() << kAbc << 3 << none
                                << abc("<div style=\"text-align: center\">abc</div>\r\n") << -1;
        QTest::newRow("left") << s("mnuLeft") << page() << kAbc << 3 << none << abc("<p style=\"text-align: left\">abc</p>\r\n") << -1;
        QTest::newRow("right") << s("mnuRight") << page() << kAbc << 3 << none
                               << abc("<p style=\"text-align: right\">abc</p>\r\n") << -1;
        QTest::newRow("bold as ever") << s("mnuBold") << page() << kAbc << 3 << none << abc("<b>abc</b>") << -1;
        QTest::newRow("blink: the rules in the head, once")
            << s("mnuBlink") << page() << kAbc << 3 << none
            << page(s("<span class=\"blink\">abc</span>\r\n"), s("<style>\r\n") + html5::kBlinkRules + s("</style>\r\n")) << -1;
        const QString styled = page(s("abc"), s("<style>\r\np { margin: 0 }\r\n</style>\r\n"));
        QTest::newRow("marquee, into the head's style element")
            << s("mnuMarquee") << styled << at(styled, "abc") << 3 << none
            << page(s("<div class=\"marquee\"><span>abc</span></div>\r\n"),
                    s("<style>\r\np { margin: 0 }\r\n") + html5::kScrollRules + s("</style>\r\n"))
            << -1;
        QTest::newRow("blink without a head: the rules before the element")
            << s("mnuBlink") << kDoctype + s("abc") << 17 << 3 << none
            << kDoctype + s("<style>\r\n") + html5::kBlinkRules + s("</style>\r\n<span class=\"blink\">abc</span>\r\n") << -1;

        const int bodyEnd = int(page().indexOf(s("<body>")) + 5);
        const QString red = s("\"color: #FF0000\"");
        QTest::newRow("text colour into the body's style")
            << s("mnuCText") << page() << kAbc << 3 << QVariant(kRed) << page(s("abc"), {}, s("<body style=") + red + s(">"))
            << bodyEnd + 7 + int(red.size());
        QTest::newRow("background colour joins the style")
            << s("mnuCBG") << page(s("abc"), {}, s("<body class=\"x\" style=\"color: #000000\">")) << 0 << 0 << QVariant(kBlue)
            << page(s("abc"), {}, s("<body class=\"x\" style=\"color: #000000; background-color: #0000FF\">")) << -2;
        QTest::newRow("no body start tag: a body element round the selection")
            << s("mnuCBG") << kDoctype + s("<p>abc") << 20 << 3 << QVariant(kRed)
            << kDoctype + s("<p><body style=\"background-color: #FF0000\">abc</body>\r\n") << -1;
        QTest::newRow("link colour: a style element in the head")
            << s("mnuCLink") << page() << kAbc << 3 << QVariant(kRed)
            << page(s("abc"), s("<style>\r\na:link { color: #FF0000; }\r\n</style>\r\n")) << -2;
        QTest::newRow("visited before active")
            << s("mnuCVLink") << page(s("abc"), s("<style>\r\na:active { color: #0000FF; }\r\n</style>\r\n")) << 0 << 0
            << QVariant(kRed) << page(s("abc"), s("<style>\r\na:visited { color: #FF0000; }\r\na:active { color: #0000FF; }\r\n</style>\r\n"))
            << -2;
        QTest::newRow("active link colour replaces its rule")
            << s("mnuCALink") << page(s("abc"), s("<style>\r\na:active { color: #0000FF; }\r\n</style>\r\n")) << 0 << 0
            << QVariant(kRed) << page(s("abc"), s("<style>\r\na:active { color: #FF0000; }\r\n</style>\r\n")) << -2;
        QTest::newRow("link colour, no head, no body: before the selection")
            << s("mnuCLink") << kDoctype + s("abc") << 17 << 3 << QVariant(kRed)
            << kDoctype + s("<style>\r\na:link { color: #FF0000; }\r\n</style>\r\nabc") << -1;
        QTest::newRow("font colour") << s("mnuFontColor") << page() << kAbc << 3 << QVariant(kRed)
                                     << abc("<span style=\"color: #FF0000\">abc</span>\r\n") << -1;
        const QString span = s("<span style=\"font-size: large\">abc</span>\r\n");
        QTest::newRow("font colour joins a selected span")
            << s("mnuFontColor") << page(span) << kAbc << int(span.size()) << QVariant(kBlue)
            << abc("<span style=\"font-size: large; color: #0000FF\">abc</span>\r\n") << -2;
        QTest::newRow("font colour, a span with no style")
            << s("mnuFontColor") << page(s("<span>abc</span>")) << kAbc << 16 << QVariant(kBlue)
            << abc("<span style=\"color: #0000FF\">abc</span>") << -2;
        QTest::newRow("font colour, a span with one inside")
            << s("mnuFontColor") << page(s("<span><span>a</span>b</span>")) << kAbc << 28 << QVariant(kBlue)
            << abc("<span style=\"color: #0000FF\"><span>a</span>b</span>") << -2;
        QTest::newRow("font colour, two spans: wrapped")
            << s("mnuFontColor") << page(s("<span>a</span><span>b</span>")) << kAbc << 28 << QVariant(kRed)
            << abc("<span style=\"color: #FF0000\"><span>a</span><span>b</span></span>\r\n") << -1;
        QTest::newRow("font colour, more than a span: wrapped")
            << s("mnuFontColor") << page(s("<span>a</span>b")) << kAbc << 15 << QVariant(kRed)
            << abc("<span style=\"color: #FF0000\"><span>a</span>b</span>\r\n") << -1;

        QTest::newRow("background image")
            << s("mnuBGNormal") << page() << kAbc << 3 << QVariant(s("/pics/sky.png"))
            << page(s("abc"), {}, s("<body style=\"background-image: url('sky.png')\">")) << -2;
        QTest::newRow("fixed background image, quotes escaped")
            << s("mnuBGFixed") << page() << kAbc << 3 << QVariant(s("/pics/it's (1).png"))
            << page(s("abc"), {}, s("<body style=\"background-image: url('it%27s%20%281%29.png'); background-attachment: fixed\">"))
            << -2;
        QTest::newRow("a scrolling background after a fixed one")
            << s("mnuBGNormal") << page(s("abc"), {}, s("<body style=\"background-attachment: fixed; color: red\">")) << 0 << 0
            << QVariant(s("/pics/b.gif")) << page(s("abc"), {}, s("<body style=\"color: red; background-image: url('b.gif')\">"))
            << -2;
        QTest::newRow("sound") << s("mnuSound") << page() << kAbc << 3 << QVariant(s("/music/tune.mp3"))
                               << abc("<audio src=\"tune.mp3\" controls loop></audio>\r\n") << -1;
        QTest::newRow("charset") << s("mnuCharset") << page() << kAbc << 0 << none << abc("<meta charset=\"Shift_JIS\">\r\nabc") << -1;

        // The kind is read from the text now: no doctype, no HTML5 form.
        const QString html4 = s("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\">\r\nabc");
        QTest::newRow("HTML 4.01 page: classic")
            << s("mnuCenter") << html4 << at(html4, "abc") << 3 << none
            << s("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\">\r\n<center>abc</center>\r\n") << -1;
        QTest::newRow("doctype in a comment: classic")
            << s("mnuCText") << s("<!-- <!DOCTYPE html> -->\r\n<body>") << 0 << 0 << QVariant(kRed)
            << s("<!-- <!DOCTYPE html> -->\r\n<body text = \"#FF0000\">") << -2;
    }
    void writesTheHtml5Form()
    {
        QFETCH(QString, item);
        QFETCH(QString, text);
        QFETCH(int, start);
        QFETCH(int, length);
        QFETCH(QVariant, answer);
        QFETCH(QString, expected);
        QFETCH(int, caret);
        Harness h;
        h.start();
        h.setText(text);
        h.select(start, length);
        if (answer.typeId() == QMetaType::Int)
            h.fakes().pickers->colors << answer.toInt();
        else if (answer.typeId() == QMetaType::QString)
            h.fakes().pickers->files << answer.toString();
        h.window().click(item);
        QCOMPARE(h.editor().Text(), expected);
        QCOMPARE(h.editor().SelLength(), 0);
        if (caret == -1)
            QCOMPARE(h.editor().SelStart(), start + expected.size() - text.size() + length);
        else if (caret >= 0)
            QCOMPARE(h.editor().SelStart(), caret);
        QVERIFY(h.fakes().messages->shown.isEmpty());
        checkOneUndoStep(h, text);
    }

    // The rules a blinking or scrolling text needs are declared once a page.
    void rulesOnce()
    {
        Harness h;
        h.start();
        h.setText(page(s("a b")));
        h.select(kAbc, 1);
        h.window().click(s("mnuBlink"));
        const QString once = h.editor().Text();
        const qsizetype b = once.lastIndexOf(u'b');
        h.select(b, 1);
        h.window().click(s("mnuBlink"));
        QCOMPARE(h.editor().Text().count(html5::kBlinkRules), 1);
        QVERIFY(h.editor().Text().contains(s("<span class=\"blink\">b</span>\r\n")));
        QCOMPARE(h.editor().SelStart(), h.editor().Text().indexOf(s("<span class=\"blink\">b")) + 30);
    }

    // A jump target is an id; the prompt and the menu item work as for a classic page.
    void jumpTargetIsAnId()
    {
        Harness h;
        h.start();
        h.setText(page());
        h.select(kAbc, 3);
        h.fakes().prompt->answers << s("top");
        h.window().click(s("mnuLinkKey"));
        QCOMPARE(h.editor().Text(), page(s("<a id=\"top\">abc</a>\r\n")));
        QVERIFY(h.window().action(s("mnuLinkJump"))->isEnabled());
    }

    // Browsers play no MIDI in an audio element: an HTML5 page offers what they play.
    void soundPickerOffersWhatBrowsersPlay()
    {
        Harness h;
        h.start();
        h.setText(page());
        h.fakes().pickers->files << std::optional<QString>();
        h.window().click(s("mnuSound"));
        QCOMPARE(h.window().commonDialog().Filter,
                 s("ｻｳﾝﾄﾞﾌｧｲﾙ (*.mp3;*.m4a;*.ogg;*.opus;*.wav;*.flac)|*.mp3;*.m4a;*.ogg;*.opus;*.wav;*.flac"));
        h.setText(s("<html>"));
        h.fakes().pickers->files << std::optional<QString>();
        h.window().click(s("mnuSound"));
        QCOMPARE(h.window().commonDialog().Filter, s("MIDIﾌｧｲﾙ (*.mid)|*.mid"));
        QCOMPARE(h.editor().Text(), s("<html>"));
    }

    // Adding the doctype makes the page HTML5 for the next command; taking it away
    // makes it classic again. A text document is written to as it always was.
    void kindFollowsTheText()
    {
        Harness h;
        h.start();
        h.setText(s("abc"));
        h.select(0, 3);
        h.window().click(s("mnuCenter"));
        QCOMPARE(h.editor().Text(), s("<center>abc</center>\r\n"));
        h.select(0, 0);
        h.editor().setSelText(kDoctype);
        h.select(17 + 8, 3);
        h.window().click(s("mnuLeft"));
        QCOMPARE(h.editor().Text(), kDoctype + s("<center><p style=\"text-align: left\">abc</p>\r\n</center>\r\n"));
        h.select(0, 17);
        h.editor().setSelText(QString());
        h.select(0, 0);
        h.window().click(s("mnuCenter"));
        QVERIFY(h.editor().Text().startsWith(s("<center></center>\r\n<center><p style")));

        h.editor().clearModified();
        h.window().click(s("mnuNewTEXT"));
        h.editor().setSelText(kDoctype + s("abc"));
        h.select(17, 3);
        h.window().click(s("mnuCenter"));
        QCOMPARE(h.editor().Text(), kDoctype + s("<center>abc</center>\r\n"));
    }

    void statusNamesTheKind()
    {
        Harness h;
        h.start();
        QCOMPARE(statusKind(h.window()), s("従来のHTML"));
        h.select(0, 0);
        h.editor().setSelText(s("<!DOCTYPE html>"));
        QCOMPARE(statusKind(h.window()), s("HTML5"));
        // An edit past the doctype leaves the kind as it was.
        h.select(h.editor().TextLength(), 0);
        h.editor().setSelText(s("<p>x"));
        QCOMPARE(statusKind(h.window()), s("HTML5"));
        // Within it, it is read again.
        h.select(10, 4);
        h.editor().setSelText(s("htmlx"));
        QCOMPARE(statusKind(h.window()), s("従来のHTML"));
        h.select(10, 5);
        h.editor().setSelText(s("HTML"));
        QCOMPARE(statusKind(h.window()), s("HTML5"));
        // A text document has no kind, whatever it holds.
        h.editor().clearModified();
        h.window().click(s("mnuNewTEXT"));
        h.editor().setSelText(s("<!DOCTYPE html>"));
        QCOMPARE(statusKind(h.window()), QString());
        h.editor().clearModified();
        h.window().click(s("mnuNewHTML"));
        QCOMPARE(statusKind(h.window()), s("従来のHTML"));
        // A page opened from a file.
        h.writeFile(s("five.htm"), "<!doctype html>\r\n<p>x</p>\r\n");
        h.window().mainModule().OpenDocument(h.path(s("five.htm")));
        QCOMPARE(statusKind(h.window()), s("HTML5"));
    }
};

QTEST_MAIN(Html5CommandsTest)
#include "test_html5commands.moc"
