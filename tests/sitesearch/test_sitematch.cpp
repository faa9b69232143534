#include "editor/editorcontrol.h"
#include "sitesearch/filesearch.h"
#include "sitesearch/sitematcher.h"

#include <QApplication>
#include <QtTest>

using namespace vorni;

namespace {

// "start:length" of every occurrence, in order.
QStringList spans(const QList<SiteMatcher::Occurrence> &found)
{
    QStringList out;
    for (const SiteMatcher::Occurrence &o : found)
        out << QStringLiteral("%1:%2").arg(o.start).arg(o.length);
    return out;
}

SiteQuery query(const QString &text, bool matchCase, bool wholeWord, bool regex, const QString &replacement = QString())
{
    SiteQuery q;
    q.text = text;
    q.replacement = replacement;
    q.matchCase = matchCase;
    q.wholeWord = wholeWord;
    q.regex = regex;
    return q;
}

} // namespace

// The matching rules of the search in a folder: plain text as the editor's Find finds
// it, regular expressions over the contract's text, replacement templates, and the
// rows (line, column, editor position, excerpt) an occurrence makes.
class SiteMatchTest : public QObject
{
    Q_OBJECT
private slots:
    // The same occurrences as the editor's Find stepping as Find Next does, in the
    // contract's text and in the same text with '\n' line breaks.
    void plainAgreesWithEditorFind_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("search");
        QTest::addColumn<bool>("matchCase");
        QTest::addColumn<bool>("wholeWord");
        QTest::newRow("case ignored") << "Abc aBC abc" << "abc" << false << false;
        QTest::newRow("match case") << "Abc aBC abc" << "abc" << true << false;
        QTest::newRow("full width, case ignored") << "ＡＢ ａｂ ＡＢ" << "ａｂ" << false << false;
        QTest::newRow("kanji anchor") << "語abd 語ABC 語abc" << "語abc" << false << false;
        QTest::newRow("whole word") << "abcd abc _abc abc_ <abc> abc" << "abc" << false << true;
        QTest::newRow("whole word, kana is a letter") << "かabc abc" << "abc" << false << true;
        QTest::newRow("whole word at line ends") << "abc\r\nabc\r\nxabc" << "abc" << false << true;
        QTest::newRow("no overlap") << "aaaa" << "aa" << false << false;
        QTest::newRow("across lines") << "ab\r\ncd ab\r\ncd" << "b\r\nc" << false << false;
        QTest::newRow("surrogates") << "😀a😀A" << "😀a" << false << false;
        QTest::newRow("german sharp s folds alone") << "Straße STRASSE" << "straße" << false << false;
        QTest::newRow("nothing") << "abc" << "x" << false << false;
    }
    void plainAgreesWithEditorFind()
    {
        QFETCH(QString, text);
        QFETCH(QString, search);
        QFETCH(bool, matchCase);
        QFETCH(bool, wholeWord);
        EditorControl editor;
        editor.setSelText(text);
        const int options = (wholeWord ? EditorControl::WholeWord : 0) | (matchCase ? EditorControl::MatchCase : 0);
        QStringList expected;
        for (qsizetype at = editor.Find(search, 0, editor.TextLength(), options); at >= 0;
             at = editor.Find(search, at + search.size(), editor.TextLength(), options))
            expected << QStringLiteral("%1:%2").arg(at).arg(editor.SelLength());
        const SiteMatcher matcher(query(search, matchCase, wholeWord, false));
        QCOMPARE(spans(matcher.find(text, LineBreaks::CrLf)), expected);
        // With '\n' line breaks the occurrences are the same, at their own positions.
        QString lf = text;
        lf.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        const QList<SiteMatcher::Occurrence> inLf = matcher.find(lf, LineBreaks::Lf);
        QCOMPARE(inLf.size(), expected.size());
        const QList<MatchRow> rows = matchRows(lf, LineBreaks::Lf, inLf);
        QStringList asEditor;
        for (const MatchRow &r : rows)
            asEditor << QStringLiteral("%1:%2").arg(r.start).arg(r.length);
        QCOMPARE(asEditor, expected);
    }

    void regex_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<bool>("matchCase");
        QTest::addColumn<bool>("wholeWord");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("groups of digits") << "a1 b22 c333" << "[a-z](\\d+)" << false << false
                                          << QStringList{"0:2", "3:3", "7:4"};
        QTest::newRow("case ignored") << "ABC abc" << "a.c" << false << false << QStringList{"0:3", "4:3"};
        QTest::newRow("match case") << "ABC abc" << "a.c" << true << false << QStringList{"4:3"};
        QTest::newRow("case ignored beyond ASCII") << "ÄÖ äö" << "äö" << false << false << QStringList{"0:2", "3:2"};
        QTest::newRow("^ and $ per line") << "ab\r\ncab\r\nab" << "^ab$" << false << false << QStringList{"0:2", "9:2"};
        QTest::newRow("dot stops at the line end") << "ab\r\ncd" << "b.*" << false << false << QStringList{"1:1"};
        QTest::newRow("\\R is a line break") << "ab\r\ncd" << "b\\Rc" << false << false << QStringList{"1:4"};
        QTest::newRow("half a line break is none") << "ab\r\ncd" << "\\n" << false << false << QStringList{};
        QTest::newRow("nor ending inside one") << "ab\r\ncd" << "b\\r" << false << false << QStringList{};
        QTest::newRow("empty matches are none") << "abc" << "x*" << false << false << QStringList{};
        QTest::newRow("empty alternative skipped") << "xaxx" << "x*" << false << false << QStringList{"0:1", "2:2"};
        QTest::newRow("whole word, plain rule") << "cat cats _cat cat" << "cat" << false << true
                                                << QStringList{"0:3", "14:3"};
        QTest::newRow("whole word, shorter match inside") << "abc ab" << "ab|abc" << false << true
                                                          << QStringList{"4:2"};
        QTest::newRow("\\w knows kana") << "かな abc" << "\\w+" << false << false << QStringList{"0:2", "3:3"};
        QTest::newRow("no overlap") << "aaaa" << "aa" << false << false << QStringList{"0:2", "2:2"};
    }
    void regex()
    {
        QFETCH(QString, text);
        QFETCH(QString, pattern);
        QFETCH(bool, matchCase);
        QFETCH(bool, wholeWord);
        QFETCH(QStringList, expected);
        const SiteMatcher matcher(query(pattern, matchCase, wholeWord, true));
        QVERIFY(matcher.isValid());
        QCOMPARE(matcher.wantedBreaks(), LineBreaks::CrLf);
        QCOMPARE(spans(matcher.find(text, LineBreaks::CrLf)), expected);
    }

    // The one-page find's use: the first and the last occurrence inside a range.
    void regexInRange()
    {
        const RegexFind find(QStringLiteral("ab+|b"), true, false);
        const QString text = QStringLiteral("abbbb xb");
        QCOMPARE(find.next(text, 0, 8).start, 0);
        // The first match reaches past the end of the range; a shorter one inside it counts.
        const RegexFind::Match m = find.next(text, 0, 2);
        QCOMPARE(m.start, 1);
        QCOMPARE(m.length, 1);
        QCOMPARE(find.last(text, 0, 7, 8).start, 7);
        QCOMPARE(find.last(text, 0, 5, 6).start, 4);
        QVERIFY(!find.next(text, 8, 8).found());
    }

    void badPattern_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<qsizetype>("offset");
        QTest::newRow("open group") << "(abc" << qsizetype(4);
        QTest::newRow("open class") << "a[bc" << qsizetype(4);
        QTest::newRow("nothing to repeat") << "*a" << qsizetype(0);
        QTest::newRow("bad escape late") << "abc\\" << qsizetype(4);
        QTest::newRow("empty") << "" << qsizetype(0);
    }
    void badPattern()
    {
        QFETCH(QString, pattern);
        QFETCH(qsizetype, offset);
        const RegexFind find(pattern, false, false);
        QVERIFY(!find.isValid());
        QVERIFY(!find.error()->message.isEmpty());
        QCOMPARE(find.error()->offset, offset);
        QVERIFY(!find.next(QStringLiteral("abc"), 0, 3).found());
    }

    void replacement_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<qsizetype>("count");
        QTest::newRow("groups swapped") << "(\\w+)@(\\w+)" << "\\2 at \\1" << "me@home x@y" << "home at me y at x"
                                        << qsizetype(2);
        QTest::newRow("whole match and line break") << "<br>" << "\\0\\n" << "a<br>b" << "a<br>\r\nb" << qsizetype(1);
        QTest::newRow("tab and backslash") << "," << "\\t\\\\" << "a,b" << "a\t\\b" << qsizetype(1);
        QTest::newRow("other escapes stay") << "x" << "\\q\\" << "x" << "\\q\\" << qsizetype(1);
        QTest::newRow("group that took no part") << "a(b)?c" << "[\\1]" << "ac abc" << "[] [b]" << qsizetype(2);
        QTest::newRow("across a line break") << "d\\R" << "" << "ad\r\nb" << "ab" << qsizetype(1);
    }
    void replacement()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, replacement);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QFETCH(qsizetype, count);
        const SiteMatcher matcher(query(pattern, false, false, true, replacement));
        QVERIFY(!matcher.replacementError());
        qsizetype replaced = -1;
        QCOMPARE(matcher.replaced(text, LineBreaks::CrLf, replaced), expected);
        QCOMPARE(replaced, count);
        // The editor's way, one occurrence at a time, gives the same replacements.
        const QList<SiteMatcher::Occurrence> each = matcher.replacements(text, LineBreaks::CrLf);
        QString stepwise = text;
        for (auto it = each.crbegin(); it != each.crend(); ++it)
            stepwise.replace(it->start, it->length, it->replacement);
        QCOMPARE(stepwise, expected);
    }

    void plainReplacementIsLiteral()
    {
        const SiteMatcher matcher(query(QStringLiteral("a.b"), false, false, false, QStringLiteral("\\1\\n")));
        qsizetype count = 0;
        QCOMPARE(matcher.replaced(QStringLiteral("a.b axb A.B"), LineBreaks::Lf, count), QStringLiteral("\\1\\n axb \\1\\n"));
        QCOMPARE(count, 2);
    }

    void badReplacement()
    {
        const SiteMatcher matcher(query(QStringLiteral("(a)(b)"), false, false, true, QStringLiteral("x\\2\\3")));
        QVERIFY(matcher.isValid());
        QVERIFY(matcher.replacementError());
        QCOMPARE(matcher.replacementError()->offset, qsizetype(3));
    }

    void rows_data()
    {
        QTest::addColumn<QString>("text"); // '\n' line breaks
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("expected"); // line:column:start:length:excerpt with [mark]
        QTest::newRow("lines and columns") << "ab\nxxab\n\nab ab" << "ab"
                                           << QStringList{"1:1:0:2:[ab]", "2:3:6:2:xx[ab]", "4:1:12:2:[ab] ab",
                                                          "4:4:15:2:ab [ab]"};
        QTest::newRow("surrogate pair is one column") << "😀😀x\nx" << "x"
                                                       << QStringList{"1:3:4:1:😀😀[x]", "2:1:7:1:[x]"};
        QTest::newRow("across lines, marked to the end of the first") << "ab\ncd" << "b\nc"
                                                                      << QStringList{"1:2:1:4:a[b]"};
        QTest::newRow("tabs shown as blanks") << "\tx" << "x" << QStringList{"1:2:1:1: [x]"};
        const QString longLine = QString(300, QLatin1Char('a')) + QStringLiteral("X") + QString(300, QLatin1Char('b'));
        QTest::newRow("long line cut around") << longLine << "X"
                                              << QStringList{QStringLiteral("1:301:300:1:…") + QString(40, QLatin1Char('a'))
                                                             + QStringLiteral("[X]") + QString(119, QLatin1Char('b'))
                                                             + QStringLiteral("…")};
    }
    void rows()
    {
        QFETCH(QString, text);
        QFETCH(QString, search);
        QFETCH(QStringList, expected);
        const SiteMatcher matcher(query(search, true, false, false));
        const QList<MatchRow> rows = matchRows(text, LineBreaks::Lf, matcher.find(text, LineBreaks::Lf));
        QStringList got;
        for (const MatchRow &r : rows) {
            QString shown = r.excerpt;
            shown.insert(r.markStart + r.markLength, QLatin1Char(']'));
            shown.insert(r.markStart, QLatin1Char('['));
            got << QStringLiteral("%1:%2:%3:%4:%5").arg(r.line).arg(r.column).arg(r.start).arg(r.length).arg(shown);
        }
        QCOMPARE(got, expected);
        // The same rows from the contract's text, and from a regular expression.
        const QString crlf = withCrLf(text);
        const SiteMatcher regex(query(QRegularExpression::escape(search).replace(QLatin1String("\\\n"), QLatin1String("\\R")),
                                      true, false, true));
        const QList<MatchRow> again = matchRows(crlf, LineBreaks::CrLf, regex.find(crlf, LineBreaks::CrLf));
        QCOMPARE(again.size(), rows.size());
        for (qsizetype i = 0; i < rows.size(); ++i) {
            QCOMPARE(again[i].line, rows[i].line);
            QCOMPARE(again[i].column, rows[i].column);
            QCOMPARE(again[i].start, rows[i].start);
            QCOMPARE(again[i].length, rows[i].length);
            QCOMPARE(again[i].excerpt, rows[i].excerpt);
        }
    }
};

QTEST_MAIN(SiteMatchTest)
#include "test_sitematch.moc"
