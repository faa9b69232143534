#include "codec/cp932.h"
#include "editor/editorcontrol.h"

#include <QApplication>
#include <QClipboard>
#include <QMouseEvent>
#include <QTextBlock>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace vorni;

namespace {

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
    return {before.count(QStringLiteral("\r\n")) + 1, inLine.toUcs4().size() + 1};
}

// A minified page: numbered cells in one line of length characters or more.
QString longLine(int length, const QString &cellText = QStringLiteral("セル"))
{
    QString line;
    for (int i = 0; line.size() < length; ++i)
        line += QStringLiteral("<td id=%1>%2 %1</td>").arg(i, 5, 10, QLatin1Char('0')).arg(cellText);
    return line;
}

// The contract positions where the editor holds a line as two pieces.
QList<qsizetype> pieceBoundaries(const EditorControl &e)
{
    QList<qsizetype> out;
    for (QTextBlock b = e.document()->begin(); b.isValid(); b = b.next()) {
        if (e.continuesLine(b.blockNumber()))
            out << e.fromQt(b.position());
    }
    return out;
}

// An editor shown with text in it, loaded from a CP932 file or written as SelText.
struct Shown
{
    QTemporaryDir dir;
    EditorControl e;
    QString path;

    Shown(const QString &text, bool fromFile)
    {
        e.resize(500, 300);
        e.show();
        path = dir.filePath(QStringLiteral("page.htm"));
        if (fromFile) {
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
        exposed = QTest::qWaitForWindowExposed(&e);
        QCoreApplication::processEvents();
    }
    bool exposed = false;
    QByteArray bytes() const
    {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
};

} // namespace

class EditorControlTest : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { QCOMPARE(QApplication::topLevelWidgets().size(), 0); }

