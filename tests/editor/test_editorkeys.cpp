// The editing area under a real window manager, with keys and the mouse through the
// X server: focus, the keys the view handles itself, selecting by dragging, the X11
// selection pasted with the middle button, a drag of the selection, the wheel.
#include "harness.h"
#include "xkeys.h"

#include <QApplication>
#include <QClipboard>
#include <QtTest>

using namespace vorni;
using namespace vorni::test;

namespace {

void press(const QString &keys)
{
    pressKeys(keys, 20);
}

// The text with the caret as '|' and a selection in brackets.
QString marked(EditorControl &e)
{
    QString t = e.Text();
    const qsizetype start = e.SelStart();
    const qsizetype length = e.SelLength();
    if (length == 0)
        return t.insert(start, QLatin1Char('|'));
    t.insert(start + length, QLatin1Char(']'));
    return t.insert(start, QLatin1Char('['));
}

// A shown, active main window, the text in its editor and the caret where '|' stands.
struct Fixture
{
    Harness h;
    explicit Fixture(QString text)
    {
        const qsizetype caret = text.indexOf(QLatin1Char('|'));
        text.remove(QLatin1Char('|'));
        h.start();
        h.setText(text);
        h.editor().setSelStart(caret < 0 ? h.editor().TextLength() : caret);
        h.window().resize(700, 500);
        showActive(h);
        QCoreApplication::processEvents();
    }
    ~Fixture() { h.window().hide(); }
    EditorControl &e() { return h.editor(); }
    // Where a flat position is drawn, on the screen.
    QPoint onScreen(qsizetype flat)
    {
        e().ensureCaretVisible();
        return e().viewport()->mapToGlobal(e().cursorRect(flat).center());
    }
    void moveTo(QPoint at)
    {
        xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at.x()), QString::number(at.y())});
    }
    // Waits until what was sent through the X server has been handled: a key sent
    // after it arrives after it (the wait is a guard against a hang only).
    bool settle()
    {
        lastKey = 0;
        press(QStringLiteral("F9"));
        return QTest::qWaitFor([&] { return lastKey == Qt::Key_F9; }, 30000);
    }
    int lastKey = 0;
};

// Notes the keys the editor is given, so that a test knows when the last one came.
struct KeySeen : QObject
{
    int *last;
    explicit KeySeen(int *l) : last(l) {}
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress)
            *last = static_cast<QKeyEvent *>(event)->key();
        return false;
    }
};

} // namespace

