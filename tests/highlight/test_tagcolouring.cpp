#include "codec/cp932.h"
#include "harness.h"
#include "highlight/tagcolouring.h"

#include <QAction>
#include <QApplication>
#include <QScreen>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QSettings>
#include <QtTest>
#include <cmath>

using namespace vorni;
using namespace vorni::test;

namespace {

TagColouring &colouring(Harness &h)
{
    auto *c = h.editor().findChild<TagColouring *>(QStringLiteral("tagColouring"));
    if (!c)
        throw std::runtime_error("no tag colouring on the editor");
    return *c;
}

const TextBuffer &buffer(Harness &h)
{
    return h.editor().textDocument().buffer();
}

int lineCount(Harness &h)
{
    return buffer(h).lineCount();
}

QByteArray cp932(const QString &text)
{
    QByteArray bytes;
    Cp932::instance().encode(text, bytes, false);
    return bytes;
}

// Shows the window and lets the view paint what it shows.
void showAndPaint(Harness &h)
{
    h.window().resize(640, 480);
    h.window().show();
    QVERIFY(QTest::qWaitForWindowExposed(&h.window()));
    h.editor().viewport()->repaint();
    QApplication::processEvents();
}

void paint(Harness &h)
{
    QApplication::processEvents();
    h.editor().viewport()->repaint();
}

// The editor contract's position of a line's start.
qsizetype lineStart(Harness &h, int line)
{
    return h.editor().textDocument().fromFlat(buffer(h).lineStart(line));
}

// Colour ranges read back as a kind string ('.' uncoloured, '?' a colour of no kind).
QString kindsOf(const QList<QTextLayout::FormatRange> &ranges, qsizetype length, const QPalette &palette)
{
    const QString letters = QStringLiteral("TNVCRD");
    QString kinds(length, u'.');
    for (const QTextLayout::FormatRange &r : ranges) {
        QChar letter = u'?';
        for (int k = 0; k < 6; ++k) {
            if (TagColouring::formatFor(TagSpanKind(k), palette).foreground() == r.format.foreground())
                letter = letters[k];
        }
        for (qsizetype i = r.start; i < r.start + r.length && i < kinds.size(); ++i)
            kinds[i] = letter;
    }
    return kinds;
}

// The colours the colouring hands the view for a line.
QString shownKinds(Harness &h, int line)
{
    return kindsOf(colouring(h).formats(line), buffer(h).lineLength(line), h.editor().palette());
}

QString repeatLines(const QString &line, int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += line + QStringLiteral("\r\n");
    return text;
}

// The kinds a fresh scan of the whole text gives each line, for comparing with what
// the view is handed after edits.
QStringList freshKinds(Harness &h)
{
    const QString letters = QStringLiteral("TNVCRD");
    QStringList out;
    TagScanState state = TagScanState::Text;
    for (int line = 0; line < lineCount(h); ++line) {
        QList<TagSpan> spans;
        const QStringView text = buffer(h).lineView(line);
        state = scanTags(text, state, true, &spans);
        QString kinds(text.size(), u'.');
        for (const TagSpan &s : spans)
            for (int i = s.start; i < s.start + s.length; ++i)
                kinds[i] = letters[int(s.kind)];
        out << kinds;
    }
    return out;
}

QList<int> shownLines(Harness &h)
{
    QList<int> lines;
    h.editor().forEachShownLine([&](int line, qreal, qreal) { lines << line; });
    return lines;
}

QImage picture(Harness &h)
{
    return h.editor().viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The view as painted without any colours: the decorator taken away for the picture.
QImage plainPicture(Harness &h)
{
    EditorControl &e = h.editor();
    e.setLineDecorator(nullptr);
    e.repaintLines(0, lineCount(h) - 1);
    const QImage plain = picture(h);
    e.setLineDecorator(&colouring(h));
    e.repaintLines(0, lineCount(h) - 1);
    return plain;
}

// Whether what the view paints now differs from the plain text.
bool paintsColours(Harness &h)
{
    paint(h);
    return picture(h) != plainPicture(h);
}

// What the view paints now is what it paints once every colour is made anew: no line
// kept colours an edit took from it.
void checkPaintedAgainstFresh(Harness &h)
{
    paint(h);
    const QImage painted = picture(h);
    TagColouring &c = colouring(h);
    c.setEnabled(false);
    c.setEnabled(true);
    paint(h);
    QVERIFY2(picture(h) == painted, "the view painted colours a fresh colouring does not give");
}

// Every line in sight is handed the colours a fresh scan gives it, and painted with them.
void checkShownAgainstFresh(Harness &h)
{
    const QStringList fresh = freshKinds(h);
    const QList<int> shown = shownLines(h);
    QVERIFY(!shown.isEmpty());
    // The lines compared fill the view, or reach the end of the text.
    qreal bottom = 0;
    h.editor().forEachShownLine([&](int, qreal top, qreal height) { bottom = top + height; });
    QVERIFY(bottom >= h.editor().viewport()->height() || shown.last() == lineCount(h) - 1);
    for (int line : shown)
        QCOMPARE(shownKinds(h, line), fresh[line]);
    checkPaintedAgainstFresh(h);
}

// What the window shows of a widget: its backing store, with only what was repainted
// since painted anew (where a fresh grab paints it all).
QImage onScreen(QWidget *view)
{
    const QPoint at = view->mapTo(view->window(), QPoint(0, 0));
    return view->screen()
        ->grabWindow(view->window()->winId(), at.x(), at.y(), view->width(), view->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// Types the keys one by one: after each the window shows what a fresh paint of the
// view shows.
bool keysReachTheScreen(EditorControl &e, const QString &typed)
{
    QWidget *view = e.viewport();
    for (int i = 0; i < typed.size(); ++i) {
        QTest::keyClick(&e, typed[i].toLatin1());
        QApplication::processEvents();
        if (onScreen(view) != view->grab().toImage().convertToFormat(QImage::Format_RGB32)) {
            qWarning("the screen differs from a fresh paint after %d keys", i + 1);
            return false;
        }
    }
    return true;
}

double luminance(const QColor &c)
{
    const auto ch = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * ch(c.redF()) + 0.7152 * ch(c.greenF()) + 0.0722 * ch(c.blueF());
}

double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// What the editor contract shows of a document after a run of user actions.
struct Observed
{
    QString text;
    qsizetype selStart = 0, selLength = 0;
    bool modified = false, canUndo = false;
    QStringList undone, redone; // the text after each undo step, then each redo step
    int contentChanges = 0;
    QList<QList<qsizetype>> changeRanges; // position, removed, added, line, lines removed, lines added
    QByteArray saved;
    int coloured = 0;
};

const char kPage[] = "<!DOCTYPE html>\r\n<html>\r\n<!-- 見出しの\r\n注釈 -->\r\n<p class=\"本文\" id=a>"
                     "&amp;ホーム&#12354;</p>\r\n<img src=\"a.gif\"\r\n alt='写真'>\r\n</html>\r\n";

Observed runActions(bool colourOn, const QString &typed, qsizetype caret, int backspaces, int undos)
{
    Harness h;
    h.writeFile(QStringLiteral("page.htm"), cp932(QString::fromUtf8(kPage)));
    h.start(h.path(QStringLiteral("page.htm")));
    colouring(h).setEnabled(colourOn);
    showAndPaint(h);
    Observed o;
    Document &doc = h.editor().textDocument();
    const QMetaObject::Connection counting =
        QObject::connect(&doc, &Document::textChanged, [&o] { ++o.contentChanges; });
    const QMetaObject::Connection noting = QObject::connect(&doc, &Document::contentsChange, [&o](const TextBuffer::Change &c) {
        o.changeRanges << QList<qsizetype>{c.position, c.removed, c.added, c.line, c.linesRemoved, c.linesAdded};
    });
    h.editor().setSelStart(caret);
    for (QChar c : typed) {
        QTest::keyClick(&h.editor(), c.toLatin1() ? c.toLatin1() : 'x');
        paint(h);
    }
    for (int i = 0; i < backspaces; ++i) {
        QTest::keyClick(&h.editor(), Qt::Key_Backspace);
        paint(h);
    }
    for (int i = 0; i < undos; ++i) {
        h.editor().Undo();
        paint(h);
    }
    QObject::disconnect(counting);
    QObject::disconnect(noting);
    o.text = h.editor().Text();
    o.selStart = h.editor().SelStart();
    o.selLength = h.editor().SelLength();
    o.modified = h.editor().isModifiedFlag();
    o.canUndo = h.editor().CanUndo();
    h.editor().SaveFile(h.path(QStringLiteral("out.htm")));
    o.saved = h.readFile(QStringLiteral("out.htm"));
    o.coloured = colouring(h).colouredLines();
    // The undo record, step by step, and back.
    for (int i = 0; i < 100 && h.editor().CanUndo(); ++i) {
        h.editor().Undo();
        o.undone << h.editor().Text();
    }
    for (int i = 0; i < 100 && doc.canRedo(); ++i) {
        h.editor().Redo();
        o.redone << h.editor().Text();
    }
    h.window().hide();
    return o;
}

} // namespace

class TagColouringTest : public QObject
{
    Q_OBJECT
    QTemporaryDir m_settings;

private slots:
    void initTestCase()
    {
        // Never the real user's settings.
        QVERIFY(m_settings.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settings.path());
        // A caret that blinks would make two pictures of one view differ by itself.
        QApplication::setCursorFlashTime(0);
    }
    void cleanup()
    {
        QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Vorni"), QStringLiteral("Vorni")).clear();
        QCOMPARE(QApplication::topLevelWidgets().size(), 0);
    }

    // Colouring on and off, the same actions leave the same text, selection, undo
    // record, modified flag, change notices and saved bytes.
    void invisibleToTheEditorContract_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("caret");
        QTest::addColumn<int>("backspaces");
        QTest::addColumn<int>("undos");
        const int end = int(QString::fromUtf8(kPage).size());
        QTest::newRow("only loaded") << QString() << 0 << 0 << 0;
        QTest::newRow("typing at the end") << QStringLiteral("<b>x</b>") << end << 0 << 0;
        QTest::newRow("typing inside a tag") << QStringLiteral(" y=1") << 25 << 0 << 0;
        QTest::newRow("opening a comment at the top") << QStringLiteral("<!--") << 0 << 0 << 0;
        QTest::newRow("typing then deleting") << QStringLiteral("<i>") << 17 << 2 << 0;
        QTest::newRow("typing then undoing") << QStringLiteral("abc") << 17 << 0 << 1;
    }
    void invisibleToTheEditorContract()
    {
        QFETCH(QString, typed);
        QFETCH(int, caret);
        QFETCH(int, backspaces);
        QFETCH(int, undos);
        const Observed on = runActions(true, typed, caret, backspaces, undos);
        const Observed off = runActions(false, typed, caret, backspaces, undos);
        QVERIFY(on.coloured > 0); // colours were really there while the actions ran
        QCOMPARE(off.coloured, 0);
        QCOMPARE(on.text, off.text);
        QCOMPARE(on.selStart, off.selStart);
        QCOMPARE(on.selLength, off.selLength);
        QCOMPARE(on.modified, off.modified);
        QCOMPARE(on.canUndo, off.canUndo);
        QCOMPARE(on.undone, off.undone);
        QCOMPARE(on.redone, off.redone);
        QCOMPARE(on.contentChanges, off.contentChanges);
        QCOMPARE(on.changeRanges, off.changeRanges);
        QCOMPARE(on.saved, off.saved);
        if (typed.isEmpty() && undos == 0)
            QCOMPARE(on.saved, cp932(QString::fromUtf8(kPage)));
    }

    // What the view shows is coloured by kind, across the lines a comment or a tag
    // runs over.
    void shownLinesColouredByKind()
    {
        Harness h;
        h.writeFile(QStringLiteral("page.htm"), cp932(QString::fromUtf8(kPage)));
        h.start(h.path(QStringLiteral("page.htm")));
        showAndPaint(h);
        QStringList shown;
        for (int line = 0; line < 8; ++line)
            shown << shownKinds(h, line);
        const QStringList expected{
            QStringLiteral("DDDDDDDDDDDDDDD"),
            QStringLiteral("TTTTTT"),
            QStringLiteral("CCCCCCCCC"),
            QStringLiteral("CCCCCC"),
            QStringLiteral("TT.NNNNN.VVVV.NN.VTRRRRR...RRRRRRRRTTTT"),
            QStringLiteral("TTTT.NNN.VVVVVVV"),
            QStringLiteral(".NNN.VVVVT"),
            QStringLiteral("TTTTTTT"),
        };
        QCOMPARE(shown, expected);
        QVERIFY(paintsColours(h));
        h.window().hide();
    }

    // Opening paints the first screen only: no walk over the document, and lines out
    // of sight carry no colours. Jumping to the end works out the states on the way.
    void onlyWhatIsShownIsColoured()
    {
        Harness h;
        h.writeFile(QStringLiteral("big.htm"), cp932(repeatLines(QStringLiteral("<p class=\"x\">本文 &amp; text</p>"), 20000)));
        h.start(h.path(QStringLiteral("big.htm")));
        showAndPaint(h);
        EditorControl &e = h.editor();
        QVERIFY(colouring(h).knownLines() < 100);
        QVERIFY(colouring(h).colouredLines() > 10);
        QVERIFY(colouring(h).colouredLines() < 100);
        QVERIFY(!colouring(h).holdsColours(19999));
        QTest::keyClick(&e, Qt::Key_End, Qt::ControlModifier);
        paint(h);
        QCOMPARE(colouring(h).knownLines(), lineCount(h));
        QVERIFY(colouring(h).holdsColours(19999));
        QVERIFY(!colouring(h).holdsColours(10));
        QCOMPARE(shownKinds(h, 19999), QStringLiteral("TT.NNNNN.VVVT...RRRRR.....TTTT"));
        QVERIFY(colouring(h).colouredLines() < 200);
        // Back at the top, an edit at the end has the view measure the last screen
        // again: measured, not shown, it keeps no colours.
        QTest::keyClick(&e, Qt::Key_Home, Qt::ControlModifier);
        paint(h);
        e.replaceRange(e.TextLength(), e.TextLength(), QStringLiteral("<b>"));
        paint(h);
        QCOMPARE(e.firstShownLine(), 0);
        QVERIFY(!colouring(h).holdsColours(19999));
        QVERIFY(colouring(h).colouredLines() < 100);
        h.window().hide();
    }

    // A construct left open at the top changes the colours at the far end, where the
    // state was worked out without colouring the lines between.
    void stateAtTheEndComesFromTheTop_data()
    {
        QTest::addColumn<QString>("top");
        QTest::addColumn<QString>("lastLine");
        QTest::newRow("closed comment") << QStringLiteral("<!-- x -->") << QStringLiteral("TTT.TTTT");
        QTest::newRow("comment left open") << QStringLiteral("<!-- x") << QStringLiteral("CCCCCCCC");
        QTest::newRow("value left open") << QStringLiteral("<a title=\"") << QStringLiteral("VVVVVVVV");
        QTest::newRow("single-quoted value left open") << QStringLiteral("<a title='") << QStringLiteral("VVVVVVVV");
        // The first '>' ends these, far above.
        QTest::newRow("tag left open") << QStringLiteral("<a") << QStringLiteral("TTT.TTTT");
        QTest::newRow("doctype left open") << QStringLiteral("<!DOCTYPE") << QStringLiteral("TTT.TTTT");
    }
    void stateAtTheEndComesFromTheTop()
    {
        QFETCH(QString, top);
        QFETCH(QString, lastLine);
        Harness h;
        const QString body = top + QStringLiteral("\r\n") + repeatLines(QStringLiteral("<b>x</b>"), 3000);
        h.writeFile(QStringLiteral("big.htm"), cp932(body));
        h.start(h.path(QStringLiteral("big.htm")));
        showAndPaint(h);
        QTest::keyClick(&h.editor(), Qt::Key_End, Qt::ControlModifier);
        paint(h);
        QCOMPARE(shownKinds(h, lineCount(h) - 2), lastLine);
        checkPaintedAgainstFresh(h);
        h.window().hide();
    }

    // A jump far down a page too long to walk at once at a key shows colours at once,
    // made from a guess, and walks down between events; where the guess was wrong the
    // lines shown are painted again once the walk arrives.
    void farJumpGuessesThenWalks_data()
    {
        QTest::addColumn<QString>("top");
        QTest::addColumn<QString>("lastLine");
        QTest::newRow("guessed right") << QStringLiteral("<!-- x -->") << QStringLiteral("TTT.TTTT");
        QTest::newRow("guessed wrong: a comment left open at the top") << QStringLiteral("<!-- x") << QStringLiteral("CCCCCCCC");
    }
    void farJumpGuessesThenWalks()
    {
        QFETCH(QString, top);
        QFETCH(QString, lastLine);
        const QString line = QStringLiteral("<b>x</b>");
        const int lines = int(TagColouring::kLongestWalkAtOnce / (line.size() + 1)) + 1000;
        Harness h;
        h.writeFile(QStringLiteral("big.htm"), cp932(top + QStringLiteral("\r\n") + repeatLines(line, lines)));
        h.start(h.path(QStringLiteral("big.htm")));
        showAndPaint(h);
        TagColouring &c = colouring(h);
        QTest::keyClick(&h.editor(), Qt::Key_End, Qt::ControlModifier);
        h.editor().viewport()->repaint();
        const int last = lineCount(h) - 2;
        QVERIFY(shownLines(h).contains(last));
        QVERIFY(c.knownLines() < last);
        QCOMPARE(kindsOf(c.formats(last), line.size(), h.editor().palette()), QStringLiteral("TTT.TTTT"));
        // A hang guard, not a measure: the walk ends within a few event loop turns.
        QTRY_VERIFY_WITH_TIMEOUT(c.knownLines() == lineCount(h), 60000);
        paint(h);
        QCOMPARE(shownKinds(h, last), lastLine);
        checkShownAgainstFresh(h);
        h.window().hide();
    }

    // A walk down a long page, whose lines are shared out among the cores, hands every
    // line the state a scan from the top gives it, whatever constructs run over the
    // places where the shares meet.
    void longWalkGivesEveryLineItsState_data()
    {
        QTest::addColumn<QString>("top");
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("every");
        QTest::addColumn<QString>("opener");
        QTest::addColumn<QString>("closer");
        QTest::addColumn<bool>("typedFirst");
        const QString plain = QStringLiteral("<p class=\"x\">本文&amp;</p>");
        // Opened every seventh line and closed six lines on, over lines that neither
        // open nor close anything: nearly every meeting place falls inside one.
        const QString neutral = QStringLiteral("本文 x y");
        // Just opened, the walk starts at the top; typed into first, from the states
        // the edit left known.
        for (const bool typed : {false, true}) {
            const auto row = [typed](const char *name) {
                return &QTest::newRow(qPrintable(QString::fromLatin1(name) + (typed ? QStringLiteral(", typed into first") : QString())));
            };
            *row("all text") << QString() << plain << 0 << QString() << QString() << typed;
            *row("comment left open at the top") << QStringLiteral("<!-- x") << plain << 0 << QString() << QString() << typed;
            *row("values over lines") << QString() << neutral << 7 << QStringLiteral("<a title=\"") << QStringLiteral("\">") << typed;
            *row("tags over lines") << QString() << neutral << 7 << QStringLiteral("<a") << QStringLiteral(">") << typed;
            *row("comments over lines") << QString() << neutral << 7 << QStringLiteral("<!--") << QStringLiteral("-->") << typed;
            // Long comments: the guessed states stay wrong for thousands of lines.
            *row("comments over thousands of lines")
                << QString() << QStringLiteral("<b>x</b>") << 5003 << QStringLiteral("<!--") << QStringLiteral("-->") << typed;
        }
    }

    void longWalkGivesEveryLineItsState()
    {
        QFETCH(QString, top);
        QFETCH(QString, line);
        QFETCH(int, every);
        QFETCH(QString, opener);
        QFETCH(QString, closer);
        QFETCH(bool, typedFirst);
        constexpr int kLines = 30000;
        QString body = top + QStringLiteral("\r\n");
        for (int i = 0; i < kLines; ++i) {
            body += line;
            if (every > 0 && i % every == 0)
                body += opener;
            if (every > 0 && i % every == every - 1)
                body += closer;
            body += QStringLiteral("\r\n");
        }
        Harness h;
        h.writeFile(QStringLiteral("big.htm"), cp932(body));
        h.start(h.path(QStringLiteral("big.htm")));
        showAndPaint(h);
        if (typedFirst) {
            h.editor().setSelStart(0);
            QTest::keyClick(&h.editor(), Qt::Key_Space);
        }
        QTest::keyClick(&h.editor(), Qt::Key_End, Qt::ControlModifier);
        paint(h);
        QCOMPARE(colouring(h).knownLines(), lineCount(h));
        TagScanState expected = TagScanState::Text;
        for (int line = 0; line < lineCount(h); ++line) {
            QCOMPARE(int(colouring(h).stateAt(line)), int(expected));
            expected = scanTags(buffer(h).lineView(line), expected, true);
        }
        h.window().hide();
    }

    // Typing a comment opener at the top recolours the view at the next paint; taking
    // it away brings the colours back, and so does an edit lower down.
    void editsRecolourTheView()
    {
        Harness h;
        h.writeFile(QStringLiteral("page.htm"), cp932(repeatLines(QStringLiteral("<b>x</b>"), 300)));
        h.start(h.path(QStringLiteral("page.htm")));
        showAndPaint(h);
        EditorControl &e = h.editor();
        QCOMPARE(shownKinds(h, 10), QStringLiteral("TTT.TTTT"));
        e.setSelStart(0);
        QTest::keyClicks(&e, QStringLiteral("<!--"));
        paint(h);
        QCOMPARE(shownKinds(h, 10), QStringLiteral("CCCCCCCC"));
        QCOMPARE(shownKinds(h, 0), QStringLiteral("CCCCCCCCCCCC"));
        checkPaintedAgainstFresh(h);
        for (int i = 0; i < 4; ++i)
            QTest::keyClick(&e, Qt::Key_Backspace);
        paint(h);
        QCOMPARE(shownKinds(h, 10), QStringLiteral("TTT.TTTT"));
        checkPaintedAgainstFresh(h);
        // A quote typed inside the fifth line's tag opens a value down to the next quote.
        e.setSelStart(5 * 10 + 2);
        QTest::keyClick(&e, ' ');
        QTest::keyClick(&e, 'a');
        QTest::keyClick(&e, '=');
        QTest::keyClick(&e, '"');
        paint(h);
        QCOMPARE(shownKinds(h, 5), QStringLiteral("TT.N.VVVVVVV"));
        QCOMPARE(shownKinds(h, 6), QStringLiteral("VVVVVVVV"));
        checkPaintedAgainstFresh(h);
        h.window().hide();
    }

    // After each edit the colours of every line in sight are those a fresh scan
    // of the whole text gives: edits above, inside and below coloured lines, whole
    // lines removed and put back, undo.
    void editsKeepColoursRight_data()
    {
        // Each step: "position,removed,inserted" (removed -1: everything), or "undo".
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("lines"); // the document: these lines over and over
        QTest::newRow("comment opened and closed at the top")
            << QStringList{QStringLiteral("0,0,<!--"), QStringLiteral("40,0,-->"), QStringLiteral("0,4,")} << QStringLiteral("<b>x</b>");
        QTest::newRow("whole line removed below a coloured one")
            << QStringList{QStringLiteral("10,10,"), QStringLiteral("10,10,"), QStringLiteral("undo")} << QStringLiteral("<b>x</b>");
        QTest::newRow("line holding an open quote removed")
            << QStringList{QStringLiteral("22,0,\""), QStringLiteral("20,11,"), QStringLiteral("undo"), QStringLiteral("undo")} << QStringLiteral("<b>x</b>");
        QTest::newRow("lines pasted in the middle")
            << QStringList{QStringLiteral("55,0,<a title='x\ny\nz'>\n<!-- q\n")} << QStringLiteral("<b>x</b>");
        QTest::newRow("line break typed inside a tag")
            << QStringList{QStringLiteral("12,0,\n"), QStringLiteral("13,0, c=\"d"), QStringLiteral("undo")} << QStringLiteral("<b>x</b>");
        // Lines start alternately in text and in a value: a line removed whole must not
        // leave the next one with the removed one's state.
        QTest::newRow("whole line removed between differing states")
            << QStringList{QStringLiteral("19,13,"), QStringLiteral("19,6,"), QStringLiteral("undo")}
            << QStringLiteral("<i title=\"x\r\ny\">z");
        QTest::newRow("everything replaced")
            << QStringList{QStringLiteral("0,-1,<p>\n<!-- x -->\n<b a=1>")} << QStringLiteral("<b>x</b>");
    }
    void editsKeepColoursRight()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, lines);
        Harness h;
        h.writeFile(QStringLiteral("page.htm"), cp932(repeatLines(lines, 60)));
        h.start(h.path(QStringLiteral("page.htm")));
        showAndPaint(h);
        EditorControl &e = h.editor();
        for (const QString &step : steps) {
            if (step == QStringLiteral("undo")) {
                e.Undo();
            } else {
                const QStringList parts = step.split(QLatin1Char(','));
                const qsizetype removed = parts[1].toInt() < 0 ? e.TextLength() : parts[1].toInt();
                e.setSelStart(parts[0].toInt());
                e.setSelLength(removed);
                e.setSelText(QStringList(parts.mid(2)).join(QLatin1Char(',')));
            }
            paint(h);
            checkShownAgainstFresh(h);
            if (QTest::currentTestFailed())
                return;
        }
        h.window().hide();
    }

