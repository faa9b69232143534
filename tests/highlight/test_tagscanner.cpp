/*
 * Feeds tag-soup HTML to scanTags one line at a time and turns the returned spans into a string
 * with one letter per character, so a wrong colour shows up as a wrong letter. The state returned
 * for one line is passed in with the next, which is how tags, values and comments run over line
 * breaks. One table of sources serves two tests: the first compares letters and the final state,
 * the second cuts the lines in two at each position and compares states. A third test does the
 * cutting on random text from random start states.
 */
#include "highlight/tagscanner.h"

#include <QRandomGenerator>
#include <QtTest>

using namespace vorni;

namespace {

// One letter per kind in the expected kind strings; '.' is uncoloured.
QChar letterOf(TagSpanKind kind)
{
    switch (kind) {
    case TagSpanKind::Tag: return u'T';
    case TagSpanKind::AttributeName: return u'N';
    case TagSpanKind::AttributeValue: return u'V';
    case TagSpanKind::Comment: return u'C';
    case TagSpanKind::CharRef: return u'R';
    case TagSpanKind::Doctype: return u'D';
    }
    // Reached for a value outside the enumerators; no expected string holds '?', so such a kind
    // fails the comparison.
    return u'?';
}

// Indexed by the numeric value of the state, so the order must follow the enum. A state added
// without a name here leaves a null pointer at the end of the array.
const char *const kStateNames[kTagScanStateCount] = {
    "Text", "Lt", "LtSlash", "TagName", "InTag", "AttrName", "AfterAttrName", "BeforeValue", "ValueDq",
    "ValueSq", "ValueBare", "Bang", "BangDash", "Comment", "CommentDash", "CommentDashDash", "Declaration",
};

QString nameOf(TagScanState s)
{
    return QString::fromLatin1(kStateNames[int(s)]);
}

// The spans of a line as a kind string of its length, checking on the way that they
// lie in order inside the line, never overlap, and are merged where they touch.
QString kindString(const QString &line, const QList<TagSpan> &spans)
{
    // Positions that no span covers keep the dot, so gaps are compared as well.
    QString kinds(line.size(), u'.');
    int end = 0;
    for (qsizetype i = 0; i < spans.size(); ++i) {
        const TagSpan &s = spans[i];
        // end is where the previous span stopped, and as it starts at 0 this also catches a
        // negative start. Spans 0+3 and 2+2 give "bad span 2+2", since 2 < 3. The message is
        // returned in place of the kinds and so appears in the failed comparison.
        if (s.length <= 0 || s.start < end || s.start + s.length > line.size())
            return QStringLiteral("bad span %1+%2").arg(s.start).arg(s.length);
        // Touching spans of different kinds are fine, as with a reference inside a value; two tag
        // spans 0+2 and 2+1 give "unmerged span at 2".
        if (i > 0 && spans[i - 1].kind == s.kind && spans[i - 1].start + spans[i - 1].length == s.start)
            return QStringLiteral("unmerged span at %1").arg(s.start);
        for (int k = s.start; k < s.start + s.length; ++k)
            kinds[k] = letterOf(s.kind);
        end = s.start + s.length;
    }
    return kinds;
}

QStringList lines(std::initializer_list<const char *> l)
{
    QStringList out;
    for (const char *s : l)
        out << QString::fromUtf8(s);
    return out;
}

} // namespace

