#include "editor/editorcontrol.h"
#include "editor/linenumbermargin.h"

#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <QtTest>

using namespace vorni;

namespace {

// A minified page: numbered cells in one line of length characters or more.
QString longLine(int length)
{
    QString line;
    for (int i = 0; line.size() < length; ++i)
        line += QStringLiteral("<td id=%1>セル %1</td>").arg(i, 5, 10, QLatin1Char('0'));
    return line;
}

// lines lines, each starting with its own number ("L12 ..."); every step-th of them
// (counting from 1) is a long line laid out in segments, when step is above 0. '\n'
// breaks.
QString numberedLines(int lines, int step = 0)
{
    QString text;
    for (int i = 1; i <= lines; ++i) {
        text += QStringLiteral("L%1 ").arg(i);
        text += step > 0 && i % step == 0 ? longLine(3 * EditorControl::kSegment) : QStringLiteral("<p>行</p>");
        if (i < lines)
            text += QLatin1Char('\n');
    }
    return text;
}

// An editor shown with numbers on.
struct Shown
{
    EditorControl e;

    explicit Shown(QSize size = QSize(640, 400))
    {
        e.resize(size);
        e.setLineNumbersShown(true);
        e.show();
        exposed = QTest::qWaitForWindowExposed(&e);
    }
    bool exposed = false;

    // Through the contract, which takes any line ends.
    void type(const QString &text)
    {
        e.ClearText();
        e.setSelText(text);
        e.setSelStart(0);
        QCoreApplication::processEvents();
    }
    // As a file is read: '\n' breaks.
    void load(const QString &text)
    {
        e.textDocument().setText(text);
        e.setSelStart(0);
        QCoreApplication::processEvents();
    }
    LineNumberMargin &margin() { return *e.lineNumberMargin(); }
    // The numbers of a whole paint of the margin.
    QList<LineNumberMargin::Painted> paint()
    {
        margin().repaint();
        return margin().painted();
    }
    QList<qsizetype> numbers()
    {
        QList<qsizetype> out;
        for (const LineNumberMargin::Painted &p : paint())
            out << p.line;
        return out;
    }
    // The scroll bar's value that puts a line's segment at the top: a unit a segment.
    int unitOf(int line, int seg = 0) const
    {
        const TextBuffer &b = e.textDocument().buffer();
        int unit = seg;
        for (int l = 0; l < line; ++l)
            unit += int(std::max<qsizetype>(1, (b.lineLength(l) + EditorControl::kSegment - 1) / EditorControl::kSegment));
        return unit;
    }
    void scrollTo(int line, int seg = 0)
    {
        e.verticalScrollBar()->setValue(unitOf(line, seg));
        QCoreApplication::processEvents();
    }
    // Where line's first row stands in the viewport.
    int topOf(int line) const { return e.cursorRect(e.textDocument().buffer().lineStart(line)).top(); }
};

struct PaintCounter : QObject
{
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

// The number a line written by numberedLines carries in its text.
qsizetype writtenNumber(const EditorControl &e, int line)
{
    const QString text = e.textDocument().buffer().line(line);
    if (!text.startsWith(QLatin1Char('L')))
        return -1;
    return text.mid(1, text.indexOf(QLatin1Char(' ')) - 1).toLongLong();
}

// How much ink a number row holds: pixels darker than the margin's background.
int ink(const QImage &image, int top, int height)
{
    const QRgb background = image.pixel(1, top + height / 2);
    int n = 0;
    for (int y = top; y < top + height && y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += qGray(image.pixel(x, y)) + 40 < qGray(background) ? 1 : 0;
    return n;
}

} // namespace

class LineNumbersTest : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { QCOMPARE(QApplication::topLevelWidgets().size(), 0); }

