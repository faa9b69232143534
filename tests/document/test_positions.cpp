// The document's positions against a naive model: the contract text as one string with
// CR LF line ends. Whatever the edits, undos and redos, over long lines and line
// breaks alike, the document's text, length, positions, lines and columns agree with
// the model's.

#include "document/document.h"

#include <QRandomGenerator>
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
    if (d.flatText() != flat)
        return QStringLiteral("the flat text differs");
    const QString invariants = d.buffer().checkInvariants();
    if (!invariants.isEmpty())
        return QStringLiteral("the buffer: ") + invariants;
    qsizetype line = 1;
    qsizetype column = 1;
    for (qsizetype pos = 0; pos <= model.size(); ++pos) {
        const bool inLineEnd = pos > 0 && model[pos - 1] == QLatin1Char('\r');
        const qsizetype f = d.toFlat(pos);
        if (!inLineEnd) {
            if (d.fromFlat(f) != pos)
                return QStringLiteral("fromFlat(toFlat(%1)) is %2").arg(pos).arg(d.fromFlat(f));
            // The character there is the model's (a line break is one '\n').
            if (pos < model.size() && model[pos] != QLatin1Char('\r') && d.buffer().at(f) != model[pos])
                return QStringLiteral("the character at %1 differs").arg(pos);
            const Document::LineColumn lc = d.lineColumn(pos);
            if (lc.line != line || lc.column != column)
                return QStringLiteral("lineColumn(%1) is %2:%3, model %4:%5").arg(pos).arg(lc.line).arg(lc.column).arg(line).arg(column);
        } else if (d.toFlat(pos, true) != f + 1) {
            return QStringLiteral("toFlat(%1, true) does not round up past the CR").arg(pos);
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
    if (d.lineCount() != line)
        return QStringLiteral("lineCount() %1, model %2").arg(d.lineCount()).arg(line);
    return QString();
}

QString crLf(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}

void replace(Document &d, QString &model, qsizetype from, qsizetype to, const QString &text)
{
    d.replace(d.toFlat(from), d.toFlat(to, true), text);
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

class PositionsTest : public QObject
{
    Q_OBJECT
private slots:
    void heldAsSet_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("short lines") << QStringLiteral("a\nbc\n\nd");
        QTest::newRow("one long line") << QString(10000, QLatin1Char('x'));
        QTest::newRow("long lines between short ones")
            << QStringLiteral("a\n") + QStringLiteral("<p>word</p> ").repeated(900) + QStringLiteral("\nb\n")
                   + QString(5000, QLatin1Char('y')) + QStringLiteral("\n");
        QTest::newRow("surrogates all along a long line") << QStringLiteral("😀").repeated(5000);
        QTest::newRow("only line breaks") << QStringLiteral("\n\n\n");
        QTest::newRow("many short lines") << QStringLiteral("<td>x</td>\n").repeated(3000);
    }
    void heldAsSet()
    {
        QFETCH(QString, text);
        Document d;
        d.setText(text);
        QVERIFY(!d.isModified());
        const QString why = disagreement(d, crLf(text));
        QVERIFY2(why.isEmpty(), qPrintable(why));
    }

    // Edits at random places, many over long lines: inserted text with line breaks of
    // every kind and long runs, deletions over several lines; undone and redone.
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
        QStringList before;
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
            const QString was = model;
            replace(d, model, at, to, text);
            if (at != to || !text.isEmpty())
                before << was;
            const QString why = disagreement(d, model);
            QVERIFY2(why.isEmpty(), qPrintable(QStringLiteral("step %1 (%2..%3, %4 characters): %5")
                                                   .arg(step).arg(at).arg(to).arg(text.size()).arg(why)));
        }
        // Every step undone gives the text before it, and redone the text after it.
        QStringList after;
        while (!before.isEmpty()) {
            after.prepend(model);
            QVERIFY(d.canUndo());
            d.undo();
            model = before.takeLast();
            const QString why = disagreement(d, model);
            QVERIFY2(why.isEmpty(), qPrintable(QStringLiteral("undo to %1 steps: %2").arg(before.size()).arg(why)));
        }
        QVERIFY(!d.canUndo());
        QVERIFY(!d.isModified());
        for (const QString &next : std::as_const(after)) {
            d.redo();
            QVERIFY2(d.Text() == next, "redo");
        }
        const QString why = disagreement(d, after.last());
        QVERIFY2(why.isEmpty(), qPrintable(why));
    }

    // An undo is a change like any other: the column counted along a long line does
    // not outlive it.
    void undoneEditsAgree()
    {
        Document d;
        QString model;
        replace(d, model, 0, 0, QString(16394, QLatin1Char('"')));
        const QString before = model;
        replace(d, model, 16350, 16350, QString(20303, QLatin1Char('~')));
        QCOMPARE(d.lineColumn(28837).column, 28838);
        d.undo();
        QCOMPARE(d.Text(), before);
        QCOMPARE(d.lineColumn(16350).column, 16351);
        const QString why = disagreement(d, before);
        QVERIFY2(why.isEmpty(), qPrintable(why));
    }

    // A selection deep inside a long line covers what the positions say, also where it
    // runs over a line break into the next line.
    void selectionInsideALongLine()
    {
        Document d;
        d.setText(QString(6144, QLatin1Char('a')) + QStringLiteral("\nbc"));
        QCOMPARE(d.textBetween(2045, 2050), QStringLiteral("aaaaa"));
        QCOMPARE(d.textBetween(6142, 6147), QStringLiteral("aa\r\nbc"));
        QCOMPARE(d.textBetween(6147, 6142), QStringLiteral("aa\r\nbc"));
        QCOMPARE(d.textBetween(6144, 6145), QStringLiteral("\r\n"));
        QCOMPARE(d.textBetween(-4, 3), QStringLiteral("aaa"));
        QCOMPARE(d.textBetween(6146, 9999), QStringLiteral("c"));
        QString model = d.Text();
        replace(d, model, 2047, 2049, QStringLiteral("XY"));
        QVERIFY(d.Text().contains(QStringLiteral("aXYa")));
        const QString why = disagreement(d, model);
        QVERIFY2(why.isEmpty(), qPrintable(why));
    }
};

QTEST_MAIN(PositionsTest)
#include "test_positions.moc"
