// The line buffer against a plain QString holding the same text: positions, lines,
// the text taken back in every form, the blocks' limits, the line states and what the
// listener hears.

#include "textbuffer/textbuffer.h"

#include <QRandomGenerator>
#include <QtTest>

using namespace vorni;

namespace {

using Change = TextBuffer::Change;

// Every line's start and length, lineAt on each side of every break, at(), text()
// in pieces and whole, joined() and the runs, all against model.
QString compare(const TextBuffer &buffer, const QString &model, bool everyPosition = true)
{
    if (QString broken = buffer.checkInvariants(); !broken.isEmpty())
        return QStringLiteral("invariant: ") + broken;
    if (buffer.length() != model.size())
        return QStringLiteral("length %1, model %2").arg(buffer.length()).arg(model.size());
    const QStringList lines = model.split(u'\n');
    if (buffer.lineCount() != lines.size())
        return QStringLiteral("%1 lines, model %2").arg(buffer.lineCount()).arg(lines.size());
    qsizetype start = 0;
    for (int i = 0; i < lines.size(); ++i) {
        if (buffer.lineStart(i) != start)
            return QStringLiteral("line %1 starts at %2, model %3").arg(i).arg(buffer.lineStart(i)).arg(start);
        if (buffer.lineLength(i) != lines[i].size())
            return QStringLiteral("line %1 has %2 characters, model %3").arg(i).arg(buffer.lineLength(i)).arg(lines[i].size());
        if (buffer.lineView(i) != lines[i])
            return QStringLiteral("line %1 reads differently").arg(i);
        // The line's start and its end (the break, or the text's end) belong to it.
        if (buffer.lineAt(start) != i || buffer.lineAt(start + lines[i].size()) != i)
            return QStringLiteral("lineAt around line %1: %2 and %3").arg(i).arg(buffer.lineAt(start)).arg(buffer.lineAt(start + lines[i].size()));
        start += lines[i].size() + 1;
    }
    if (everyPosition) {
        for (qsizetype p = 0; p <= model.size(); ++p)
            if (buffer.at(p) != (p < model.size() ? model.at(p) : QChar()))
                return QStringLiteral("at(%1)").arg(p);
    }
    if (buffer.text() != model)
        return QStringLiteral("text() differs");
    const qsizetype third = model.size() / 3;
    if (buffer.text(third, third + 1) != model.mid(third, third + 1))
        return QStringLiteral("text(%1, %2) differs").arg(third).arg(third + 1);
    QString crlf = model;
    crlf.replace(u'\n', QStringLiteral("\r\n"));
    if (buffer.joined(u"\r\n") != crlf)
        return QStringLiteral("joined(CR LF) differs");
    QString paragraphs = model;
    paragraphs.replace(u'\n', QChar(0x2029));
    if (buffer.joined(u"\u2029") != paragraphs)
        return QStringLiteral("joined(U+2029) differs");
    if (buffer.joined(u"\n") != model)
        return QStringLiteral("joined(LF) differs");
    // The runs from a third of the way give the rest of the text back, each where it says.
    QString runs;
    bool lastEndsLine = true;
    qsizetype expected = third;
    buffer.forEachRun(third, [&](qsizetype at, QStringView run, bool endsLine) {
        if (at != expected)
            lastEndsLine = false, expected = -1;
        runs += run;
        if (endsLine)
            runs += u'\n';
        expected = at + run.size() + (endsLine ? 1 : 0);
        lastEndsLine = endsLine;
        return true;
    });
    if (runs != model.mid(third) || lastEndsLine)
        return QStringLiteral("the runs from %1 differ").arg(third);
    return QString();
}

QString lines(int count, int width, QChar fill = u'x')
{
    QString out;
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            out += u'\n';
        out += QString(width, fill);
    }
    return out;
}

} // namespace

class TestTextBuffer : public QObject
{
    Q_OBJECT

private slots:
    void edits_data();
    void edits();
    void randomEdits();
    void blockLimits_data();
    void blockLimits();
    void smallBlocksMerge();
    void lineStates();
    void appendJoins_data();
    void appendJoins();
    void runsStop();
    void moveKeepsListener();
};

