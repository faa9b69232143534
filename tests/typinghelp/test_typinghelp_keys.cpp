// The typing help under a real window manager, with keys typed through the X server.
#include "harness.h"
#include "typinghelp/completionpopup.h"
#include "typinghelp/typinghelp.h"
#include "xkeys.h"

#include <QApplication>
#include <QtTest>

using namespace vorni;
using namespace vorni::test;

namespace {

const QString kDoctype = QStringLiteral("<!DOCTYPE html>\r\n");

void press(const QString &keys)
{
    pressKeys(keys, 30);
}

QString withCaret(EditorControl &e)
{
    QString t = e.Text();
    t.insert(e.SelStart(), QLatin1Char('|'));
    return t;
}

// A shown, active main window over an HTML5 page, the caret at its end.
struct Fixture
{
    Harness h;
    explicit Fixture(const QString &text)
    {
        h.start();
        h.setText(kDoctype + text);
        h.editor().setSelStart(h.editor().TextLength());
        showActive(h);
    }
    ~Fixture() { h.window().hide(); }
    CompletionPopup &list() { return h.editor().findChild<TypingHelp *>()->popup(); }
};

} // namespace

class TypingHelpKeysTest : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { QCOMPARE(QApplication::topLevelWidgets().size(), 0); }

    void realKeys_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("expected");
        QTest::newRow("Down and Return take") << "" << "less d i Down Return" << "<div|";
        QTest::newRow("Tab takes") << "" << "less d i Tab" << "<dialog|";
        QTest::newRow("Escape, then Return breaks the line") << "" << "less d i Escape Return" << "<di\r\n|";
        QTest::newRow("attribute") << "" << "less a space h Return" << "<a href=\"|\"";
        QTest::newRow("> adds the end tag") << "" << "less b greater" << "<b>|</b>";
        QTest::newRow("</ closes") << "<ul><li>a" << "less slash" << "<ul><li>a</li>|";
        QTest::newRow("Ctrl+Space in a tag") << "<img " << "ctrl+space Return" << "<img alt=\"|\"";
    }
    void realKeys()
    {
        QFETCH(QString, text);
        QFETCH(QString, keys);
        QFETCH(QString, expected);
        Fixture f(text);
        press(keys);
        (void)QTest::qWaitFor([&] { return withCaret(f.h.editor()) == kDoctype + expected; }, 5000);
        QCOMPARE(withCaret(f.h.editor()), kDoctype + expected);
        QVERIFY(!f.list().isVisible());
    }

    // The list shows below the caret and leaves the window active and the keyboard
    // with the editing area.
    void listShownWithoutTakingTheFocus()
    {
        Fixture f{QString()};
        press(QStringLiteral("less d"));
        QVERIFY(QTest::qWaitFor([&] { return f.list().isVisible(); }, 5000));
        QVERIFY(QTest::qWaitForWindowExposed(&f.list()));
        QCOMPARE(QApplication::activeWindow(), &f.h.window());
        QCOMPARE(QApplication::focusWidget(), &f.h.editor());
        const QRect caret = f.h.editor().cursorRect();
        const QPoint below = f.h.editor().viewport()->mapToGlobal(caret.bottomLeft());
        QVERIFY(QTest::qWaitFor([&] { return f.list().geometry().top() >= below.y(); }, 5000));
        QVERIFY(f.list().geometry().top() < below.y() + caret.height());
        press(QStringLiteral("i"));
        QVERIFY(QTest::qWaitFor([&] { return f.list().entries() == QStringList{QStringLiteral("dialog"), QStringLiteral("div")}; }, 5000));
        press(QStringLiteral("Escape"));
        QVERIFY(QTest::qWaitFor([&] { return !f.list().isVisible(); }, 5000));
        QCOMPARE(QApplication::activeWindow(), &f.h.window());
    }
};

QTEST_MAIN(TypingHelpKeysTest)
#include "test_typinghelp_keys.moc"
