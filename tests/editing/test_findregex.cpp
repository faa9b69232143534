/*
 * Drives the find dialog's regular expression option through a fixture that holds an editor
 * window, the dialog and the messages shown. A typical test builds a Fixture, places the caret or
 * selection, lets searchFor() open the dialog and type the pattern, then picks a direction,
 * presses a button and compares the editor's text, selection and messages. The larger tests take
 * their rows from the slot of the same name ending in _data. The last ones search one very long
 * line, where the view's segment boundaries must make no difference to matching or replacing.
 */
#include "base/messages.h"
#include "editing/findform.h"
#include "findformfixture.h"
#include "harness.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>

using namespace vorni;
using namespace vorni::test;

namespace {

// A minified page: numbered cells in one line of length characters or more.
QString longLine(int length)
{
    // A cell is 26 UTF-16 units: 7 for the opening up to the id, 5 digits, 1, 3, 5 digits and 5
    // for the closing tag. The zero padding keeps that width the same up to cell 99999.
    QString line;
    // The size is tested before a whole cell is added, so the result can exceed length by up to 25
    // characters but never ends inside a cell.
    for (int i = 0; line.size() < length; ++i)
        line += QStringLiteral("<td id=%1>セル %1</td>").arg(i, 5, 10, QLatin1Char('0'));
    return line;
}

// The contract positions where the view starts a segment of a long line (every
// kSegment characters; these lines hold no surrogate pairs).
QList<qsizetype> segmentBoundaries(const EditorControl &e)
{
    // Positions inside a line are counted in the buffer, then turned by fromFlat() into positions
    // that can index Text(). A line of exactly kSegment characters gives no boundary, because the
    // end of a line does not count as one.
    QList<qsizetype> out;
    const Document &d = e.textDocument();
    for (int line = 0; line < d.lineCount(); ++line) {
        const qsizetype length = d.buffer().lineLength(line);
        for (qsizetype at = EditorControl::kSegment; at < length; at += EditorControl::kSegment)
            out << d.fromFlat(d.buffer().lineStart(line) + at);
    }
    return out;
}

// The dialog with 正規表現 ticked and a pattern typed.
void searchFor(Fixture &f, const QString &pattern, bool wholeWord = false, bool matchCase = false)
{
    // The dialog is opened first, since the controls are reached through it. Both options are set
    // explicitly, also when false. Selecting the whole box before typing makes the pattern replace
    // whatever stands there instead of being added to it.
    f.open();
    f.regex()->setChecked(true);
    f.control<QCheckBox>("Check1(0)")->setChecked(wholeWord);
    f.control<QCheckBox>("Check1(1)")->setChecked(matchCase);
    f.search()->lineEdit()->selectAll();
    Fixture::type(f.search(), pattern);
}

} // namespace