    // Whatever line end comes in, the text holds one CR LF per break.
    void everyLineEndBecomesOneBreak_data()
    {
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("text");
        QTest::newRow("CR LF") << QStringLiteral("a\r\nb") << QStringLiteral("a\r\nb");
        QTest::newRow("lone CR") << QStringLiteral("a\rb") << QStringLiteral("a\r\nb");
        QTest::newRow("lone LF") << QStringLiteral("a\nb") << QStringLiteral("a\r\nb");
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
        QTest::newRow("frame marks are no breaks")
            << QStringLiteral("a") + QChar(0xFDD0) + QStringLiteral("b") + QChar(0xFDD1)
            << QStringLiteral("a") + QChar(0xFFFD) + QStringLiteral("b") + QChar(0xFFFD);
        QString many;
        QString manyText;
        for (int i = 0; i < 3000; ++i) {
            const QString cell = QString::number(i);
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
        e.setSelText(QStringLiteral("d") + QChar(0x2028) + QStringLiteral("e"));
        QCOMPARE(e.Text(), QStringLiteral("ab\r\n\r\ncd\r\ne"));
        QCOMPARE(e.TextLength(), e.Text().size());
    }

    // Text "ab\r\ncd\r\nef": a0 b1 CR2 LF3 c4 d5 CR6 LF7 e8 f9.
    void selectionPositionsCountCrLfAsTwo_data()
    {
        QTest::addColumn<qsizetype>("start");
        QTest::addColumn<qsizetype>("length");
        QTest::addColumn<qsizetype>("readStart");
        QTest::addColumn<QString>("selText");
        QTest::newRow("caret at 0") << qsizetype(0) << qsizetype(0) << qsizetype(0) << QString();
        QTest::newRow("second line") << qsizetype(4) << qsizetype(2) << qsizetype(4) << QStringLiteral("cd");
        QTest::newRow("over a break") << qsizetype(1) << qsizetype(4) << qsizetype(1) << QStringLiteral("b\r\nc");
        QTest::newRow("the break alone") << qsizetype(2) << qsizetype(2) << qsizetype(2) << QStringLiteral("\r\n");
        QTest::newRow("third line") << qsizetype(8) << qsizetype(2) << qsizetype(8) << QStringLiteral("ef");
        QTest::newRow("all") << qsizetype(0) << qsizetype(10) << qsizetype(0) << QStringLiteral("ab\r\ncd\r\nef");
        QTest::newRow("length past the end") << qsizetype(8) << qsizetype(50) << qsizetype(8) << QStringLiteral("ef");
        QTest::newRow("start past the end") << qsizetype(50) << qsizetype(0) << qsizetype(10) << QString();
        QTest::newRow("negative start") << qsizetype(-4) << qsizetype(1) << qsizetype(0) << QStringLiteral("a");
        // A position between CR and LF: the caret goes to the line end, and a
        // selection reaching into a break takes the whole break.
        QTest::newRow("caret between CR and LF") << qsizetype(3) << qsizetype(0) << qsizetype(2) << QString();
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
        e.clearModified();
        e.setSelStart(4);
        e.setSelLength(2);
        e.setSelText(QStringLiteral("<b>"));
        QVERIFY(e.isModifiedFlag());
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
        const QString text = QStringLiteral("a") + QChar(0xA0) + QStringLiteral("b\r\n") + QChar(0xA0);
        e.setSelText(text);
        QCOMPARE(e.Text(), text);
        e.setSelStart(0);
        e.setSelLength(text.size());
        QCOMPARE(e.SelText(), text);
    }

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
        QTest::newRow("match ends at the range end") << abc << "bc" << qsizetype(0) << qsizetype(3) << 0 << qsizetype(1) << "bc";
        QTest::newRow("match crossing the range end") << abc << "bc" << qsizetype(0) << qsizetype(2) << 0 << qsizetype(-1) << "";
        QTest::newRow("match crossing the range start") << abc << "abc" << qsizetype(1) << qsizetype(6) << 0 << qsizetype(3) << "abc";
        QTest::newRow("end past the text") << abc << "bc" << qsizetype(2) << qsizetype(99) << 0 << qsizetype(4) << "bc";
        QTest::newRow("negative start") << abc << "ab" << qsizetype(-3) << qsizetype(6) << 0 << qsizetype(0) << "ab";
        QTest::newRow("negative start, end 0") << abc << "ab" << qsizetype(-3) << qsizetype(0) << 0 << qsizetype(-1) << "";

        const QString cases = QStringLiteral("ABCD Abc ABC");
        QTest::newRow("0: case ignored") << cases << "abc" << qsizetype(0) << qsizetype(12) << 0 << qsizetype(0) << "ABC";
        QTest::newRow("2: whole word") << cases << "abc" << qsizetype(0) << qsizetype(12) << 2 << qsizetype(5) << "Abc";
        QTest::newRow("4: match case") << cases << "ABC" << qsizetype(1) << qsizetype(12) << 4 << qsizetype(9) << "ABC";
        QTest::newRow("4: match case, none") << cases << "abc" << qsizetype(0) << qsizetype(12) << 4 << qsizetype(-1) << "";
        QTest::newRow("6: both") << cases << "ABC" << qsizetype(0) << qsizetype(12) << 6 << qsizetype(9) << "ABC";
        QTest::newRow("whole word at a line break") << QStringLiteral("xabc\r\nabc\r\n") << "abc" << qsizetype(0)
                                                    << qsizetype(11) << 2 << qsizetype(6) << "abc";
        QTest::newRow("whole word inside Japanese text") << QStringLiteral("語abc abc") << "abc" << qsizetype(0)
                                                         << qsizetype(8) << 2 << qsizetype(5) << "abc";

        const QString lines = QStringLiteral("a\r\nb\r\nneedle");
        QTest::newRow("positions count CR LF as two") << lines << "needle" << qsizetype(0) << qsizetype(12) << 0
                                                      << qsizetype(6) << "needle";
        QTest::newRow("start between CR and LF") << QStringLiteral("ab\r\ncd") << "cd" << qsizetype(3) << qsizetype(6) << 0
                                                 << qsizetype(4) << "cd";

        const QString multi = QStringLiteral("ab\r\ncd\r\nab\r\ncd");
        QTest::newRow("over a line end") << multi << "b\r\nc" << qsizetype(0) << qsizetype(14) << 0 << qsizetype(1)
                                         << "b\r\nc";
        QTest::newRow("over a line end, second") << multi << "b\r\nc" << qsizetype(2) << qsizetype(14) << 0
                                                 << qsizetype(9) << "b\r\nc";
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
        QTest::newRow("line end cut by the range") << QStringLiteral("ab\r\ncd") << "ab\r\n" << qsizetype(0)
                                                   << qsizetype(3) << 0 << qsizetype(-1) << "";
        QTest::newRow("a break in the pattern only") << QStringLiteral("abcd") << "b\r\nc" << qsizetype(0) << qsizetype(4)
                                                     << 0 << qsizetype(-1) << "";
        QTest::newRow("pattern part not at the line end") << QStringLiteral("abx\r\ncd") << "b\r\nc" << qsizetype(0)
                                                          << qsizetype(7) << 0 << qsizetype(-1) << "";

        const QString twice = QStringLiteral("ab ab");
        QTest::newRow("upward from the end") << twice << "ab" << qsizetype(5) << qsizetype(0) << 0 << qsizetype(3) << "ab";
        QTest::newRow("upward, match must end before start") << twice << "ab" << qsizetype(4) << qsizetype(0) << 0
                                                             << qsizetype(0) << "ab";
        QTest::newRow("upward, none") << twice << "ab" << qsizetype(1) << qsizetype(0) << 0 << qsizetype(-1) << "";
        QTest::newRow("upward inside a range") << QStringLiteral("ab ab ab") << "ab" << qsizetype(8) << qsizetype(2) << 0
                                               << qsizetype(6) << "ab";
        QTest::newRow("upward, range start cuts a match") << QStringLiteral("ab ab") << "ab" << qsizetype(2)
                                                          << qsizetype(1) << 0 << qsizetype(-1) << "";
        QTest::newRow("upward, whole word") << QStringLiteral("ab abc") << "ab" << qsizetype(6) << qsizetype(0) << 2
                                            << qsizetype(0) << "ab";
        QTest::newRow("upward, match case") << QStringLiteral("ab AB") << "ab" << qsizetype(5) << qsizetype(0) << 4
                                            << qsizetype(0) << "ab";
        QTest::newRow("upward over a line end") << multi << "b\r\nc" << qsizetype(14) << qsizetype(0) << 0
                                                << qsizetype(9) << "b\r\nc";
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
        e.clearModified();
        QVERIFY(!e.isModifiedFlag());
        QVERIFY(e.CanUndo());
        e.setSelText(QStringLiteral(" two"));
        e.Undo();
        QCOMPARE(e.Text(), QStringLiteral("one"));

        // One group, one undo step.
        {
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
        f.write("\x82\xA0\r\nb\rc\nd");
        f.close();

        EditorControl e;
        e.setSelText(QStringLiteral("old"));
        e.LoadFile(path);
        QCOMPARE(e.Text(), QStringLiteral("あ\r\nb\r\nc\r\nd"));
        QVERIFY(!e.isModifiedFlag());
        QVERIFY(!e.CanUndo());

        e.setSelText(QStringLiteral("x"));
        QVERIFY_THROWS_EXCEPTION(FileError, e.LoadFile(dir.filePath(QStringLiteral("missing.htm"))));
        QCOMPARE(e.Text(), QStringLiteral("xあ\r\nb\r\nc\r\nd"));
        QVERIFY(e.isModifiedFlag());

        e.SaveFile(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("x\x82\xA0\r\nb\r\nc\r\nd"));
    }

    // The text as loaded is handed over once, character for character the document's
    // raw text with '\n' for its separators, and not at all once anything changed or
    // while a line is held in pieces.
    void textAsLoadedIsTheDocumentsOwn_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("handed");
        const QByteArray mixed("<p>\x82\xA0</p>\r\nb\rc\nd\te\0f\r\n\r\n", 24);
        QTest::newRow("as opened") << mixed << QString() << true;
        QTest::newRow("a key typed") << mixed << QStringLiteral("type") << false;
        QTest::newRow("typed and undone") << mixed << QStringLiteral("undo") << false;
        QTest::newRow("a line held in pieces") << QByteArray(3 * EditorControl::kPiece * 4, 'a') << QString() << false;
    }
    void textAsLoadedIsTheDocumentsOwn()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, change);
        QFETCH(bool, handed);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.htm"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        EditorControl e;
        e.LoadFile(path);
        QCOMPARE(e.textDocument().holdsPieces(), bytes.size() > EditorControl::kPiece);
        if (!change.isEmpty()) {
            QTest::keyClick(&e, Qt::Key_X);
            if (change == QLatin1String("undo"))
                e.Undo();
        }
        const QString taken = e.textDocument().takeLoadedText();
        QCOMPARE(!taken.isNull(), handed);
        if (handed) {
            QString raw = e.document()->toRawText();
            raw.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
            QCOMPARE(taken, raw);
        }
        QVERIFY(e.textDocument().takeLoadedText().isNull());
    }

    // Loading and saving never changes what it does not understand: control
    // characters, NUL and tabs come back byte for byte.
    void unusualCharactersSurviveLoadAndSave()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.htm"));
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


    // A long line is held in pieces; none of the contract may show them.
    void longLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("fromFile");
        const QString line = longLine(30000);
        QTest::newRow("one line, opened") << line << true;
        QTest::newRow("between short lines, opened")
            << QStringLiteral("<html>\r\n") + line + QStringLiteral("\r\n</html>\r\n") << true;
        QTest::newRow("no place to cut but anywhere, opened") << QString(20000, QLatin1Char('x')) << true;
        QTest::newRow("written, ending in a line break") << line + QStringLiteral("\r\n") << false;
        QTest::newRow("written, long lines among short ones")
            << QStringLiteral("a\r\n") + line + QStringLiteral("\r\nb\r\n\r\n") + longLine(9000) + QStringLiteral("\r\nz")
            << false;
        QTest::newRow("written, surrogate pairs everywhere") << QString(3, QLatin1Char('a')) + longLine(20000, QStringLiteral("😀😀")) << false;
    }
    void longLines()
    {
        QFETCH(QString, text);
        QFETCH(bool, fromFile);
        Shown s(text, fromFile);
        EditorControl &e = s.e;
        const QList<qsizetype> cuts = pieceBoundaries(e);
        QVERIFY2(cuts.size() >= 2, "the line should be held in pieces");
        // Cutting is no edit of the user's: an opened file is unmodified, with nothing
        // to undo.
        QCOMPARE(e.isModifiedFlag(), !fromFile);
        QCOMPARE(e.CanUndo(), !fromFile);
        QCOMPARE(e.Text(), text);
        QCOMPARE(e.TextLength(), text.size());
        for (QTextBlock b = e.document()->begin(); b.isValid(); b = b.next())
            QVERIFY(b.length() - 1 <= EditorControl::kLongestPiece);

        for (qsizetype cut : cuts) {
            QVERIFY(!(text[cut - 1].isHighSurrogate() && text[cut].isLowSurrogate()));
            // Positions, selection and its text around the boundary.
            for (qsizetype p = cut - 2; p <= cut + 2; ++p) {
                QCOMPARE(e.fromQt(e.toQt(p)), p);
                e.setSelStart(p);
                QCOMPARE(e.SelStart(), p);
                e.setSelLength(4);
                QCOMPARE(e.SelLength(), qsizetype(4));
                QCOMPARE(e.SelText(), text.mid(p, 4));
            }
            // Find sees no boundary, either way, whole words too.
            const QString across = text.mid(cut - 3, 6);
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
        const QString word = QStringLiteral("id=0001");
        if (text.contains(word)) {
            const qsizetype at = text.indexOf(QStringLiteral("id=00015"));
            QCOMPARE(e.Find(QStringLiteral("00015"), 0, text.size(), EditorControl::WholeWord), at + 3);
        }

        // Replacing across a boundary, then undoing it.
        const qsizetype cut = cuts[cuts.size() / 2];
        e.setSelStart(cut - 2);
        e.setSelLength(4);
        e.setSelText(QStringLiteral("表\r\n"));
        const QString changed = text.left(cut - 2) + QStringLiteral("表\r\n") + text.mid(cut + 2);
        QCOMPARE(e.Text(), changed);
        QCOMPARE(e.SelStart(), cut + 1);
        QCOMPARE(e.TextLength(), changed.size());
        QCOMPARE(e.fromQt(e.toQt(cut + 1)), cut + 1);
        e.Undo();
        QCOMPARE(e.Text(), text);
        QCOMPARE(e.TextLength(), text.size());

        // Saved byte for byte as it was read.
        if (fromFile) {
            const QByteArray before = s.bytes();
            e.SaveFile(s.path);
            QCOMPARE(s.bytes(), before);
        }
    }

    // Keys at a piece boundary do what they do anywhere else in a line.
    void keysAtPieceBoundary_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("from"); // relative to the boundary
        QTest::addColumn<int>("removed"); // characters deleted before the boundary (-) or after (+)
        QTest::addColumn<int>("caret");
        QTest::addColumn<int>("selected");
        // The caret can also stand at the end of the earlier piece, where a click or End
        // puts it: the same contract position.
        QTest::addColumn<bool>("earlierPiece");
        QTest::newRow("Backspace") << int(Qt::Key_Backspace) << 0 << 0 << -1 << -1 << 0 << false;
        QTest::newRow("Delete") << int(Qt::Key_Delete) << 0 << 0 << 1 << 0 << 0 << false;
        QTest::newRow("Left") << int(Qt::Key_Left) << 0 << 0 << 0 << -1 << 0 << false;
        QTest::newRow("Right") << int(Qt::Key_Right) << 0 << 0 << 0 << 1 << 0 << false;
        QTest::newRow("Left onto it") << int(Qt::Key_Left) << 0 << 1 << 0 << 0 << 0 << false;
        QTest::newRow("Right onto it") << int(Qt::Key_Right) << 0 << -1 << 0 << 0 << 0 << false;
        QTest::newRow("Shift+Left") << int(Qt::Key_Left) << int(Qt::ShiftModifier) << 0 << 0 << -1 << 1 << false;
        QTest::newRow("Shift+Right") << int(Qt::Key_Right) << int(Qt::ShiftModifier) << 0 << 0 << 0 << 1 << false;
        QTest::newRow("Home") << int(Qt::Key_Home) << 0 << 1 << 0 << 0 << 0 << false;
        QTest::newRow("End") << int(Qt::Key_End) << 0 << -1 << 0 << 0 << 0 << false;
        QTest::newRow("Backspace, earlier piece") << int(Qt::Key_Backspace) << 0 << 0 << -1 << -1 << 0 << true;
        QTest::newRow("Delete, earlier piece") << int(Qt::Key_Delete) << 0 << 0 << 1 << 0 << 0 << true;
        QTest::newRow("Right, earlier piece") << int(Qt::Key_Right) << 0 << 0 << 0 << 1 << 0 << true;
        QTest::newRow("Left, earlier piece") << int(Qt::Key_Left) << 0 << 0 << 0 << -1 << 0 << true;
        QTest::newRow("Shift+Right, earlier piece") << int(Qt::Key_Right) << int(Qt::ShiftModifier) << 0 << 0 << 0 << 1 << true;
    }
    void keysAtPieceBoundary()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, from);
        QFETCH(int, removed);
        QFETCH(int, caret);
        QFETCH(int, selected);
        QFETCH(bool, earlierPiece);
        const QString text = longLine(30000);
        Shown s(text, true);
        EditorControl &e = s.e;
        const qsizetype cut = pieceBoundaries(e).value(1);
        QVERIFY(cut > 0);
        e.setSelStart(cut + from);
        if (earlierPiece) {
            QTextCursor c = e.textCursor();
            c.setPosition(c.block().previous().position() + c.block().previous().length() - 1);
            e.setTextCursor(c);
            QCOMPARE(e.SelStart(), cut);
            // Selecting nothing from there selects nothing, not the boundary.
            e.setSelLength(0);
            QVERIFY(!e.hasSelection());
        }
        QTest::keyClick(&e, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QString expected = text;
        if (removed < 0)
            expected.remove(cut + removed, -removed);
        else
            expected.remove(cut, removed);
        QCOMPARE(e.Text(), expected);
        QCOMPARE(e.SelLength(), qsizetype(selected));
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


    // A selection from a short line into a piece, replaced: what is left of the two is
    // one line after the short one's line break, wherever the cut was.
    void replacingIntoAPiece_data()
    {
        QTest::addColumn<int>("key"); // 0: written as SelText
        QTest::addColumn<QString>("typed");
        QTest::newRow("SelText") << 0 << QStringLiteral("x");
        QTest::newRow("typed") << int(Qt::Key_X) << QStringLiteral("x");
        QTest::newRow("Backspace") << int(Qt::Key_Backspace) << QString();
        QTest::newRow("Delete") << int(Qt::Key_Delete) << QString();
    }
    void replacingIntoAPiece()
    {
        QFETCH(int, key);
        QFETCH(QString, typed);
        const QString text = QStringLiteral("<html>\r\n<p>\r\n") + longLine(20000) + QStringLiteral("\r\n</html>");
        Shown s(text, true);
        EditorControl &e = s.e;
        const qsizetype cut = pieceBoundaries(e).value(1);
        e.setSelStart(10);
        e.setSelLength(cut + 5 - 10);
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

    // A drag with the mouse from one piece into the next selects the text between, and
    // a click at either side of the boundary puts the caret at the same position.
    void mouseAcrossPieceBoundary()
    {
        const QString text = longLine(20000);
        Shown s(text, true);
        QVERIFY(s.exposed);
        EditorControl &e = s.e;
        const qsizetype cut = pieceBoundaries(e).value(1);
        e.setSelStart(cut);
        e.ensureCursorVisible();
        QCoreApplication::processEvents();
        const auto point = [&e](qsizetype pos) {
            QTextCursor c(e.document());
            c.setPosition(e.toQt(pos));
            return e.cursorRect(c).center();
        };
        const QPoint from = point(cut - 3);
        const QPoint to = point(cut + 3);
        QVERIFY(e.viewport()->rect().contains(from) && e.viewport()->rect().contains(to));
        QTest::mousePress(e.viewport(), Qt::LeftButton, Qt::NoModifier, from);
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

    // Replace All's loop in a bulk edit: occurrences that straddle piece boundaries are
    // found and replaced like the others, and one Undo takes all of it back.
    void replaceAllAcrossPieces_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::newRow("longer, with a line break") << QStringLiteral("</td><td") << QStringLiteral("</td>\r\n<td");
        QTest::newRow("shorter") << QStringLiteral("</td><td") << QStringLiteral("|");
        QTest::newRow("a line break away") << QStringLiteral("0</td>") << QStringLiteral("0</td>\r\n");
    }
    void replaceAllAcrossPieces()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        const QString text = longLine(40000);
        Shown s(text, true);
        EditorControl &e = s.e;
        int count = 0;
        {
            EditorControl::BulkEdit bulk(e);
            for (qsizetype at = e.Find(from, 0, e.TextLength(), EditorControl::MatchCase); at >= 0;
                 at = e.Find(from, e.SelStart(), e.TextLength(), EditorControl::MatchCase)) {
                e.setSelText(to);
                ++count;
            }
        }
        QCoreApplication::processEvents();
        QString expected = text;
        expected.replace(from, to);
        QCOMPARE(count, int(text.count(from)));
        QCOMPARE(e.Text(), expected);
        QCOMPARE(e.TextLength(), expected.size());
        e.Undo();
        QCOMPARE(e.Text(), text);
    }
    // Typing lengthens a piece until it is cut again; Enter breaks the line for real.
    void typingIntoPieces()
    {
        const QString text = longLine(20000);
        Shown s(text, true);
        EditorControl &e = s.e;
        const qsizetype cut = pieceBoundaries(e).value(0);
        e.setSelStart(cut);
        QString expected = text;
        const int keys = EditorControl::kLongestPiece;
        for (int i = 0; i < keys; ++i)
            QTest::keyClick(&e, Qt::Key_A, Qt::NoModifier);
        expected.insert(cut, QString(keys, QLatin1Char('a')));
        QCOMPARE(e.Text(), expected);
        QCOMPARE(e.SelStart(), cut + keys);
        for (QTextBlock b = e.document()->begin(); b.isValid(); b = b.next())
            QVERIFY(b.length() - 1 <= EditorControl::kLongestPiece);

        QTest::keyClick(&e, Qt::Key_Return);
        expected.insert(cut + keys, QStringLiteral("\r\n"));
        QCOMPARE(e.Text(), expected);
        QCOMPARE(e.SelStart(), cut + keys + 2);
        QCOMPARE(e.TextLength(), expected.size());
        QTest::keyClick(&e, Qt::Key_Backspace);
        expected.remove(cut + keys, 2);
        QCOMPARE(e.Text(), expected);
        e.SaveFile(s.path);
        QByteArray bytes;
        Cp932::instance().encode(expected, bytes, false);
        QCOMPARE(s.bytes(), bytes);
    }
    void events()
    {
        EditorControl e;
        QSignalSpy selChange(&e, &EditorControl::SelChange);
        QSignalSpy keyPress(&e, &EditorControl::KeyPress);
        setText(e, QStringLiteral("abc"));
        selChange.clear();
        e.setSelStart(2);
        QVERIFY(selChange.count() > 0);
        selChange.clear();
        e.setSelLength(1);
        QVERIFY(selChange.count() > 0);

        QTest::keyClick(&e, Qt::Key_B, Qt::ControlModifier);
        QTest::keyClick(&e, Qt::Key_A);
        QCOMPARE(keyPress.count(), 2);
        QCOMPARE(keyPress.at(0).at(0).toInt(), 2);
        QCOMPARE(keyPress.at(1).at(0).toInt(), int('a'));
    }

    // The caret's line and column, checked against a fresh count at every stop of a
    // walk that goes forward, back a little, back far, into another line and on after
    // an edit (which must not reuse what was counted before it).
    void lineColumnAgreesWithAFreshCount()
    {
        EditorControl e;
        QString longLine = QStringLiteral("x");
        for (int i = 0; i < 50000; ++i)
            longLine += QStringLiteral("a\U0001F600");
        setText(e, longLine + QStringLiteral("\r\nb\U0001F600c\r\n\r\n日本語"));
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
        e.setSelStart(1);
        e.setSelText(QStringLiteral("zzz"));
        for (qsizetype pos : {qsizetype(100001), qsizetype(100002), qsizetype(4)})
            QCOMPARE(e.lineColumn(pos).column, countedLineColumn(e.Text(), pos).second);
    }
};

QTEST_MAIN(EditorControlTest)
#include "test_editorcontrol.moc"
