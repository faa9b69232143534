// The plain-text search of a document, without a view: the occurrence a range and
// options give, as contract positions, inside long lines and across line breaks.

#include "document/document.h"
#include "document/textsearch.h"

#include <QtTest>

using namespace vorni;

namespace {

// The contract position of what the document's search finds, or -1.
qsizetype found(const Document &d, const QString &needle, qsizetype start, qsizetype end, int options)
{
    const std::optional<std::pair<qsizetype, qsizetype>> m = d.find(needle, start, end, options);
    return m ? d.fromFlat(m->first) : -1;
}

// The same search done the plain way over the contract text.
qsizetype naive(const QString &text, const QString &needle, qsizetype start, qsizetype end, Qt::CaseSensitivity cs)
{
    QString n = needle;
    n.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n')).replace(QChar(0x2029), QLatin1Char('\n'));
    n.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    const qsizetype lo = std::clamp<qsizetype>(std::min(start, end), 0, text.size());
    const qsizetype hi = std::clamp<qsizetype>(std::max(start, end), 0, text.size());
    if (end >= start) {
        const qsizetype at = text.indexOf(n, lo, cs);
        return at >= 0 && at + n.size() <= hi ? at : -1;
    }
    const qsizetype from = hi - n.size();
    if (from < lo)
        return -1;
    const qsizetype at = text.lastIndexOf(n, from, cs);
    return at >= lo ? at : -1;
}

} // namespace