class EditorKeysTest : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { QCOMPARE(QApplication::topLevelWidgets().size(), 0); }

    void realKeys_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("expected");
        QTest::newRow("typing") << "" << "a b c" << "abc|";
        QTest::newRow("Tab is typed, the focus stays") << "x|" << "Tab y" << "x\ty|";
        QTest::newRow("Return breaks the line") << "a|" << "Return b" << "a\r\nb|";
        QTest::newRow("Shift+Left selects, a key replaces") << "abcd|" << "shift+Left shift+Left z" << "abz|";
        QTest::newRow("Ctrl+Shift+Left selects a word") << "one two|" << "ctrl+shift+Left" << "one [two]";
        QTest::newRow("Home and End") << "ab|cd\r\nef" << "Home x End y" << "xabcdy|\r\nef";
        QTest::newRow("Up and Down keep the column") << "abc\r\nde|f\r\nghi" << "Up x Down Down y" << "abxc\r\ndef\r\nghiy|";
        QTest::newRow("Ctrl+Home, Ctrl+End") << "ab\r\nc|d" << "ctrl+Home x ctrl+End y" << "xab\r\ncdy|";
        QTest::newRow("Backspace and Delete") << "abc|def" << "BackSpace Delete" << "ab|ef";
        QTest::newRow("Ctrl+Backspace takes a word") << "one two|" << "ctrl+BackSpace" << "one |";
        QTest::newRow("Insert overwrites") << "|abc" << "Insert x y Insert z" << "xyz|c";
        QTest::newRow("Ctrl+A, Ctrl+C, Ctrl+V") << "ab|" << "ctrl+a ctrl+c End ctrl+v" << "abab|";
        QTest::newRow("Ctrl+X, Ctrl+V") << "ab|" << "shift+Home ctrl+x ctrl+v ctrl+v" << "abab|";
        QTest::newRow("Ctrl+Z, Ctrl+Y") << "|" << "a b ctrl+z ctrl+y" << "ab|";
        QTest::newRow("Ctrl+Shift+Z redoes") << "|" << "a b ctrl+z ctrl+shift+z" << "ab|";
    }
    void realKeys()
    {
        QFETCH(QString, text);
        QFETCH(QString, keys);
        QFETCH(QString, expected);
        Fixture f(text);
        KeySeen seen(&f.lastKey);
        f.e().installEventFilter(&seen);
        press(keys);
        QVERIFY(f.settle());
        QCOMPARE(marked(f.e()), expected);
        QCOMPARE(QApplication::focusWidget(), &f.e());
    }

    // A drag with the left button selects and sets the X11 selection; the middle button
    // pastes it where it clicks.
    void selectAndPasteWithTheMouse()
    {
        Fixture f(QStringLiteral("alpha beta gamma\r\ndelta|"));
        KeySeen seen(&f.lastKey);
        f.e().installEventFilter(&seen);
        QClipboard *clipboard = QApplication::clipboard();
        QVERIFY(clipboard->supportsSelection());
        f.moveTo(f.onScreen(6));
        xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
        f.moveTo(f.onScreen(10));
        xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
        QVERIFY(f.settle());
        QCOMPARE(f.e().SelText(), QStringLiteral("beta"));
        QTRY_COMPARE(clipboard->text(QClipboard::Selection), QStringLiteral("beta"));
        const qsizetype end = f.e().textDocument().buffer().length();
        f.moveTo(f.onScreen(end));
        xdotool({QStringLiteral("click"), QStringLiteral("2")});
        QVERIFY(f.settle());
        QCOMPARE(f.e().Text(), QStringLiteral("alpha beta gamma\r\ndeltabeta"));
    }

    // The selection dragged with the left button moves where it is dropped, one undo
    // step.
    void dragTheSelection()
    {
        Fixture f(QStringLiteral("alpha beta gamma\r\ndelta|"));
        KeySeen seen(&f.lastKey);
        f.e().installEventFilter(&seen);
        f.e().setSelStart(6);
        f.e().setSelLength(4);
        const QPoint word = f.onScreen(8);
        f.moveTo(word);
        const QPoint end = f.onScreen(f.e().textDocument().buffer().length());
        xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
        // In steps, past the drag distance, so that the drag starts and follows.
        for (int i = 1; i <= 8; ++i)
            f.moveTo(word + (end - word) * i / 8);
        xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
        QVERIFY(f.settle());
        QTRY_COMPARE(f.e().Text(), QStringLiteral("alpha  gamma\r\ndeltabeta"));
        f.e().Undo();
        QCOMPARE(f.e().Text(), QStringLiteral("alpha beta gamma\r\ndelta"));
    }

    // The wheel scrolls three rows a notch, the caret staying where it was.
    void wheel()
    {
        QString text;
        for (int i = 0; i < 200; ++i)
            text += QStringLiteral("<p>%1</p>\r\n").arg(i);
        Fixture f(QLatin1Char('|') + text);
        KeySeen seen(&f.lastKey);
        f.e().installEventFilter(&seen);
        f.moveTo(f.e().viewport()->mapToGlobal(f.e().viewport()->rect().center()));
        xdotool({QStringLiteral("click"), QStringLiteral("5")});
        QVERIFY(f.settle());
        QTRY_COMPARE(f.e().firstShownLine(), QApplication::wheelScrollLines());
        QCOMPARE(f.e().SelStart(), qsizetype(0));
        xdotool({QStringLiteral("click"), QStringLiteral("4")});
        QVERIFY(f.settle());
        QTRY_COMPARE(f.e().firstShownLine(), 0);
    }
};

QTEST_MAIN(EditorKeysTest)
#include "test_editorkeys.moc"
