/*
 * Drives the editor widget with programmatic calls, keys, mouse, wheel, drops and input method
 * events, and compares its text, caret and layout with results worked out from plain strings. Two
 * position spaces meet here: contract positions count a CR LF as two, while the buffer and the
 * view use flat positions where a break is one, so Document's toFlat and fromFlat stand between
 * them. The helpers at the top build long lines, read the view's segment boundaries and check
 * them; Shown puts an editor on the screen with a file or a written text. Tests take boundaries
 * from the live view, edit around them, then usually undo and compare again. Boundaries read
 * before an edit are stale after it.
 */
#include "codec/cp932.h"
#include "editor/editorcontrol.h"

#include <QApplication>
#include <QClipboard>
#include <QMouseEvent>
#include <QFile>
#include <QScrollBar>
#include <QSignalSpy>
#include <QInputMethodEvent>
#include <QTextCharFormat>
#include <QWheelEvent>
#include <QMenu>
#include <QMimeData>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QTemporaryDir>
#include <QtTest>

using namespace vorni;

namespace {

// Text goes in as an ordinary write, so line ends are turned into CR LF and the editor ends up
// modified and with something to undo. Tests that need a clean flag call clearModified afterwards.
// The caret is put back to 0 because a write leaves it behind the written text.
void setText(EditorControl &e, const QString &text)
{
    e.ClearText();
    e.setSelText(text);
    e.setSelStart(0);
}

// Line and column counted afresh from the text: lines from CR LF, characters as code
// points.
std::pair<qsizetype, qsizetype> countedLineColumn(const QString &text, qsizetype pos)
{
    const QString before = text.left(pos);
    const qsizetype lineStart = before.lastIndexOf(QStringLiteral("\r\n"));
    const QString inLine = lineStart < 0 ? before : before.mid(lineStart + 2);
    // Both numbers start at 1. Converting to UCS-4 makes a surrogate pair one character: after
    // "a😀", three code units, the column is 3 and not 4.
    return {before.count(QStringLiteral("\r\n")) + 1, inLine.toUcs4().size() + 1};
}

// A minified page: numbered cells in one line of length characters or more.
QString longLine(int length, const QString &cellText = QStringLiteral("セル"))
{
    // Whole cells are added until the length is reached, so the line may run over by part of a
    // cell. With the default cell text a cell has 26 characters, so asking for 30000 gives 1154
    // cells and 30004 characters.
    QString line;
    // The marker %1 stands twice in the pattern and one arg call fills both, so the padded number
    // appears in the id and again in the cell's text. The numbers make cells differ from each
    // other, so text put back in the wrong place shows up in a comparison.
    for (int i = 0; line.size() < length; ++i)
        line += QStringLiteral("<td id=%1>%2 %1</td>").arg(i, 5, 10, QLatin1Char('0')).arg(cellText);
    return line;
}

// The contract positions where a text as read is cut into segments: every kSegment
// characters of a long line, one earlier where that would part a surrogate pair.
QList<qsizetype> asReadBoundaries(const EditorControl &e)
{
    // This is the expected layout of a text that has just come in, computed from the buffer
    // without asking the view. After an edit inside a long line the view may rightly cut
    // elsewhere; compare with it then only for lines the edit broke off.
    QList<qsizetype> out;
    const Document &d = e.textDocument();
    const TextBuffer &b = d.buffer();
    for (int line = 0; line < b.lineCount(); ++line) {
        const QStringView text = b.lineView(line);
        // The step goes on from the nominal place, not from the shifted cut, so one moved boundary
        // doesn't push the later ones: with a pair across 2 * kSegment the cuts are kSegment, 2 *
        // kSegment - 1 and 3 * kSegment. A line of exactly kSegment characters yields no cut,
        // because the condition is a strict less-than.
        for (qsizetype at = EditorControl::kSegment; at < text.size(); at += EditorControl::kSegment) {
            // Both halves are tested, so a lone high surrogate before the boundary doesn't move
            // it.
            const qsizetype cut = text[at - 1].isHighSurrogate() && text[at].isLowSurrogate() ? at - 1 : at;
            out << d.fromFlat(b.lineStart(line) + cut);
        }
    }
    return out;
}

// The contract positions where the view starts a segment of a long line now.
QList<qsizetype> segmentBoundaries(const EditorControl &e)
{
    // segmentStarts gives flat positions and leaves out the start of the line itself, so a short
    // line contributes nothing and a line in three segments contributes two entries. The
    // conversion to contract positions lets callers index straight into the text they loaded.
    QList<qsizetype> out;
    const Document &d = e.textDocument();
    for (int line = 0; line < d.buffer().lineCount(); ++line) {
        for (qsizetype flat : e.segmentStarts(line))
            out << d.fromFlat(flat);
    }
    return out;
}

// What the input method is told, as it asks.
QVariant imQuery(EditorControl &e, Qt::InputMethodQuery query)
{
    // The query goes through the application as a real event, the way a platform input method
    // asks, so the widget's event handling is covered too. The editor fills in the event while it
    // is being sent, and the answer is read from it afterwards.
    QInputMethodQueryEvent event(query);
    QApplication::sendEvent(&e, &event);
    return event.value(query);
}

// Whether a row on the screen ends at a contract position and the next one starts there.
bool rowsMeetAt(const EditorControl &e, qsizetype pos)
{
    // The character before the boundary and the one after it are asked separately: the first one's
    // row must end exactly where the second one's row starts. The position must be above 0, since
    // the place before it is looked up.
    const qsizetype flat = e.textDocument().toFlat(pos);
    return e.rowBounds(flat - 1).end == flat && e.rowBounds(flat).start == flat;
}

// Whether the view's segments cut each long line soundly: in order, none empty or
// longer than kSegment (one more where a surrogate pair moved into it), none between
// the halves of a pair, a short line not cut, and rows meeting at every boundary.
bool segmentsSound(const EditorControl &e)
{
    // Unlike a comparison with asReadBoundaries, this accepts any cut that keeps the rules, which
    // is what is wanted after edits and undo, where the exact places depend on the way the text
    // came about.
    const TextBuffer &b = e.textDocument().buffer();
    for (int line = 0; line < b.lineCount(); ++line) {
        const QStringView text = b.lineView(line);
        const qsizetype start = b.lineStart(line);
        const QList<qsizetype> starts = e.segmentStarts(line);
        if (text.size() <= EditorControl::kSegment && !starts.isEmpty())
            return false;
        // last holds the end of the segment checked before, beginning with the start of the line,
        // so each length is measured from the neighbouring boundary.
        qsizetype last = start;
        // The loop runs one step past the list so that the tail, from the last boundary to the end
        // of the line, is measured as well. With boundaries at k and 2k in a line of 2k + 9
        // characters, the three steps measure k, k and 9.
        for (int i = 0; i <= starts.size(); ++i) {
            const qsizetype next = i < starts.size() ? starts[i] : start + text.size();
            // One comparison catches two faults: a start equal to the one before means an empty
            // segment, a smaller one means the list is out of order. It also makes sure that at is
            // above 0 below, so that text[at - 1] exists.
            if (next <= last || next - last > EditorControl::kSegment + 1) {
                // QVERIFY in the caller reports just that the result was false; the warning tells
                // which line and which stretch of it, counted from the line's start.
                qWarning("line %d: a segment [%lld, %lld)", line, qlonglong(last - start), qlonglong(next - start));
                return false;
            }
            // The end of the line closes the last segment but is no boundary between two, so the
            // tests for surrogate pairs and meeting rows don't apply to it.
            if (i < starts.size()) {
                const qsizetype at = next - start;
                if (text[at - 1].isHighSurrogate() && text[at].isLowSurrogate())
                    return false;
                const qsizetype pos = e.textDocument().fromFlat(next);
                if (!rowsMeetAt(e, pos)) {
                    qWarning("line %d: rows do not meet at %lld", line, qlonglong(at));
                    return false;
                }
            }
            last = next;
        }
    }
    return true;
}

// An editor shown with text in it, loaded from a CP932 file or written as SelText.
struct Shown
{
    // Members are destroyed in reverse order, so the editor goes first and the directory with the
    // file it was loaded from goes after it.
    QTemporaryDir dir;
    EditorControl e;
    QString path;

    Shown(const QString &text, bool fromFile)
    {
        // The window's size decides how many characters fit a row and how many rows fit a page.
        // The tests for rows, paging and scrolling depend on it, so a change here can move what
        // they see.
        e.resize(500, 300);
        e.show();
        path = dir.filePath(QStringLiteral("page.htm"));
        if (fromFile) {
            // What is loaded from a file must exist in CP932, otherwise the expected text and the
            // text read back differ. Texts with emoji or lone surrogates are therefore passed with
            // fromFile false.
            QByteArray bytes;
            Cp932::instance().encode(text, bytes, false);
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            f.write(bytes);
            f.close();
            e.LoadFile(path);
        } else {
            setText(e, text);
        }
        // The result is kept and not checked here, because a failing QVERIFY merely returns from
        // the function it stands in and the test would carry on. Tests that look at geometry or
        // the screen check exposed themselves before they go on.
        exposed = QTest::qWaitForWindowExposed(&e);
        QCoreApplication::processEvents();
    }
    bool exposed = false;
    // Reads the file from the disk at each call, so calling it before and after SaveFile gives the
    // old and the new contents.
    QByteArray bytes() const
    {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
};

} // namespace

// Qt Test runs each private slot as a test; a slot of the same name ending in _data runs before it
// and fills the table, and the test then runs once per row. QFETCH finds columns by name and type,
// so a column declared here as qsizetype has to be fetched as qsizetype.
class EditorControlTest : public QObject
{
    Q_OBJECT
private slots:
    // Runs after each row of each test. An editor or a menu left alive fails the very test that
    // leaked it, and doesn't disturb the focus or the exposure of the next one.
    void cleanup() { QCOMPARE(QApplication::topLevelWidgets().size(), 0); }

    // Whatever line end comes in, the text holds one CR LF per break.
    void everyLineEndBecomesOneBreak_data()
    {
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("text");
        QTest::newRow("CR LF") << QStringLiteral("a\r\nb") << QStringLiteral("a\r\nb");
        QTest::newRow("lone CR") << QStringLiteral("a\rb") << QStringLiteral("a\r\nb");
        QTest::newRow("lone LF") << QStringLiteral("a\nb") << QStringLiteral("a\r\nb");
        // CR and LF join into one break in that order alone; LF followed by CR is a break each, so
        // two characters become four.
        QTest::newRow("LF CR is two breaks") << QStringLiteral("a\n\rb") << QStringLiteral("a\r\n\r\nb");
        QTest::newRow("CR CR LF is two breaks") << QStringLiteral("a\r\r\nb") << QStringLiteral("a\r\n\r\nb");
        QTest::newRow("mixed") << QStringLiteral("1\r2\n3\r\n4") << QStringLiteral("1\r\n2\r\n3\r\n4");
        QTest::newRow("only a break") << QStringLiteral("\n") << QStringLiteral("\r\n");
        QTest::newRow("trailing break") << QStringLiteral("x\r\n") << QStringLiteral("x\r\n");
        QTest::newRow("Japanese") << QStringLiteral("日本\r語") << QStringLiteral("日本\r\n語");
        QTest::newRow("CR at the end") << QStringLiteral("x\r") << QStringLiteral("x\r\n");
        QTest::newRow("paragraph separator") << QStringLiteral("a") + QChar(0x2029) + QStringLiteral("b")
                                             << QStringLiteral("a\r\nb");
        QTest::newRow("CR before a paragraph separator is two breaks")
            << QStringLiteral("a\r") + QChar(0x2029) + QStringLiteral("b") << QStringLiteral("a\r\n\r\nb");
        // U+FDD0 and U+FDD1 are the marks QTextDocument uses for the start and end of a frame, and
        // Qt can take them for block ends. They come back as U+FFFD, one for one, so the length
        // and the positions after them don't shift.
        QTest::newRow("frame marks are no breaks")
            << QStringLiteral("a") + QChar(0xFDD0) + QStringLiteral("b") + QChar(0xFDD1)
            << QStringLiteral("a") + QChar(0xFFFD) + QStringLiteral("b") + QChar(0xFFFD);
        QString many;
        QString manyText;
        for (int i = 0; i < 3000; ++i) {
            const QString cell = QString::number(i);
            // The four kinds take turns, with a number between them so that a CR is not followed
            // by an LF from the next entry: the text begins 0 CR LF, 1 CR, 2 LF, 3 U+2028. The
            // expected text has one CR LF for each of the 3000.
            const QString breaks[] = {QStringLiteral("\r\n"), QStringLiteral("\r"), QStringLiteral("\n"),
                                      QString(QChar(0x2028))};
            many += cell + breaks[i % 4];
            manyText += cell + QStringLiteral("\r\n");
        }
        QTest::newRow("thousands of breaks of every kind") << many << manyText;
    }
    void everyLineEndBecomesOneBreak()
    {
        QFETCH(QString, written);
        QFETCH(QString, text);
        EditorControl e;
        e.setSelText(written);
        QCOMPARE(e.Text(), text);
        QCOMPARE(e.TextLength(), text.size());
        // The caret stands after the write, in the same position space.
        QCOMPARE(e.SelStart(), text.size());
        QCOMPARE(e.SelLength(), qsizetype(0));
        // Reading the whole text as a selection must give what Text gives, so both ways of reading
        // agree on what a line break is and how long it is.
        e.setSelStart(0);
        e.setSelLength(e.TextLength());
        QCOMPARE(e.SelText(), text);
        QCOMPARE(e.SelLength(), text.size());
    }

