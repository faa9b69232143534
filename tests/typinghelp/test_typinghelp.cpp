// The typing help on the real window: keys sent to the editing area, the text and
// caret after them, the list's entries, undo steps, input methods, commands.
#include "base/messages.h"
#include "harness.h"
#include "typinghelp/completionpopup.h"
#include "typinghelp/typinghelp.h"

#include <QAction>
#include <QApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QStatusBar>
#include <QtTest>

using namespace vorni;
using namespace vorni::test;

namespace {

// Put before a page, this makes the editor treat it as HTML5; the classic pages go without it. It
// is 17 characters long, the CR LF counting as two, so a page's own positions move by that much.
const QString kDoctype = QStringLiteral("<!DOCTYPE html>\r\n");

// "a|b": the text without the bar, and where the bar stood.
std::pair<QString, qsizetype> withoutCaret(QString text)
{
    // Only the first bar is taken out, so "a|b" gives "ab" and 1. A text without a bar gives 0,
    // which puts the caret at the start of the page.
    const qsizetype caret = text.indexOf(QLatin1Char('|'));
    if (caret >= 0)
        text.remove(caret, 1);
    return {text, caret < 0 ? 0 : caret};
}

// The way back from withoutCaret(): "ab" with the caret at 1 gives "a|b". One string comparison
// then checks both the text and the caret, though not a selection's length.
QString withCaret(EditorControl &e)
{
    QString t = e.Text();
    t.insert(e.SelStart(), QLatin1Char('|'));
    return t;
}

// Sends keys as the keyboard would: each character as its key, and {Enter}, {Tab},
// {Esc}, {Up}, {Down}, {Left}, {BS}, {C-Space} for those keys.
void typeKeys(QWidget *w, const QString &keys)
{
    static const QHash<QString, std::pair<Qt::Key, Qt::KeyboardModifiers>> named = {
        {QStringLiteral("Enter"), {Qt::Key_Return, Qt::NoModifier}},
        {QStringLiteral("Tab"), {Qt::Key_Tab, Qt::NoModifier}},
        {QStringLiteral("Esc"), {Qt::Key_Escape, Qt::NoModifier}},
        {QStringLiteral("Up"), {Qt::Key_Up, Qt::NoModifier}},
        {QStringLiteral("Down"), {Qt::Key_Down, Qt::NoModifier}},
        {QStringLiteral("Left"), {Qt::Key_Left, Qt::NoModifier}},
        {QStringLiteral("BS"), {Qt::Key_Backspace, Qt::NoModifier}},
        {QStringLiteral("C-Space"), {Qt::Key_Space, Qt::ControlModifier}},
    };
    for (qsizetype i = 0; i < keys.size(); ++i) {
        // A "{" starts a key name here, so a row cannot type a brace as itself, and the name must
        // be in the table above and closed by "}".
        if (keys[i] == QLatin1Char('{')) {
            const qsizetype end = keys.indexOf(QLatin1Char('}'), i);
            const auto key = named.value(keys.mid(i + 1, end - i - 1));
            QTest::keyClick(w, key.first, key.second);
            // Leaves i on the "}", and the loop's own step moves past it. For "{Esc}x" the brace
            // is found at 4, the name is the three characters from 1, and the next turn starts at
            // 5 with the x.
            i = end;
            continue;
        }
        const QChar c = keys[i];
        // QTest::keyClick() works out the key from a Latin character. Beyond ASCII there is no
        // such key to name, so the events are built by hand and carry the character as their text
        // alone.
        if (c.unicode() < 0x80) {
            QTest::keyClick(w, c.toLatin1());
        } else {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(w, &press);
            QApplication::sendEvent(w, &release);
        }
    }
}

void preedit(QWidget *w, const QString &text)
{
    // The text goes in as a preedit with no commit string, so it is shown as being composed and
    // the document does not take it yet.
    QInputMethodEvent e(text, {});
    QApplication::sendEvent(w, &e);
}

void commit(QWidget *w, const QString &text)
{
    // The event's preedit is empty, so a commit also ends a composition that is under way.
    // inputMethods() relies on this when it goes back to plain keys after its commit.
    QInputMethodEvent e;
    e.setCommitString(text);
    QApplication::sendEvent(w, &e);
}

// The shown, active main window over a page, the caret where the bar is.
struct Fixture
{
    // Holds the application under test. As a member it is destroyed after the destructor's body
    // has run, so the window is hidden while everything behind it still exists.
    Harness h;
    explicit Fixture(const QString &page = QString(), const Harness::Options &options = {}) : h(options)
    {
        // Three phrases, one a line, which commandsTriggerNothing() sends with Ctrl+F1 to Ctrl+F3.
        // The file is written before start() so that it is there when the application comes up.
        h.writeFile(QStringLiteral("VorniP.Dat"), "<di\r\n</\r\n<p>\r\n");
        h.start();
        const auto [text, caret] = withoutCaret(page);
        h.setText(text);
        // The caret goes in after the text, since its position counts in the new text.
        h.editor().setSelStart(caret);
        h.window().show();
        QApplication::setActiveWindow(&h.window());
        // Keys, focus and the list's visibility mean little in a window that is not active. A
        // failed QVERIFY in a constructor would merely leave it and let the test go on, so this
        // throws instead.
        if (!QTest::qWaitForWindowActive(&h.window()))
            throw std::runtime_error("the main window did not become active");
        h.editor().SetFocus();
    }
    ~Fixture() { h.window().hide(); }
    EditorControl &editor() { return h.editor(); }
    // The typing help is found as a child object of the editing area, and the list is reached
    // through it, so the tests look at the same popup that the keys drive.
    CompletionPopup &list() { return editor().findChild<TypingHelp *>()->popup(); }
    // The entries joined with commas, as in "dialog,div". A hidden list gives an empty string
    // whatever entries it still holds, which is how the rows of entries_data() say that no list is
    // expected.
    QString shown() { return list().isVisible() ? list().entries().join(QLatin1Char(',')) : QString(); }
};

// The contract position where the view starts the second segment of the first line
// long enough to have one, or -1.
qsizetype firstSegmentBoundary(EditorControl &e)
{
    const Document &d = e.textDocument();
    for (int line = 0; line < d.lineCount(); ++line) {
        // Strictly longer: a line of exactly kSegment characters fills one segment and has no
        // boundary inside it. fromFlat() then turns the buffer's offset into the position that
        // Text() and setSelStart() count in, where a CR LF is two characters.
        if (d.buffer().lineLength(line) > EditorControl::kSegment)
            return d.fromFlat(d.buffer().lineStart(line) + EditorControl::kSegment);
    }
    return -1;
}

} // namespace

