// The piece map against a naive model: the contract text as one string with CR LF
// line ends. Whatever the edits, across piece boundaries and line breaks alike, the
// document's text, length, positions and flat text agree with the model's.

#include "document/blockstate.h"
#include "document/document.h"

#include <QRandomGenerator>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QtTest>

using namespace vorni;

namespace {

// Checks every position of the document against model; a description of the first
// disagreement, or nothing.
QString disagreement(const Document &d, const QString &model)
{
    if (d.Text() != model)
        return QStringLiteral("Text() differs");
    if (d.TextLength() != model.size())
        return QStringLiteral("TextLength() %1, model %2").arg(d.TextLength()).arg(model.size());
    QString flat = model;
    flat.replace(QStringLiteral("\r\n"), QString(QChar(0x2029)));
    const PieceMap &pieces = d.pieces();
    if (pieces.flatText(0, pieces.flatEnd(), QString(QChar(0x2029))) != flat)
        return QStringLiteral("the flat text differs");
    const QTextDocument *doc = d.document();
    qsizetype line = 1;
    qsizetype column = 1;
    for (qsizetype pos = 0; pos <= model.size(); ++pos) {
        const bool inLineEnd = pos > 0 && model[pos - 1] == QLatin1Char('\r');
        const int q = d.toQt(pos);
        if (!inLineEnd) {
            if (d.fromQt(q) != pos)
                return QStringLiteral("fromQt(toQt(%1)) is %2").arg(pos).arg(d.fromQt(q));
            // The character there is the model's (a line break is one separator).
            if (pos < model.size() && model[pos] != QLatin1Char('\r')) {
                const QChar at = pieces.flatCharAt(pieces.toFlat(q));
                if (at != model[pos])
                    return QStringLiteral("the character at %1 differs").arg(pos);
            }
            const Document::LineColumn lc = d.lineColumn(pos);
            if (lc.line != line || lc.column != column)
                return QStringLiteral("lineColumn(%1) is %2:%3, model %4:%5").arg(pos).arg(lc.line).arg(lc.column).arg(line).arg(column);
        } else if (d.toQt(pos, true) != d.toQt(pos) + 1) {
            return QStringLiteral("toQt(%1, true) does not round up past the CR").arg(pos);
        }
        if (pos < model.size()) {
            if (model[pos] == QLatin1Char('\n')) {
                ++line;
                column = 1;
            } else if (model[pos] != QLatin1Char('\r') && !model[pos].isLowSurrogate()) {
                ++column;
            }
        }
    }
    // No block is too long, no line starts with a piece mark, and the pieces known
    // are the marked blocks.
    std::vector<int> marked;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        if (b.length() - 1 > PieceMap::kLongestPiece)
            return QStringLiteral("block %1 holds %2 characters").arg(b.blockNumber()).arg(b.length() - 1);
        if (b.blockNumber() > 0 && blockstate::continuesLine(b))
            marked.push_back(b.blockNumber());
    }
    if (blockstate::continuesLine(doc->begin()))
        return QStringLiteral("the first block continues nothing");
    if (marked != pieces.pieceBlocks())
        return QStringLiteral("the pieces known are not the marked blocks");
    return QString();
}

QString crLf(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}

void replace(Document &d, QString &model, qsizetype from, qsizetype to, const QString &text)
{
    QTextCursor c(d.document());
    c.setPosition(d.toQt(from));
    c.setPosition(d.toQt(to, true), QTextCursor::KeepAnchor);
    d.replace(c, text, false);
    model = model.left(from) + crLf(text) + model.mid(to);
}

// A position of model not between a CR and its LF.
qsizetype whole(const QString &model, qsizetype pos)
{
    pos = std::clamp<qsizetype>(pos, 0, model.size());
    if (pos > 0 && pos < model.size() && model[pos - 1] == QLatin1Char('\r'))
        --pos;
    return pos;
}

} // namespace

