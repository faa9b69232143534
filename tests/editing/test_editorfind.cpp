#include "harness.h"
#include "document/linebreaks.h"

#include <QApplication>
#include <QtTest>

using namespace vorni;
using namespace vorni::test;

// The editor's Find as the find dialog relies on it: bounds, direction, options, text
// across line ends, and occurrences wherever the text is read in pieces.
class EditorFindTest : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { QCOMPARE(QApplication::topLevelWidgets().size(), 0); }

    void find_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("search");
        QTest::addColumn<qsizetype>("start");
        QTest::addColumn<qsizetype>("end");
        QTest::addColumn<int>("options");
        QTest::addColumn<qsizetype>("expected");
        using Q = qsizetype;
        const int W = EditorControl::WholeWord;
        const int C = EditorControl::MatchCase;

        QTest::newRow("forward") << "abcabc" << "bc" << Q(0) << Q(6) << 0 << Q(1);
        QTest::newRow("forward from inside") << "abcabc" << "bc" << Q(2) << Q(6) << 0 << Q(4);
        QTest::newRow("forward: must end by the end") << "abcabc" << "bc" << Q(2) << Q(5) << 0 << Q(-1);
        QTest::newRow("forward: end beyond the text") << "abcabc" << "bc" << Q(2) << Q(99) << 0 << Q(4);
        QTest::newRow("forward: start beyond the text") << "abcabc" << "bc" << Q(50) << Q(99) << 0 << Q(-1);
        QTest::newRow("forward: negative start") << "abcabc" << "ab" << Q(-3) << Q(6) << 0 << Q(0);
        QTest::newRow("upward: nearest before") << "ab ab" << "ab" << Q(5) << Q(0) << 0 << Q(3);
        QTest::newRow("upward: not one reaching past the start") << "ab ab" << "ab" << Q(4) << Q(0) << 0 << Q(0);
        QTest::newRow("upward: not one beginning at the start") << "ab ab" << "ab" << Q(3) << Q(0) << 0 << Q(0);
        QTest::newRow("upward: start before it") << "ab ab" << "ab" << Q(2) << Q(0) << 0 << Q(0);
        QTest::newRow("upward: not below the end") << "ab ab" << "ab" << Q(2) << Q(1) << 0 << Q(-1);
        QTest::newRow("upward from 0") << "ab ab" << "ab" << Q(0) << Q(0) << 0 << Q(-1);
        QTest::newRow("upward from a negative start") << "ab ab" << "ab" << Q(-2) << Q(0) << 0 << Q(-1);
        QTest::newRow("upward: start beyond the text") << "ab ab" << "ab" << Q(70) << Q(0) << 0 << Q(3);
        QTest::newRow("case ignored") << "xABC" << "abc" << Q(0) << Q(4) << 0 << Q(1);
        QTest::newRow("case ignored, full width") << "ＡＢ ａｂ" << "ａｂ" << Q(0) << Q(5) << 0 << Q(0);
        // Ignoring case, a search text holding a kanji, kana or digit is found by that character.
        QTest::newRow("case ignored, kanji in it") << "語abd 語ABC" << "語abc" << Q(0) << Q(9) << 0 << Q(5);
        QTest::newRow("case ignored, kanji inside") << "aX本Z X本Y" << "x本y" << Q(0) << Q(9) << 0 << Q(5);
        QTest::newRow("case ignored, kanji at the end") << "ab本 AB本" << "Ab本" << Q(1) << Q(7) << 0 << Q(4);
        QTest::newRow("case ignored, kanji, must fit") << "ab本" << "xab本" << Q(0) << Q(3) << 0 << Q(-1);
        QTest::newRow("case ignored, kanji upward") << "語ABC 語abd" << "語abc" << Q(9) << Q(0) << 0 << Q(0);
        QTest::newRow("case ignored, kanji upward inside") << "X本Y x本y" << "x本Y" << Q(7) << Q(0) << 0 << Q(4);
        QTest::newRow("case ignored, kanji upward, from inside") << "X本Y x本y" << "x本Y" << Q(3) << Q(0) << 0 << Q(0);
        QTest::newRow("case ignored, digit") << "A1 a2 A2" << "a2" << Q(0) << Q(8) << 0 << Q(3);
        QTest::newRow("case ignored, kana and kanji") << "のの語 の語" << "の語" << Q(0) << Q(6) << 0 << Q(1);
        QTest::newRow("match case, kanji") << "語ABC 語abc" << "語abc" << Q(0) << Q(9) << C << Q(5);
        QTest::newRow("match case") << "ABC abc" << "abc" << Q(0) << Q(7) << C << Q(4);
        QTest::newRow("match case upward") << "abc ABC" << "abc" << Q(7) << Q(0) << C << Q(0);
        QTest::newRow("whole word") << "abcd abc" << "abc" << Q(0) << Q(8) << W << Q(5);
        QTest::newRow("whole word: underscore joins") << "abc_ abc" << "abc" << Q(0) << Q(8) << W << Q(5);
        QTest::newRow("whole word: punctuation parts") << "<abc>" << "abc" << Q(0) << Q(5) << W << Q(1);
        QTest::newRow("whole word: line ends part") << "xabc\r\nabc\r\n" << "abc" << Q(0) << Q(11) << W << Q(6);
        QTest::newRow("whole word upward") << "abc abcd" << "abc" << Q(8) << Q(0) << W << Q(0);
        QTest::newRow("whole word and case") << "ABC abcd abc" << "abc" << Q(0) << Q(12) << (W | C) << Q(9);
        QTest::newRow("across a line end") << "ab\r\ncd" << "b\r\nc" << Q(0) << Q(6) << 0 << Q(1);
        QTest::newRow("across a line end, LF typed") << "ab\r\ncd" << "b\nc" << Q(0) << Q(6) << 0 << Q(1);
        QTest::newRow("across two line ends") << "a\r\n\r\nb a\r\n\r\nb" << "a\r\n\r\nb" << Q(1) << Q(14) << 0 << Q(7);
        QTest::newRow("across a line end upward") << "ab\r\ncd ab\r\ncd" << "b\r\nc" << Q(13) << Q(0) << 0 << Q(8);
        QTest::newRow("a line end alone") << "ab\r\ncd" << "\r\n" << Q(0) << Q(6) << 0 << Q(2);
        QTest::newRow("ending in a line end, at the text's end") << "ab\r\n" << "b\r\n" << Q(0) << Q(4) << 0 << Q(1);
        QTest::newRow("end between CR and LF") << "ab\r\ncd" << "b\r\n" << Q(0) << Q(3) << 0 << Q(-1);
        QTest::newRow("positions after line ends count two") << "a\r\nb\r\nxy" << "xy" << Q(0) << Q(8) << 0 << Q(6);
        QTest::newRow("Japanese") << "日本語の日本" << "日本" << Q(1) << Q(6) << 0 << Q(4);

        // A whole-word refusal in one piece, the match in a later one.
        const QString refused = QStringLiteral("needles") + QString(3000, QLatin1Char(' ')) + QStringLiteral("needle");
        QTest::newRow("whole word after a refusal") << refused << "needle" << Q(0) << Q(refused.size()) << W << Q(3007);
        QTest::newRow("whole word upward after a refusal") << QStringLiteral("needle") + QString(3000, QLatin1Char(' ')) + QStringLiteral("xneedle")
                                                           << "needle" << Q(3013) << Q(0) << W << Q(0);
        // Far searches read one copy of the whole text once pieces stop paying.
        constexpr qsizetype F = 1200000;
        const QString far = QString(F, QLatin1Char('x'));
        const QString farText = far + QStringLiteral(" needle xneedle needle ") + QString(10, QLatin1Char('x'));
        QTest::newRow("far forward") << farText << "needle" << Q(0) << Q(farText.size()) << 0 << Q(F + 1);
        QTest::newRow("far forward, whole word") << farText << "needle" << Q(3) << Q(farText.size()) << W << Q(F + 1);
        QTest::newRow("far forward, whole word after a refusal") << farText << "needle" << Q(F + 2) << Q(farText.size()) << W << Q(F + 16);
        QTest::newRow("far forward, whole word, a far refusal") << far + QStringLiteral("xneedle needle") << "needle" << Q(0)
                                                               << Q(F + 14) << W << Q(F + 8);
        QTest::newRow("far forward, bounded") << farText << "needle" << Q(0) << Q(F + 6) << 0 << Q(-1);
        const QString farUp = QStringLiteral("xneedle needle ") + far;
        QTest::newRow("far upward") << farUp << "needle" << Q(farUp.size()) << Q(0) << 0 << Q(8);
        QTest::newRow("far upward, whole word after a refusal") << QStringLiteral("needle xneedle") + far << "needle"
                                                               << Q(F + 14) << Q(0) << W << Q(0);
        QTest::newRow("far upward, bounded") << farUp << "needle" << Q(farUp.size()) << Q(9) << 0 << Q(-1);
        QTest::newRow("far, across a line end") << far + QStringLiteral("a\r\nb") << "a\r\nb" << Q(0) << Q(F + 4) << 0 << Q(F + 0);
        QTest::newRow("far, case") << far + QStringLiteral("NEEDLE needle") << "needle" << Q(0) << Q(F + 13) << C << Q(F + 7);
        QTest::newRow("far, kanji") << far + QStringLiteral("目印xY 目印XYZ") << "目印xyz" << Q(0) << Q(F + 10) << 0 << Q(F + 5);
        QTest::newRow("far upward, kanji") << QStringLiteral("目印XYZ 目印xY") + far << "目印xyz" << Q(F + 10) << Q(0) << 0 << Q(0);
        const QString lines = QString(300, QLatin1Char('x')) + QStringLiteral("\r\n") + QString(300, QLatin1Char('y'));
        QTest::newRow("across a line end in a later piece") << lines << "x\r\ny" << Q(0) << Q(lines.size()) << 0 << Q(299);
    }
    void find()
    {
        QFETCH(QString, text);
        QFETCH(QString, search);
        QFETCH(qsizetype, start);
        QFETCH(qsizetype, end);
        QFETCH(int, options);
        QFETCH(qsizetype, expected);
        Harness h;
        h.start();
        h.setText(text);
        h.select(1, 1);
        QCOMPARE(h.editor().Find(search, start, end, options), expected);
        if (expected < 0) {
            QCOMPARE(h.editor().SelStart(), 1);
            QCOMPARE(h.editor().SelLength(), 1);
        } else {
            QCOMPARE(h.editor().SelStart(), expected);
            QCOMPARE(h.editor().SelText().compare(normaliseLineBreaks(search).replace(QLatin1Char('\n'), QStringLiteral("\r\n")),
                                                  (options & EditorControl::MatchCase) ? Qt::CaseSensitive : Qt::CaseInsensitive),
                     0);
        }
        QCOMPARE(h.editor().Text(), text);
    }

    // The text is read in pieces whose ends must not hide an occurrence: every offset
    // up to past the first few piece ends, forward and upward.
    void occurrenceAtEveryOffset()
    {
        Harness h;
        h.start();
        EditorControl &e = h.editor();
        for (const QString &needle : {QStringLiteral("needle"), QStringLiteral("ne語dLe")}) {
            for (int at = 0; at < 1100; ++at) {
                const QString before = QString(at, QLatin1Char('x'));
                h.setText(before + needle.toUpper() + QStringLiteral("xx"));
                QCOMPARE(e.Find(needle, 0, e.TextLength(), 0), qsizetype(at));
                QCOMPARE(e.Find(needle, e.TextLength(), 0, 0), qsizetype(at));
                h.setText(needle + before + needle);
                QCOMPARE(e.Find(needle, at + 6 + 5, 0, 0), qsizetype(0));
                QCOMPARE(e.Find(needle, 1, e.TextLength(), 0), qsizetype(at + 6));
            }
        }
    }

    // Editor positions count CR LF as two: every position maps to Qt's and back, on
    // long lines, short lines and runs of empty ones.
    void positionMapping_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("mixed") << QStringLiteral("ab\r\n\r\n\r\nc\r\ndefgh\r\n\r\nx");
        QTest::newRow("short lines") << QStringLiteral("a\r\n").repeated(400) + QStringLiteral("end");
        QTest::newRow("empty lines") << QStringLiteral("\r\n").repeated(500);
        QTest::newRow("long and empty") << (QString(300, QLatin1Char('y')) + QStringLiteral("\r\n\r\n\r\n")).repeated(20);
    }
    void positionMapping()
    {
        QFETCH(QString, text);
        Harness h;
        h.start();
        h.setText(text);
        EditorControl &e = h.editor();
        const Document &d = e.textDocument();
        QCOMPARE(e.TextLength(), text.size());
        qsizetype flat = 0;
        for (qsizetype pos = 0; pos <= text.size(); ++pos) {
            const bool insideLineEnd = pos > 0 && pos < text.size() && text[pos - 1] == QLatin1Char('\r') && text[pos] == QLatin1Char('\n');
            if (insideLineEnd) {
                QCOMPARE(d.toFlat(pos, false), flat);
                QCOMPARE(d.toFlat(pos, true), flat + 1);
            } else {
                QCOMPARE(d.toFlat(pos), flat);
                QCOMPARE(d.fromFlat(flat), pos);
            }
            if (pos < text.size() && !(text[pos] == QLatin1Char('\r') && pos + 1 < text.size() && text[pos + 1] == QLatin1Char('\n')))
                ++flat;
        }
    }

    // Edits inside a bulk edit see its own selection; the view's follows at the end.
    void bulkEdit()
    {
        Harness h;
        h.start();
        h.setText(QStringLiteral("a-a-a"));
        EditorControl &e = h.editor();
        int changes = 0;
        connect(&e, &EditorControl::SelChange, this, [&changes] { ++changes; });
        {
            EditorControl::BulkEdit bulk(e);
            QCOMPARE(e.Find(QStringLiteral("a"), 1, 5, 0), 2);
            QVERIFY(e.hasSelection());
            QCOMPARE(e.SelText(), QStringLiteral("a"));
            e.setSelText(QStringLiteral("bb"));
            QCOMPARE(e.SelStart(), 4);
            QCOMPARE(e.Find(QStringLiteral("a"), 4, 6, 0), 5);
            e.setSelText(QStringLiteral("c"));
            QVERIFY(!e.viewport()->updatesEnabled());
            QCOMPARE(changes, 0);
        }
        QVERIFY(e.viewport()->updatesEnabled());
        QVERIFY(changes > 0);
        QCOMPARE(e.Text(), QStringLiteral("a-bb-c"));
        QCOMPARE(e.SelStart(), 6);
        QCOMPARE(e.caretFlat(), qsizetype(6));
        e.Undo();
        QCOMPARE(e.Text(), QStringLiteral("a-a-a"));
    }
};

QTEST_MAIN(EditorFindTest)
#include "test_editorfind.moc"
