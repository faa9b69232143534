#include "harness.h"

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
        QTest::newRow("upward: may reach past the start") << "ab ab" << "ab" << Q(4) << Q(0) << 0 << Q(3);
        QTest::newRow("upward: begins at the start") << "ab ab" << "ab" << Q(3) << Q(0) << 0 << Q(3);
        QTest::newRow("upward: start before it") << "ab ab" << "ab" << Q(2) << Q(0) << 0 << Q(0);
        QTest::newRow("upward: not below the end") << "ab ab" << "ab" << Q(2) << Q(1) << 0 << Q(-1);
        QTest::newRow("upward from 0") << "ab ab" << "ab" << Q(0) << Q(0) << 0 << Q(0);
        QTest::newRow("upward from a negative start") << "ab ab" << "ab" << Q(-2) << Q(0) << 0 << Q(-1);
        QTest::newRow("upward: start beyond the text") << "ab ab" << "ab" << Q(70) << Q(0) << 0 << Q(3);
        QTest::newRow("case ignored") << "xABC" << "abc" << Q(0) << Q(4) << 0 << Q(1);
        QTest::newRow("case ignored, full width") << "ＡＢ ａｂ" << "ａｂ" << Q(0) << Q(5) << 0 << Q(0);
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

        // Occurrences where the text is read in pieces (256, then 512, 1024... characters).
        for (int at : {250, 253, 254, 255, 256, 257, 766, 767, 768, 1790, 1791, 1792, 5000}) {
            const QString text = QString(at, QLatin1Char('x')) + QStringLiteral("needle") + QString(10, QLatin1Char('x'));
            QTest::addRow("forward at %d", at) << text << "needle" << Q(0) << Q(text.size()) << 0 << Q(at);
            QTest::addRow("upward at %d", at) << QStringLiteral("needle") + text << "needle" << Q(text.size() + 6) << Q(0) << 0 << Q(at + 6);
            QTest::addRow("upward to the first, %d", at) << QStringLiteral("needle") + QString(at, QLatin1Char('x'))
                                                         << "needle" << Q(at + 6) << Q(0) << 0 << Q(0);
        }
        // A whole-word refusal in one piece, the match in a later one.
        const QString refused = QStringLiteral("needles") + QString(3000, QLatin1Char(' ')) + QStringLiteral("needle");
        QTest::newRow("whole word after a refusal") << refused << "needle" << Q(0) << Q(refused.size()) << W << Q(3007);
        QTest::newRow("whole word upward after a refusal") << QStringLiteral("needle") + QString(3000, QLatin1Char(' ')) + QStringLiteral("xneedle")
                                                           << "needle" << Q(3013) << Q(0) << W << Q(0);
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
            QCOMPARE(e.textCursor().position(), 0);
            QCOMPARE(changes, 0);
        }
        QVERIFY(e.viewport()->updatesEnabled());
        QVERIFY(changes > 0);
        QCOMPARE(e.Text(), QStringLiteral("a-bb-c"));
        QCOMPARE(e.SelStart(), 6);
        QCOMPARE(e.textCursor().position(), 6);
        e.Undo();
        QCOMPARE(e.Text(), QStringLiteral("a-a-a"));
    }
};

QTEST_MAIN(EditorFindTest)
#include "test_editorfind.moc"