void TestTextBuffer::edits_data()
{
    QTest::addColumn<QString>("initial");
    QTest::addColumn<qsizetype>("position");
    QTest::addColumn<qsizetype>("removed");
    QTest::addColumn<QString>("text");
    // The change the listener hears: position, removed, added, line, linesRemoved, linesAdded.
    QTest::addColumn<QList<qsizetype>>("change");

    using L = QList<qsizetype>;
    QTest::newRow("insert into empty") << QString() << qsizetype(0) << qsizetype(0) << "abc" << L{0, 0, 3, 0, 0, 0};
    QTest::newRow("break into empty") << QString() << qsizetype(0) << qsizetype(0) << "\n" << L{0, 0, 1, 0, 0, 1};
    QTest::newRow("break at a line's start") << "ab\ncd" << qsizetype(3) << qsizetype(0) << "\n" << L{3, 0, 1, 1, 0, 1};
    QTest::newRow("at a break belongs to the line it ends") << "ab\ncd" << qsizetype(2) << qsizetype(0) << "x" << L{2, 0, 1, 0, 0, 0};
    QTest::newRow("break removed joins lines") << "ab\ncd\nef" << qsizetype(2) << qsizetype(1) << "" << L{2, 1, 0, 0, 1, 0};
    QTest::newRow("across lines") << "ab\ncd\nef\ngh" << qsizetype(1) << qsizetype(7) << "X\nY" << L{1, 7, 3, 0, 2, 1};
    QTest::newRow("everything removed") << "ab\ncd\n" << qsizetype(0) << qsizetype(6) << "" << L{0, 6, 0, 0, 2, 0};
    QTest::newRow("after a trailing break") << "ab\n" << qsizetype(3) << qsizetype(0) << "c" << L{3, 0, 1, 1, 0, 0};
    QTest::newRow("trailing break removed") << "ab\n" << qsizetype(2) << qsizetype(1) << "" << L{2, 1, 0, 0, 1, 0};
    QTest::newRow("empty lines") << "\n\n\n" << qsizetype(1) << qsizetype(1) << "\n\n\n" << L{1, 1, 3, 1, 1, 3};
    QTest::newRow("removal past the end is kept within") << "abc" << qsizetype(1) << qsizetype(100) << "" << L{1, 2, 0, 0, 0, 0};
    QTest::newRow("position past the end is the end") << "abc" << qsizetype(9) << qsizetype(0) << "d" << L{3, 0, 1, 0, 0, 0};
    QTest::newRow("across blocks") << lines(300, 10) << qsizetype(640) << qsizetype(1500) << "a\nb" << L{640, 1500, 3, 58, 136, 1};
    QTest::newRow("many lines into a block") << lines(100, 10) << qsizetype(55) << qsizetype(0) << lines(500, 3) << L{55, 0, 1999, 5, 0, 499};
    QTest::newRow("all of many blocks") << lines(1000, 20) << qsizetype(0) << qsizetype(20999) << "" << L{0, 20999, 0, 0, 999, 0};
}

void TestTextBuffer::edits()
{
    QFETCH(QString, initial);
    QFETCH(qsizetype, position);
    QFETCH(qsizetype, removed);
    QFETCH(QString, text);
    QFETCH(QList<qsizetype>, change);

    TextBuffer buffer;
    QList<Change> heard;
    buffer.setListener([&](const Change &c) { heard << c; });
    buffer.append(initial);
    QCOMPARE(compare(buffer, initial), QString());
    QVERIFY(heard.isEmpty()); // append tells nothing

    buffer.replace(position, removed, text);
    QString model = initial;
    const qsizetype at = std::min(position, model.size());
    model.replace(at, std::min(removed, model.size() - at), text);
    QCOMPARE(compare(buffer, model), QString());
    QCOMPARE(heard.size(), 1);
    const Change &c = heard.front();
    QCOMPARE((QList<qsizetype>{c.position, c.removed, c.added, c.line, c.linesRemoved, c.linesAdded}), change);

    buffer.clear();
    QCOMPARE(heard.size(), 1); // clear tells nothing
    QCOMPARE(compare(buffer, QString()), QString());
}