class TagScannerTest : public QObject
{
    Q_OBJECT
private slots:
    // Each row: the source lines, the kind string expected for each, and the state
    // after the last line.
    void spansOfEachKind_data()
    {
        QTest::addColumn<QStringList>("source");
        // Needs as many entries as source, because the test reads both with the same index.
        QTest::addColumn<QStringList>("kinds");
        QTest::addColumn<QString>("end");

        QTest::newRow("plain Japanese text") << lines({"こんにちは、世界"}) << lines({"........"}) << "Text";
        QTest::newRow("element with attributes")
            << lines({"<a href=\"x.htm\" target=_top>"}) << lines({"TT.NNNN.VVVVVVV.NNNNNN.VVVVT"}) << "Text";
        // The first three tags touch and have one kind, so they must arrive as a single span of
        // 12; the space before the last slash parts it from "/>".
        QTest::newRow("end tag and self-closing") << lines({"</p><br/><br />"}) << lines({"TTTTTTTTTTTT.TT"}) << "Text";
        // Without its semicolon "&nbsp" stays uncoloured, while a single letter is enough of a
        // name for "&x;".
        QTest::newRow("character references")
            << lines({"&amp; &#12354; &#x3042; &nbsp &# &x;"}) << lines({"RRRRR.RRRRRRRR.RRRRRRRR..........RRR"})
            << "Text";
        QTest::newRow("broken references") << lines({"&; &#; &#x; &#xG; &1a;"}) << lines({"......................"})
                                           << "Text";
        // A space, a digit or a Japanese letter after '<' leaves it as text. In "<<b>" the first
        // '<' is text and the second opens the tag.
        QTest::newRow("less-than in text") << lines({"a < b <3 <あ a<<b>"}) << lines({"..............TTT"}) << "Text";
        QTest::newRow("end-tag-like text") << lines({"</ p>"}) << lines({"....."}) << "Text";
        // The line break settles the pending '<' as text, so "b>" on the next line is no tag.
        QTest::newRow("less-than ends the line") << lines({"a <", "b>"}) << lines({"...", ".."}) << "Text";
        QTest::newRow("spaces around the equals sign") << lines({"<font size = 3>"}) << lines({"TTTTT.NNNN...VT"})
                                                       << "Text";
        QTest::newRow("attributes without values")
            << lines({"<input checked disabled/>"}) << lines({"TTTTTT.NNNNNNN.NNNNNNNNTT"}) << "Text";
        QTest::newRow("Japanese inside attributes")
            << lines({"<p title=\"日本語\" class=見出し>本文</p>"}) << lines({"TT.NNNNN.VVVVV.NNNNN.VVVT..TTTT"})
            << "Text";
        QTest::newRow("reference inside a value")
            << lines({"<a href=\"?a=1&amp;b=2\">"}) << lines({"TT.NNNN.VVVVVRRRRRVVVVT"}) << "Text";
        QTest::newRow("greater-than inside a quoted value")
            << lines({"<a title='1 > 0'>"}) << lines({"TT.NNNNN.VVVVVVVT"}) << "Text";
        QTest::newRow("comment in a line") << lines({"x<!-- a <b> -->y"}) << lines({".CCCCCCCCCCCCCC."}) << "Text";
        // Two dashes followed by a space do not close the comment, but a third dash keeps the
        // closing possible: "--->" ends it.
        QTest::newRow("comment with dashes") << lines({"<!-- a -- b --->x"}) << lines({"CCCCCCCCCCCCCCCC."}) << "Text";
        QTest::newRow("empty comment, then a tag") << lines({"<!----><b>"}) << lines({"CCCCCCCTTT"}) << "Text";
        QTest::newRow("comment over lines")
            << lines({"a<!-- one", "two <p>", "-- > still -->b"}) << lines({".CCCCCCCC", "CCCCCCC", "CCCCCCCCCCCCCC."})
            << "Text";
        // Dashes do not add up across a line break, so the '>' that starts the second line is
        // still comment.
        QTest::newRow("a line break parts the closing dashes")
            << lines({"<!-- a --", ">b", "-->c"}) << lines({"CCCCCCCCC", "CC", "CCC."}) << "Text";
        QTest::newRow("unterminated comment")
            << lines({"<!-- open", "<p>never closed</p>"}) << lines({"CCCCCCCCC", "CCCCCCCCCCCCCCCCCCC"}) << "Comment";
        QTest::newRow("tag over lines")
            << lines({"<img src=\"a.gif\"", "  alt='写真 です'", "  width=10>text"})
            << lines({"TTTT.NNN.VVVVVVV", "..NNN.VVVVVVV", "..NNNNN.VVT...."}) << "Text";
        QTest::newRow("value over lines") << lines({"<a title=\"first", "second\">x"})
                                          << lines({"TT.NNNNN.VVVVVV", "VVVVVVVT."}) << "Text";
        // The line break ends the unquoted value but not the tag, and the empty second line must
        // leave that state alone.
        QTest::newRow("unterminated tag") << lines({"<div id=main", ""}) << lines({"TTTT.NN.VVVV", ""}) << "InTag";
        QTest::newRow("unterminated value") << lines({"<p class=\"a"}) << lines({"TT.NNNNN.VV"}) << "ValueDq";
        // A name cut off by the line break can still take its '=' from the next line.
        QTest::newRow("attribute name at the line's end")
            << lines({"<td nowrap", "=1>"}) << lines({"TTT.NNNNNN", ".VT"}) << "Text";
        QTest::newRow("doctype") << lines({"<!DOCTYPE html>"}) << lines({"DDDDDDDDDDDDDDD"}) << "Text";
        QTest::newRow("doctype over lines")
            << lines({"<!DOCTYPE HTML PUBLIC", "\"-//W3C//DTD HTML 4.01//EN\">x"})
            << lines({"DDDDDDDDDDDDDDDDDDDDD", "DDDDDDDDDDDDDDDDDDDDDDDDDDDD."}) << "Text";
        QTest::newRow("processing instruction") << lines({"<?xml version=\"1.0\"?>"}) << lines({"DDDDDDDDDDDDDDDDDDDDD"})
                                                << "Text";
        QTest::newRow("empty declaration") << lines({"<!>x"}) << lines({"DDD."}) << "Text";
        // "<!-" at the line's end has become a declaration, so the dash on the next line opens no
        // comment and the first '>' closes it.
        QTest::newRow("comment opener cut by the line's end")
            << lines({"<!-", "-x>y"}) << lines({"DDD", "DDD."})
            << "Text";
    }
    void spansOfEachKind()
    {
        QFETCH(QStringList, source);
        QFETCH(QStringList, kinds);
        QFETCH(QString, end);
        TagScanState state = TagScanState::Text;
        for (qsizetype i = 0; i < source.size(); ++i) {
            QList<TagSpan> spans;
            state = scanTags(source[i], state, true, &spans);
            QCOMPARE(kindString(source[i], spans), kinds[i]);
        }
        QCOMPARE(nameOf(state), end);
    }