    // Edits of every kind in and around the lines shown, with scrolls between them: after
    // each the view shows what a fresh colouring gives.
    void mixedEditsKeepColoursRight_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::newRow("first run") << 11u;
        QTest::newRow("second run") << 12u;
    }
    void mixedEditsKeepColoursRight()
    {
        QFETCH(quint32, seed);
        const QStringList pieces{QStringLiteral("<"), QStringLiteral(">"), QStringLiteral("\""), QStringLiteral("'"),
                                 QStringLiteral("<!--"), QStringLiteral("-->"), QStringLiteral("&amp;"),
                                 QStringLiteral("\r\n"), QStringLiteral("x\r\ny"), QStringLiteral(" a=\""),
                                 QStringLiteral("</"), QStringLiteral("<b>"), QString()};
        QString text;
        for (int i = 0; i < 300; ++i)
            text += i % 7 == 3 ? QStringLiteral("<a title=\"x\r\ny\">z\r\n") : QStringLiteral("<b class=x>t</b> &amp;\r\n");
        Harness h;
        h.writeFile(QStringLiteral("page.htm"), cp932(text));
        h.start(h.path(QStringLiteral("page.htm")));
        showAndPaint(h);
        EditorControl &e = h.editor();
        QRandomGenerator random(seed);
        for (int step = 0; step < 120; ++step) {
            const int top = e.firstShownLine();
            const int where = random.bounded(10);
            int line = where < 6 ? top + random.bounded(30) : where < 8 ? random.bounded(std::max(1, top)) : top + 30 + random.bounded(100);
            line = std::min(line, lineCount(h) - 1);
            const qsizetype start = lineStart(h, line) + random.bounded(int(buffer(h).lineLength(line)) + 1);
            e.replaceRange(start, std::min(e.TextLength(), start + random.bounded(20)), pieces[random.bounded(int(pieces.size()))]);
            if (random.bounded(10) == 0)
                e.Undo();
            if (random.bounded(6) == 0)
                e.verticalScrollBar()->setValue(random.bounded(e.verticalScrollBar()->maximum() + 1));
            paint(h);
            checkShownAgainstFresh(h);
            if (QTest::currentTestFailed()) {
                qWarning("after step %d", step);
                return;
            }
        }
        h.window().hide();
    }

    // Minified lines, laid out in segments: a state opened in one segment reaches the
    // later segments of its line and the lines after, each as it comes into sight.
    void editsInLongLinesKeepColoursRight_data()
    {
        QTest::addColumn<QStringList>("steps"); // as in editsKeepColoursRight
        QTest::newRow("comment opened far into a long line")
            << QStringList{QStringLiteral("5000,0,<!--"), QStringLiteral("5000,4,")};
        QTest::newRow("quote opened far into a long line")
            << QStringList{QStringLiteral("5001,0, title=\""), QStringLiteral("undo")};
        QTest::newRow("comment closed in the next long line")
            << QStringList{QStringLiteral("9000,0,<!--"), QStringLiteral("12000,0,-->")};
        const QString segmentEnd = QString::number(EditorControl::kSegment - 3);
        QTest::newRow("tag cut open at a segment's end")
            << QStringList{segmentEnd + QStringLiteral(",0,<a href='"), segmentEnd + QStringLiteral(",9,<")};
    }
    void editsInLongLinesKeepColoursRight()
    {
        QFETCH(QStringList, steps);
        Harness h;
        h.writeFile(QStringLiteral("page.htm"), cp932(repeatLines(QStringLiteral("<b>x</b>").repeated(1200), 3)));
        h.start(h.path(QStringLiteral("page.htm")));
        showAndPaint(h);
        EditorControl &e = h.editor();
        QVERIFY(buffer(h).lineLength(0) > 2 * EditorControl::kSegment);
        for (const QString &step : steps) {
            if (step == QStringLiteral("undo")) {
                e.Undo();
            } else {
                const QStringList parts = step.split(QLatin1Char(','));
                e.setSelStart(parts[0].toInt());
                e.setSelLength(parts[1].toInt());
                e.setSelText(QStringList(parts.mid(2)).join(QLatin1Char(',')));
            }
            paint(h);
            // Each part of each line brought into sight in turn.
            for (int line = 0; line < lineCount(h); ++line) {
                for (qsizetype at = 0; at <= buffer(h).lineLength(line); at += EditorControl::kSegment / 2) {
                    const qsizetype flat = buffer(h).lineStart(line) + at;
                    e.selectFlat(flat, flat);
                    e.ensureCaretVisible();
                    paint(h);
                    QVERIFY(shownLines(h).contains(line));
                    checkShownAgainstFresh(h);
                    if (QTest::currentTestFailed())
                        return;
                }
            }
        }
        h.window().hide();
    }

    // A key typed just past a segment's start, both segments in sight, turns the "<!"
    // ending the segment before into a comment's start: the segment before keeps its
    // text, not its colours.
    void editPastASegmentRecoloursTheOneBefore()
    {
        const int k = EditorControl::kSegment;
        Harness h;
        h.writeFile(QStringLiteral("page.htm"),
                    cp932(QString(k - 2, QLatin1Char('x')) + QStringLiteral("<!-") + QStringLiteral("<b>x</b>").repeated(600)));
        h.start(h.path(QStringLiteral("page.htm")));
        showAndPaint(h);
        EditorControl &e = h.editor();
        e.selectFlat(k + 1, k + 1);
        e.ensureCaretVisible();
        paint(h);
        QVERIFY(paintsColours(h));
        e.setSelText(QStringLiteral("-"));
        paint(h);
        checkShownAgainstFresh(h);
        h.window().hide();
    }

    // Typing into a long line mends its colours where the edit reached them: after
    // every edit they are those of a scan of the whole line, and so is the state it
    // leaves to the next line.
    void longLineMendedAsScannedWhole_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<int>("longestRemoval");
        QTest::newRow("typing") << 1u << 0;
        QTest::newRow("typing and deleting") << 2u << 8;
        QTest::newRow("deleting across marks") << 3u << 9000;
        QTest::newRow("mixed") << 4u << 40;
    }
    void longLineMendedAsScannedWhole()
    {
        QFETCH(quint32, seed);
        QFETCH(int, longestRemoval);
        const QStringList pieces{QStringLiteral("<"), QStringLiteral(">"), QStringLiteral("\""), QStringLiteral("'"),
                                 QStringLiteral("<!--"), QStringLiteral("-->"), QStringLiteral("&amp;"),
                                 QStringLiteral("&"), QStringLiteral("x"), QStringLiteral(" a="), QStringLiteral("-"),
                                 QStringLiteral("<!DOCTYPE "), QStringLiteral("</"), QStringLiteral("<b>"), QString()};
        Harness h;
        const QString longLine =
            QStringLiteral("<p class=\"a\">x &amp; y</p><!-- c --><a href='q'>本文</a><br/>").repeated(1500);
        h.writeFile(QStringLiteral("page.htm"), cp932(longLine + QStringLiteral("\r\n<b>x</b>\r\n")));
        h.start(h.path(QStringLiteral("page.htm")));
        showAndPaint(h);
        EditorControl &e = h.editor();
        TagColouring &c = colouring(h);
        QVERIFY(c.holdsColours(0));
        QRandomGenerator random(seed);
        for (int step = 0; step < 150; ++step) {
            const qsizetype length = buffer(h).lineLength(0);
            const qsizetype at = random.bounded(int(length) + 1);
            const qsizetype removed = std::min<qsizetype>(length - at, random.bounded(longestRemoval + 1));
            const QString put = pieces[random.bounded(int(pieces.size()))];
            e.setSelStart(at);
            e.setSelLength(removed);
            e.setSelText(put);
            TagScanState end;
            const QList<QTextLayout::FormatRange> whole = c.rangesFor(buffer(h).lineView(0), TagScanState::Text, true, &end);
            QVERIFY2(c.formats(0) == whole, qPrintable(QStringLiteral("step %1: %2 at %3, %4 removed").arg(step).arg(put).arg(at).arg(removed)));
            QCOMPARE(int(c.stateAt(1)), int(end));
        }
        paint(h);
        checkShownAgainstFresh(h);
        h.window().hide();
    }

    // A run of edits in one long line inside a bulk edit (Replace All in a minified
    // page): once the run ends, or when something asks within it, the line's colours
    // are those of a scan of the whole line and its end state reaches the lines below.
    void bulkEditsInALongLine_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<QString>("then"); // after the run, still within the bulk edit
        QTest::newRow("run alone") << 1u << QString();
        QTest::newRow("asked within the run") << 2u << QStringLiteral("ask");
        QTest::newRow("another line edited after it") << 3u << QStringLiteral("line");
        QTest::newRow("lines added after it") << 4u << QStringLiteral("break");
    }
    void bulkEditsInALongLine()
    {
        QFETCH(quint32, seed);
        QFETCH(QString, then);
        const QStringList pieces{QStringLiteral("<"), QStringLiteral(">"), QStringLiteral("\""), QStringLiteral("<!--"),
                                 QStringLiteral("-->"), QStringLiteral("&amp;"), QStringLiteral("x"),
                                 QStringLiteral(" a="), QStringLiteral("<b>"), QString()};
        Harness h;
        const QString longLine =
            QStringLiteral("<p class=\"a\">x &amp; y</p><!-- c --><a href='q'>本文</a><br/>").repeated(1500);
        h.writeFile(QStringLiteral("page.htm"), cp932(longLine + QStringLiteral("\r\n<b>x</b>\r\n<i>y</i>\r\n")));
        h.start(h.path(QStringLiteral("page.htm")));
        showAndPaint(h);
        EditorControl &e = h.editor();
        TagColouring &c = colouring(h);
        QVERIFY(c.holdsColours(0));
        QRandomGenerator random(seed);
        {
            EditorControl::BulkEdit bulk(e);
            for (int step = 0; step < 200; ++step) {
                const qsizetype length = buffer(h).lineLength(0);
                const qsizetype at = random.bounded(int(length) + 1);
                const qsizetype removed = std::min<qsizetype>(length - at, random.bounded(6));
                e.setSelStart(at);
                e.setSelLength(removed);
                e.setSelText(pieces[random.bounded(int(pieces.size()))]);
            }
            // Left open at its end: the lines below change their states.
            e.setSelStart(buffer(h).lineLength(0));
            e.setSelLength(0);
            e.setSelText(QStringLiteral("<!-- "));
            TagScanState end;
            const QList<QTextLayout::FormatRange> whole = c.rangesFor(buffer(h).lineView(0), TagScanState::Text, true, &end);
            QCOMPARE(int(end), int(TagScanState::Comment));
            if (then == QStringLiteral("ask")) {
                QVERIFY(c.formats(0) == whole);
                QCOMPARE(int(c.stateAt(1)), int(end));
            } else if (then == QStringLiteral("line")) {
                e.setSelStart(buffer(h).lineLength(0) + 2);
                e.setSelLength(3);
                e.setSelText(QStringLiteral("<s>"));
            } else if (then == QStringLiteral("break")) {
                e.setSelStart(buffer(h).lineLength(0) + 2);
                e.setSelLength(0);
                e.setSelText(QStringLiteral("<u>\r\n"));
            }
        }
        TagScanState state;
        QVERIFY(c.formats(0) == c.rangesFor(buffer(h).lineView(0), TagScanState::Text, true, &state));
        for (int line = 1; line < lineCount(h); ++line) {
            QCOMPARE(int(c.stateAt(line)), int(state));
            state = scanTags(buffer(h).lineView(line), state, true);
        }
        paint(h);
        checkShownAgainstFresh(h);
        h.window().hide();
    }

    // A "-" typed right after "<!-" makes a comment of it: the colours before the
    // edit change too, wherever in a long line it falls.
    void editAfterAnOpenerInALongLine()
    {
        Harness h;
        const QString longLine = QStringLiteral("xx") + QStringLiteral("<!-<b>").repeated(6000);
        h.writeFile(QStringLiteral("page.htm"), cp932(longLine + QStringLiteral("\r\n<b>x</b>\r\n")));
        h.start(h.path(QStringLiteral("page.htm")));
        showAndPaint(h);
        Document &doc = h.editor().textDocument();
        TagColouring &c = colouring(h);
        QVERIFY(c.holdsColours(0));
        for (qsizetype at = 5; at < longLine.size(); at += 6) {
            doc.replace(at, at, QStringLiteral("-"));
            QVERIFY2(c.formats(0) == c.rangesFor(buffer(h).lineView(0), TagScanState::Text, true),
                     qPrintable(QStringLiteral("typed at %1").arg(at)));
            doc.undo();
            QVERIFY2(c.formats(0) == c.rangesFor(buffer(h).lineView(0), TagScanState::Text, true),
                     qPrintable(QStringLiteral("undone at %1").arg(at)));
        }
        h.window().hide();
    }

    // One change over hundreds of lines, as Replace All makes: the lines in sight
    // take the new states.
    void changeOverManyLines()
    {
        Harness h;
        h.writeFile(QStringLiteral("page.htm"), cp932(repeatLines(QStringLiteral("<b>x</b>"), 600)));
        h.start(h.path(QStringLiteral("page.htm")));
        showAndPaint(h);
        EditorControl &e = h.editor();
        {
            EditorControl::BulkEdit bulk(e);
            e.setSelStart(500 * 10);
            e.setSelLength(3);
            e.setSelText(QStringLiteral("-->"));
            e.setSelStart(0);
            e.setSelLength(3);
            e.setSelText(QStringLiteral("<!--"));
        }
        paint(h);
        QCOMPARE(shownKinds(h, 3), QStringLiteral("CCCCCCCC"));
        checkShownAgainstFresh(h);
        h.window().hide();
    }

    // A minified line is one line however long: it is coloured as a whole, and the
    // state it leaves (here an open comment) reaches the lines after.
    void longLineCarriesItsState()
    {
        Harness h;
        const QString longLine = QStringLiteral("<!-- ") + QString(70000, u'x');
        h.writeFile(QStringLiteral("page.htm"), cp932(longLine + QStringLiteral("\r\n<b>x</b>\r\n")));
        h.start(h.path(QStringLiteral("page.htm")));
        showAndPaint(h);
        EditorControl &e = h.editor();
        QCOMPARE(lineCount(h), 3);
        QTest::keyClick(&e, Qt::Key_End, Qt::ControlModifier);
        paint(h);
        QCOMPARE(buffer(h).line(1), QStringLiteral("<b>x</b>"));
        QCOMPARE(shownKinds(h, 1), QStringLiteral("CCCCCCCC"));
        QCOMPARE(colouring(h).formats(0).size(), 1);
        QCOMPARE(shownKinds(h, 0), QString(longLine.size(), u'C'));
        checkShownAgainstFresh(h);
        h.window().hide();
    }

    // A line too long to colour is shown plain; the state it leaves still reaches the
    // lines after it, also once it is typed into.
    void lineTooLongToColourIsPlain()
    {
        Harness h;
        const QString longLine = QStringLiteral("<!-- ") + QString(TagColouring::kLongestColoured, u'x');
        h.writeFile(QStringLiteral("page.htm"), cp932(longLine + QStringLiteral("\r\n<b>x</b>\r\n")));
        h.start(h.path(QStringLiteral("page.htm")));
        showAndPaint(h);
        EditorControl &e = h.editor();
        TagColouring &c = colouring(h);
        QCOMPARE(buffer(h).lineLength(0), longLine.size());
        QVERIFY(c.formats(0).isEmpty());
        QCOMPARE(shownKinds(h, 1), QStringLiteral("CCCCCCCC"));
        e.setSelStart(longLine.size());
        e.setSelText(QStringLiteral("-->"));
        paint(h);
        QVERIFY(c.formats(0).isEmpty());
        QCOMPARE(shownKinds(h, 1), QStringLiteral("TTT.TTTT"));
        checkPaintedAgainstFresh(h);
        h.window().hide();
    }

    // The menu switch: on by default, off clears every colour, and the choice outlives
    // the run.
    void switchIsRemembered()
    {
        {
            Harness::Options shared;
            shared.settingsFolder = m_settings.path();
            Harness h(shared);
            h.writeFile(QStringLiteral("page.htm"), cp932(QString::fromUtf8(kPage)));
            h.start(h.path(QStringLiteral("page.htm")));
            QAction *item = h.window().action(QStringLiteral("mnuTagColour"));
            QVERIFY(item->isCheckable());
            QVERIFY(item->isChecked());
            showAndPaint(h);
            QVERIFY(paintsColours(h));
            item->trigger();
            QVERIFY(!item->isChecked());
            QCOMPARE(colouring(h).colouredLines(), 0);
            QVERIFY(colouring(h).formats(0).isEmpty());
            QVERIFY(!paintsColours(h));
            QVERIFY(!h.editor().isModifiedFlag());
            h.window().hide();
        }
        {
            Harness::Options shared;
            shared.settingsFolder = m_settings.path();
            Harness h(shared);
            h.writeFile(QStringLiteral("page.htm"), cp932(QString::fromUtf8(kPage)));
            h.start(h.path(QStringLiteral("page.htm")));
            QAction *item = h.window().action(QStringLiteral("mnuTagColour"));
            QVERIFY(!item->isChecked());
            showAndPaint(h);
            QVERIFY(!paintsColours(h));
            item->trigger();
            QVERIFY(item->isChecked());
            QVERIFY(paintsColours(h));
            h.window().hide();
        }
        Harness h;
        QVERIFY(h.window().action(QStringLiteral("mnuTagColour"))->isChecked());
    }

    // Text documents are shown plain, whatever they hold.
    void textDocumentsStayPlain_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("coloured");
        QTest::newRow("new HTML document") << QStringLiteral("mnuNewHTML") << true;
        QTest::newRow("new text document") << QStringLiteral("mnuNewTEXT") << false;
        QTest::newRow(".htm file") << QStringLiteral("a.htm") << true;
        QTest::newRow(".html file") << QStringLiteral("a.html") << true;
        QTest::newRow(".txt file") << QStringLiteral("a.txt") << false;
        QTest::newRow(".TXT file") << QStringLiteral("A.TXT") << false;
    }
    void textDocumentsStayPlain()
    {
        QFETCH(QString, how);
        QFETCH(bool, coloured);
        Harness::Options options;
        options.templateBytes = cp932(QString::fromUtf8(kPage));
        Harness h(options);
        h.start();
        showAndPaint(h);
        QVERIFY(paintsColours(h));
        if (how.startsWith(QStringLiteral("mnu"))) {
            h.window().click(how);
            if (how == QStringLiteral("mnuNewTEXT"))
                h.setText(QString::fromUtf8(kPage));
        } else {
            h.writeFile(how, cp932(QString::fromUtf8(kPage)));
            h.window().mainModule().OpenDocument(h.path(how));
        }
        paint(h);
        QCOMPARE(h.editor().Text(), QString::fromUtf8(kPage));
        QCOMPARE(paintsColours(h), coloured);
        QCOMPARE(colouring(h).colouredLines() > 0, coloured);
        h.window().hide();
    }

    // The colours come from the palette's text and base: readable on each, distinct
    // from the text colour and from one another; a new palette recolours the view.
    void coloursFollowThePalette_data()
    {
        QTest::addColumn<QColor>("text");
        QTest::addColumn<QColor>("base");
        QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white);
        QTest::newRow("white on near black") << QColor(Qt::white) << QColor(0x1e, 0x1e, 0x1e);
        QTest::newRow("grey on dark blue") << QColor(0xd0, 0xd0, 0xd0) << QColor(0x10, 0x18, 0x40);
        QTest::newRow("brown on cream") << QColor(0x40, 0x30, 0x20) << QColor(0xff, 0xf8, 0xe0);
    }
    void coloursFollowThePalette()
    {
        QFETCH(QColor, text);
        QFETCH(QColor, base);
        QPalette palette;
        palette.setColor(QPalette::Text, text);
        palette.setColor(QPalette::Base, base);
        QList<QColor> seen;
        for (int k = 0; k < 6; ++k) {
            const QColor c = TagColouring::formatFor(TagSpanKind(k), palette).foreground().color();
            const double wanted = TagSpanKind(k) == TagSpanKind::Comment ? 3.0 : 4.5;
            QVERIFY2(contrast(c, base) >= wanted, qPrintable(QStringLiteral("kind %1: %2").arg(k).arg(contrast(c, base))));
            QVERIFY(c != text);
            QVERIFY(!seen.contains(c));
            seen << c;
        }
        Harness h;
        h.writeFile(QStringLiteral("page.htm"), cp932(QString::fromUtf8(kPage)));
        h.start(h.path(QStringLiteral("page.htm")));
        showAndPaint(h);
        h.editor().setPalette(palette);
        paint(h);
        QCOMPARE(colouring(h).formats(0).value(0).format.foreground().color(),
                 TagColouring::formatFor(TagSpanKind::Doctype, palette).foreground().color());
        checkPaintedAgainstFresh(h);
        h.window().hide();
    }

    // Keys typed into a coloured line reach the screen through the view's own repaints:
    // after each key the window shows what a fresh paint of the view shows, also when
    // the line wraps anew and the lines below it move down.
    void typedKeysReachTheScreen_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("wraps");
        QTest::newRow("in a value") << 12 << QStringLiteral("xy") << false;
        QTest::newRow("in the text") << 24 << QStringLiteral("ab<i") << false;
        QTest::newRow("until the line wraps") << 24 << QString(90, u'w') << true;
    }
    void typedKeysReachTheScreen()
    {
        QFETCH(int, column);
        QFETCH(QString, typed);
        QFETCH(bool, wraps);
        Harness h;
        h.start();
        h.setText(repeatLines(QStringLiteral("<p class=\"本文\" id=p1>本文&amp;です</p>"), 40));
        showAndPaint(h);
        EditorControl &e = h.editor();
        const qsizetype third = lineStart(h, 3);
        e.setSelStart(third + column);
        QApplication::processEvents();
        QVERIFY(keysReachTheScreen(e, typed));
        QHash<int, qreal> heights;
        e.forEachShownLine([&](int line, qreal, qreal height) { heights[line] = height; });
        QCOMPARE(heights.value(3) > heights.value(2), wraps);
        checkShownAgainstFresh(h);
        h.window().hide();
    }

    // In a long line a key repaints the segment it typed into, and besides only the
    // segments of the line whose colours it changed: after each key the window shows
    // what a fresh paint of the view shows, also when the segment outgrows its length
    // and is cut in pieces, and when the key changes the colours of segments after it.
    void keysInALongLineReachTheScreen_data()
    {
        QTest::addColumn<int>("at"); // into the second segment
        QTest::addColumn<QString>("typed");
        QTest::newRow("letters in the text") << 40 << QStringLiteral("ab");
        QTest::newRow("a quote left open") << 9 << QStringLiteral("\"");
        QTest::newRow("a comment opened") << 0 << QStringLiteral("<!--");
        QTest::newRow("a comment opened, then closed") << 0 << QStringLiteral("<!-- -->");
    }
    void keysInALongLineReachTheScreen()
    {
        QFETCH(int, at);
        QFETCH(QString, typed);
        const int k = EditorControl::kSegment;
        QString line;
        for (int i = 0; line.size() < 3 * k; ++i)
            line += QStringLiteral("<td title=x%1>セル</td>").arg(i, 5, 10, QLatin1Char('0'));
        // The start of a cell just inside the second segment, shown mid-view, and
        // the end of a comment in the text further on: a comment opened there ends in a
        // later segment, and the line ends as it did.
        const qsizetype cell = line.indexOf(QLatin1String("<td"), k + 200);
        line.insert(line.indexOf(QLatin1String("<td"), cell + 1500), QLatin1String("-->"));
        Harness h;
        h.start();
        h.setText(line + QStringLiteral("\r\n<p>end</p>"));
        showAndPaint(h);
        EditorControl &e = h.editor();
        e.setSelStart(cell + at);
        e.ensureCaretVisible(true);
        QApplication::processEvents();
        QVERIFY(e.segmentStarts(0).size() >= 2);
        // A first key cuts the full segment as read in pieces.
        QTest::keyClick(&e, 'z');
        QApplication::processEvents();
        QVERIFY(keysReachTheScreen(e, typed));
        checkShownAgainstFresh(h);
        h.window().hide();
    }

    // A key repaints what the view repaints for it uncoloured, and besides only the
    // lines whose colours it changed: all of them, and no others.
    void keysRepaintOnlyWhatChanged_data()
    {
        QTest::addColumn<QString>("line"); // the document: this line over and over
        QTest::addColumn<int>("at");       // where in the fourth line the keys go
        QTest::addColumn<QString>("typed");
        QTest::newRow("letters in the text") << QStringLiteral("<p title=x>text</p>") << 13 << QStringLiteral("abc");
        QTest::newRow("letters in a value") << QStringLiteral("<p title=x>text</p>") << 9 << QStringLiteral("yz");
        QTest::newRow("a quote left open") << QStringLiteral("<p title=x>text</p>") << 9 << QStringLiteral("\"");
        QTest::newRow("a comment opened") << QStringLiteral("<b>x</b> y") << 0 << QStringLiteral("<!--");
    }
    void keysRepaintOnlyWhatChanged()
    {
        QFETCH(QString, line);
        QFETCH(int, at);
        QFETCH(QString, typed);
        struct Painted : QObject
        {
            QRegion region;
            bool eventFilter(QObject *, QEvent *event) override
            {
                if (event->type() == QEvent::Paint)
                    region += static_cast<QPaintEvent *>(event)->region();
                return false;
            }
        };
        Harness on;
        Harness off;
        Painted paintedOn;
        Painted paintedOff;
        for (Harness *h : {&on, &off}) {
            h->writeFile(QStringLiteral("page.htm"), cp932(repeatLines(line, 60)));
            h->start(h->path(QStringLiteral("page.htm")));
            colouring(*h).setEnabled(h == &on);
            showAndPaint(*h);
            h->editor().setSelStart(lineStart(*h, 3) + at);
            paint(*h);
        }
        on.editor().viewport()->installEventFilter(&paintedOn);
        off.editor().viewport()->installEventFilter(&paintedOff);
        for (QChar c : typed) {
            const QStringList before = freshKinds(on);
            paintedOn.region = QRegion();
            paintedOff.region = QRegion();
            for (Harness *h : {&on, &off}) {
                QTest::keyClick(&h->editor(), c.toLatin1());
                QApplication::processEvents();
            }
            const QStringList after = freshKinds(on);
            QCOMPARE(after.size(), before.size());
            QRegion changed;
            on.editor().forEachShownLine([&](int shown, qreal top, qreal height) {
                if (shown != 3 && after[shown] != before[shown])
                    changed += QRect(0, int(top), on.editor().viewport()->width(), int(std::ceil(height)));
            });
            changed &= on.editor().viewport()->rect();
            const QString key = QStringLiteral("key %1").arg(c);
            QVERIFY2((changed - paintedOn.region).isEmpty(), qPrintable(key + QStringLiteral(": a line with new colours not repainted")));
            QVERIFY2((paintedOn.region - paintedOff.region - changed).isEmpty(),
                     qPrintable(key + QStringLiteral(": lines repainted whose colours stayed")));
            checkPaintedAgainstFresh(on);
        }
        QVERIFY(on.editor().Text() == off.editor().Text());
        on.window().hide();
        off.window().hide();
    }

    // The colours reach the screen: markup looks different coloured, plain text does not.
    void coloursArePainted_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("differs");
        QTest::newRow("markup") << QString::fromUtf8(kPage) << true;
        QTest::newRow("plain text") << QStringLiteral("ただの文章です。\r\nplain words 1 < 2\r\n") << false;
    }
    void coloursArePainted()
    {
        QFETCH(QString, text);
        QFETCH(bool, differs);
        Harness h;
        h.start();
        h.setText(text);
        showAndPaint(h);
        const QImage on = h.editor().viewport()->grab().toImage();
        h.window().click(QStringLiteral("mnuTagColour"));
        paint(h);
        const QImage off = h.editor().viewport()->grab().toImage();
        QCOMPARE(on != off, differs);
        h.window().hide();
    }
};

QTEST_MAIN(TagColouringTest)
#include "test_tagcolouring.moc"