    // The numbers of small documents, all shown: one a line of the contract.
    void numbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<qsizetype>>("expected");
        using L = QList<qsizetype>;
        QTest::newRow("empty document") << "" << L{1};
        QTest::newRow("one line") << "abc" << L{1};
        QTest::newRow("short lines, the last without a line end") << "a\r\nb\r\nc" << L{1, 2, 3};
        QTest::newRow("the last line ended") << "a\r\nb\r\n" << L{1, 2, 3};
        QTest::newRow("CR, LF and CR LF") << "a\rb\nc\r\nd" << L{1, 2, 3, 4};
        QTest::newRow("empty lines") << "\r\n\r\n" << L{1, 2, 3};
        QTest::newRow("a long line in segments") << "x\r\n" + longLine(3 * EditorControl::kSegment) + "\r\ny" << L{1, 2, 3};
        QTest::newRow("a long line in segments, last") << "x\r\n" + longLine(3 * EditorControl::kSegment) << L{1, 2};
    }
    void numbers()
    {
        QFETCH(QString, text);
        QFETCH(QList<qsizetype>, expected);
        // Wide and tall enough for the long line's rows.
        Shown s(QSize(1600, 1400));
        QVERIFY(s.exposed);
        s.type(text);
        const QList<LineNumberMargin::Painted> painted = s.paint();
        QList<qsizetype> lines;
        for (const LineNumberMargin::Painted &p : painted) {
            lines << p.line;
            // Each at the top of its line's first row.
            QCOMPARE(p.top, s.topOf(int(p.line) - 1));
        }
        QCOMPARE(lines, expected);
    }