    // The state carried to the next line is the same whether spans are asked for or
    // not (the colouring of a line and the quick walk down to it must agree), and a
    // line handed over in two pieces at any point ends in the state it ends in whole.
    void stateSurvivesEveryCut_data() { spansOfEachKind_data(); }
    void stateSurvivesEveryCut()
    {
        QFETCH(QStringList, source);
        TagScanState state = TagScanState::Text;
        for (const QString &line : source) {
            QList<TagSpan> spans;
            const TagScanState whole = scanTags(line, state, true, &spans);
            QCOMPARE(nameOf(scanTags(line, state, true)), nameOf(whole));
            // Both ends are included, which makes one piece empty. For "a <" cut at 3, the empty
            // second piece must still apply the line end to the pending '<'.
            for (qsizetype cut = 0; cut <= line.size(); ++cut) {
                const QStringView v(line);
                // Passes false because no line ends at the cut; true would settle a half-read '<'
                // or dash too early.
                const TagScanState mid = scanTags(v.left(cut), state, false);
                QCOMPARE(nameOf(scanTags(v.mid(cut), mid, true)), nameOf(whole));
            }
            state = whole;
        }
    }

    // The same two promises on random text made of the characters that matter.
    void randomTextKeepsThePromises()
    {
        const QString alphabet = QStringLiteral("<>/!-=\"' a&#;x1?\n本");
        // The fixed seed repeats the same texts on each run, so a failure can be reproduced.
        QRandomGenerator random(12345);
        for (int round = 0; round < 3000; ++round) {
            QString text;
            const int length = int(random.bounded(40));
            for (int i = 0; i < length; ++i)
                text += alphabet[int(random.bounded(int(alphabet.size())))];
            // Starts from any state, including ones the table reaches only in mid-line.
            const TagScanState start = TagScanState(random.bounded(kTagScanStateCount));
            for (bool lineEnds : {false, true}) {
                QList<TagSpan> spans;
                const TagScanState whole = scanTags(text, start, lineEnds, &spans);
                // There is no expected string for random text, so this checks just the order,
                // bounds and merging of the spans.
                QVERIFY2(!kindString(text, spans).startsWith(QStringLiteral("bad"))
                             && !kindString(text, spans).startsWith(QStringLiteral("unmerged")),
                         qPrintable(text));
                QCOMPARE(nameOf(scanTags(text, start, lineEnds)), nameOf(whole));
                // The added 1 allows a cut at the very end and keeps the bound above zero for an
                // empty text.
                const int cut = int(random.bounded(int(text.size()) + 1));
                const QStringView v(text);
                QCOMPARE(nameOf(scanTags(v.mid(cut), scanTags(v.left(cut), start, false), lineEnds)), nameOf(whole));
            }
        }
    }
};

QTEST_GUILESS_MAIN(TagScannerTest)
#include "test_tagscanner.moc"