// Most tests build a Fixture, send keys through typeKeys() and compare withCaret() with the text
// expected, so they see what a user would see. The tables keep the many small cases, and the
// functions after them cover what needs several stages, such as undo, composing or a second start
// with the same settings.
class TypingHelpTest : public QObject
{
    Q_OBJECT
private slots:
    // Runs after every test function and every data row. The count takes in hidden windows too, so
    // a window or popup that outlives its Fixture fails the row that left it behind and cannot
    // disturb the next one.
    void cleanup() { QCOMPARE(QApplication::topLevelWidgets().size(), 0); }

    // Text and caret before, the keys typed, text and caret after. Pages are HTML5
    // ones (the doctype goes first) unless the row says classic.
    void typing_data()
    {
        QTest::addColumn<bool>("classic");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("expected");
        // The page kind is the first column but the last argument, so that the HTML5 rows can
        // leave it out. The texts go through UTF-8, and their breaks are written as \r\n because
        // positions and comparisons count both characters.
        const auto row = [](const char *name, const char *text, const char *keys, const char *expected, bool classic = false) {
            QTest::newRow(name) << classic << QString::fromUtf8(text) << QString::fromUtf8(keys) << QString::fromUtf8(expected);
        };
        // "</" closes the innermost open element.
        row("</ nested", "<div><p>a|", "</", "<div><p>a</p>|");
        // The p is closed already, so the innermost element still open is the div.
        row("</ inner one closed", "<div><p>a</p>|", "</", "<div><p>a</p></div>|");
        // Elements without content are not counted as open: br, img and input are passed over and
        // the p is found.
        row("</ over void elements", "<p>a<br><img src=\"x.gif\"><input>|", "</", "<p>a<br><img src=\"x.gif\"><input></p>|");
        // An hr cannot stand inside a p, so its start tag ends the p. Closing the p here would
        // write an end tag with no start, and the div is the one that is due.
        row("</ after a block closed p", "<div><p>a<hr>|", "</", "<div><p>a<hr></div>|");
        row("</ nothing open", "a|", "</", "a</|");
        row("</ in a comment", "<p><!-- a |", "</", "<p><!-- a </|");
        row("</ after a comment", "<div><!-- <p> -->|", "</", "<div><!-- <p> --></div>|");
        row("</ in a quoted value", "<p><a title=\"|", "</", "<p><a title=\"</|");
        // The > inside the quotes does not end the tag. If it did, the rest of the value would be
        // read as text and the a might not be found open.
        row("</ after a quoted value with >", "<p><a title=\"a>b\">x|", "</", "<p><a title=\"a>b\">x</a>|");
        // Script content is raw, so the < of a comparison is no tag and "</" there is left as
        // typed. A title, two rows below, does get its end tag.
        row("</ in a script", "<div><script>if (a|", "</", "<div><script>if (a</|");
        row("</ after a script", "<div><script>if (a<b) x();</script>|", "</", "<div><script>if (a<b) x();</script></div>|");
        row("</ in a title", "<head><title>Top|", "</", "<head><title>Top</title>|");
        // The end tag copies the letters of its start tag: Td is closed by Td, not by td or TD.
        row("</ letter case", "<DIV><Td>x|", "</", "<DIV><Td>x</Td>|");
        // The second li ends the first, so one end tag, for the item holding b, is what is due.
        row("</ list items left open", "<ul>\r\n<li>a\r\n<li>b|", "</", "<ul>\r\n<li>a\r\n<li>b</li>|");
        // The caret stands between two line breaks. The end tag must go in there without parting a
        // CR from its LF.
        row("</ CR LF around the caret", "<ul>\r\n<li>a\r\n|\r\n</ul>", "</", "<ul>\r\n<li>a\r\n</li>|\r\n</ul>");
        // A name already follows the caret, as when a tag is being mended. Writing the end tag
        // would leave "</p>p>".
        row("</ before a name", "<p>a|p>", "</", "<p>a</|p>");
        row("</ classic page", "<p>a<font color=red>b|", "</", "<p>a<font color=red>b</font>|", true);
        // ">" of a start tag adds its end tag.
        row("> start tag", "|", "<p>", "<p>|</p>");
        row("> with attributes", "|", "<a href=\"x\">", "<a href=\"x\">|</a>");
        row("> void", "|", "<br>", "<br>|");
        row("> void with attributes", "|", "<img src=\"a.png\">", "<img src=\"a.png\">|");
        row("> self-closed", "|", "<div/>", "<div/>|");
        // An end tag that fits this start tag follows already, so a second one would be left over.
        row("> end tag follows", "<b|text</b>", ">", "<b>|text</b>");
        row("> end tag follows directly", "|</b>", "<b>", "<b>|</b>");
        // The </p> further on belongs to the inner p. Taking it for the new tag's would leave one
        // of the two open, so an end tag is added.
        row("> only an inner one follows", "|<p>x</p></div>", "<p>", "<p>|</p><p>x</p></div>");
        row("> in a value", "<a title=\"x|", ">", "<a title=\"x>|");
        row("> in a comment", "<!-- <b|", ">", "<!-- <b>|");
        row("> in a script", "<script>if (a<b|", ">", "<script>if (a<b>|");
        // The tag that opens a script is itself markup and gets its end tag; just what comes after
        // it is raw, as the row above shows.
        row("> script", "|", "<script>", "<script>|</script>");
        row("> letter case", "|", "<TABLE>", "<TABLE>|</TABLE>");
        row("> CR LF around the caret", "<ul>\r\n|\r\n</ul>", "<li>", "<ul>\r\n<li>|</li>\r\n</ul>");
        row("> li", "<ul>|", "<li>", "<ul><li>|</li>");
        // On a classic page li and p are left without an end tag, while div still gets one. The
        // same keys on an HTML5 page add </li> in the row above.
        row("> classic li left open", "<ul>|", "<li>", "<ul><li>|", true);
        row("> classic p left open", "|", "<p>", "<p>|", true);
        row("> classic div", "|", "<div>", "<div>|</div>", true);
        // The list: Enter or Tab takes, Up and Down move, Escape closes, typing narrows.
        row("list: Enter", "|", "<di{Enter}", "<dialog|");
        row("list: Down, Enter", "|", "<di{Down}{Enter}", "<div|");
        row("list: Down, Tab", "|", "<di{Down}{Tab}", "<div|");
        // The selection stops at the first entry and does not go round to the last, so Enter takes
        // dialog and not div.
        row("list: Up at the top", "|", "<di{Up}{Enter}", "<dialog|");
        // Once the list is closed, Enter is an ordinary key of the editing area again and breaks
        // the line.
        row("list: Escape, then Enter breaks the line", "|", "<di{Esc}{Enter}", "<di\r\n|");
        row("list: narrowed to nothing", "|", "<dx{Enter}", "<dx\r\n|");
        // "dia" leaves dialog alone. Backspace makes it "di" again, the list is dialog and div,
        // and Down reaches the second.
        row("list: Backspace widens", "|", "<dia{BS}{Down}{Enter}", "<div|");
        row("list: Left closes", "|", "<di{Left}{Enter}", "<d\r\n|i");
        row("list: capitals", "|", "<DI{Down}{Enter}", "<DIV|");
        row("list: element, then >", "|", "<tab{Enter}>", "<table>|</table>");
        // Taking an attribute writes =" before the caret and the closing quote after it, so the x
        // typed next lands in the value.
        row("list: attribute", "|", "<a h{Enter}x", "<a href=\"x|\"");
        row("list: attribute in capitals", "|", "<A H{Enter}", "<A HREF=\"|\"");
        // Taking type opens the list of its values at once: button comes first, Down moves to
        // checkbox, and Enter takes it and puts the caret behind the closing quote. The > then
        // ends the tag, and input being void, no end tag follows.
        row("list: attribute, then its values", "|", "<input ty{Enter}{Down}{Enter}>", "<input type=\"checkbox\">|");
        row("list: value narrowed", "|", "<input type=\"te{Enter}", "<input type=\"tel\"|");
        row("list: value after =", "|", "<a target={Enter}", "<a target=\"_blank\"|");
        // The value was begun without a quote, so none is added. With nothing typed after the =,
        // as in the row above, the value is written with both quotes.
        row("list: value without quotes", "|", "<a target=_s{Enter}", "<a target=_self|");
        row("list: boolean attribute", "|", "<input ch{Enter}", "<input checked|");
        // "hr" fits href and hreflang, but href is in the tag already, so hreflang is the first
        // entry.
        row("list: attribute there already", "|", "<a href=\"x\" hr{Enter}", "<a href=\"x\" hreflang=\"|\"");
        row("list: classic align", "|", "<p align={Enter}", "<p align=\"center\"|", true);
        row("list: no align in HTML5", "|", "<p align={Enter}", "<p align=\r\n|");
        row("list: classic element", "|", "<cen{Enter}>", "<center>|</center>", true);
        row("list: in a comment", "<!-- |", "<di{Enter}", "<!-- <di\r\n|");
        row("list: Ctrl+Space in a tag", "<img |", "{C-Space}{Enter}", "<img alt=\"|\"");
        row("list: Ctrl+Space in text", "a|", "{C-Space}", "a|");
        // The entry b is just what is typed. Enter still takes it, which changes nothing, and the
        // key is used up: no line break goes in.
        row("list: taking what is typed", "|", "<b{Enter}", "<b|");
        // An = follows the name, so the name alone is completed. Adding =" again would spoil the
        // value that is there.
        row("list: attribute before its =", "<a hr|=\"x\">", "{C-Space}{Enter}", "<a href|=\"x\">");
        // The closing quote is there already, so it is not written twice, and the caret moves past
        // it.
        row("list: value before its closing quote", "<a target=\"|\">", "{C-Space}{Enter}", "<a target=\"_blank\"|>");
        row("list: a value's closing quote closes it", "|", "<a target=\"_b\"{Enter}", "<a target=\"_b\"\r\n|");
        row("list: / closes the element names", "|", "<di/{Enter}", "<di/\r\n|");
    }
    void typing()
    {
        QFETCH(bool, classic);
        QFETCH(QString, text);
        QFETCH(QString, keys);
        QFETCH(QString, expected);
        const QString top = classic ? QString() : kDoctype;
        // The bar is still in the text here; Fixture takes it out and sets the caret there, the
        // doctype's characters counted in.
        Fixture f(top + text);
        typeKeys(&f.editor(), keys);
        QCOMPARE(withCaret(f.editor()), top + expected);
    }