// Slots ending in _data fill a table, and Qt Test runs the matching slot once for each row. A test
// shares nothing with the next one: its Fixture is a local that goes at the end of the slot.
class FindRegexTest : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this after each test function and each data row. By then the Fixture has been
    // destroyed, so a window still alive here was leaked and would disturb the tests that follow.
    void cleanup() { QCOMPARE(QApplication::topLevelWidgets().size(), 0); }

    void checkboxBesideTheOptions()
    {
        Fixture f(QStringLiteral("abc"));
        f.open();
        QCOMPARE(f.regex()->text(), QStringLiteral("正規表現"));
        QCOMPARE(f.regex()->parentWidget(), f.control<QWidget>("Frame1"));
        QVERIFY(!f.regex()->isChecked());
        // Below the other two options, so that Tab reaches it after them.
        QVERIFY(f.regex()->geometry().top() > f.control<QCheckBox>("Check1(1)")->geometry().top());
    }

    // Find Next clicked until the search ends: each row lists the occurrences found,
    // as start and text.
    void findNext_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<bool>("wholeWord");
        QTest::addColumn<bool>("matchCase");
        QTest::addColumn<int>("direction");
        QTest::addColumn<int>("caret");
        QTest::addColumn<QList<qsizetype>>("starts");
        QTest::addColumn<QStringList>("found");
        using L = QList<qsizetype>;
        using S = QStringList;
        QTest::newRow("digits") << "a1 b22 c333" << "\\d+" << false << false << 0 << 0 << L{1, 4, 8} << S{"1", "22", "333"};
        // The brackets prove that the text is taken as a pattern: read literally, a[b]c does not
        // occur in this text at all.
        QTest::newRow("case ignored") << "Abc aBC" << "a[b]c" << false << false << 0 << 0 << L{0, 4} << S{"Abc", "aBC"};
        QTest::newRow("match case") << "Abc abc" << "a[b]c" << false << true << 0 << 0 << L{4} << S{"abc"};
        // The cat in concat (at 7) follows a letter, and those at 11 and 16 are followed by an
        // underscore and an s. All three are word characters, which leaves 0 and 21.
        QTest::newRow("whole word") << "cat concat cat_ cats cat" << "ca." << true << false << 0 << 0 << L{0, 21}
                                    << S{"cat", "cat"};
        // Digits next to letters are not a word of their own. A shorter match inside ab12 does not
        // help either, because the 2 alone still follows a word character.
        QTest::newRow("whole word, a class") << "ab12 12 x12" << "\\d+" << true << false << 0 << 0 << L{5} << S{"12"};
        // A line break takes two positions: the second line starts at 4 and the third at 9. The ab
        // at 5 stands behind a c and is passed over.
        QTest::newRow("^ at each line's start") << "ab\r\ncab\r\nab" << "^ab" << false << false << 0 << 0 << L{0, 9}
                                                << S{"ab", "ab"};
        // The 2 at 5 is followed by z, not by the line end. The 3 at 10 shows that the end of the
        // text counts as a line end too.
        QTest::newRow("$ before each line end") << "x1\r\ny2z\r\nw3" << "\\d$" << false << false << 0 << 0 << L{1, 10}
                                                << S{"1", "3"};
        QTest::newRow("\\R is a line break") << "a\r\nb" << "a\\Rb" << false << false << 0 << 0 << L{0} << S{"a\r\nb"};
        QTest::newRow("\\s takes the whole line break") << "a\r\n\r\nb" << "a\\s+b" << false << false << 0 << 0 << L{0}
                                                          << S{"a\r\n\r\nb"};
        QTest::newRow("dot stops at the line end") << "a\r\nb" << "a.b" << false << false << 0 << 0 << L{} << S{};
        QTest::newRow("Japanese") << "日本語の日本" << "日本(語)?" << false << false << 0 << 0 << L{0, 4}
                                  << S{"日本語", "日本"};
        // Positions count UTF-16 units, so the first character fills 0 and 1, x is at 2 and the
        // last one starts at 3. A match may not begin or end inside a pair.
        QTest::newRow("a surrogate pair is one character") << "𠀋x𠀋" << "." << false << false << 0 << 0 << L{0, 2, 3}
                                                            << S{"𠀋", "x", "𠀋"};
        // Direction 1 runs from the caret to the end, so a1 at 0 lies behind the caret at 2 and is
        // not found.
        QTest::newRow("downward from the caret") << "a1 a2 a3" << "a\\d" << false << false << 1 << 2 << L{3, 6}
                                                 << S{"a2", "a3"};
        // Upward the range steps back by the length found, as for plain text.
        QTest::newRow("upward from the end") << "ab ab ab" << "a." << false << false << 2 << 8 << L{6, 0}
                                             << S{"ab", "ab"};
        // After x333 at 7, four characters long, the range ends at 7 - 4 = 3. The x22 that starts
        // at 3 falls outside it, and x1 at 0 is next.
        QTest::newRow("upward, lengths differ") << "x1 x22 x333" << "x\\d+" << false << false << 2 << 11 << L{7, 0}
                                                << S{"x333", "x1"};
        // With the caret at 4, the a2 that fills 3 and 4 would end at 5. An occurrence has to end
        // at or before the caret to be found upward, so a1 comes first.
        QTest::newRow("upward, an occurrence past the caret") << "a1 a2" << "a\\d" << false << false << 2 << 4 << L{0}
                                                              << S{"a1"};
    }
    void findNext()
    {
        QFETCH(QString, text);
        QFETCH(QString, pattern);
        QFETCH(bool, wholeWord);
        QFETCH(bool, matchCase);
        QFETCH(int, direction);
        QFETCH(int, caret);
        QFETCH(QList<qsizetype>, starts);
        QFETCH(QStringList, found);
        Fixture f(text);
        // The caret is placed before the dialog opens, because the rows for directions 1 and 2
        // expect the search to begin there.
        f.h.editor().setSelStart(caret);
        searchFor(f, pattern, wholeWord, matchCase);
        Fixture::pick(f.direction(), direction);
        // Each click goes on from the occurrence before it, without a message. For a row with no
        // occurrences the loop is skipped, and the click after it must report the end at once.
        for (int i = 0; i < starts.size(); ++i) {
            f.findNext()->click();
            QCOMPARE(f.messages(), QStringList());
            QCOMPARE(f.h.editor().SelStart(), starts[i]);
            QCOMPARE(f.h.editor().SelText(), found[i]);
        }
        f.findNext()->click();
        QCOMPARE(f.messages(), QStringList{kEnded});
        QVERIFY(f.messagesAreInformation());
        QCOMPARE(f.h.editor().Text(), text);
        // The pattern enters the search list after a successful find, and once however many clicks
        // found it. A search that finds nothing leaves the list empty.
        QCOMPARE(Fixture::items(f.search()), starts.isEmpty() ? QStringList() : QStringList{pattern});
    }

    // F3 and Shift+F3 search with the pattern too, from the selection.
    void findAgain()
    {
        // The numbers start at 1, 4, 8 and 13. The dialog is dismissed after the first find, so
        // the menu commands have to work from the pattern it still holds.
        Fixture f(QStringLiteral("a1 b22 c333 d4"));
        searchFor(f, QStringLiteral("\\d+"));
        f.findNext()->click();
        QCOMPARE(f.h.editor().SelText(), QStringLiteral("1"));
        f.control<QPushButton>("Command2")->click();
        f.h.window().click(QStringLiteral("mnuFindNext"));
        QCOMPARE(f.h.editor().SelText(), QStringLiteral("22"));
        f.h.window().click(QStringLiteral("mnuFindNext"));
        QCOMPARE(f.h.editor().SelText(), QStringLiteral("333"));
        f.h.window().click(QStringLiteral("mnuFindPrevious"));
        QCOMPARE(f.h.editor().SelStart(), 4);
        QCOMPARE(f.h.editor().SelText(), QStringLiteral("22"));
        f.h.window().click(QStringLiteral("mnuFindPrevious"));
        QCOMPARE(f.h.editor().SelText(), QStringLiteral("1"));
        QVERIFY(f.messages().isEmpty());
        // No digits stand before the 1, so the end is reported and the selection stays where it
        // was. The last check makes sure that the report does not bring the dialog back.
        f.h.window().click(QStringLiteral("mnuFindPrevious"));
        QCOMPARE(f.messages(), QStringList{kEnded});
        QCOMPARE(f.h.editor().SelStart(), 1);
        QVERIFY(!f.form()->isVisible());
    }

    // Upward, the nearest occurrence is found also far above the caret, and the same
    // as a count from the top finds.
    void upwardInALargeDocument()
    {
        QString text;
        for (int i = 0; i < 20000; ++i)
            text += QStringLiteral("<p>行 %1</p>\r\n").arg(i);
        text.insert(7, QStringLiteral("目印17"));
        text.insert(text.size() - 400, QStringLiteral("目印42"));
        Fixture f(text);
        // The second mark starts 404 characters before the end, so a caret 500 before the end is
        // above it. That leaves the mark at 7 as the one occurrence upward, almost the whole
        // document away.
        f.h.editor().setSelStart(text.size() - 500);
        searchFor(f, QStringLiteral("目印\\d+"));
        Fixture::pick(f.direction(), 2);
        f.findNext()->click();
        QCOMPARE(f.h.editor().SelStart(), 7);
        QCOMPARE(f.h.editor().SelText(), QStringLiteral("目印17"));
        // From the very end both marks lie upward, and the nearer one must win over the one at 7.
        f.h.editor().setSelStart(text.size());
        Fixture::pick(f.direction(), 2);
        f.findNext()->click();
        QCOMPARE(f.h.editor().SelStart(), text.lastIndexOf(QStringLiteral("目印42")));
        QVERIFY(f.messages().isEmpty());
    }

    void replaceAll_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<bool>("wholeWord");
        QTest::addColumn<int>("direction");
        QTest::addColumn<int>("caret");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("message");
        QTest::newRow("groups swapped") << "山田 太郎\r\n鈴木 花子" << "(\\S+) (\\S+)" << "\\2 \\1" << false << 0 << 0
                                        << "太郎 山田\r\n花子 鈴木" << "2個を置換しました";
        // The replacement's \n is written out as the document's two-character line break, not as a
        // lone line feed.
        QTest::newRow("\\n is a line break") << "a,b,c" << "," << "\\n" << false << 0 << 0 << "a\r\nb\r\nc"
                                             << "2個を置換しました";
        QTest::newRow("\\0, \\t and \\\\") << "x1 x2" << "x\\d" << "[\\0\\t\\\\]" << false << 0 << 0
                                           << "[x1\t\\] [x2\t\\]" << "2個を置換しました";
        // In the second occurrence (b)? matched nothing, and \1 then expands to nothing instead of
        // being refused.
        QTest::newRow("a group that took no part") << "ab a" << "a(b)?" << "<\\1>" << false << 0 << 0 << "<b> <>"
                                                    << "2個を置換しました";
        QTest::newRow("line breaks matched") << "a\r\nb\r\nc" << "\\R" << " " << false << 0 << 0 << "a b c"
                                             << "2個を置換しました";
        // The two line breaks form one run for \R+, hence one replacement and not two.
        QTest::newRow("lines joined across an empty one") << "a\r\n\r\nb" << "\\R+" << "-" << false << 0 << 0 << "a-b"
                                                          << "1個を置換しました";
        // A match of no characters is no occurrence. ^ alone therefore changes nothing and reports
        // the end of the search, while the next row takes a letter along and does replace.
        QTest::newRow("each line's start") << "ab\r\ncd" << "^" << "> " << false << 0 << 0 << "ab\r\ncd"
                                           << "検索が終了しました";
        QTest::newRow("each line's first letter") << "ab\r\ncd" << "^(.)" << "> \\1" << false << 0 << 0
                                                  << "> ab\r\n> cd" << "2個を置換しました";
        // The occurrences are those of the text as it was before the first replacement.
        QTest::newRow("lookbehind sees the text as it was") << "aaa" << "(?<=a)a" << "b" << false << 0 << 0 << "abb"
                                                            << "2個を置換しました";
        QTest::newRow("every occurrence in the whole text") << "a a a" << "a" << "bb" << false << 0 << 0 << "bb bb bb"
                                                            << "3個を置換しました";
        QTest::newRow("whole words") << "cat concat cat" << "cat" << "dog" << true << 0 << 0 << "dog concat dog"
                                     << "2個を置換しました";
        QTest::newRow("downward from the caret") << "a1 a2 a3" << "a(\\d)" << "b\\1" << false << 1 << 2 << "a1 b2 b3"
                                                 << "2個を置換しました";
        // The a2 fills 3 and 4 and ends exactly at the caret, 5, which still counts as before it.
        // The a3 at 6 stays.
        QTest::newRow("upward from the caret") << "a1 a2 a3" << "a(\\d)" << "b\\1" << false << 2 << 5 << "b1 b2 a3"
                                               << "2個を置換しました";
        // The group gives back the text as it stood in the document, so the capital B survives
        // although case was ignored in matching.
        QTest::newRow("case ignored") << "Ab aB" << "a(b)" << "x\\1" << false << 0 << 0 << "xb xB" << "2個を置換しました";
        // Without any occurrence the message is the one for a finished search, not a count of 0.
        QTest::newRow("nothing found") << "abc" << "\\d" << "x" << false << 0 << 0 << "abc" << "検索が終了しました";
    }
    void replaceAll()
    {
        QFETCH(QString, text);
        QFETCH(QString, pattern);
        QFETCH(QString, replacement);
        QFETCH(bool, wholeWord);
        QFETCH(int, direction);
        QFETCH(int, caret);
        QFETCH(QString, expected);
        QFETCH(QString, message);
        Fixture f(text);
        f.h.editor().setSelStart(caret);
        searchFor(f, pattern, wholeWord);
        Fixture::type(f.replacement(), replacement);
        Fixture::pick(f.direction(), direction);
        f.replaceAll()->click();
        QCOMPARE(f.h.editor().Text(), expected);
        QCOMPARE(f.messages(), QStringList{message});
        QVERIFY(f.messagesAreInformation());
        // A viewport left with updates switched off would no longer repaint. This is checked for
        // each row, including those that replace nothing.
        QVERIFY(f.h.editor().viewport()->updatesEnabled());
    }

    // Replace puts in the expansion of the occurrence found, and the search goes on
    // after it.
    void replaceOneByOne()
    {
        Fixture f(QStringLiteral("a1 a22 a3"));
        searchFor(f, QStringLiteral("a(\\d+)"));
        Fixture::type(f.replacement(), QStringLiteral("b\\1"));
        // No Find Next comes first: one click finds a1 and replaces it. The caret and the start of
        // the next search then both stand at 2, just behind b1.
        f.replace()->click();
        QCOMPARE(f.h.editor().Text(), QStringLiteral("b1 a22 a3"));
        QCOMPARE(f.h.editor().SelStart(), 2);
        QCOMPARE(f.searchStart(), 2);
        f.replace()->click();
        QCOMPARE(f.h.editor().Text(), QStringLiteral("b1 b22 a3"));
        // The a22 started at 3 and its replacement is three characters long, so the search goes on
        // from 3 + 3 = 6.
        QCOMPARE(f.searchStart(), 6);
        f.replace()->click();
        QCOMPARE(f.h.editor().Text(), QStringLiteral("b1 b22 b3"));
        QVERIFY(f.messages().isEmpty());
        f.replace()->click();
        QCOMPARE(f.messages(), QStringList{kEnded});
        // The list keeps the replacement as typed, not its expansions such as b22.
        QCOMPARE(Fixture::items(f.replacement()), QStringList{QStringLiteral("b\\1")});
    }

    void replaceAllIsOneUndoStep()
    {
        const QString text = QStringLiteral("<p>a</p>\r\n<p>bb</p>\r\n<p>c</p>\r\n");
        Fixture f(text);
        f.h.editor().setSelStart(0);
        // This write is a step of its own before the replacement. The first undo below must stop
        // at it, which shows that the three replacements went back together and took nothing else
        // along.
        f.h.editor().setSelText(QStringLiteral("<!-- -->"));
        const QString before = f.h.editor().Text();
        searchFor(f, QStringLiteral("<p>(\\w+)</p>"));
        Fixture::type(f.replacement(), QStringLiteral("<li>\\1</li>"));
        f.replaceAll()->click();
        QCOMPARE(f.messages(), QStringList{QStringLiteral("3個を置換しました")});
        const QString after = QStringLiteral("<!-- --><li>a</li>\r\n<li>bb</li>\r\n<li>c</li>\r\n");
        QCOMPARE(f.h.editor().Text(), after);
        // The caret ends after the last replacement.
        QCOMPARE(f.h.editor().SelStart(), after.lastIndexOf(QStringLiteral("</li>")) + 5);
        QVERIFY(!f.h.editor().hasSelection());
        f.h.window().click(QStringLiteral("mnuUndo"));
        QCOMPARE(f.h.editor().Text(), before);
        f.h.window().click(QStringLiteral("mnuUndo"));
        QCOMPARE(f.h.editor().Text(), text);
    }

    // A pattern or replacement that cannot be used is refused with its error and
    // where it lies, and nothing is searched, changed or listed.
    void refused_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("message");
        // Positions in these messages count from 1. The pattern (abc has four characters and the
        // parenthesis is missed at its end, hence 5.
        const QString open = messages::badPattern(QStringLiteral("missing closing parenthesis"), 5);
        QTest::newRow("unclosed group, Find Next") << "(abc" << "" << "Command1(0)" << open;
        QTest::newRow("unclosed group, Replace") << "(abc" << "x" << "Command1(1)" << open;
        QTest::newRow("unclosed group, Replace All") << "(abc" << "x" << "Command1(2)" << open;
        // The first star applies to the a. The second, at position 3, has nothing to repeat.
        QTest::newRow("nothing to repeat") << "a**" << "" << "Command1(0)"
                                           << messages::badPattern(QStringLiteral("quantifier does not follow a repeatable item"), 3);
        // The position is that of the backslash in the replacement, counted from 1: 2 in x\2, and
        // 1 in the row after this. Both patterns do occur in the text, so the refusal is not for
        // want of an occurrence.
        QTest::newRow("a group the pattern lacks, Replace") << "(a)b" << "x\\2" << "Command1(1)"
                                                            << messages::badReplacement(QStringLiteral("no group 2 in the pattern"), 2);
        QTest::newRow("a group the pattern lacks, Replace All") << "ab" << "\\1" << "Command1(2)"
                                                                << messages::badReplacement(QStringLiteral("no group 1 in the pattern"), 1);
    }
    void refused()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, replacement);
        QFETCH(QString, button);
        QFETCH(QString, message);
        const QString text = QStringLiteral("abc (abc) ab");
        Fixture f(text);
        // A selection that is neither empty nor at the start makes it visible if the refused
        // command moves or clears it.
        f.h.select(1, 2);
        searchFor(f, pattern);
        Fixture::type(f.replacement(), replacement);
        f.form()->findChild<QPushButton *>(button)->click();
        QCOMPARE(f.messages(), QStringList{message});
        QCOMPARE(f.h.fakes().messages->shown.constFirst().icon, MsgIcon::Exclamation);
        QCOMPARE(f.h.editor().Text(), text);
        QCOMPARE(f.h.editor().SelStart(), 1);
        QCOMPARE(f.h.editor().SelLength(), 2);
        // A refused pattern or replacement must not turn up later as a choice, so both lists are
        // still empty.
        QCOMPARE(f.search()->count() + f.replacement()->count(), 0);
        QVERIFY(!f.h.editor().isModifiedFlag());
    }

    // A bad replacement does not stop a search, which does not use it.
    void badReplacementFindsAnyway()
    {
        Fixture f(QStringLiteral("xab"));
        searchFor(f, QStringLiteral("ab"));
        // The pattern has no groups, so Replace would refuse this text. Find Next has to succeed
        // without looking at it.
        Fixture::type(f.replacement(), QStringLiteral("\\3"));
        f.findNext()->click();
        QVERIFY(f.messages().isEmpty());
        QCOMPARE(f.h.editor().SelStart(), 1);
    }

    void refusedByF3()
    {
        Fixture f(QStringLiteral("abc"));
        searchFor(f, QStringLiteral("[a"));
        // The dialog is dismissed before any search was made with this pattern, so F3 is the first
        // to try it and has to show the error itself. The position 3 is one past the two
        // characters typed.
        f.control<QPushButton>("Command2")->click();
        f.h.window().click(QStringLiteral("mnuFindNext"));
        QCOMPARE(f.messages(), QStringList{messages::badPattern(QStringLiteral("missing terminating ] for character class"), 3)});
        QCOMPARE(f.h.editor().SelStart(), 0);
        QVERIFY(!f.h.editor().hasSelection());
    }

    // Unticked, the same text is looked for as it stands.
    void untickedSearchesPlainText()
    {
        Fixture f(QStringLiteral("a1 a.1 a\\d"));
        searchFor(f, QStringLiteral("a\\d"));
        // The text holds a1 at 0, a.1 at 3 and a\d at 7. Taken literally, the search text occurs
        // at 7; as a pattern it would stop at 0.
        f.regex()->setChecked(false);
        f.findNext()->click();
        QCOMPARE(f.h.editor().SelStart(), 7);
        f.search()->lineEdit()->selectAll();
        Fixture::type(f.search(), QStringLiteral("a.1"));
        Fixture::pick(f.direction(), 0);
        // The hit at 3 lies before the last one at 7, so this search has to start over from the
        // top rather than go on.
        f.findNext()->click();
        QCOMPARE(f.h.editor().SelStart(), 3);
        // As a pattern a.1 leads to the same place: the a at 0 is followed by 1 and a blank, so
        // the match at 3 is still the first.
        f.regex()->setChecked(true);
        Fixture::pick(f.direction(), 0);
        f.findNext()->click();
        QCOMPARE(f.h.editor().SelStart(), 3);
        // The same text as in the first search, now ticked: \d stands for a digit and a1 at 0 is
        // found instead of 7.
        f.search()->lineEdit()->selectAll();
        Fixture::type(f.search(), QStringLiteral("a\\d"));
        Fixture::pick(f.direction(), 0);
        f.findNext()->click();
        QCOMPARE(f.h.editor().SelStart(), 0);
    }

    // The tick lasts while the program runs: past Cancel and the close box, not into
    // another window's run.
    void tickKeptForTheRun()
    {
        Fixture f(QStringLiteral("abc"));
        f.open();
        f.regex()->setChecked(true);
        f.control<QPushButton>("Command2")->click();
        f.open();
        QVERIFY(f.regex()->isChecked());
        f.form()->close();
        QVERIFY(!f.form());
        // Deferred deletions wait for an event loop, which does not run here. Carrying them out
        // now makes sure that the next open() works with a new form and not with the closed one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        f.open();
        QVERIFY(f.regex()->isChecked());
        QCOMPARE(f.search()->count(), 0);
        // The unticked state has to be remembered as well, not just the ticked one.
        f.regex()->setChecked(false);
        f.form()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        f.open();
        QVERIFY(!f.regex()->isChecked());
        // Ticked again before the second window is made, so that a state shared between windows
        // would show up there.
        f.regex()->setChecked(true);

        Fixture other(QStringLiteral("abc"));
        other.open();
        QVERIFY(!other.regex()->isChecked());
    }

    // A text that is no valid UTF-16 (a lone surrogate, which a paste may bring) is
    // given to the pattern engine unchecked nowhere: the engine refuses to search it at
    // all rather than read past the half character.
    void loneSurrogate()
    {
        Fixture f(QStringLiteral("ab") + QChar(0xD800) + QStringLiteral("cd"));
        // The c stands at 3, behind the lone half. The search still ends without finding it, and
        // the caret stays at 0.
        searchFor(f, QStringLiteral("c"));
        f.findNext()->click();
        QCOMPARE(f.messages(), QStringList{kEnded});
        QCOMPARE(f.h.editor().SelStart(), 0);
    }

    // A long line laid out in segments: its text is found across a segment boundary,
    // and the boundary is no line break for ^, $, \R or \s.
    void acrossSegmentBoundaries_data()
    {
        QTest::addColumn<int>("before"); // characters of the pattern before the boundary
        QTest::addColumn<int>("after");
        QTest::addColumn<QString>("head");
        QTest::addColumn<QString>("tail");
        QTest::addColumn<bool>("found");
        // 24 characters hold a cell's number whole, so that each stands once in the line.
        QTest::newRow("text across the boundary") << 24 << 24 << "" << "" << true;
        // In the rows expected to fail, the 24 characters do stand in the line. What must not
        // match is the sign next to them, and it would match if the boundary were taken for a line
        // break.
        QTest::newRow("$ before the boundary") << 24 << 0 << "" << "$" << false;
        QTest::newRow("^ after the boundary") << 0 << 24 << "^" << "" << false;
        QTest::newRow("\\R at the boundary") << 24 << 0 << "" << "\\R" << false;
        QTest::newRow("\\s at the boundary") << 24 << 0 << "" << "\\s" << false;
    }
    void acrossSegmentBoundaries()
    {
        QFETCH(int, before);
        QFETCH(int, after);
        QFETCH(QString, head);
        QFETCH(QString, tail);
        QFETCH(bool, found);
        // The long line has a line before and after it and is at least three segments long, so it
        // holds two boundaries or more.
        Fixture f(QStringLiteral("<html>\r\n") + longLine(3 * EditorControl::kSegment) + QStringLiteral("\r\n</html>"));
        EditorControl &e = f.h.editor();
        const QList<qsizetype> boundaries = segmentBoundaries(e);
        QVERIFY(!boundaries.isEmpty());
        const QString text = e.Text();
        // No blank at or just before the boundary, so that \s finds nothing else there.
        qsizetype at = -1;
        // Here b is the first character of a segment and b - 1 the last of the one before. If no
        // boundary qualifies, at stays -1 and the check after the loop fails the test.
        for (qsizetype b : boundaries) {
            if (!text[b].isSpace() && !text[b - 1].isSpace()) {
                at = b;
                break;
            }
        }
        QVERIFY(at > 0);
        const QString piece = text.mid(at - before, before + after);
        // The piece is escaped so that its own characters are taken literally. Only head and tail
        // act as pattern signs.
        searchFor(f, head + QRegularExpression::escape(piece) + tail);
        f.findNext()->click();
        if (found) {
            QVERIFY(f.messages().isEmpty());
            QCOMPARE(e.SelStart(), at - before);
            QCOMPARE(e.SelText(), piece);
            // If the piece stood in the text twice, the position found could belong to another
            // copy and prove nothing about the boundary.
            QCOMPARE(text.count(piece), 1);
        } else {
            QCOMPARE(f.messages(), QStringList{kEnded});
        }
    }

    // Replace All in a line laid out in segments: every occurrence, those across a
    // boundary too, and the line stays one line.
    void replaceAllInSegments()
    {
        const QString line = longLine(4 * EditorControl::kSegment);
        Fixture f(QStringLiteral("<html>\r\n") + line + QStringLiteral("\r\n</html>"));
        EditorControl &e = f.h.editor();
        QVERIFY(segmentBoundaries(e).size() >= 2);
        // The \1 in the pattern asks for the same number twice in a cell. A match that mixed the
        // halves of two cells would fail here.
        searchFor(f, QStringLiteral("<td id=(\\d+)>セル \\1</td>"));
        Fixture::type(f.replacement(), QStringLiteral("<td>\\1</td>"));
        f.replaceAll()->click();
        // The expected text comes from the same replacement on a plain string, which knows no
        // segments.
        QString expected = line;
        expected.replace(QRegularExpression(QStringLiteral("<td id=(\\d+)>セル \\1</td>")), QStringLiteral("<td>\\1</td>"));
        QCOMPARE(e.Text(), QStringLiteral("<html>\r\n") + expected + QStringLiteral("\r\n</html>"));
        // Each cell opens with one such tag, so counting the tags gives the number of
        // replacements.
        QCOMPARE(f.messages(), QStringList{messages::replaced(line.count(QStringLiteral("<td ")))});
        QCOMPARE(e.lineColumn(e.TextLength()).line, 3);
    }
};

QTEST_MAIN(FindRegexTest)
#include "test_findregex.moc"