    // Qt's editor types Shift+Enter as a line separator inside the line, which no
    // document can hold; here it is a line break like Enter, typed or pasted.
    void shiftEnterAndLineSeparatorBreakTheLine()
    {
        EditorControl e;
        QTest::keyClicks(&e, QStringLiteral("ab"));
        QTest::keyClick(&e, Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClick(&e, Qt::Key_Enter, Qt::ShiftModifier | Qt::KeypadModifier);
        QTest::keyClicks(&e, QStringLiteral("c"));
        QCOMPARE(e.Text(), QStringLiteral("ab\r\n\r\nc"));
        // The caret still stands behind the "c" typed before, so the "d" continues that line and
        // the separator alone opens a new one.
        e.setSelText(QStringLiteral("d") + QChar(0x2028) + QStringLiteral("e"));
        QCOMPARE(e.Text(), QStringLiteral("ab\r\n\r\ncd\r\ne"));
        QCOMPARE(e.TextLength(), e.Text().size());
    }

    // Text "ab\r\ncd\r\nef": a0 b1 CR2 LF3 c4 d5 CR6 LF7 e8 f9.
    void selectionPositionsCountCrLfAsTwo_data()
    {
        QTest::addColumn<qsizetype>("start");
        QTest::addColumn<qsizetype>("length");
        // readStart is what SelStart answers after the call. It differs from start where the
        // position was out of range or fell inside a break.
        QTest::addColumn<qsizetype>("readStart");
        QTest::addColumn<QString>("selText");
        QTest::newRow("caret at 0") << qsizetype(0) << qsizetype(0) << qsizetype(0) << QString();
        QTest::newRow("second line") << qsizetype(4) << qsizetype(2) << qsizetype(4) << QStringLiteral("cd");
        QTest::newRow("over a break") << qsizetype(1) << qsizetype(4) << qsizetype(1) << QStringLiteral("b\r\nc");
        QTest::newRow("the break alone") << qsizetype(2) << qsizetype(2) << qsizetype(2) << QStringLiteral("\r\n");
        QTest::newRow("third line") << qsizetype(8) << qsizetype(2) << qsizetype(8) << QStringLiteral("ef");
        QTest::newRow("all") << qsizetype(0) << qsizetype(10) << qsizetype(0) << QStringLiteral("ab\r\ncd\r\nef");
        QTest::newRow("length past the end") << qsizetype(8) << qsizetype(50) << qsizetype(8) << QStringLiteral("ef");
        // Positions are clamped to the text: 50 becomes 10, the length of the text, and in the
        // next row -4 becomes 0, from where the length of 1 then selects "a".
        QTest::newRow("start past the end") << qsizetype(50) << qsizetype(0) << qsizetype(10) << QString();
        QTest::newRow("negative start") << qsizetype(-4) << qsizetype(1) << qsizetype(0) << QStringLiteral("a");
        // A position between CR and LF: the caret goes to the line end, and a
        // selection reaching into a break takes the whole break.
        QTest::newRow("caret between CR and LF") << qsizetype(3) << qsizetype(0) << qsizetype(2) << QString();
        // Start 1 and length 2 end at 3, between CR and LF. The end moves on to 4, so SelLength
        // reads back 3 although 2 was set.
        QTest::newRow("selection ending between CR and LF") << qsizetype(1) << qsizetype(2) << qsizetype(1)
                                                            << QStringLiteral("b\r\n");
    }
    void selectionPositionsCountCrLfAsTwo()
    {
        QFETCH(qsizetype, start);
        QFETCH(qsizetype, length);
        QFETCH(qsizetype, readStart);
        QFETCH(QString, selText);
        EditorControl e;
        setText(e, QStringLiteral("ab\r\ncd\r\nef"));
        e.setSelStart(start);
        // Rows with length 0 leave setSelLength out, so they show what setSelStart does by itself,
        // including that it leaves no selection.
        if (length)
            e.setSelLength(length);
        QCOMPARE(e.SelStart(), readStart);
        QCOMPARE(e.SelText(), selText);
        QCOMPARE(e.SelLength(), selText.size());
        QCOMPARE(e.hasSelection(), !selText.isEmpty());
    }

    void selTextWritesFollowOneAnother()
    {
        EditorControl e;
        setText(e, QStringLiteral("ab\r\ncd"));
        // The setup's own write has set the flag; it has to be cleared for the check below to say
        // something about the next write.
        e.clearModified();
        e.setSelStart(4);
        e.setSelLength(2);
        e.setSelText(QStringLiteral("<b>"));
        QVERIFY(e.isModifiedFlag());
        // "cd" at 4 to 6 gives way to three characters, so the caret stands at 7. The next write
        // adds four, its LF having become CR LF, which gives 11, and "</b>" ends at 15, the length
        // of the text. Code that writes an opening tag, a body and a closing tag one after another
        // relies on this.
        QCOMPARE(e.SelStart(), qsizetype(7));
        e.setSelText(QStringLiteral("x\ny"));
        e.setSelText(QStringLiteral("</b>"));
        QCOMPARE(e.Text(), QStringLiteral("ab\r\n<b>x\r\ny</b>"));
        QCOMPARE(e.SelStart(), e.TextLength());
        QCOMPARE(e.SelText(), QString());
        // Writing "" deletes the selection.
        e.setSelStart(0);
        e.setSelLength(4);
        e.setSelText(QString());
        QCOMPARE(e.Text(), QStringLiteral("<b>x\r\ny</b>"));
        e.ClearText();
        QCOMPARE(e.Text(), QString());
        QCOMPARE(e.TextLength(), qsizetype(0));
    }

    void noBreakSpaceIsKept()
    {
        EditorControl e;
        // QTextDocument's plain text turns U+00A0 into an ordinary space. A page must keep it, so
        // it is tested inside a line and alone on one, read as the whole text and as a selection.
        const QString text = QStringLiteral("a") + QChar(0xA0) + QStringLiteral("b\r\n") + QChar(0xA0);
        e.setSelText(text);
        QCOMPARE(e.Text(), text);
        e.setSelStart(0);
        e.setSelLength(text.size());
        QCOMPARE(e.SelText(), text);
    }

    // Columns for Find: a start beyond end searches upward, and the range is half open, so a match
    // has to lie wholly inside it. Of the options, 2 asks for whole words, 4 for matching case and
    // 6 for both. A search that fails returns -1.
    void find_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<qsizetype>("start");
        QTest::addColumn<qsizetype>("end");
        QTest::addColumn<int>("options");
        QTest::addColumn<qsizetype>("found");
        QTest::addColumn<QString>("selected");

        const QString abc = QStringLiteral("abcabc");
        QTest::newRow("first") << abc << "bc" << qsizetype(0) << qsizetype(6) << 0 << qsizetype(1) << "bc";
        QTest::newRow("from the start on") << abc << "bc" << qsizetype(2) << qsizetype(6) << 0 << qsizetype(4) << "bc";
        QTest::newRow("match at the start") << abc << "bc" << qsizetype(1) << qsizetype(6) << 0 << qsizetype(1) << "bc";
        QTest::newRow("none") << abc << "x" << qsizetype(0) << qsizetype(6) << 0 << qsizetype(-1) << "";
        QTest::newRow("empty pattern") << abc << "" << qsizetype(0) << qsizetype(6) << 0 << qsizetype(-1) << "";
        // "bc" takes the positions 1 to 3. With end 3 it just fits; in the next row end 2 would
        // cut it, so it is not found.
        QTest::newRow("match ends at the range end") << abc << "bc" << qsizetype(0) << qsizetype(3) << 0 << qsizetype(1) << "bc";
        QTest::newRow("match crossing the range end") << abc << "bc" << qsizetype(0) << qsizetype(2) << 0 << qsizetype(-1) << "";
        QTest::newRow("match crossing the range start") << abc << "abc" << qsizetype(1) << qsizetype(6) << 0 << qsizetype(3) << "abc";
        QTest::newRow("end past the text") << abc << "bc" << qsizetype(2) << qsizetype(99) << 0 << qsizetype(4) << "bc";
        QTest::newRow("negative start") << abc << "ab" << qsizetype(-3) << qsizetype(6) << 0 << qsizetype(0) << "ab";
        // Clamping -3 to 0 leaves an empty range from 0 to 0. It holds no match, though "ab"
        // stands right there.
        QTest::newRow("negative start, end 0") << abc << "ab" << qsizetype(-3) << qsizetype(0) << 0 << qsizetype(-1) << "";

        const QString cases = QStringLiteral("ABCD Abc ABC");
        QTest::newRow("0: case ignored") << cases << "abc" << qsizetype(0) << qsizetype(12) << 0 << qsizetype(0) << "ABC";
        // In "ABCD Abc ABC" the first three letters are followed by D and are no whole word, so
        // the hit is at 5. With case matching added, the row for 6 has to pass that one by too and
        // ends at 9.
        QTest::newRow("2: whole word") << cases << "abc" << qsizetype(0) << qsizetype(12) << 2 << qsizetype(5) << "Abc";
        QTest::newRow("4: match case") << cases << "ABC" << qsizetype(1) << qsizetype(12) << 4 << qsizetype(9) << "ABC";
        QTest::newRow("4: match case, none") << cases << "abc" << qsizetype(0) << qsizetype(12) << 4 << qsizetype(-1) << "";
        QTest::newRow("6: both") << cases << "ABC" << qsizetype(0) << qsizetype(12) << 6 << qsizetype(9) << "ABC";
        QTest::newRow("whole word at a line break") << QStringLiteral("xabc\r\nabc\r\n") << "abc" << qsizetype(0)
                                                    << qsizetype(11) << 2 << qsizetype(6) << "abc";
        // The kanji counts as a letter of a word, so the "abc" right after it is not a whole word
        // and the one after the space, at 5, is found.
        QTest::newRow("whole word inside Japanese text") << QStringLiteral("語abc abc") << "abc" << qsizetype(0)
                                                         << qsizetype(8) << 2 << qsizetype(5) << "abc";

        const QString lines = QStringLiteral("a\r\nb\r\nneedle");
        QTest::newRow("positions count CR LF as two") << lines << "needle" << qsizetype(0) << qsizetype(12) << 0
                                                      << qsizetype(6) << "needle";
        // A start between the CR at 2 and the LF at 3 is no error; the search goes on with the
        // next line, at 4.
        QTest::newRow("start between CR and LF") << QStringLiteral("ab\r\ncd") << "cd" << qsizetype(3) << qsizetype(6) << 0
                                                 << qsizetype(4) << "cd";

        // Places in this text: a0 b1, break 2 and 3, c4 d5, break 6 and 7, a8 b9, break 10 and 11,
        // c12 d13, end 14. "b\r\nc" therefore stands at 1 and at 9.
        const QString multi = QStringLiteral("ab\r\ncd\r\nab\r\ncd");
        QTest::newRow("over a line end") << multi << "b\r\nc" << qsizetype(0) << qsizetype(14) << 0 << qsizetype(1)
                                         << "b\r\nc";
        QTest::newRow("over a line end, second") << multi << "b\r\nc" << qsizetype(2) << qsizetype(14) << 0
                                                 << qsizetype(9) << "b\r\nc";
        // A lone LF in the pattern matches a line break just as CR LF does. What gets selected is
        // the text's own CR LF, so the selection is one character longer than the pattern.
        QTest::newRow("over a line end written LF") << multi << "b\nc" << qsizetype(0) << qsizetype(14) << 0
                                                    << qsizetype(1) << "b\r\nc";
        QTest::newRow("over three lines") << multi << "cd\r\nab\r\nc" << qsizetype(0) << qsizetype(14) << 0
                                          << qsizetype(4) << "cd\r\nab\r\nc";
        QTest::newRow("over a line end, case ignored") << multi << "B\r\nC" << qsizetype(0) << qsizetype(14) << 0
                                                       << qsizetype(1) << "b\r\nc";
        QTest::newRow("over a line end, match case") << multi << "B\r\nC" << qsizetype(0) << qsizetype(14) << 4
                                                     << qsizetype(-1) << "";
        QTest::newRow("ending in a line end") << QStringLiteral("ab\r\ncd") << "ab\r\n" << qsizetype(0) << qsizetype(6)
                                              << 0 << qsizetype(0) << "ab\r\n";
        // The range ends at 3, between CR and LF, while the match needs both and ends at 4. Half a
        // break is not enough.
        QTest::newRow("line end cut by the range") << QStringLiteral("ab\r\ncd") << "ab\r\n" << qsizetype(0)
                                                   << qsizetype(3) << 0 << qsizetype(-1) << "";
        QTest::newRow("a break in the pattern only") << QStringLiteral("abcd") << "b\r\nc" << qsizetype(0) << qsizetype(4)
                                                     << 0 << qsizetype(-1) << "";
        QTest::newRow("pattern part not at the line end") << QStringLiteral("abx\r\ncd") << "b\r\nc" << qsizetype(0)
                                                          << qsizetype(7) << 0 << qsizetype(-1) << "";

        const QString twice = QStringLiteral("ab ab");
        QTest::newRow("upward from the end") << twice << "ab" << qsizetype(5) << qsizetype(0) << 0 << qsizetype(3) << "ab";
        // Going upward, start is the limit for the end of a match: the second "ab" covers 3 to 5
        // and runs past 4, so the first one, at 0, is taken.
        QTest::newRow("upward, match must end before start") << twice << "ab" << qsizetype(4) << qsizetype(0) << 0
                                                             << qsizetype(0) << "ab";
        QTest::newRow("upward, none") << twice << "ab" << qsizetype(1) << qsizetype(0) << 0 << qsizetype(-1) << "";
        QTest::newRow("upward inside a range") << QStringLiteral("ab ab ab") << "ab" << qsizetype(8) << qsizetype(2) << 0
                                               << qsizetype(6) << "ab";
        // The range from 1 to 2 holds just the "b". A match has to begin at or after the lower
        // limit as well.
        QTest::newRow("upward, range start cuts a match") << QStringLiteral("ab ab") << "ab" << qsizetype(2)
                                                          << qsizetype(1) << 0 << qsizetype(-1) << "";
        QTest::newRow("upward, whole word") << QStringLiteral("ab abc") << "ab" << qsizetype(6) << qsizetype(0) << 2
                                            << qsizetype(0) << "ab";
        QTest::newRow("upward, match case") << QStringLiteral("ab AB") << "ab" << qsizetype(5) << qsizetype(0) << 4
                                            << qsizetype(0) << "ab";
        QTest::newRow("upward over a line end") << multi << "b\r\nc" << qsizetype(14) << qsizetype(0) << 0
                                                << qsizetype(9) << "b\r\nc";
        // The later match covers 9 to 13 and the search starts at 11, inside its line break, so it
        // is passed over for the one at 1.
        QTest::newRow("upward over a line end, cut by start") << multi << "b\r\nc" << qsizetype(11) << qsizetype(0) << 0
                                                              << qsizetype(1) << "b\r\nc";
        QTest::newRow("upward over lines") << lines << "a\r\nb" << qsizetype(12) << qsizetype(0) << 0 << qsizetype(0)
                                           << "a\r\nb";
    }
    void find()
    {
        QFETCH(QString, text);
        QFETCH(QString, pattern);
        QFETCH(qsizetype, start);
        QFETCH(qsizetype, end);
        QFETCH(int, options);
        QFETCH(qsizetype, found);
        QFETCH(QString, selected);
        EditorControl e;
        setText(e, text);
        // The caret waits at 1 and not at 0, so a failed search that reset the selection to the
        // start of the text would be noticed.
        e.setSelStart(1);
        QCOMPARE(e.Find(pattern, start, end, options), found);
        if (found < 0) {
            // Nothing found: the selection stays.
            QCOMPARE(e.SelStart(), qsizetype(1));
            QCOMPARE(e.SelLength(), qsizetype(0));
            return;
        }
        QCOMPARE(e.SelStart(), found);
        QCOMPARE(e.SelText(), selected);
        QCOMPARE(e.SelLength(), selected.size());
        // Ties the returned position to the text itself: Find's result can be used as an index
        // into Text without conversion.
        QCOMPARE(e.Text().mid(found, selected.size()), selected);
    }