class PieceMapTest : public QObject
{
    Q_OBJECT
private slots:
    void heldAsLoaded_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("pieces");
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("short lines") << QStringLiteral("a\nbc\n\nd") << false;
        QTest::newRow("one long line") << QString(10000, QLatin1Char('x')) << true;
        QTest::newRow("long lines between short ones")
            << QStringLiteral("a\n") + QStringLiteral("<p>word</p> ").repeated(900) + QStringLiteral("\nb\n")
                   + QString(5000, QLatin1Char('y')) + QStringLiteral("\n")
            << true;
        QTest::newRow("surrogates at the cuts") << QStringLiteral("😀").repeated(5000) << true;
        QTest::newRow("just too long") << QString(PieceMap::kLongestPiece + 1, QLatin1Char('z')) << true;
        QTest::newRow("just short enough") << QString(PieceMap::kLongestPiece, QLatin1Char('z')) << false;
    }
    void heldAsLoaded()
    {
        QFETCH(QString, text);
        QFETCH(bool, pieces);
        Document d;
        d.setText(text);
        QCOMPARE(d.holdsPieces(), pieces);
        QVERIFY(!d.isModified());
        const QString why = disagreement(d, crLf(text));
        QVERIFY2(why.isEmpty(), qPrintable(why));
    }

    // Edits at random places, many across piece boundaries: inserted text with line
    // breaks of every kind and long runs, deletions over several pieces and lines.
    void editsAgreeWithTheModel_data()
    {
        QTest::addColumn<quint32>("seed");
        for (quint32 seed : {1u, 2u, 3u, 4u, 5u, 6u})
            QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
    }
    void editsAgreeWithTheModel()
    {
        QFETCH(quint32, seed);
        QRandomGenerator random(seed);
        const QString start = QStringLiteral("<p>a b</p>").repeated(700) + QStringLiteral("\nshort\n")
                              + QString(6000, QLatin1Char('q')) + QStringLiteral("\n😀end");
        Document d;
        d.setText(start);
        QString model = crLf(start);
        const QStringList inserts{QString(),
                                  QStringLiteral("x"),
                                  QStringLiteral("\r\n"),
                                  QStringLiteral("a\rb\nc\r\nd"),
                                  QStringLiteral("😀"),
                                  QString(3000, QLatin1Char('w')),
                                  QStringLiteral("<b>") + QString(5000, QLatin1Char('v')) + QStringLiteral("\n</b>")};
        for (int step = 0; step < 40; ++step) {
            const qsizetype at = whole(model, random.bounded(int(model.size()) + 1));
            qsizetype to = at;
            if (random.bounded(2) == 0)
                to = whole(model, at + random.bounded(6000));
            const QString text = inserts[random.bounded(int(inserts.size()))];
            replace(d, model, at, to, text);
            const QString why = disagreement(d, model);
            QVERIFY2(why.isEmpty(), qPrintable(QStringLiteral("step %1 (%2..%3, %4 characters): %5")
                                                   .arg(step).arg(at).arg(to).arg(text.size()).arg(why)));
        }
        QVERIFY(d.holdsPieces());
    }

    // An undo is a change like any other: what was worked out for the text before it
    // (the pieces, the column counted along a long line) does not outlive it.
    void undoneEditsAgree()
    {
        Document d;
        QString model;
        replace(d, model, 0, 0, QString(16394, QLatin1Char('"')));
        const QString before = model;
        replace(d, model, 16350, 16350, QString(20303, QLatin1Char('~')));
        QCOMPARE(d.lineColumn(28837).column, 28838);
        d.document()->undo();
        d.pieces().forget();
        QCOMPARE(d.Text(), before);
        QCOMPARE(d.lineColumn(16350).column, 16351);
        const QString why = disagreement(d, before);
        QVERIFY2(why.isEmpty(), qPrintable(why));
    }

    // A selection that begins or ends on a piece boundary covers what the contract
    // positions say, and its text has no trace of the boundary.
    void selectionOverABoundary()
    {
        Document d;
        d.setText(QString(PieceMap::kPiece * 3, QLatin1Char('a')));
        QVERIFY(d.continuesLine(1));
        const int boundary = d.document()->findBlockByNumber(1).position();
        const qsizetype contract = d.fromQt(boundary);
        QCOMPARE(d.fromQt(boundary - 1), contract);
        QCOMPARE(d.textBetween(boundary - 3, boundary + 2), QStringLiteral("aaaa"));
        QString model = d.Text();
        replace(d, model, contract - 1, contract + 1, QStringLiteral("XY"));
        QVERIFY(d.Text().contains(QStringLiteral("aXYa")));
        const QString why = disagreement(d, model);
        QVERIFY2(why.isEmpty(), qPrintable(why));
    }
};

QTEST_MAIN(PieceMapTest)
#include "test_piecemap.moc"