// Edits of every size at random places, from a fixed seed: the buffer keeps its
// invariants and the model's text through splits and merges.
void TestTextBuffer::randomEdits()
{
    QRandomGenerator random(20240611);
    QString model = lines(400, 30);
    TextBuffer buffer;
    buffer.append(model);
    qsizetype heardDelta = 0;
    int heardLines = 0;
    buffer.setListener([&](const Change &c) {
        heardDelta += c.added - c.removed;
        heardLines += c.linesAdded - c.linesRemoved;
    });
    const QString alphabet = QStringLiteral("ab\n\n xyあ");
    for (int step = 0; step < 3000; ++step) {
        const qsizetype position = random.bounded(int(model.size() + 1));
        qsizetype removed = 0;
        QString text;
        switch (random.bounded(6)) {
        case 0: // a long removal
            removed = random.bounded(int(std::min<qsizetype>(model.size() - position, 5000) + 1));
            break;
        case 1: // a long insertion, sometimes one long line
            text = random.bounded(2) ? lines(random.bounded(1, 200), random.bounded(0, 80)) : QString(random.bounded(20000), u'z');
            break;
        default: // typing-sized edits
            removed = random.bounded(int(std::min<qsizetype>(model.size() - position, 3) + 1));
            for (int i = random.bounded(4); i > 0; --i)
                text += alphabet.at(random.bounded(int(alphabet.size())));
        }
        const qsizetype lengthBefore = buffer.length();
        const int linesBefore = buffer.lineCount();
        heardDelta = 0;
        heardLines = 0;
        buffer.replace(position, removed, text);
        model.replace(position, removed, text);
        QCOMPARE(heardDelta, buffer.length() - lengthBefore);
        QCOMPARE(heardLines, buffer.lineCount() - linesBefore);
        const QString broken = buffer.checkInvariants();
        if (!broken.isEmpty())
            QFAIL(qPrintable(QStringLiteral("step %1: %2").arg(step).arg(broken)));
        if (step % 100 == 0 || model.size() < 2000) {
            const QString differs = compare(buffer, model, model.size() < 5000);
            if (!differs.isEmpty())
                QFAIL(qPrintable(QStringLiteral("step %1: %2").arg(step).arg(differs)));
        }
        // Keep the text from growing without bound.
        if (model.size() > 200000) {
            buffer.replace(0, model.size() / 2, QString());
            model.remove(0, model.size() / 2);
        }
    }
    QCOMPARE(compare(buffer, model, false), QString());
}

void TestTextBuffer::blockLimits_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("blocks");

    const int full = TextBuffer::kBlockLines;
    const qsizetype chars = TextBuffer::kBlockChars;
    QTest::newRow("one full block of lines") << lines(full, 5) << 1;
    QTest::newRow("a line more than a block") << lines(full + 1, 5) << 2;
    QTest::newRow("a trailing break is the next block's empty line") << lines(full, 5) + u'\n' << 2;
    // A line with its break exactly the block's characters fills the block.
    QTest::newRow("a line exactly the block's size") << QString(chars - 1, u'a') + u'\n' + u'b' << 2;
    QTest::newRow("a line one over the block's size") << QString(chars, u'a') + u'\n' + u'b' << 2;
    QTest::newRow("a 1 MB line between lines") << QStringLiteral("a\n") + QString(1 << 20, u'm') + QStringLiteral("\nb") << 3;
    QTest::newRow("a 1 MB line alone") << QString(1 << 20, u'm') << 1;
    QTest::newRow("empty lines") << QString(10 * full - 1, u'\n') << 10;
    QTest::newRow("empty text") << QString() << 1;
}

// The blocks a text is cut into, whether it is appended in one piece, in small
// pieces or typed in by replace() at its end; and edits at each block's edges.
void TestTextBuffer::blockLimits()
{
    QFETCH(QString, text);
    QFETCH(int, blocks);

    TextBuffer whole;
    whole.append(text);
    QCOMPARE(compare(whole, text, text.size() < 100000), QString());
    QCOMPARE(whole.blockCount(), blocks);

    TextBuffer pieces;
    for (qsizetype at = 0; at < text.size(); at += 1000)
        pieces.append(QStringView(text).mid(at, 1000));
    QCOMPARE(compare(pieces, text, false), QString());
    QCOMPARE(pieces.blockCount(), blocks);

    TextBuffer replaced;
    for (qsizetype at = 0; at < text.size(); at += 777)
        replaced.replace(replaced.length(), 0, QStringView(text).mid(at, 777));
    QCOMPARE(compare(replaced, text, false), QString());

    // A character put in and taken out again at every line start of the first blocks.
    QString model = text;
    for (int line = 0; line < std::min(whole.lineCount(), 3 * TextBuffer::kBlockLines); ++line) {
        const qsizetype at = whole.lineStart(line);
        whole.replace(at, 0, u"\n");
        model.insert(at, u'\n');
        QVERIFY2(whole.checkInvariants().isEmpty(), qPrintable(whole.checkInvariants()));
        whole.replace(at, 1, u"");
        model.remove(at, 1);
    }
    QCOMPARE(compare(whole, model, false), QString());
}