    // The list's entries where Ctrl+Space asks for them ("" for no list); "…" at the
    // end: more entries follow.
    void entries_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("html5");
        QTest::addColumn<QString>("classic");
        // dir is an element of classic pages alone. Both lists are in alphabetical order, which
        // the rows that press Down depend on.
        QTest::newRow("elements di") << "<di|" << "dialog,div" << "dialog,dir,div";
        QTest::newRow("elements b") << "<b|" << "b,base,bdi,bdo,blockquote,body,br,button"
                                    << "b,base,basefont,bdi,bdo,bgsound,big,blink,blockquote,body,br,button";
        // An empty string means that nothing fits and the list stays hidden. Here center exists on
        // classic pages only.
        QTest::newRow("elements ce") << "<ce|" << "" << "center";
        QTest::newRow("elements in capitals") << "<FO|" << "FOOTER,FORM" << "FONT,FOOTER,FORM";
        QTest::newRow("after <, nothing typed") << "<|" << "a,abbr,address,…" << "a,abbr,acronym,address,…";
        QTest::newRow("img attributes al") << "<img al|" << "alt" << "align,alt";
        QTest::newRow("body attributes b") << "<body b|" << "" << "background,bgcolor,bottommargin";
        QTest::newRow("td attributes v") << "<td v|" << "" << "valign";
        // href is used already and drops out. The element's own attributes come first and the
        // global ones after them, each part in its own order.
        QTest::newRow("own, then global") << "<a href=\"x\" h|" << "hreflang,hidden" << "hreflang,hidden";
        QTest::newRow("a's attributes") << "<a |" << "download,href,hreflang,ping,referrerpolicy,rel,target,type,accesskey,…"
                                        << "charset,coords,download,href,hreflang,name,ping,referrerpolicy,rel,rev,shape,target,type,accesskey,…";
        // font is no HTML5 element, so on such a page it has no attributes of its own to offer and
        // just the global ones remain.
        QTest::newRow("a classic element in HTML5") << "<font c|" << "class,contenteditable" << "color,class,contenteditable";
        QTest::newRow("input types") << "<input type=\"|"
                                     << "button,checkbox,color,date,datetime-local,email,file,hidden,image,month,number,"
                                        "password,radio,range,reset,search,submit,tel,text,time,url,week"
                                     << "button,checkbox,color,date,datetime-local,email,file,hidden,image,month,number,"
                                        "password,radio,range,reset,search,submit,tel,text,time,url,week";
        QTest::newRow("method") << "<form method=|" << "dialog,get,post" << "dialog,get,post";
        QTest::newRow("valign") << "<td valign=|" << "" << "baseline,bottom,middle,top";
        QTest::newRow("font colour") << "<font color=\"r|" << "" << "red";
        QTest::newRow("ol type") << "<ol type='|" << "1,A,I,a,i" << "1,A,I,a,i";
        QTest::newRow("a free value") << "<div class=\"|" << "" << "";
        QTest::newRow("text content") << "<p>|" << "" << "";
        QTest::newRow("a comment") << "<!-- <di|" << "" << "";
        QTest::newRow("a script") << "<script>x<di|" << "" << "";
        QTest::newRow("an end tag") << "<p></p|" << "" << "";
    }
    void entries()
    {
        QFETCH(QString, text);
        QFETCH(QString, html5);
        QFETCH(QString, classic);
        // Each row is tried on both kinds of page, and a new Fixture for each keeps the list and
        // the undo steps of one from reaching the other.
        for (const bool isClassic : {false, true}) {
            Fixture f((isClassic ? QString() : kDoctype) + text);
            typeKeys(&f.editor(), QStringLiteral("{C-Space}"));
            QString expected = isClassic ? classic : html5;
            QString shown = f.shown();
            // The mark is cut off and the rest compared as a beginning. "a,abbr,address,…" leaves
            // 15 characters, the last comma among them, so the third entry must match whole. The
            // list must also be longer than that, or there would be nothing behind the mark.
            if (expected.endsWith(QStringLiteral("…"))) {
                expected.chop(1);
                QVERIFY2(shown.size() > expected.size(), qPrintable(shown));
                shown.truncate(expected.size());
            }
            QCOMPARE(shown, expected);
        }
    }

    // The list takes nothing from the editing area: the focus, the active window and
    // the keys it does not act on stay there.
    void listLeavesTheFocus()
    {
        Fixture f(kDoctype + QStringLiteral("|"));
        typeKeys(&f.editor(), QStringLiteral("<d"));
        QVERIFY(f.list().isVisible());
        QCOMPARE(QApplication::focusWidget(), &f.editor());
        QCOMPARE(QApplication::activeWindow(), &f.h.window());
        // Below the caret's line.
        const QRect caret = f.editor().cursorRect();
        // The popup's geometry is in screen coordinates and the caret's rectangle in those of the
        // viewport, so the latter is mapped before the two are compared.
        QVERIFY(f.list().geometry().top() >= f.editor().viewport()->mapToGlobal(caret.bottomLeft()).y());
        typeKeys(&f.editor(), QStringLiteral("i"));
        QCOMPARE(f.shown(), QStringLiteral("dialog,div"));
        // A click elsewhere in the text closes it.
        QTest::mouseClick(f.editor().viewport(), Qt::LeftButton, {}, QPoint(2, 2));
        QVERIFY(!f.list().isVisible());
    }

    // A click on an entry takes it.
    void clickTakes()
    {
        Fixture f(kDoctype + QStringLiteral("|"));
        typeKeys(&f.editor(), QStringLiteral("<di"));
        CompletionPopup &list = f.list();
        // The second entry of "dialog,div". The first one is selected when the list opens, so a
        // click that merely accepted the selection would give dialog and fail.
        QListWidgetItem *div = list.item(1);
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(div).center());
        QCOMPARE(withCaret(f.editor()), kDoctype + QStringLiteral("<div|"));
        QVERIFY(!list.isVisible());
    }

    // Each completion and end tag is one undo step, apart from the typing before and
    // after it; the modified flag and the status bar follow.
    void undoSteps()
    {
        // No doctype, so this is a classic page, where "di" offers dialog, dir and div; Enter
        // takes the first.
        Fixture f(QStringLiteral("|"));
        EditorControl &e = f.editor();
        const auto statusShows = [&f](const QString &name) {
            return f.h.window().statusBar()->findChild<QLabel *>(name)->text();
        };
        typeKeys(&e, QStringLiteral("ab <di{Enter}"));
        QCOMPARE(withCaret(e), QStringLiteral("ab <dialog|"));
        QVERIFY(e.isModifiedFlag());
        QTRY_COMPARE(statusShows(QStringLiteral("staModified")), messages::modified());
        // Columns count from 1: "ab <dialog" is 10 characters, so the caret behind it is at 11.
        // With ">x" typed as well it is at 13, and the end tag behind the caret does not count.
        QTRY_COMPARE(statusShows(QStringLiteral("staPosition")), messages::caretAt(1, 11));
        typeKeys(&e, QStringLiteral(">x"));
        QCOMPARE(withCaret(e), QStringLiteral("ab <dialog>x|</dialog>"));
        QTRY_COMPARE(statusShows(QStringLiteral("staPosition")), messages::caretAt(1, 13));
        // Five steps backwards: the x, the end tag added, the > typed, the completion, and the
        // typing of "ab <di" as one. The step between > and its end tag lets a user refuse the end
        // tag and keep the >.
        for (const char *step : {"ab <dialog>|</dialog>", "ab <dialog>|", "ab <dialog|", "ab <di|", "|"}) {
            QVERIFY(e.CanUndo());
            e.Undo();
            QCOMPARE(withCaret(e), QString::fromLatin1(step));
        }
        // With every step undone the text is back at the point where it counted as unmodified, so
        // the flag must go off by itself.
        QVERIFY(!e.isModifiedFlag());
        QTRY_COMPARE(statusShows(QStringLiteral("staModified")), QString());

        f.h.setText(QStringLiteral("<p>a"));
        e.setSelStart(4);
        typeKeys(&e, QStringLiteral("</"));
        QCOMPARE(withCaret(e), QStringLiteral("<p>a</p>|"));
        e.Undo();
        // Undo takes back the "p>" that was written and leaves the "</" that was typed, which goes
        // with the next undo.
        QCOMPARE(withCaret(e), QStringLiteral("<p>a</|"));
        e.Undo();
        QCOMPARE(withCaret(e), QStringLiteral("<p>a|"));
    }

    // An input method's text is its own: a preedit opens no list, a commit triggers
    // nothing, and no key goes to the list while the method composes.
    void inputMethods()
    {
        {
            // The page ends in an open "<", where a d typed as a key would open the list. The
            // preedit and the commit of the same letter must not.
            Fixture f(kDoctype + QStringLiteral("<|"));
            preedit(&f.editor(), QStringLiteral("d"));
            QVERIFY(!f.list().isVisible());
            commit(&f.editor(), QStringLiteral("d"));
            QVERIFY(!f.list().isVisible());
            QCOMPARE(withCaret(f.editor()), kDoctype + QStringLiteral("<d|"));
        }
        {
            // A full-width "＜" is text, not the start of a tag.
            Fixture f(kDoctype + QStringLiteral("<p>a|"));
            commit(&f.editor(), QStringLiteral("＜"));
            typeKeys(&f.editor(), QStringLiteral("di"));
            QVERIFY(!f.list().isVisible());
            commit(&f.editor(), QStringLiteral("＜／"));
            typeKeys(&f.editor(), QStringLiteral("＞"));
            QCOMPARE(withCaret(f.editor()), kDoctype + QStringLiteral("<p>a＜di＜／＞|"));
        }
        {
            // "</" and ">" committed by the method are text too.
            Fixture f(kDoctype + QStringLiteral("<p>a|"));
            // The p is open, so typed keys would have made this </p>, and the <b> would have got
            // its end tag.
            commit(&f.editor(), QStringLiteral("</"));
            commit(&f.editor(), QStringLiteral("<b>"));
            QCOMPARE(withCaret(f.editor()), kDoctype + QStringLiteral("<p>a</<b>|"));
        }
        {
            // The list shown, a preedit begins: the list goes, and the keys the method
            // composes with (Enter, Down) are not the list's.
            Fixture f(kDoctype + QStringLiteral("|"));
            typeKeys(&f.editor(), QStringLiteral("<di"));
            QVERIFY(f.list().isVisible());
            preedit(&f.editor(), QStringLiteral("か"));
            QVERIFY(!f.list().isVisible());
            typeKeys(&f.editor(), QStringLiteral("{Down}{Enter}<d"));
            QVERIFY(!f.list().isVisible());
            // The page is just the doctype, so either word could come from nowhere but an entry of
            // the list.
            QVERIFY(!f.editor().Text().contains(QStringLiteral("dialog")));
            QVERIFY(!f.editor().Text().contains(QStringLiteral("div")));
            commit(&f.editor(), QStringLiteral("か"));
            QVERIFY(f.editor().Text().contains(QStringLiteral("か")));
            // Done composing: keys are the list's again.
            f.h.setText(kDoctype);
            // The new text ends in a line break, so the caret goes to the empty last line, outside
            // the doctype's tag.
            f.editor().setSelStart(kDoctype.size());
            typeKeys(&f.editor(), QStringLiteral("<di"));
            QVERIFY(f.list().isVisible());
        }
        {
            // A commit while the list is shown closes it.
            Fixture f(kDoctype + QStringLiteral("|"));
            typeKeys(&f.editor(), QStringLiteral("<di"));
            commit(&f.editor(), QStringLiteral("あ"));
            QVERIFY(!f.list().isVisible());
            typeKeys(&f.editor(), QStringLiteral("{Enter}"));
            QCOMPARE(withCaret(f.editor()), kDoctype + QStringLiteral("<diあ\r\n|"));
        }
    }

    // Commands and phrases write text that triggers nothing, and a command closes the
    // list.
    void commandsTriggerNothing()
    {
        Fixture f(kDoctype + QStringLiteral("<p>a|"));
        EditorControl &e = f.editor();
        // The shortcuts go to the window and not to the editing area, since they are commands. The
        // p on the page is open, so "</" and "<p>" would each draw a reaction if they were typed.
        QTest::keyClick(&f.h.window(), Qt::Key_F1, Qt::ControlModifier); // "<di"
        QVERIFY(!f.list().isVisible());
        QTest::keyClick(&f.h.window(), Qt::Key_F2, Qt::ControlModifier); // "</"
        QTest::keyClick(&f.h.window(), Qt::Key_F3, Qt::ControlModifier); // "<p>"
        QCOMPARE(withCaret(e), kDoctype + QStringLiteral("<p>a<di</<p>|"));
        f.h.window().click(QStringLiteral("mnu1"));
        QCOMPARE(withCaret(e), kDoctype + QStringLiteral("<p>a<di</<p>&lt;|"));
        // Opens the list with real keys, so that the next command has one to close.
        typeKeys(&e, QStringLiteral("<di"));
        QVERIFY(f.list().isVisible());
        f.h.window().click(QStringLiteral("mnuBr"));
        QVERIFY(!f.list().isVisible());
        QVERIFY(e.Text().endsWith(QStringLiteral("<di<br>\r\n")));
        f.h.window().click(QStringLiteral("mnuBold"));
        QVERIFY(e.Text().endsWith(QStringLiteral("<b></b>")));
        QVERIFY(!f.list().isVisible());
    }

    // 表示 › 終了タグの自動挿入: on at first, a check mark, remembered; off, ">" adds
    // nothing and "</" still closes.
    void autoEndTagItem()
    {
        // Declared outside the two blocks, so the folder outlives the first window and the second
        // finds the settings that were left there.
        QTemporaryDir settings;
        Harness::Options options;
        options.settingsFolder = settings.path();
        {
            Fixture f(kDoctype + QStringLiteral("|"), options);
            QAction *item = f.h.window().action(QStringLiteral("mnuAutoEndTag"));
            QVERIFY(item->isCheckable());
            QVERIFY(item->isChecked());
            item->trigger();
            QVERIFY(!item->isChecked());
            // With the item off the > adds nothing, so the p stays open after the a and "</" has
            // something to close.
            typeKeys(&f.editor(), QStringLiteral("<p>a</"));
            QCOMPARE(withCaret(f.editor()), kDoctype + QStringLiteral("<p>a</p>|"));
        }
        {
            Fixture f(kDoctype + QStringLiteral("|"), options);
            QAction *item = f.h.window().action(QStringLiteral("mnuAutoEndTag"));
            QVERIFY(!item->isChecked());
            typeKeys(&f.editor(), QStringLiteral("<p>"));
            QCOMPARE(withCaret(f.editor()), kDoctype + QStringLiteral("<p>|"));
            f.h.window().click(QStringLiteral("mnuAutoEndTag"));
            QVERIFY(item->isChecked());
            typeKeys(&f.editor(), QStringLiteral("<b>"));
            QCOMPARE(withCaret(f.editor()), kDoctype + QStringLiteral("<p><b>|</b>"));
        }
    }

    // A long line laid out in segments: keys typed across a segment boundary, and
    // their undo.
    void longLineInSegments_data()
    {
        // For the row "</" the keys alone give "</", the help completes it to "</i>" before the
        // caret, and nothing goes behind. The attribute row has all three parts: "<a h" becomes <a
        // href=" before the caret, with the closing quote after it.
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("keyed");   // what the keys alone put in
        QTest::addColumn<QString>("typed");   // what goes in before the caret
        QTest::addColumn<QString>("written"); // what goes in after it
        QTest::newRow(">") << "<b>" << "<b>" << "<b>" << "</b>";
        QTest::newRow("</") << "</" << "</" << "</i>" << "";
        QTest::newRow("list") << "<di{Down}{Enter}" << "<di" << "<div" << "";
        QTest::newRow("attribute list") << "<a h{Enter}" << "<a h" << "<a href=\"" << "\"";
    }
    void longLineInSegments()
    {
        QFETCH(QString, keys);
        QFETCH(QString, keyed);
        QFETCH(QString, typed);
        QFETCH(QString, written);
        const QString line = QStringLiteral("<div><i>") + QString(9000, QChar(u'字'));
        const QString text = kDoctype + line + QStringLiteral("\r\n</div>\r\n");
        Fixture f(text);
        EditorControl &e = f.editor();
        // The caret one character before the boundary: the keys run across it.
        const qsizetype boundary = firstSegmentBoundary(e);
        // Makes sure that the line really is cut, and that the cut lies inside it. If kSegment
        // grew beyond the line's length, the test would fail here and not pass without crossing a
        // boundary.
        QVERIFY(boundary > qsizetype(kDoctype.size()) && boundary < qsizetype(kDoctype.size() + line.size()));
        const qsizetype caret = boundary - 1;
        e.setSelStart(caret);
        typeKeys(&e, keys);
        QString expected = text;
        expected.insert(caret, typed + written);
        // Compares 20 characters around the caret first, so that a failure shows the place and not
        // a line of 9000 characters.
        QCOMPARE(e.Text().mid(caret - 4, 20), expected.mid(caret - 4, 20));
        QCOMPARE(e.Text(), expected);
        QCOMPARE(e.SelStart(), caret + typed.size());
        QVERIFY(firstSegmentBoundary(e) > 0);
        // The typing after, what the help wrote, the typing before: a step each.
        typeKeys(&e, QStringLiteral("z"));
        e.Undo();
        QCOMPARE(e.Text(), expected);
        e.Undo();
        // The second undo takes back what the help wrote and, where an entry replaced the typed
        // letters, puts those letters back: "<div" becomes "<di" again.
        QCOMPARE(e.Text(), text.left(caret) + keyed + text.mid(caret));
        e.Undo();
        QCOMPARE(e.Text(), text);
    }

    // The contract's part of the text the help reads is Text()'s, across line breaks
    // and segment boundaries; a CR LF cut by either end comes whole.
    void textRangeIsPartOfText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("step");
        QTest::newRow("lines") << "<p>a\r\n\r\nbc\r\n<b>d</b>\r\n" << 1;
        // The step of 997 keeps the number of pairs small on a text of 9010 characters. It would
        // mostly miss the places that matter, which is why the loops below add them by hand.
        QTest::newRow("a line in segments") << QStringLiteral("ab\r\n") + QString(9000, QLatin1Char('x')) + QStringLiteral("\r\ncd\r\n") << 997;
    }
    void textRangeIsPartOfText()
    {
        QFETCH(QString, text);
        QFETCH(int, step);
        Harness h;
        h.start();
        h.setText(text);
        EditorControl &e = h.editor();
        QCOMPARE(e.Text(), text);
        const qsizetype n = text.size();
        QList<qsizetype> at;
        for (qsizetype p = 0; p <= n; p += step)
            at << p;
        // Around every segment boundary and line break.
        const Document &d = e.textDocument();
        for (int line = 0; line < d.lineCount(); ++line) {
            const qsizetype start = d.buffer().lineStart(line);
            for (qsizetype off = EditorControl::kSegment; off < d.buffer().lineLength(line); off += EditorControl::kSegment) {
                const qsizetype p = d.fromFlat(start + off);
                at << p - 2 << p - 1 << p << p + 1;
            }
            // The first line has no break before it. For the others p is just behind the CR LF, so
            // p - 1 falls between the two characters and p - 2 in front of both.
            if (line > 0) {
                const qsizetype p = d.fromFlat(start);
                at << p - 2 << p - 1 << p << p + 1;
            }
        }
        at << n;
        // True between a CR and its LF. In "<p>a\r\n" that is position 5.
        const auto inCrLf = [&](qsizetype p) { return p > 0 && p < n && text[p - 1] == u'\r' && text[p] == u'\n'; };
        for (qsizetype a : at) {
            for (qsizetype b : at) {
                // The positions added around a boundary may lie outside the text, and the double
                // loop also gives pairs the wrong way round.
                if (a < 0 || b < a || b > n)
                    continue;
                // A start inside a CR LF moves back and an end inside one moves on. With both at 5
                // in the example above, the empty range becomes 4 to 6 and the whole break is
                // expected.
                const qsizetype from = inCrLf(a) ? a - 1 : a;
                const qsizetype to = inCrLf(b) ? b + 1 : b;
                QCOMPARE(e.textRange(a, b), text.mid(from, to - from));
            }
        }
        // Ends outside the text are brought back to it, so a caller may ask for a stretch around
        // the caret without checking for the text's edges.
        QCOMPARE(e.textRange(-5, n + 5), text);
    }

    // A text document gets no help.
    void textDocument()
    {
        Harness h;
        // The file must exist before start() is given its path. Fixture is not used, since it
        // starts without a file to open.
        h.writeFile(QStringLiteral("notes.txt"), "");
        h.start(h.path(QStringLiteral("notes.txt")));
        h.window().show();
        QApplication::setActiveWindow(&h.window());
        QVERIFY(QTest::qWaitForWindowActive(&h.window()));
        h.editor().SetFocus();
        typeKeys(&h.editor(), QStringLiteral("<p>a</ <di"));
        // The same keys on a page would add </p> after the >, close an element at "</" and open
        // the list at "<di". Here they all stay as typed.
        QCOMPARE(withCaret(h.editor()), QStringLiteral("<p>a</ <di|"));
        QVERIFY(!h.editor().findChild<TypingHelp *>()->popup().isVisible());
        h.window().hide();
    }
};

QTEST_MAIN(TypingHelpTest)
#include "test_typinghelp.moc"