class TextSearchTest : public QObject
{
    Q_OBJECT
private slots:
    void finds_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("needle");
        QTest::addColumn<qsizetype>("start");
        QTest::addColumn<qsizetype>("end");
        QTest::addColumn<int>("options");
        QTest::addColumn<qsizetype>("expected");
        const QString page = QStringLiteral("<p>Word word</p>\n<P>sword words</P>\n");
        QTest::newRow("forward, ignoring case") << page << QStringLiteral("WORD") << qsizetype(0) << qsizetype(100) << 0 << qsizetype(3);
        QTest::newRow("forward, matching case") << page << QStringLiteral("word") << qsizetype(0) << qsizetype(100)
                                                << int(TextSearch::MatchCase) << qsizetype(8);
        QTest::newRow("whole words only") << page << QStringLiteral("word") << qsizetype(9) << qsizetype(100)
                                          << int(TextSearch::WholeWord) << qsizetype(-1);
        QTest::newRow("whole word at a line start") << page << QStringLiteral("p") << qsizetype(5) << qsizetype(100)
                                                    << int(TextSearch::WholeWord) << qsizetype(14);
        QTest::newRow("upward, the last ending by the start")
            << page << QStringLiteral("word") << qsizetype(31) << qsizetype(0) << 0 << qsizetype(27);
        QTest::newRow("upward, cut off by the start") << page << QStringLiteral("words") << qsizetype(31) << qsizetype(0) << 0
                                                      << qsizetype(-1);
        QTest::newRow("across a line break, any kind") << page << QStringLiteral("</p>\r<P>") << qsizetype(0) << qsizetype(100)
                                                       << 0 << qsizetype(12);
        QTest::newRow("not past the end of the range") << page << QStringLiteral("sword") << qsizetype(0) << qsizetype(22) << 0
                                                       << qsizetype(-1);
        QTest::newRow("range beyond the text") << page << QStringLiteral("</P>") << qsizetype(-5) << qsizetype(1000)
                                               << int(TextSearch::MatchCase) << qsizetype(32);
        QTest::newRow("empty needle") << page << QString() << qsizetype(0) << qsizetype(100) << 0 << qsizetype(-1);
        const QString longLine = QString(5000, QLatin1Char('a')) + QStringLiteral("needle") + QString(5000, QLatin1Char('b'));
        QTest::newRow("in a long line") << longLine << QStringLiteral("aneedleb") << qsizetype(0) << qsizetype(20000) << 0
                                        << qsizetype(4999);
        // Inside a line of several thousand characters, where a view cuts its segments.
        const QString cutHere = QString(2047, QLatin1Char('c')) + QStringLiteral("0123456789") + QString(4000, QLatin1Char('d'));
        QTest::newRow("inside a long line") << cutHere << QStringLiteral("c0123456789d") << qsizetype(0) << qsizetype(9000)
                                            << 0 << qsizetype(2046);
        QTest::newRow("inside a long line, upward") << cutHere << QStringLiteral("c0123456789d") << qsizetype(9000)
                                                    << qsizetype(0) << 0 << qsizetype(2046);
        QTest::newRow("whole word inside a long line") << cutHere << QStringLiteral("0123456789") << qsizetype(0)
                                                       << qsizetype(9000) << int(TextSearch::WholeWord) << qsizetype(-1);
        // Across more than one line break, empty lines among them.
        const QString lines = QStringLiteral("a\n\n\nb\nend\n\n");
        QTest::newRow("empty lines") << lines << QStringLiteral("\n\n") << qsizetype(0) << qsizetype(100) << 0 << qsizetype(1);
        QTest::newRow("empty lines, upward") << lines << QStringLiteral("\r\n\r\n") << qsizetype(100) << qsizetype(0) << 0
                                             << qsizetype(13);
        QTest::newRow("a line whole between two breaks") << lines << QStringLiteral("\nb\n") << qsizetype(0) << qsizetype(100)
                                                         << 0 << qsizetype(5);
        QTest::newRow("starting with a break") << lines << QStringLiteral("\nEND") << qsizetype(0) << qsizetype(100) << 0
                                               << qsizetype(8);
        QTest::newRow("not past the range's end") << lines << QStringLiteral("\nend") << qsizetype(0) << qsizetype(12) << 0
                                                  << qsizetype(-1);
        QTest::newRow("matching case across lines") << lines << QStringLiteral("B\nend") << qsizetype(0) << qsizetype(100)
                                                    << int(TextSearch::MatchCase) << qsizetype(-1);
        QTest::newRow("a paragraph separator is a break") << lines << QStringLiteral("b") + QChar(0x2029) + QStringLiteral("e")
                                                          << qsizetype(0) << qsizetype(100) << 0 << qsizetype(7);
        QTest::newRow("across lines, the range starting inside it") << QStringLiteral("ab\ncd") << QStringLiteral("b\nc")
                                                                     << qsizetype(2) << qsizetype(100) << 0 << qsizetype(-1);
        QTest::newRow("across lines, the range ending inside it, upward")
            << QStringLiteral("ab\ncd") << QStringLiteral("b\nc") << qsizetype(4) << qsizetype(0) << 0 << qsizetype(-1);
        QTest::newRow("a range starting inside a CR LF") << lines << QStringLiteral("\n") << qsizetype(2) << qsizetype(100) << 0
                                                         << qsizetype(3);
        QTest::newRow("whole words across a line break") << QStringLiteral("ab\ncd ab\ncd\nx") << QStringLiteral("b\nc")
                                                         << qsizetype(0) << qsizetype(100) << int(TextSearch::WholeWord)
                                                         << qsizetype(-1);
        QTest::newRow("whole words across a line break, found") << QStringLiteral("ab\ncde ab\ncd\nx") << QStringLiteral("ab\ncd")
                                                                << qsizetype(0) << qsizetype(100) << int(TextSearch::WholeWord)
                                                                << qsizetype(8);
        QTest::newRow("whole words across a line break, upward")
            << QStringLiteral("ab\ncd ab\ncde") << QStringLiteral("ab\ncd") << qsizetype(100) << qsizetype(0)
            << int(TextSearch::WholeWord) << qsizetype(0);
        QTest::newRow("whole word at the text's start, upward") << QStringLiteral("word x") << QStringLiteral("word")
                                                                << qsizetype(100) << qsizetype(0) << int(TextSearch::WholeWord)
                                                                << qsizetype(0);
        QTest::newRow("whole word, upward") << page << QStringLiteral("WORD") << qsizetype(1000) << qsizetype(0)
                                            << int(TextSearch::WholeWord) << qsizetype(8);
    }
    void finds()
    {
        QFETCH(QString, text);
        QFETCH(QString, needle);
        QFETCH(qsizetype, start);
        QFETCH(qsizetype, end);
        QFETCH(int, options);
        QFETCH(qsizetype, expected);
        Document d;
        d.setText(text);
        QCOMPARE(found(d, needle, start, end, options), expected);
    }

    // Over a long page with long lines, every search from many starts, both ways, finds
    // what a plain search of the contract text finds.
    void agreesWithAPlainSearch()
    {
        QString text;
        for (int i = 0; i < 300; ++i)
            text += QStringLiteral("<td>項目%1</td>").arg(i % 17) + (i % 50 == 49 ? QStringLiteral("\n") : QString());
        text += QStringLiteral("\n") + QStringLiteral("<TD>x</TD>").repeated(800);
        text += QStringLiteral("\n\n<td>\n\n\n");
        Document d;
        d.setText(text);
        const QString contract = d.Text();
        for (const QString &needle : {QStringLiteral("項目1</td>"), QStringLiteral("</td>\n<td>"), QStringLiteral("<td>x"),
                                      QStringLiteral("\n\n"), QStringLiteral("TD>\n\n<td"), QStringLiteral(">\r\n"),
                                      QStringLiteral("\n<TD>x")}) {
            for (qsizetype start = 0; start < contract.size(); start += 977) {
                for (const qsizetype end : {qsizetype(contract.size()), qsizetype(0), start + 3000, start - 3000}) {
                    for (const int options : {0, int(TextSearch::MatchCase)}) {
                        const Qt::CaseSensitivity cs = options ? Qt::CaseSensitive : Qt::CaseInsensitive;
                        QVERIFY2(found(d, needle, start, end, options) == naive(contract, needle, start, end, cs),
                                 qPrintable(QStringLiteral("%1 from %2 to %3, options %4").arg(needle).arg(start).arg(end).arg(options)));
                    }
                }
            }
        }
    }
};

QTEST_MAIN(TextSearchTest)
#include "test_textsearch.moc"