// Blocks emptied by edits join their neighbours, so that the list does not fill with
// near-empty blocks.
void TestTextBuffer::smallBlocksMerge()
{
    const QString text = lines(100 * TextBuffer::kBlockLines, 40);
    TextBuffer buffer;
    buffer.append(text);
    QCOMPARE(buffer.blockCount(), 100);
    // Every line but each block's first removed, one at a time from the last.
    QString model = text;
    for (int line = buffer.lineCount() - 1; line > 0; --line) {
        if (line % TextBuffer::kBlockLines == 0)
            continue;
        const qsizetype start = buffer.lineStart(line);
        buffer.replace(start - 1, buffer.lineLength(line) + 1, u"");
        model.remove(start - 1, 41);
    }
    QCOMPARE(compare(buffer, model, false), QString());
    QCOMPARE(buffer.lineCount(), 100);
    // 100 short lines fit two blocks; merging as they shrank leaves few more.
    QVERIFY2(buffer.blockCount() <= 4, qPrintable(QString::number(buffer.blockCount())));
}

// A line's state stays with the line where an edit starts; lines an edit brings in
// start unset; lines after the edit keep theirs, wherever the blocks were cut.
void TestTextBuffer::lineStates()
{
    TextBuffer buffer;
    buffer.append(lines(200, 10));
    for (int i = 0; i < 200; ++i) {
        QCOMPARE(buffer.lineState(i), -1);
        buffer.setLineState(i, 1000 + i);
    }
    QCOMPARE(buffer.lineState(-1), -1);
    QCOMPARE(buffer.lineState(200), -1);

    // Within a line: nothing changes.
    buffer.replace(buffer.lineStart(5) + 3, 2, u"typed");
    QCOMPARE(buffer.lineState(5), 1005);
    QCOMPARE(buffer.lineState(6), 1006);

    // Lines put into line 10: it keeps its state, the new ones have none, the rest move.
    buffer.replace(buffer.lineStart(10) + 4, 0, u"a\nb\nc");
    QCOMPARE(buffer.lineState(10), 1010);
    QCOMPARE(buffer.lineState(11), -1);
    QCOMPARE(buffer.lineState(12), -1);
    QCOMPARE(buffer.lineState(13), 1011);

    // Lines 20 to 23 removed from the middle of 20 to the middle of 23: 20 keeps its own.
    buffer.replace(buffer.lineStart(20) + 2, buffer.lineStart(23) + 2 - (buffer.lineStart(20) + 2), u"");
    QCOMPARE(buffer.lineState(20), 1018);
    QCOMPARE(buffer.lineState(21), 1022);

    // Thousands of lines put at line 100's start (blocks are split): the line the edit
    // starts in keeps its state, the rest of it comes after the new breaks with none, and
    // every line after keeps its own.
    QCOMPARE(buffer.lineState(100), 1101);
    buffer.replace(buffer.lineStart(100), 0, lines(5000, 3) + u'\n');
    QCOMPARE(buffer.lineState(99), 1100);
    QCOMPARE(buffer.lineState(100), 1101);
    QCOMPARE(buffer.lineState(5100), -1);
    QCOMPARE(buffer.lineState(5101), 1102);
    QCOMPARE(buffer.lineState(buffer.lineCount() - 1), 1199);
    QVERIFY(buffer.checkInvariants().isEmpty());

    // Appended lines have none; the last line keeps its own.
    const int last = buffer.lineCount() - 1;
    buffer.append(u"x\ny");
    QCOMPARE(buffer.lineState(last), 1199);
    QCOMPARE(buffer.lineState(last + 1), -1);

    // A buffer appended brings its lines' states; its first line joins the last one,
    // which keeps this buffer's state.
    TextBuffer other;
    other.append(u"p\nq\nr");
    other.setLineState(0, 7);
    other.setLineState(1, 8);
    other.setLineState(2, 9);
    buffer.setLineState(last + 1, 5);
    buffer.append(std::move(other));
    QCOMPARE(buffer.lineState(last + 1), 5);
    QCOMPARE(buffer.line(last + 1), QStringLiteral("yp"));
    QCOMPARE(buffer.lineState(last + 2), 8);
    QCOMPARE(buffer.lineState(last + 3), 9);
}