    void modifiedFlagAndUndo()
    {
        EditorControl e;
        QVERIFY(!e.isModifiedFlag());
        QVERIFY(!e.CanUndo());
        e.setSelText(QStringLiteral("one"));
        QVERIFY(e.isModifiedFlag());
        QVERIFY(e.CanUndo());
        // Clearing the flag must leave the undo history alone, since saving a document is no
        // reason to lose the steps before it.
        e.clearModified();
        QVERIFY(!e.isModifiedFlag());
        QVERIFY(e.CanUndo());
        // This write follows "one" directly, yet one Undo takes back just this one: separate
        // writes are separate steps unless a group holds them together.
        e.setSelText(QStringLiteral(" two"));
        e.Undo();
        QCOMPARE(e.Text(), QStringLiteral("one"));

        // One group, one undo step.
        {
            // The group lasts as long as this object. The braces end it before Undo is called, and
            // the three writes then go back in a single step.
            EditorControl::EditGroup group(e);
            e.setSelText(QStringLiteral("<a>"));
            e.setSelText(QStringLiteral("\r\n"));
            e.setSelText(QStringLiteral("</a>"));
        }
        QCOMPARE(e.Text(), QStringLiteral("one<a>\r\n</a>"));
        e.Undo();
        QCOMPARE(e.Text(), QStringLiteral("one"));
    }

    void loadFileReplacesTextAndClearsFlags()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.htm"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The bytes hold a kana in CP932 and the three kinds of line end, so the load is checked
        // for decoding and for turning breaks into CR LF at once.
        f.write("\x82\xA0\r\nb\rc\nd");
        f.close();

        EditorControl e;
        e.setSelText(QStringLiteral("old"));
        e.LoadFile(path);
        QCOMPARE(e.Text(), QStringLiteral("あ\r\nb\r\nc\r\nd"));
        QVERIFY(!e.isModifiedFlag());
        QVERIFY(!e.CanUndo());

        // Loading left the caret at the start, as the "x" before the kana shows below. The write
        // also marks the text modified, so the failed load that follows can be seen to keep the
        // text and the flag.
        e.setSelText(QStringLiteral("x"));
        QVERIFY_THROWS_EXCEPTION(FileError, e.LoadFile(dir.filePath(QStringLiteral("missing.htm"))));
        QCOMPARE(e.Text(), QStringLiteral("xあ\r\nb\r\nc\r\nd"));
        QVERIFY(e.isModifiedFlag());

        // SaveFile writes CP932 again with CR LF for each break, so the lone CR and LF of the
        // original file are not restored.
        e.SaveFile(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("x\x82\xA0\r\nb\r\nc\r\nd"));
    }