    // Scrolled down a large document, the numbers start at the first line shown and
    // only the lines shown are painted; long lines above count once each.
    void scrolled_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("line");
        QTest::newRow("short lines") << 0 << 50000;
        QTest::newRow("below long lines") << 100 << 5012;
        QTest::newRow("at a long line") << 100 << 5000;
    }
    void scrolled()
    {
        QFETCH(int, step);
        QFETCH(int, line);
        Shown s;
        QVERIFY(s.exposed);
        s.load(numberedLines(step > 0 ? 10000 : 100000, step));
        // Long lines above take a scroll unit a segment.
        QVERIFY(step == 0 || s.unitOf(line - 1) > line);
        s.scrollTo(line - 1);
        const QList<LineNumberMargin::Painted> painted = s.paint();
        QVERIFY(!painted.isEmpty());
        QCOMPARE(painted.constFirst().line, qsizetype(line));
        QCOMPARE(painted.constFirst().top, 0);
        for (const LineNumberMargin::Painted &p : painted) {
            QCOMPARE(p.line, writtenNumber(s.e, int(p.line) - 1));
            QCOMPARE(p.top, s.topOf(int(p.line) - 1));
        }
        const int rows = s.e.viewport()->height() / s.e.fontMetrics().lineSpacing() + 1;
        QVERIFY2(painted.size() <= rows, qPrintable(QString::number(painted.size())));
    }

    // A line's second segment at the top of the view: its number stands on the first
    // segment, above, so the first number shown is the next line's.
    void segmentAtTheTop()
    {
        Shown s(QSize(400, 300));
        QVERIFY(s.exposed);
        s.load(QStringLiteral("x\n") + longLine(3 * EditorControl::kSegment) + QStringLiteral("\ny\nz"));
        s.scrollTo(1, 1);
        QCOMPARE(s.e.firstShownLine(), 1);
        const QList<LineNumberMargin::Painted> painted = s.paint();
        // The narrow view shows the segment's rows only, or the next line below them.
        for (const LineNumberMargin::Painted &p : painted)
            QVERIFY(p.line >= 3);
        // Scrolled as far as it goes, the long line's last rows at the top: the lines
        // after it below.
        s.e.verticalScrollBar()->setValue(s.e.verticalScrollBar()->maximum());
        QCoreApplication::processEvents();
        QCOMPARE(s.e.firstShownLine(), 1);
        QCOMPARE(s.numbers(), (QList<qsizetype>{3, 4}));
    }

    // The caret's line is marked, also from inside a later segment of its line, and
    // the mark follows the caret.
    void currentLine()
    {
        Shown s(QSize(1600, 1400));
        QVERIFY(s.exposed);
        s.type(QStringLiteral("a\r\n") + longLine(3 * EditorControl::kSegment) + QStringLiteral("\r\nb\r\nc"));
        const auto current = [&] {
            QList<qsizetype> out;
            for (const LineNumberMargin::Painted &p : s.paint())
                if (p.current)
                    out << p.line;
            return out;
        };
        QCOMPARE(current(), QList<qsizetype>{1});
        s.e.setSelStart(3 + 2 * EditorControl::kSegment + 10);
        QCOMPARE(current(), QList<qsizetype>{2});
        s.e.setSelStart(s.e.TextLength());
        QCoreApplication::processEvents();
        // The move alone repaints the margin.
        QCOMPARE(s.margin().painted().size(), 4);
        QCOMPARE(current(), QList<qsizetype>{4});
    }

    // The caret's number is drawn bold: more ink than the same number drawn plain.
    void currentLineStandsOut()
    {
        Shown s;
        QVERIFY(s.exposed);
        s.type(QStringLiteral("a\r\nb\r\nc"));
        const LineNumberMargin::Painted first = s.paint().constFirst();
        const int height = s.e.fontMetrics().lineSpacing();
        const int marked = ink(s.margin().grab().toImage(), first.top, height);
        s.e.setSelStart(3);
        s.paint();
        const int plain = ink(s.margin().grab().toImage(), first.top, height);
        QVERIFY2(plain > 0 && marked > plain, qPrintable(QStringLiteral("%1 %2").arg(marked).arg(plain)));
    }

    // Typing changes the numbers shown; the margin widens with the last line's digits.
    void followsEdits()
    {
        Shown s;
        QVERIFY(s.exposed);
        s.type(QStringLiteral("a\r\nb"));
        QCOMPARE(s.numbers(), (QList<qsizetype>{1, 2}));
        QTest::keyClick(&s.e, Qt::Key_Return);
        QCoreApplication::processEvents();
        QCOMPARE(s.margin().painted().size(), 3);
        QCOMPARE(s.numbers(), (QList<qsizetype>{1, 2, 3}));
        QTest::keyClick(&s.e, Qt::Key_Backspace);
        QCoreApplication::processEvents();
        QCOMPARE(s.numbers(), (QList<qsizetype>{1, 2}));

        const int narrow = s.margin().width();
        QCOMPARE(s.e.viewport()->geometry().left(), s.margin().geometry().right() + 1);
        s.load(numberedLines(999));
        QCOMPARE(s.margin().width(), narrow);
        s.e.setSelStart(s.e.TextLength());
        s.e.setSelText(QStringLiteral("\r\n"));
        QCoreApplication::processEvents();
        QVERIFY(s.margin().width() > narrow);
        QCOMPARE(s.e.viewport()->geometry().left(), s.margin().geometry().right() + 1);
        QCOMPARE(s.margin().height(), s.e.viewport()->height());
    }

    // A key that moves no number leaves the margin unpainted; one whose line wraps to
    // a new row repaints the numbers below.
    void paintsOnlyWhatMoved()
    {
        Shown s(QSize(300, 300));
        QVERIFY(s.exposed);
        s.type(QStringLiteral("a\r\nb\r\nc"));
        const QList<LineNumberMargin::Painted> before = s.paint();
        PaintCounter margin;
        PaintCounter text;
        s.margin().installEventFilter(&margin);
        s.e.viewport()->installEventFilter(&text);
        QTest::keyClick(&s.e, Qt::Key_X);
        QCoreApplication::processEvents();
        QVERIFY(text.paints > 0);
        QCOMPARE(margin.paints, 0);
        // Until the first line wraps to a second row.
        while (s.e.rowBounds(0).end >= s.e.textDocument().buffer().lineLength(0))
            QTest::keyClick(&s.e, Qt::Key_X);
        QCoreApplication::processEvents();
        QVERIFY(margin.paints > 0);
        const QList<LineNumberMargin::Painted> after = s.margin().painted();
        QCOMPARE(after.size(), 3);
        QCOMPARE(after[0].top, before[0].top);
        QVERIFY(after[1].top > before[1].top);
    }

    void hidden()
    {
        Shown s;
        QVERIFY(s.exposed);
        const int withNumbers = s.e.viewport()->geometry().left();
        s.e.setLineNumbersShown(false);
        QVERIFY(!s.e.lineNumbersShown());
        QVERIFY(!s.e.lineNumberMargin());
        QVERIFY(s.e.viewport()->geometry().left() < withNumbers);
        s.e.setLineNumbersShown(true);
        QCOMPARE(s.e.viewport()->geometry().left(), withNumbers);
    }
};

QTEST_MAIN(LineNumbersTest)
#include "test_linenumbers.moc"