void TestTextBuffer::appendJoins_data()
{
    QTest::addColumn<QStringList>("pieces");

    QTest::newRow("lines across pieces") << QStringList{"ab", "c\nd", "\n", "", "e\n\nf"};
    QTest::newRow("breaks only") << QStringList{"\n", "\n", "\n\n"};
    QTest::newRow("pieces ending with breaks") << QStringList{"a\n", "b\n", "c\n"};
    QTest::newRow("many lines each") << QStringList{lines(150, 7), lines(150, 9), QStringLiteral("\n") + lines(150, 11)};
    QTest::newRow("a long line in pieces") << QStringList{QStringLiteral("a\n") + QString(20000, u'l'), QString(20000, u'l'), QString(30000, u'l') + QStringLiteral("\nz")};
    QTest::newRow("a long line after full blocks") << QStringList{lines(64, 2) + u'\n', QString(40000, u'l')};
    QTest::newRow("empty pieces") << QStringList{"", "", "a", ""};
}

// Pieces appended one after another, and the same pieces each in a buffer of its own
// appended to the first: both read as the pieces put together.
void TestTextBuffer::appendJoins()
{
    QFETCH(QStringList, pieces);
    const QString whole = pieces.join(QString());

    TextBuffer appended;
    for (const QString &piece : pieces)
        appended.append(piece);
    QCOMPARE(compare(appended, whole, whole.size() < 5000), QString());

    TextBuffer joined;
    for (const QString &piece : pieces) {
        TextBuffer part;
        part.append(piece);
        joined.append(std::move(part));
        QCOMPARE(part.length(), 0);
        QCOMPARE(part.checkInvariants(), QString());
    }
    QCOMPARE(compare(joined, whole, whole.size() < 5000), QString());

    // Both stay editable across the joins.
    joined.replace(whole.size() / 2, 1, u"\nX\n");
    QString model = whole;
    model.replace(model.size() / 2, std::min<qsizetype>(1, model.size()), QStringLiteral("\nX\n"));
    QCOMPARE(compare(joined, model, false), QString());
}

void TestTextBuffer::runsStop()
{
    TextBuffer buffer;
    buffer.append(u"ab\n\ncd");
    QList<std::tuple<qsizetype, QString, bool>> runs;
    buffer.forEachRun(1, [&](qsizetype at, QStringView run, bool endsLine) {
        runs.append({at, run.toString(), endsLine});
        return runs.size() < 2;
    });
    const QList<std::tuple<qsizetype, QString, bool>> expected{{1, "b", true}, {3, "", true}};
    QCOMPARE(runs, expected);

    runs.clear();
    buffer.forEachRun(buffer.length(), [&](qsizetype at, QStringView run, bool endsLine) {
        runs.append({at, run.toString(), endsLine});
        return true;
    });
    QCOMPARE(runs, (QList<std::tuple<qsizetype, QString, bool>>{{6, "", false}}));
}

// A text moved into a buffer (a loaded file) leaves that buffer's listener in place
// and the buffer moved from empty and usable.
void TestTextBuffer::moveKeepsListener()
{
    TextBuffer document;
    int heard = 0;
    document.setListener([&](const Change &) { ++heard; });
    TextBuffer loaded;
    loaded.append(lines(300, 4));
    document = std::move(loaded);
    QCOMPARE(heard, 0);
    QCOMPARE(document.lineCount(), 300);
    document.replace(0, 1, u"y");
    QCOMPARE(heard, 1);
    QCOMPARE(compare(loaded, QString()), QString());
    loaded.replace(0, 0, u"a\nb");
    QCOMPARE(compare(loaded, QStringLiteral("a\nb")), QString());
    QCOMPARE(heard, 1);

    TextBuffer constructed(std::move(document));
    QCOMPARE(constructed.lineCount(), 300);
    QCOMPARE(document.length(), 0);
}

QTEST_APPLESS_MAIN(TestTextBuffer)
#include "test_textbuffer.moc"