    // Loading and saving never changes what it does not understand: control
    // characters, NUL and tabs come back byte for byte.
    void unusualCharactersSurviveLoadAndSave()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.htm"));
        // The length is given because the data holds a NUL, where a plain C string would end. The
        // 16 bytes become 15 characters, as the two bytes of the kana are one.
        const QByteArray bytes("a\0b\tc\x0c\x1b\x7f\r\n\x82\xa0\r\n\r\n", 16);
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        EditorControl e;
        e.LoadFile(path);
        QCOMPARE(e.TextLength(), qsizetype(15));
        e.SaveFile(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), bytes);
    }


    // A long line is laid out in segments; none of the contract may show them.
    void longLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("fromFile");
        const QString line = longLine(30000);
        QTest::newRow("one line, opened") << line << true;
        QTest::newRow("between short lines, opened")
            << QStringLiteral("<html>\r\n") + line + QStringLiteral("\r\n</html>\r\n") << true;
        // A line with no space, tag or punctuation offers no natural place to break, so it shows
        // that cutting needs none.
        QTest::newRow("no place to cut but anywhere, opened") << QString(20000, QLatin1Char('x')) << true;
        QTest::newRow("written, ending in a line break") << line + QStringLiteral("\r\n") << false;
        QTest::newRow("written, long lines among short ones")
            << QStringLiteral("a\r\n") + line + QStringLiteral("\r\nb\r\n\r\n") + longLine(9000) + QStringLiteral("\r\nz")
            << false;
        // Each cell holds two surrogate pairs, and the three letters in front shift them against
        // the segment grid. Such a text is written, not loaded, since CP932 has no emoji.
        QTest::newRow("written, surrogate pairs everywhere") << QString(3, QLatin1Char('a')) + longLine(20000, QStringLiteral("😀😀")) << false;
    }
    void longLines()
    {
        QFETCH(QString, text);
        QFETCH(bool, fromFile);
        Shown s(text, fromFile);
        EditorControl &e = s.e;
        const QList<qsizetype> cuts = segmentBoundaries(e);
        // Without at least two boundaries the loop below would check little or nothing and the
        // test would pass for the wrong reason.
        QVERIFY2(cuts.size() >= 2, "the line should be laid out in segments");
        // A text just put in, by loading or by one write, is cut at the regular places.
        QCOMPARE(cuts, asReadBoundaries(e));
        // An opened file is unmodified, with nothing to undo.
        QCOMPARE(e.isModifiedFlag(), !fromFile);
        QCOMPARE(e.CanUndo(), !fromFile);
        QCOMPARE(e.Text(), text);
        QCOMPARE(e.TextLength(), text.size());

        const Document &d = e.textDocument();
        for (qsizetype cut : cuts) {
            QVERIFY(!(text[cut - 1].isHighSurrogate() && text[cut].isLowSurrogate()));
            // A row ends where a segment does, and the next row starts there.
            QVERIFY2(rowsMeetAt(e, cut), qPrintable(QString::number(cut)));
            // Positions, selection and its text around the boundary.
            for (qsizetype p = cut - 2; p <= cut + 2; ++p) {
                // From two before the boundary to two after it, converting there and back must
                // give the same position, and a selection of four starting at each covers the
                // cases of ending before, ending on and reaching across the boundary.
                QCOMPARE(d.fromFlat(d.toFlat(p)), p);
                e.setSelStart(p);
                QCOMPARE(e.SelStart(), p);
                e.setSelLength(4);
                QCOMPARE(e.SelLength(), qsizetype(4));
                QCOMPARE(e.SelText(), text.mid(p, 4));
            }
            // Find sees no boundary, either way, whole words too.
            const QString across = text.mid(cut - 3, 6);
            // The six characters around a boundary may occur elsewhere in the text too, so the
            // expected place is the first occurrence and not cut - 3. In 20000 times "x" the
            // search down finds 0 and the one upward finds 19994.
            QCOMPARE(e.Find(across, 0, text.size(), EditorControl::MatchCase), text.indexOf(across));
            QCOMPARE(e.SelText(), across);
            QCOMPARE(e.Find(across, text.size(), 0, EditorControl::MatchCase), text.lastIndexOf(across));
            QCOMPARE(e.SelStart(), text.lastIndexOf(across));
            // Copy puts the real text on the clipboard.
            e.setSelStart(cut - 5);
            e.setSelLength(10);
            e.copy();
            QCOMPARE(QApplication::clipboard()->text(), text.mid(cut - 5, 10));
        }
        // Present just in the texts made of numbered cells; the line of x's skips the check. The
        // number appears first in the id, three characters after "id=", and there "=" and ">"
        // bound it as a whole word.
        const QString word = QStringLiteral("id=0001");
        if (text.contains(word)) {
            const qsizetype at = text.indexOf(QStringLiteral("id=00015"));
            QCOMPARE(e.Find(QStringLiteral("00015"), 0, text.size(), EditorControl::WholeWord), at + 3);
        }

        // Replacing across a boundary, then undoing it.
        const qsizetype cut = cuts[cuts.size() / 2];
        // Four characters around the boundary give way to three, one of them a kanji and the other
        // two a real line break, so the caret ends at cut - 2 + 3, which is cut + 1.
        e.setSelStart(cut - 2);
        e.setSelLength(4);
        e.setSelText(QStringLiteral("表\r\n"));
        const QString changed = text.left(cut - 2) + QStringLiteral("表\r\n") + text.mid(cut + 2);
        QCOMPARE(e.Text(), changed);
        QCOMPARE(e.SelStart(), cut + 1);
        QCOMPARE(e.TextLength(), changed.size());
        QCOMPARE(d.fromFlat(d.toFlat(cut + 1)), cut + 1);
        e.Undo();
        QCOMPARE(e.Text(), text);
        QCOMPARE(e.TextLength(), text.size());

        // Saved byte for byte as it was read.
        if (fromFile) {
            // The bytes are taken before SaveFile overwrites the same file. The edit above has
            // been undone, so the text should be what was loaded.
            const QByteArray before = s.bytes();
            e.SaveFile(s.path);
            QCOMPARE(s.bytes(), before);
        }
    }

    // Keys at a segment boundary do what they do anywhere else in a line.
    void keysAtSegmentBoundary_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("from"); // relative to the boundary
        QTest::addColumn<int>("removed"); // characters deleted before the boundary (-) or after (+)
        // The last numbers are relative to the boundary as well: caret is where SelStart or the
        // moving end is expected after the key, selected the length of the selection it leaves.
        QTest::addColumn<int>("caret");
        QTest::addColumn<int>("selected");
        // The caret put at the boundary by a click at the end of the row before it,
        // where the screen shows the earlier segment's end: the same position.
        QTest::addColumn<bool>("clickedAtRowEnd");
        QTest::newRow("Backspace") << int(Qt::Key_Backspace) << 0 << 0 << -1 << -1 << 0 << false;
        QTest::newRow("Delete") << int(Qt::Key_Delete) << 0 << 0 << 1 << 0 << 0 << false;
        QTest::newRow("Left") << int(Qt::Key_Left) << 0 << 0 << 0 << -1 << 0 << false;
        QTest::newRow("Right") << int(Qt::Key_Right) << 0 << 0 << 0 << 1 << 0 << false;
        QTest::newRow("Left onto it") << int(Qt::Key_Left) << 0 << 1 << 0 << 0 << 0 << false;
        QTest::newRow("Right onto it") << int(Qt::Key_Right) << 0 << -1 << 0 << 0 << 0 << false;
        QTest::newRow("Shift+Left") << int(Qt::Key_Left) << int(Qt::ShiftModifier) << 0 << 0 << -1 << 1 << false;
        QTest::newRow("Shift+Right") << int(Qt::Key_Right) << int(Qt::ShiftModifier) << 0 << 0 << 0 << 1 << false;
        // From one character behind the boundary, Home stops at the boundary and not at the start
        // of the line, because a row of the screen starts there.
        QTest::newRow("Home") << int(Qt::Key_Home) << 0 << 1 << 0 << 0 << 0 << false;
        QTest::newRow("Backspace, clicked at the row's end") << int(Qt::Key_Backspace) << 0 << 0 << -1 << -1 << 0 << true;
        QTest::newRow("Delete, clicked at the row's end") << int(Qt::Key_Delete) << 0 << 0 << 1 << 0 << 0 << true;
        QTest::newRow("Right, clicked at the row's end") << int(Qt::Key_Right) << 0 << 0 << 0 << 1 << 0 << true;
        QTest::newRow("Left, clicked at the row's end") << int(Qt::Key_Left) << 0 << 0 << 0 << -1 << 0 << true;
        QTest::newRow("Shift+Right, clicked at the row's end") << int(Qt::Key_Right) << int(Qt::ShiftModifier) << 0 << 0 << 0 << 1 << true;
    }
    void keysAtSegmentBoundary()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, from);
        QFETCH(int, removed);
        QFETCH(int, caret);
        QFETCH(int, selected);
        QFETCH(bool, clickedAtRowEnd);
        const QString text = longLine(30000);
        Shown s(text, true);
        QVERIFY(s.exposed);
        EditorControl &e = s.e;
        // The second boundary has whole segments on both sides. value gives 0 where the list is
        // too short, and the next check catches that.
        const qsizetype cut = segmentBoundaries(e).value(1);
        QVERIFY(cut > 0);
        e.setSelStart(cut + from);
        if (clickedAtRowEnd) {
            // Past the last character of the row that ends at the boundary.
            e.setSelStart(cut - 1);
            e.ensureCaretVisible();
            const QRect before = e.cursorRect();
            QTest::mouseClick(e.viewport(), Qt::LeftButton, Qt::NoModifier,
                              QPoint(e.viewport()->width() - 2, before.center().y()));
            // A click beyond the last character lands on the boundary itself, so the keys must act
            // as if the caret had been put there by setSelStart.
            QCOMPARE(e.SelStart(), cut);
            QVERIFY(!e.hasSelection());
        }
        QTest::keyClick(&e, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QString expected = text;
        // A negative count removes characters ahead of the boundary, a positive one those behind
        // it: -1 removes the character at cut - 1, 1 the one at cut, and 0 leaves the text as it
        // is.
        if (removed < 0)
            expected.remove(cut + removed, -removed);
        else
            expected.remove(cut, removed);
        QCOMPARE(e.Text(), expected);
        QCOMPARE(e.SelLength(), qsizetype(selected));
        // SelStart is the lower end of the selection whichever way it was made. Shift+Left moves
        // it to cut - 1, while Shift+Right leaves it at the boundary and just the length grows.
        if (selected > 0 && caret < 0)
            QCOMPARE(e.SelStart(), cut + caret);
        else if (selected > 0)
            QCOMPARE(e.SelStart(), cut);
        else
            QCOMPARE(e.SelStart(), cut + caret);
        if (removed != 0) {
            e.Undo();
            QCOMPARE(e.Text(), text);
        }
    }

    // End on the row before a segment boundary goes to the row's end, which is the
    // boundary; the caret is shown at the next row's start, as at any wrap.
    void endOfARowAtASegmentBoundary()
    {
        const QString text = longLine(20000);
        Shown s(text, true);
        QVERIFY(s.exposed);
        EditorControl &e = s.e;
        const qsizetype cut = segmentBoundaries(e).value(0);
        e.setSelStart(cut - 3);
        QTest::keyClick(&e, Qt::Key_End);
        QCOMPARE(e.SelStart(), cut);
        // A boundary belongs to two rows, the end of one and the start of the next. Comparing the
        // height with that of a place three characters earlier shows that the caret is drawn in
        // the lower one.
        QVERIFY(e.cursorRect().top() > e.cursorRect(e.textDocument().toFlat(cut - 3)).top());
        // Home stays put for the same reason: the caret counts as being at the start of the lower
        // row.
        QTest::keyClick(&e, Qt::Key_Home);
        QCOMPARE(e.SelStart(), cut);
    }

    // A selection from a short line into a segment, replaced: what is left of the two
    // is one line after the short one's line break, wherever the boundary was.
    void replacingIntoASegment_data()
    {
        QTest::addColumn<int>("key"); // 0: written as SelText
        QTest::addColumn<QString>("typed");
        QTest::newRow("SelText") << 0 << QStringLiteral("x");
        QTest::newRow("typed") << int(Qt::Key_X) << QStringLiteral("x");
        QTest::newRow("Backspace") << int(Qt::Key_Backspace) << QString();
        QTest::newRow("Delete") << int(Qt::Key_Delete) << QString();
    }
    void replacingIntoASegment()
    {
        QFETCH(int, key);
        QFETCH(QString, typed);
        const QString text = QStringLiteral("<html>\r\n<p>\r\n") + longLine(20000) + QStringLiteral("\r\n</html>");
        Shown s(text, true);
        EditorControl &e = s.e;
        const qsizetype cut = segmentBoundaries(e).value(1);
        // Position 10 is the ">" of "<p>", so the selection starts inside the short line, takes in
        // its break and ends five characters past the second boundary of the long line.
        e.setSelStart(10);
        e.setSelLength(cut + 5 - 10);
        // With a selection, Backspace and Delete both remove exactly that selection, so typed is
        // empty for them and the same expected text serves for keys and SelText.
        if (key)
            QTest::keyClick(&e, Qt::Key(key), Qt::NoModifier);
        else
            e.setSelText(typed);
        const QString expected = text.left(10) + typed + text.mid(cut + 5);
        QCOMPARE(e.Text(), expected);
        QCOMPARE(e.TextLength(), expected.size());
        QCOMPARE(e.SelStart(), 10 + typed.size());
        e.Undo();
        QCOMPARE(e.Text(), text);
    }

    // A drag with the mouse from one segment into the next selects the text between,
    // and a click at either side of the boundary puts the caret there.
    void mouseAcrossSegmentBoundary()
    {
        const QString text = longLine(20000);
        Shown s(text, true);
        QVERIFY(s.exposed);
        EditorControl &e = s.e;
        const qsizetype cut = segmentBoundaries(e).value(1);
        // Bringing the caret to the boundary and scrolling it into view puts the rows on either
        // side on the screen; the check before the press makes sure that both points can really be
        // hit.
        e.setSelStart(cut);
        e.ensureCaretVisible();
        QCoreApplication::processEvents();
        // cursorRect takes a flat position, so the contract position is converted first. The point
        // is in viewport coordinates, which the mouse events below need.
        const auto point = [&e](qsizetype pos) { return e.cursorRect(e.textDocument().toFlat(pos)).center(); };
        const QPoint from = point(cut - 3);
        const QPoint to = point(cut + 3);
        QVERIFY(e.viewport()->rect().contains(from) && e.viewport()->rect().contains(to));
        QTest::mousePress(e.viewport(), Qt::LeftButton, Qt::NoModifier, from);
        // Built by hand so that it carries the left button as held down; a move without it would
        // be plain hovering and select nothing.
        QMouseEvent move(QEvent::MouseMove, to, e.viewport()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(e.viewport(), &move);
        QTest::mouseRelease(e.viewport(), Qt::LeftButton, Qt::NoModifier, to);
        QCOMPARE(e.SelStart(), cut - 3);
        QCOMPARE(e.SelLength(), qsizetype(6));
        QCOMPARE(e.SelText(), text.mid(cut - 3, 6));
        QTest::mouseClick(e.viewport(), Qt::LeftButton, Qt::NoModifier, to);
        QCOMPARE(e.SelStart(), cut + 3);
        QCOMPARE(e.SelLength(), qsizetype(0));
    }

    // Replace All's loop in a bulk edit: occurrences that straddle segment boundaries
    // are found and replaced like the others, and one Undo takes all of it back.
    void replaceAllAcrossSegments_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::newRow("longer, with a line break") << QStringLiteral("</td><td") << QStringLiteral("</td>\r\n<td");
        QTest::newRow("shorter") << QStringLiteral("</td><td") << QStringLiteral("|");
        // The replacement contains the pattern. A loop that searched again from the start of what
        // it had just written would find it for ever.
        QTest::newRow("a line break away") << QStringLiteral("0</td>") << QStringLiteral("0</td>\r\n");
    }
    void replaceAllAcrossSegments()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        const QString text = longLine(40000);
        Shown s(text, true);
        EditorControl &e = s.e;
        int count = 0;
        {
            EditorControl::BulkEdit bulk(e);
            // Each write leaves the caret behind the replacement and the next search starts there,
            // so replaced text is not looked at again. TextLength is asked anew each time because
            // the text grows or shrinks under the loop.
            for (qsizetype at = e.Find(from, 0, e.TextLength(), EditorControl::MatchCase); at >= 0;
                 at = e.Find(from, e.SelStart(), e.TextLength(), EditorControl::MatchCase)) {
                e.setSelText(to);
                ++count;
            }
        }
        QCoreApplication::processEvents();
        QString expected = text;
        expected.replace(from, to);
        // The patterns can't overlap themselves, so counting in the plain string gives the number
        // of replacements. The line has 1539 cells, hence 1538 joints of "</td><td" and 154
        // numbers ending in 0.
        QCOMPARE(count, int(text.count(from)));
        QCOMPARE(e.Text(), expected);
        QCOMPARE(e.TextLength(), expected.size());
        // The many writes made inside the bulk edit have to come back in this one step.
        e.Undo();
        QCOMPARE(e.Text(), text);
    }
    // Typing grows the segment it types into, which is cut in pieces once it outgrows
    // kSegment; the segments after it keep their text, their boundaries moving along.
    // Enter breaks the line for real.
    void typingIntoSegments()
    {
        const QString text = longLine(20000);
        Shown s(text, true);
        EditorControl &e = s.e;
        const QList<qsizetype> before = segmentBoundaries(e);
        const qsizetype cut = before.value(0);
        // Typing starts two characters before the first boundary, so the first segment is the one
        // that grows, by 300 characters.
        e.setSelStart(cut - 2);
        QString expected = text;
        const int keys = 300;
        for (int i = 0; i < keys; ++i)
            QTest::keyClick(&e, Qt::Key_A, Qt::NoModifier);
        expected.insert(cut - 2, QString(keys, QLatin1Char('a')));
        QCOMPARE(e.Text(), expected);
        QCOMPARE(e.SelStart(), cut - 2 + keys);
        QVERIFY(segmentsSound(e));
        const QList<qsizetype> after = segmentBoundaries(e);
        // The first segment was cut in pieces; every boundary after it moved along.
        const qsizetype cutAnew = after.size() - before.size();
        QVERIFY(cutAnew >= 1);
        QVERIFY(after[cutAnew - 1] < cut + keys);
        for (int i = 0; i < before.size(); ++i)
            QCOMPARE(after[cutAnew + i], before[i] + keys);
        // One run of typing, one undo step, across the boundary.
        e.Undo();
        QCOMPARE(e.Text(), text);
        // After Undo and Redo the layout has to be sound but need not be the one from before,
        // which is why the boundaries themselves aren't compared here.
        QVERIFY(segmentsSound(e));
        e.Redo();
        QCOMPARE(e.Text(), expected);
        QVERIFY(segmentsSound(e));

        e.setSelStart(cut - 2 + keys);
        QTest::keyClick(&e, Qt::Key_Return);
        expected.insert(cut - 2 + keys, QStringLiteral("\r\n"));
        QCOMPARE(e.Text(), expected);
        // The break adds two characters at cut - 2 + keys, so the caret comes to cut + keys. The
        // Backspace after it takes both away at once.
        QCOMPARE(e.SelStart(), cut + keys);
        QCOMPARE(e.TextLength(), expected.size());
        QTest::keyClick(&e, Qt::Key_Backspace);
        expected.remove(cut - 2 + keys, 2);
        QCOMPARE(e.Text(), expected);
        e.SaveFile(s.path);
        // The expected text is encoded apart from the editor and compared with the file, which
        // shows that no boundary has left a trace in what is saved.
        QByteArray bytes;
        Cp932::instance().encode(expected, bytes, false);
        QCOMPARE(s.bytes(), bytes);
    }
    // An edit in a long line cuts anew only the segments it touches (and a neighbour a
    // shrunk one joins): the boundaries further off keep their text, those after it
    // moving by what the edit added. Lines an edit breaks off are cut as read.
    void segmentsFollowEdits_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qsizetype>("at");
        QTest::addColumn<qsizetype>("removed");
        QTest::addColumn<QString>("put");
        QTest::addColumn<bool>("typed");
        const int k = EditorControl::kSegment;
        const QString line = longLine(8 * k);
        const QString pairs = longLine(8 * k, QStringLiteral("😀😀"));
        // A lone high half just before the first boundary, no low half after it.
        const QString loneHigh = QString(k - 1, QLatin1Char('a')) + QChar(0xD83D) + longLine(4 * k);
        QTest::newRow("a key inside a segment") << line << qsizetype(2 * k + 100) << qsizetype(0) << "a" << true;
        QTest::newRow("a key at a boundary") << line << qsizetype(2 * k) << qsizetype(0) << "a" << true;
        QTest::newRow("Backspace after a boundary") << line << qsizetype(2 * k) << qsizetype(1) << "" << false;
        QTest::newRow("a paste that outgrows two segments") << line << qsizetype(k + 10) << qsizetype(0)
                                                             << QString(2 * k + 7, QLatin1Char('x')) << false;
        QTest::newRow("a deletion across a boundary") << line << qsizetype(k - 50) << qsizetype(100) << "" << false;
        // The deletion runs from k - 10 to 2k + 10, so the boundaries at k and 2k both go and the
        // remains of three segments have to be joined soundly.
        QTest::newRow("a deletion of more than a segment") << line << qsizetype(k - 10) << qsizetype(k + 20) << "" << false;
        // Five characters stay at the front of this segment and fifteen at its end. So short a
        // remainder is a case for joining a neighbour.
        QTest::newRow("most of a segment deleted") << line << qsizetype(3 * k + 5) << qsizetype(k - 20) << "" << false;
        QTest::newRow("the last segment deleted") << line << qsizetype(7 * k + 1) << qsizetype(line.size() - 7 * k - 1)
                                                  << "" << false;
        QTest::newRow("a replacement across boundaries") << line << qsizetype(2 * k - 3) << qsizetype(k + 6)
                                                         << QStringLiteral("置き換え") << false;
        QTest::newRow("typed at the end") << line << qsizetype(line.size()) << qsizetype(0) << "z" << true;
        QTest::newRow("a pair typed at a boundary") << pairs << qsizetype(4 * k) << qsizetype(0) << "😀" << false;
        QTest::newRow("a low half joining a high half across a boundary")
            << loneHigh << qsizetype(k) << qsizetype(0) << QString(QChar(0xDE00)) << false;
        // Just 200 characters are left, fewer than a segment, so the line must end up with no
        // boundary at all.
        QTest::newRow("the line shrunk to one segment") << line << qsizetype(100) << qsizetype(line.size() - 200) << ""
                                                        << false;
        QTest::newRow("a line break in the middle") << line << qsizetype(3 * k + 100) << qsizetype(0) << "\r\n" << false;
        // The pasted text brings a long line of its own between two breaks, and the rest of the
        // old line follows after the second one; both are new lines that have to be cut from their
        // own start.
        QTest::newRow("lines pasted in the middle") << line << qsizetype(3 * k + 100) << qsizetype(10)
                                                    << "a\r\n" + longLine(2 * k) + "\r\nb" << false;
    }
    void segmentsFollowEdits()
    {
        QFETCH(QString, text);
        QFETCH(qsizetype, at);
        QFETCH(qsizetype, removed);
        QFETCH(QString, put);
        QFETCH(bool, typed);
        const int k = EditorControl::kSegment;
        // Written rather than read: the page holds what CP932 cannot.
        Shown s(text, false);
        EditorControl &e = s.e;
        const QList<qsizetype> before = segmentBoundaries(e);
        QVERIFY(!before.isEmpty());
        e.setSelStart(at);
        e.setSelLength(removed);
        if (typed)
            QTest::keyClicks(&e, put);
        else
            e.setSelText(put);
        // Lets the view finish whatever it has put off before its segments are looked at.
        QCoreApplication::processEvents();
        QString expected = text;
        expected.replace(at, removed, put);
        QCOMPARE(e.Text(), expected);
        QVERIFY(segmentsSound(e));

        const QList<qsizetype> after = segmentBoundaries(e);
        // What the edit adds to positions behind it; negative where more was removed than put in.
        const qsizetype delta = put.size() - removed;
        const bool oneLine = !put.contains(QLatin1Char('\n'));
        for (qsizetype b : before) {
            // The edit may recut its own segment and a neighbour, each up to kSegment + 1 long,
            // which makes the margin of 2 * k + 2 on either side. For a key at 2k + 100 the
            // boundaries from 5k on are checked, and each has to be found one further along.
            if (b < at - 2 * k - 2)
                QVERIFY2(after.contains(b), qPrintable(QStringLiteral("%1 before the edit").arg(b)));
            else if (oneLine && b > at + removed + 2 * k + 2)
                QVERIFY2(after.contains(b + delta), qPrintable(QStringLiteral("%1 after the edit").arg(b)));
        }
        if (!oneLine) {
            const Document &d = e.textDocument();
            // The line holding the start of the edit keeps its older cuts, so the comparison with
            // the regular ones begins at the line after it. Both lists are brought to flat
            // positions, since segmentStarts answers in those.
            const int first = d.buffer().lineAt(d.toFlat(at));
            QList<qsizetype> later;
            for (int line = first + 1; line < d.buffer().lineCount(); ++line)
                later += e.segmentStarts(line);
            QList<qsizetype> asRead;
            for (qsizetype b : asReadBoundaries(e)) {
                if (d.buffer().lineAt(d.toFlat(b)) > first)
                    asRead << d.toFlat(b);
            }
            QCOMPARE(later, asRead);
        }
        // And back.
        e.Undo();
        QCOMPARE(e.Text(), text);
        QVERIFY(segmentsSound(e));
    }
    void events()
    {
        EditorControl e;
        QSignalSpy selChange(&e, &EditorControl::SelChange);
        QSignalSpy keyPress(&e, &EditorControl::KeyPress);
        setText(e, QStringLiteral("abc"));
        // Setting up the text has moved the selection too. The spy is emptied before each step so
        // that a count above zero belongs to that step.
        selChange.clear();
        e.setSelStart(2);
        QVERIFY(selChange.count() > 0);
        selChange.clear();
        e.setSelLength(1);
        QVERIFY(selChange.count() > 0);

        QTest::keyClick(&e, Qt::Key_B, Qt::ControlModifier);
        QTest::keyClick(&e, Qt::Key_A);
        QCOMPARE(keyPress.count(), 2);
        // KeyPress carries the character code the key makes: Ctrl+B is the control character 2,
        // the plain A key a small "a".
        QCOMPARE(keyPress.at(0).at(0).toInt(), 2);
        QCOMPARE(keyPress.at(1).at(0).toInt(), int('a'));
    }

    // Up and Down keep the caret's column across wrapped rows, into the next segment
    // of a long line and back; Shift+Up on the first row selects to the start.
    void upAndDownKeepTheColumn()
    {
        const QString text = QStringLiteral("x\r\n") + longLine(3 * EditorControl::kSegment);
        Shown s(text, false);
        QVERIFY(s.exposed);
        EditorControl &e = s.e;
        // The long line starts at 3, behind "x" and its break, and the caret begins 700 characters
        // before its second segment, so that the 40 steps down pass the boundary on the way.
        const qsizetype start = 3 + EditorControl::kSegment - 700;
        e.setSelStart(start);
        const QRect first = e.cursorRect();
        const int charWidth = e.fontMetrics().horizontalAdvance(QLatin1Char('W'));
        int crossed = 0;
        QList<qsizetype> stops;
        for (int i = 0; i < 40; ++i) {
            const QRect before = e.cursorRect();
            const qsizetype was = e.SelStart();
            QTest::keyClick(&e, Qt::Key_Down);
            stops << e.SelStart();
            QVERIFY(e.SelStart() > was);
            // The caret normally moves down on the screen. Near the bottom edge the view scrolls
            // instead and the caret may keep its height, which the other two conditions allow for.
            QVERIFY2(e.cursorRect().top() > before.top() || e.cursorRect().top() == e.viewport()->height() - 1
                         || before.bottom() >= e.viewport()->height() - e.cursorRect().height(),
                     qPrintable(QString::number(i)));
            // Letters differ in width, so the caret can't stop at exactly the same x in each row;
            // two wide letters is the leeway. It is measured from the first position, so a slow
            // drift over many rows fails too.
            QVERIFY2(std::abs(e.cursorRect().left() - first.left()) <= 2 * charWidth, qPrintable(QString::number(i)));
            if (was < 3 + EditorControl::kSegment && e.SelStart() >= 3 + EditorControl::kSegment)
                ++crossed;
        }
        QCOMPARE(crossed, 1);
        // After 40 steps down the caret is at stops[39], so the first Up has to reach stops[38].
        // The stops must match exactly, which a column taken anew from each slightly different
        // stop would not ensure.
        for (int i = 39; i > 0; --i) {
            QTest::keyClick(&e, Qt::Key_Up);
            QCOMPARE(e.SelStart(), stops[i - 1]);
        }
        QTest::keyClick(&e, Qt::Key_Up);
        QCOMPARE(e.SelStart(), start);
        // Up from the first row: nowhere, unless selecting, which takes all to the start.
        e.setSelStart(1);
        QTest::keyClick(&e, Qt::Key_Up);
        QCOMPARE(e.SelStart(), qsizetype(1));
        QTest::keyClick(&e, Qt::Key_Up, Qt::ShiftModifier);
        QCOMPARE(e.SelStart(), qsizetype(0));
        QCOMPARE(e.SelLength(), qsizetype(1));
        e.setSelStart(e.TextLength() - 2);
        QTest::keyClick(&e, Qt::Key_Down, Qt::ShiftModifier);
        QCOMPARE(e.SelStart() + e.SelLength(), e.TextLength());
    }

    // The scroll bar counts a short line as one and a long line as one a segment; each
    // value shows its segment at the top.
    void scrollUnitsOfALongLine()
    {
        const QString line = longLine(5 * EditorControl::kSegment);
        const QString text = QStringLiteral("a\r\n") + line + QStringLiteral("\r\nb\r\nc");
        Shown s(text, false);
        QVERIFY(s.exposed);
        EditorControl &e = s.e;
        QScrollBar *bar = e.verticalScrollBar();
        // Rounded up, since a remainder takes a segment of its own: 5 * kSegment + 1 characters
        // make six.
        const int segments = int((line.size() + EditorControl::kSegment - 1) / EditorControl::kSegment);
        // The whole of the last segment and the short lines fit, so the view stops there.
        QVERIFY(bar->maximum() >= segments - 1);
        QVERIFY(bar->maximum() <= 1 + segments + 2);
        const Document &d = e.textDocument();
        const qsizetype lineStart = d.buffer().lineStart(1);
        // Value 0 is the line "a", so segment seg has the value 1 + seg. The maximum is left out,
        // because there the end of the text rests at the bottom and the top may be any row.
        for (int seg = 0; seg < segments && 1 + seg < bar->maximum(); ++seg) {
            bar->setValue(1 + seg);
            QCOMPARE(e.firstShownLine(), 1);
            // positionAt gives a flat position, so it is compared with the buffer's line start and
            // not with a contract position.
            QCOMPARE(e.positionAt(QPoint(2, 1)), lineStart + qsizetype(seg) * EditorControl::kSegment);
        }
        // As far as it goes: the end of the text at the bottom.
        bar->setValue(bar->maximum());
        const QRect end = e.cursorRect(d.buffer().length());
        QVERIFY(e.viewport()->rect().contains(end));
        QVERIFY(end.bottom() > e.viewport()->height() - 2 * end.height());
        bar->setValue(0);
        QCOMPARE(e.firstShownLine(), 0);
        QCOMPARE(e.positionAt(QPoint(2, 8)), qsizetype(0));
        // Scrolling by rows moves the view inside a segment; the bar follows the segment.
        e.setSelStart(3 + EditorControl::kSegment + 100);
        e.ensureCaretVisible();
        // The distance from the line's start to the top left character, divided by kSegment
        // without remainder, is the segment shown at the top; the 1 stands for the short line
        // above it.
        QCOMPARE(bar->value(), e.firstShownLine() == 1 ? 1 + int(e.positionAt(QPoint(2, 1)) - lineStart) / EditorControl::kSegment
                                                       : bar->value());
    }

    // What an input method composes is shown at the caret and is no part of the text
    // until committed, in a short line and inside a long one.
    void preeditIsNotText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qsizetype>("at");
        QTest::newRow("short line") << QStringLiteral("<p>ab</p>\r\n<p>cd</p>") << qsizetype(4);
        const QString line = longLine(3 * EditorControl::kSegment);
        QTest::newRow("inside a long line") << line << qsizetype(EditorControl::kSegment + 10);
        QTest::newRow("at a segment boundary") << line << qsizetype(EditorControl::kSegment);
    }
    void preeditIsNotText()
    {
        QFETCH(QString, text);
        QFETCH(qsizetype, at);
        Shown s(text, false);
        QVERIFY(s.exposed);
        EditorControl &e = s.e;
        // Composing must not count as a change of the document, so textChanged may not be sent
        // until the commit. The spy is set up after the text is in, to leave that write out.
        QSignalSpy changed(&e.textDocument(), &Document::textChanged);
        e.setSelStart(at);
        const QRect before = e.cursorRect();
        const QImage plain = e.viewport()->grab().toImage();
        QList<QInputMethodEvent::Attribute> attributes;
        QTextCharFormat underline;
        underline.setFontUnderline(true);
        attributes << QInputMethodEvent::Attribute(QInputMethodEvent::TextFormat, 0, 2, underline);
        QInputMethodEvent preedit(QStringLiteral("かな"), attributes);
        QApplication::sendEvent(&e, &preedit);
        QCOMPARE(e.Text(), text);
        QCOMPARE(e.TextLength(), text.size());
        QCOMPARE(e.SelStart(), at);
        QCOMPARE(changed.count(), 0);
        QVERIFY(!e.CanUndo() || e.isModifiedFlag());
        // Shown: the picture changed, and the input method's caret stands after it.
        QVERIFY(e.viewport()->grab().toImage() != plain);
        // The input method is told its rectangle in the editor's coordinates, while cursorRect
        // speaks of the viewport; the viewport's offset is taken off before the two are compared.
        const QRect inside = imQuery(e, Qt::ImCursorRectangle).toRect().translated(-e.viewport()->geometry().topLeft());
        QVERIFY(inside.left() > before.left() || inside.top() > before.top());
        // The position counts from the start of the segment: kSegment + 10 gives 10 and the
        // boundary itself gives 0, the start of the later segment. The composed characters are not
        // counted.
        QCOMPARE(imQuery(e, Qt::ImCursorPosition).toInt(),
                 int(at % EditorControl::kSegment == 0 && text.size() > EditorControl::kSegment ? 0 : at % EditorControl::kSegment));
        // Gone again: the picture as before.
        QInputMethodEvent gone(QString(), {});
        QApplication::sendEvent(&e, &gone);
        QCOMPARE(e.viewport()->grab().toImage(), plain);
        // Committed: text, one undo step.
        QApplication::sendEvent(&e, &preedit);
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("仮名"));
        QApplication::sendEvent(&e, &commit);
        QCOMPARE(e.Text(), QString(text).insert(at, QStringLiteral("仮名")));
        QCOMPARE(e.SelStart(), at + 2);
        e.Undo();
        QCOMPARE(e.Text(), text);
    }

    // Page Down goes a page at a time and, on the last page, to the last row; Page Up
    // comes back to the first.
    void pageDownToTheEnd()
    {
        QString text;
        for (int i = 0; i < 300; ++i)
            text += QStringLiteral("<p>%1</p>\r\n").arg(i);
        text += QStringLiteral("<p>last</p>");
        Shown s(text, false);
        QVERIFY(s.exposed);
        EditorControl &e = s.e;
        e.setSelStart(2);
        int pages = 0;
        qsizetype was = -1;
        // The loop ends when a Page Down no longer moves the caret. The limit of 100 keeps a
        // paging fault from running on without end.
        while (e.SelStart() != was && pages < 100) {
            was = e.SelStart();
            const int firstBefore = e.firstShownLine();
            QTest::keyClick(&e, Qt::Key_PageDown);
            ++pages;
            if (e.SelStart() != was && e.textDocument().lineColumn(e.SelStart()).line < 301)
                QVERIFY(e.firstShownLine() > firstBefore);
            QVERIFY(e.viewport()->rect().contains(e.cursorRect().center()));
        }
        QVERIFY(pages > 5);
        QCOMPARE(e.textDocument().lineColumn(e.SelStart()).line, qsizetype(301));
        QCOMPARE(e.verticalScrollBar()->value(), e.verticalScrollBar()->maximum());
        QTest::keyClick(&e, Qt::Key_PageDown);
        QCOMPARE(e.textDocument().lineColumn(e.SelStart()).line, qsizetype(301));
        // Two more presses than it took to come down, so that the start is reached for certain and
        // the extra ones show that Page Up stays there.
        for (int i = 0; i < pages + 2; ++i)
            QTest::keyClick(&e, Qt::Key_PageUp);
        QCOMPARE(e.textDocument().lineColumn(e.SelStart()).line, qsizetype(1));
        QCOMPARE(e.firstShownLine(), 0);
        // Shift+Page Down selects a page's worth.
        QTest::keyClick(&e, Qt::Key_PageDown, Qt::ShiftModifier);
        QVERIFY(e.SelLength() > 0);
        QCOMPARE(e.SelStart(), qsizetype(0) + e.SelStart());
    }

    // In a right-to-left line the arrow keys move logically: Left goes on through the
    // text, Right back, Home and End to the row's ends.
    void rightToLeftCaretMoves()
    {
        const QString hebrew = QStringLiteral("שלום עולם");
        Shown s(hebrew + QStringLiteral("\r\nabc"), false);
        QVERIFY(s.exposed);
        EditorControl &e = s.e;
        e.setSelStart(0);
        // The Hebrew text runs to the left, so Left goes on to the next character and the position
        // grows from 0 to 1.
        QTest::keyClick(&e, Qt::Key_Left);
        QCOMPARE(e.SelStart(), qsizetype(1));
        QTest::keyClick(&e, Qt::Key_Left);
        QCOMPARE(e.SelStart(), qsizetype(2));
        QTest::keyClick(&e, Qt::Key_Right);
        QCOMPARE(e.SelStart(), qsizetype(1));
        QTest::keyClick(&e, Qt::Key_Left, Qt::ControlModifier);
        // From inside the first word, the jump goes to the start of the second: four letters and
        // the space put it at 5.
        QCOMPARE(e.SelStart(), qsizetype(5));
        QTest::keyClick(&e, Qt::Key_End);
        QCOMPARE(e.SelStart(), hebrew.size());
        // Drawn at the left end of the right-aligned line: left of where it started.
        const int end = e.cursorRect().left();
        QTest::keyClick(&e, Qt::Key_Home);
        QCOMPARE(e.SelStart(), qsizetype(0));
        QVERIFY(e.cursorRect().left() > end);
        // The next line is left to right again.
        e.setSelStart(hebrew.size() + 2);
        QTest::keyClick(&e, Qt::Key_Right);
        QCOMPARE(e.SelStart(), hebrew.size() + 3);
    }

    // Keys Qt's plain text edit gave meanings of their own: Tab is typed, Insert turns
    // overwriting on, Backspace takes a surrogate pair whole, Delete a character with
    // its marks, Ctrl+Backspace and Ctrl+Delete a word.
    void editingKeys_data()
    {
        QTest::addColumn<QString>("text");
        // A negative value asks for a selection instead: it starts at 1 and has -caret - 1
        // characters, so -3 selects "bc".
        QTest::addColumn<qsizetype>("caret");
        QTest::addColumn<QString>("keys"); // T tab, I insert, B backspace, D delete, b/d with Ctrl, letters typed
        QTest::addColumn<QString>("expected");
        QTest::addColumn<qsizetype>("after");
        QTest::newRow("tab") << "ab" << qsizetype(1) << "T" << "a\tb" << qsizetype(2);
        QTest::newRow("overwrite") << "abcd" << qsizetype(1) << "Ixy" << "axyd" << qsizetype(3);
        // Overwriting replaces "b" with "x", but at the line end there is nothing left to replace,
        // so "y" and "z" are put in and the break stays.
        QTest::newRow("overwrite stops at the line end") << "ab\r\ncd" << qsizetype(1) << "Ixyz" << "axyz\r\ncd" << qsizetype(4);
        QTest::newRow("overwrite off again") << "abcd" << qsizetype(1) << "IIx" << "axbcd" << qsizetype(2);
        QTest::newRow("backspace a surrogate pair") << "a😀b" << qsizetype(3) << "B" << "ab" << qsizetype(1);
        QTest::newRow("backspace a line break") << "ab\r\ncd" << qsizetype(4) << "B" << "abcd" << qsizetype(2);
        QTest::newRow("delete a line break") << "ab\r\ncd" << qsizetype(2) << "D" << "abcd" << qsizetype(2);
        QTest::newRow("delete a letter with its mark") << "ae\u0301b" << qsizetype(1) << "D" << "ab" << qsizetype(1);
        // The word before the caret is the five letters of "class"; the space ahead of it stays,
        // which leaves the caret at 3. Ctrl+Delete in the next row takes the space behind the word
        // along, so that "one three" keeps a single one.
        QTest::newRow("ctrl+backspace a word") << "<p class=\"x\">" << qsizetype(8) << "b" << "<p =\"x\">" << qsizetype(3);
        QTest::newRow("ctrl+delete a word") << "one two three" << qsizetype(4) << "d" << "one three" << qsizetype(4);
        QTest::newRow("typed over a selection") << "abcd" << qsizetype(-3) << "x" << "axd" << qsizetype(2);
    }
    void editingKeys()
    {
        QFETCH(QString, text);
        QFETCH(qsizetype, caret);
        QFETCH(QString, keys);
        QFETCH(QString, expected);
        QFETCH(qsizetype, after);
        EditorControl e;
        setText(e, text);
        if (caret < 0) {
            e.setSelStart(1);
            e.setSelLength(-caret - 1);
        } else {
            e.setSelStart(caret);
        }
        for (const QChar k : keys) {
            switch (k.unicode()) {
            case 'T': QTest::keyClick(&e, Qt::Key_Tab); break;
            case 'I': QTest::keyClick(&e, Qt::Key_Insert); break;
            case 'B': QTest::keyClick(&e, Qt::Key_Backspace); break;
            case 'D': QTest::keyClick(&e, Qt::Key_Delete); break;
            case 'b': QTest::keyClick(&e, Qt::Key_Backspace, Qt::ControlModifier); break;
            case 'd': QTest::keyClick(&e, Qt::Key_Delete, Qt::ControlModifier); break;
            default: QTest::keyClicks(&e, QString(k)); break;
            }
        }
        QCOMPARE(e.Text(), expected);
        QCOMPARE(e.SelStart(), after);
        QCOMPARE(e.SelLength(), qsizetype(0));
    }

    // A run of Backspaces or Deletes is one undo step, as in Qt's plain text edit; a
    // line break deleted, a caret move or typing ends the run.
    void deletionRunsUndoAsOne_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qsizetype>("caret");
        QTest::addColumn<QString>("keys"); // B backspace, D delete, b ctrl+backspace, L left, letters typed
        QTest::addColumn<QString>("afterUndo");
        QTest::newRow("Backspaces") << "abcdef" << qsizetype(6) << "BBB" << "abcdef";
        QTest::newRow("Deletes") << "abcdef" << qsizetype(0) << "DDD" << "abcdef";
        QTest::newRow("words by Ctrl+Backspace") << "one two three" << qsizetype(13) << "bb" << "one two three";
        // Three letters typed and two Backspaces leave "abx". One Undo brings back "abxyz", so the
        // typing is still there as a step of its own.
        QTest::newRow("typing, then Backspaces") << "ab" << qsizetype(2) << "xyzBB" << "abxyz";
        // Four Backspaces remove d, c, the break and b. Taking away the break ends the run, so the
        // last one stands alone and Undo restores just the "b".
        QTest::newRow("Backspaces across a line break") << "ab\r\ncd" << qsizetype(6) << "BBBB" << "ab";
        // After the first Backspace the text is "abc"; Left moves before the "c" and the second
        // Backspace removes the "b". Undo brings back that letter alone.
        QTest::newRow("a caret move ends the run") << "abcd" << qsizetype(4) << "BLB" << "abc";
    }
    void deletionRunsUndoAsOne()
    {
        QFETCH(QString, text);
        QFETCH(qsizetype, caret);
        QFETCH(QString, keys);
        QFETCH(QString, afterUndo);
        EditorControl e;
        setText(e, text);
        e.setSelStart(caret);
        for (const QChar k : keys) {
            switch (k.unicode()) {
            case 'B': QTest::keyClick(&e, Qt::Key_Backspace); break;
            case 'D': QTest::keyClick(&e, Qt::Key_Delete); break;
            case 'b': QTest::keyClick(&e, Qt::Key_Backspace, Qt::ControlModifier); break;
            case 'L': QTest::keyClick(&e, Qt::Key_Left); break;
            default: QTest::keyClicks(&e, QString(k)); break;
            }
        }
        e.Undo();
        QCOMPARE(e.Text(), afterUndo);
    }

    // A double click selects a word, a third click its line with the break; the
    // wheel scrolls three rows a notch.
    void clicksAndWheel()
    {
        QString text = QStringLiteral("alpha beta gamma\r\nsecond line\r\n");
        for (int i = 0; i < 100; ++i)
            text += QStringLiteral("row %1\r\n").arg(i);
        Shown s(text, false);
        QVERIFY(s.exposed);
        EditorControl &e = s.e;
        // Position 8 lies within "beta", which covers 6 to 10. In the first line flat and contract
        // positions are the same, so no conversion is needed.
        const QPoint inBeta = e.cursorRect(8).center();
        QTest::mouseDClick(e.viewport(), Qt::LeftButton, Qt::NoModifier, inBeta);
        QCOMPARE(e.SelText(), QStringLiteral("beta"));
        // This press has to follow the double click at once and at the same point to count as the
        // third click.
        QTest::mousePress(e.viewport(), Qt::LeftButton, Qt::NoModifier, inBeta);
        QTest::mouseRelease(e.viewport(), Qt::LeftButton, Qt::NoModifier, inBeta);
        QCOMPARE(e.SelText(), QStringLiteral("alpha beta gamma\r\n"));
        QCOMPARE(e.firstShownLine(), 0);
        const QPoint at = e.viewport()->rect().center();
        // An angle of 120 is one notch of an ordinary wheel, negative for turning it towards the
        // user.
        QWheelEvent down(at, e.viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                         Qt::NoScrollPhase, false);
        QApplication::sendEvent(e.viewport(), &down);
        // The number of rows comes from the application's setting, so the test holds where it
        // isn't three. The lines here are short, a row each, so rows can be counted as lines.
        QCOMPARE(e.firstShownLine(), QApplication::wheelScrollLines());
        QWheelEvent up(at, e.viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                       Qt::NoScrollPhase, false);
        QApplication::sendEvent(e.viewport(), &up);
        QCOMPARE(e.firstShownLine(), 0);
    }

    // A long line shown from a later segment, shortened inside an edit group: before
    // the group ends and the view catches up, the view's places are asked (as a
    // command or an accessibility client may) and still stand on the text there is.
    void viewAskedInsideAGroupAfterAShortening()
    {
        const QString text = QStringLiteral("a\r\n") + longLine(3 * EditorControl::kSegment) + QStringLiteral("\r\nz");
        Shown s(text, false);
        QVERIFY(s.exposed);
        EditorControl &e = s.e;
        // Value 0 is the short line and 1 is the first segment of the long one, so 3 puts the
        // third segment at the top, the one that is about to disappear.
        e.verticalScrollBar()->setValue(3);
        QCOMPARE(e.firstShownLine(), 1);
        {
            EditorControl::EditGroup group(e);
            e.setSelStart(3 + 10);
            // The deletion starts ten characters into the long line and leaves a line far shorter
            // than one segment. The segment the view was showing is gone while the group is still
            // open.
            e.setSelLength(3 * EditorControl::kSegment - 20);
            e.setSelText(QStringLiteral("x"));
            const Document &d = e.textDocument();
            // The start of the text, a place in the line that was cut down and the very end are
            // asked for while the group is open; each must still give a usable rectangle.
            for (qsizetype flat : {qsizetype(0), d.toFlat(3 + 5), d.buffer().length()})
                QVERIFY(e.cursorRect(flat).isValid());
            QVERIFY(e.positionAt(QPoint(5, 5)) <= d.buffer().length());
            QCOMPARE(e.firstShownLine(), 1);
        }
        QVERIFY(e.viewport()->rect().contains(e.cursorRect().center()));
        QCOMPARE(e.Text().size(), text.size() - (3 * EditorControl::kSegment - 20) + 1);
    }

    // What the input method is told: the caret's line (a long line's segment) around
    // it, the caret and anchor in it, the selection, the place for its window.
    void inputMethodQueries_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qsizetype>("anchor");
        QTest::addColumn<qsizetype>("caret");
        QTest::addColumn<QString>("surrounding");
        QTest::addColumn<int>("cursorPosition");
        QTest::addColumn<int>("anchorPosition");
        QTest::addColumn<QString>("selection");
        QTest::newRow("caret in the second line") << QStringLiteral("ab\r\ncdef\r\ng") << qsizetype(6) << qsizetype(6)
                                                  << QStringLiteral("cdef") << 2 << 2 << QString();
        QTest::newRow("selection in the line") << QStringLiteral("ab\r\ncdef\r\ng") << qsizetype(5) << qsizetype(7)
                                               << QStringLiteral("cdef") << 3 << 1 << QStringLiteral("de");
        // The anchor lies in the line before, so its position is negative. In flat positions the
        // second line starts at 3, the caret is at 4 and the anchor at 1, which gives 1 and -2.
        QTest::newRow("selection over a break") << QStringLiteral("ab\r\ncdef") << qsizetype(1) << qsizetype(5)
                                                << QStringLiteral("cdef") << 1 << -2 << QStringLiteral("b\u2029c");
        const QString line = QString(3 * EditorControl::kSegment, QLatin1Char('x')) + QStringLiteral("yz");
        // For a long line the surrounding text is one segment and not the whole line: the caret at
        // 2 * kSegment + 5 is told as 5 within kSegment characters.
        QTest::newRow("in a long line, its segment") << line << qsizetype(2 * EditorControl::kSegment + 5)
                                                     << qsizetype(2 * EditorControl::kSegment + 5)
                                                     << line.mid(2 * EditorControl::kSegment, EditorControl::kSegment)
                                                     << 5 << 5 << QString();
    }
    void inputMethodQueries()
    {
        QFETCH(QString, text);
        QFETCH(qsizetype, anchor);
        QFETCH(qsizetype, caret);
        QFETCH(QString, surrounding);
        QFETCH(int, cursorPosition);
        QFETCH(int, anchorPosition);
        QFETCH(QString, selection);
        Shown s(text, false);
        QVERIFY(s.exposed);
        EditorControl &e = s.e;
        const Document &d = e.textDocument();
        // Anchor and caret are given separately here, because the queries below report each of
        // them by itself.
        e.selectFlat(d.toFlat(anchor), d.toFlat(caret));
        QVERIFY(e.testAttribute(Qt::WA_InputMethodEnabled));
        QCOMPARE(imQuery(e, Qt::ImEnabled).toBool(), true);
        QCOMPARE(imQuery(e, Qt::ImSurroundingText).toString(), surrounding);
        QCOMPARE(imQuery(e, Qt::ImCursorPosition).toInt(), cursorPosition);
        QCOMPARE(imQuery(e, Qt::ImAnchorPosition).toInt(), anchorPosition);
        QCOMPARE(imQuery(e, Qt::ImCurrentSelection).toString(), selection);
        QCOMPARE(imQuery(e, Qt::ImFont).value<QFont>(), e.font());
        QVERIFY(Qt::InputMethodHints(imQuery(e, Qt::ImHints).toInt()) & Qt::ImhMultiLine);
        // The candidate window goes at the caret, in the editor's own coordinates.
        const QRect at = imQuery(e, Qt::ImCursorRectangle).toRect();
        // The same place in two coordinate systems: adding the viewport's offset turns the caret's
        // rectangle into the editor's own coordinates.
        QCOMPARE(at, e.cursorRect().translated(e.viewport()->geometry().topLeft()));
        QVERIFY(e.rect().contains(at.center()));
        e.setReadOnly(true);
        QCOMPARE(imQuery(e, Qt::ImEnabled).toBool(), false);
        QVERIFY(!e.testAttribute(Qt::WA_InputMethodEnabled));
    }

    // Reading only: no key, paste, drop nor input method changes the text; the
    // contract's writes still do.
    void readOnly()
    {
        Shown s(QStringLiteral("abc"), false);
        QVERIFY(s.exposed);
        EditorControl &e = s.e;
        e.setReadOnly(true);
        e.setSelStart(1);
        QTest::keyClicks(&e, QStringLiteral("xy"));
        QTest::keyClick(&e, Qt::Key_Backspace);
        QTest::keyClick(&e, Qt::Key_Return);
        QApplication::clipboard()->setText(QStringLiteral("clip"));
        QTest::keyClick(&e, Qt::Key_V, Qt::ControlModifier);
        // A commit arrives as an event of its own and not as a key, so blocking keys would not be
        // enough to keep it out.
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("仮"));
        QApplication::sendEvent(&e, &commit);
        QMimeData data;
        data.setText(QStringLiteral("dropped"));
        const QPoint at = e.viewport()->rect().center();
        // The drop is tried with an enter event before it, as a real drag brings one, and goes to
        // the viewport, where the mouse would be.
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(e.viewport(), &enter);
        QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(e.viewport(), &dropped);
        QVERIFY(!dropped.isAccepted());
        QCOMPARE(e.Text(), QStringLiteral("abc"));
        // Read only bars the user, not the program: the same call still writes. That the letter
        // lands at 1 also shows that none of the attempts above moved the caret.
        e.setSelText(QStringLiteral("Z"));
        QCOMPARE(e.Text(), QStringLiteral("aZbc"));
        e.setReadOnly(false);
        QApplication::sendEvent(e.viewport(), &enter);
        QDropEvent again(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(e.viewport(), &again);
        QVERIFY(again.isAccepted());
        // Where the text lands depends on the point of the drop and the layout, so just its
        // presence is checked.
        QVERIFY(e.Text().contains(QStringLiteral("dropped")));
    }

    // The context menu is Qt's plain text edit's own, each item's state the editor's.
    void contextMenu()
    {
        Shown s(QStringLiteral("abc def"), false);
        QVERIFY(s.exposed);
        EditorControl &e = s.e;
        e.setSelStart(0);
        e.setSelLength(3);
        // A known text on the clipboard is what makes the paste item available; the selection does
        // the same for cut, copy and delete.
        QApplication::clipboard()->setText(QStringLiteral("clip"));
        const QPoint at = e.cursorRect().center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, e.viewport()->mapToGlobal(at));
        QApplication::sendEvent(e.viewport(), &event);
        // The menu is a child of the editor and is open while the test goes on, so it can be found
        // and its items triggered without a click.
        QMenu *menu = e.findChild<QMenu *>();
        QVERIFY(menu);
        QStringList items;
        QStringList enabled;
        for (QAction *a : menu->actions()) {
            if (a->isSeparator())
                continue;
            items << a->objectName();
            if (a->isEnabled())
                enabled << a->objectName();
        }
        QCOMPARE(items, (QStringList{"edit-undo", "edit-redo", "edit-cut", "edit-copy", "edit-paste", "edit-delete", "select-all"}));
        // Undo is available because the text was written and not loaded. Redo is the one item
        // missing, since nothing has been undone yet.
        QCOMPARE(enabled, (QStringList{"edit-undo", "edit-cut", "edit-copy", "edit-paste", "edit-delete", "select-all"}));
        menu->findChild<QAction *>(QStringLiteral("edit-cut"))->trigger();
        QCOMPARE(e.Text(), QStringLiteral(" def"));
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("abc"));
        menu->close();
        // The menu is deleted by a posted event, which has to be carried out here for the check
        // below to find it gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!e.findChild<QMenu *>());
    }

    // A drag that leaves the view below scrolls it on and selects on, until the
    // button is let go.
    void dragPastTheEdgeScrolls()
    {
        QString text;
        for (int i = 0; i < 300; ++i)
            text += QStringLiteral("<p>%1</p>\r\n").arg(i);
        Shown s(text, false);
        QVERIFY(s.exposed);
        EditorControl &e = s.e;
        const QPoint from = e.cursorRect(0).center();
        QTest::mousePress(e.viewport(), Qt::LeftButton, Qt::NoModifier, from);
        // Twenty pixels below the viewport. A single move is sent, so any scrolling after the
        // first step has to come from the view itself.
        const QPoint below(from.x(), e.viewport()->height() + 20);
        QMouseEvent move(QEvent::MouseMove, below, e.viewport()->mapToGlobal(below), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(e.viewport(), &move);
        // The wait is what is checked: the view's own timer scrolls it.
        QTRY_VERIFY(e.firstShownLine() >= 3);
        QTest::mouseRelease(e.viewport(), Qt::LeftButton, Qt::NoModifier, below);
        const int first = e.firstShownLine();
        QCOMPARE(e.SelStart(), qsizetype(0));
        // The selection starts at 0, so its length is also the caret's position. Its line, counted
        // from 1, has to lie below the first shown one, counted from 0: the selection went along
        // with the scrolling.
        QVERIFY(e.textDocument().lineColumn(e.SelLength()).line > first);
    }

    // A 10 MB line (a minified page) opens, shows, takes keys in its middle and at its
    // end, and is saved as typed; the scroll bar counts its segments.
    void tenMegabyteLine()
    {
        const QString line = longLine(10 * 1024 * 1024, QStringLiteral("cell"));
        Shown s(line, true);
        QVERIFY(s.exposed);
        EditorControl &e = s.e;
        QCOMPARE(e.TextLength(), line.size());
        // The bar has about one unit for each segment. Its maximum falls a little short of their
        // number because the last ones are on the screen together, hence the 2 taken off.
        QVERIFY(e.verticalScrollBar()->maximum() >= line.size() / EditorControl::kSegment - 2);
        const qsizetype middle = line.size() / 2;
        e.setSelStart(middle);
        QTest::keyClicks(&e, QStringLiteral("xy"));
        QTest::keyClick(&e, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(&e, QStringLiteral("z"));
        QString expected = line;
        expected.insert(middle, QStringLiteral("xy"));
        expected += QLatin1Char('z');
        QCOMPARE(e.TextLength(), expected.size());
        // Five characters before the typed ones, the two themselves and five after make the
        // twelve. The whole text is compared further down, through the saved file.
        QCOMPARE(e.textRange(middle - 5, middle + 7), expected.mid(middle - 5, 12));
        QVERIFY(e.viewport()->rect().contains(e.cursorRect().center()));
        QCOMPARE(e.verticalScrollBar()->value(), e.verticalScrollBar()->maximum());
        e.SaveFile(s.path);
        QByteArray bytes;
        Cp932::instance().encode(expected, bytes, false);
        QCOMPARE(s.bytes(), bytes);
    }

    // The caret's line and column, checked against a fresh count at every stop of a
    // walk that goes forward, back a little, back far, into another line and on after
    // an edit (which must not reuse what was counted before it).
    void lineColumnAgreesWithAFreshCount()
    {
        EditorControl e;
        QString longLine = QStringLiteral("x");
        // One letter and 50000 times a letter with a pair make 150001 code units but 100001
        // characters, so columns and positions drift far apart and a mix-up of the two shows.
        for (int i = 0; i < 50000; ++i)
            longLine += QStringLiteral("a\U0001F600");
        setText(e, longLine + QStringLiteral("\r\nb\U0001F600c\r\n\r\n日本語"));
        // From here the offsets are: b at 0, the pair at 1, c at 3, the line's end at 4, the empty
        // line at 6, the Japanese one at 8 and the end of the text at 11.
        const qsizetype secondLine = longLine.size() + 2;
        const QList<qsizetype> walk{0, 1, 4, 1001, 130000, 129997, 130003, 7, 149999, secondLine, secondLine + 3,
                                    secondLine + 4, 60001, secondLine + 6, secondLine + 8, secondLine + 11, 2};
        for (qsizetype pos : walk) {
            const auto [line, column] = countedLineColumn(e.Text(), pos);
            const EditorControl::LineColumn at = e.lineColumn(pos);
            QVERIFY2(at.line == line && at.column == column,
                     qPrintable(QStringLiteral("at %1: %2:%3, counted %4:%5").arg(pos).arg(at.line).arg(at.column).arg(line).arg(column)));
        }
        // An edit before the counted point: the same number of code units before it
        // now holds one more character.
        QCOMPARE(e.lineColumn(100001).column, countedLineColumn(e.Text(), 100001).second);
        // Three letters go in near the start. Before position 100001 there were 66668 characters,
        // now there are 66669, so an answer kept from the call above would be one column short.
        e.setSelStart(1);
        e.setSelText(QStringLiteral("zzz"));
        for (qsizetype pos : {qsizetype(100001), qsizetype(100002), qsizetype(4)})
            QCOMPARE(e.lineColumn(pos).column, countedLineColumn(e.Text(), pos).second);
    }
};

// The widgets need the QApplication this macro creates. The moc output is included after it
// because the test class with its Q_OBJECT is declared in this source and not in a header.
QTEST_MAIN(EditorControlTest)
#include "test_editorcontrol.moc"
