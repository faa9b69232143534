#include "editing/findform.h"
#include "harness.h"
#include "xkeys.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QProcess>
#include <QVBoxLayout>
#include <QtTest>

using namespace vorni;
using namespace vorni::test;

namespace {

const QString kText = QStringLiteral("abc abc\r\n");

// Keys typed through the X server, as a keyboard types them (xdotool's key names).
void press(const QString &keys)
{
    const int rc = QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), keys});
    if (rc != 0)
        throw std::runtime_error("xdotool failed");
}

// Waits until key events sent before now have all been handled: a marker typed last
// must have reached the field, which then holds count markers.
bool settle(QLineEdit &field, QChar marker, qsizetype count)
{
    press(QString(marker));
    return QTest::qWaitFor([&] { return field.text().count(marker) == count; }, 5000);
}

// What the shortcuts can change, in one line.
QString state(Harness &h)
{
    Quon3 &w = h.window();
    QStringList picks;
    for (const FakePickers::Call &c : h.fakes().pickers->calls)
        picks << c.kind;
    const FindForm *find = w.dialogs().find<FindForm>();
    QString text = h.editor().Text();
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\\n"));
    return QStringLiteral("text=%1 sel=%2+%3 title=%4 file=%5 picks=%6 msgs=%7 printed=%8 popups=%9 find=%10 shown=%11")
        .arg(text)
        .arg(h.editor().SelStart())
        .arg(h.editor().SelLength())
        .arg(w.windowTitle().section(QLatin1Char('/'), -1))
        .arg(QString::fromLatin1(h.readFile(QStringLiteral("doc.htm"))).replace(QStringLiteral("\r\n"), QStringLiteral("\\n")))
        .arg(picks.join(QLatin1Char(',')))
        .arg(h.fakes().messages->shown.size())
        .arg(h.fakes().printer->printed.size())
        .arg(h.fakes().popups->popped.join(QLatin1Char(',')))
        .arg(find && find->isVisible() ? 1 : 0)
        .arg(w.isVisible() ? 1 : 0);
}

// A shown, active main window over doc.htm ("abc abc"), the caret at caret.
struct Fixture
{
    Harness h;
    explicit Fixture(qsizetype caret = 0)
    {
        h.writeFile(QStringLiteral("doc.htm"), kText.toLatin1());
        h.writeFile(QStringLiteral("VorniP.Dat"), "phrase\r\np2\r\np3\r\np4\r\np5\r\np6\r\np7\r\np8\r\np9\r\n");
        h.start(h.path(QStringLiteral("doc.htm")));
        h.editor().setSelStart(caret);
        h.window().show();
        h.window().activateWindow();
        if (!QTest::qWaitForWindowActive(&h.window()))
            throw std::runtime_error("the main window did not become active");
        h.editor().setFocus();
    }
    ~Fixture()
    {
        if (FindForm *f = h.window().dialogs().find<FindForm>())
            f->hide();
        h.window().hide();
    }
};

} // namespace

class ShortcutsTest : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { QCOMPARE(QApplication::topLevelWidgets().size(), 0); }

    // Each key on the real window, and what it did.
    void everyShortcutRunsItsItem_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("expected");
        const QString base = QStringLiteral("text=abc abc\\n sel=0+0 title=doc.htm file=abc abc\\n picks= msgs=0 printed=0 popups= find=0 shown=1");
        const auto with = [&base](std::initializer_list<std::pair<const char *, const char *>> changes) {
            QString s = base;
            for (const auto &[field, value] : changes) {
                const QString key = QString::fromLatin1(field) + QLatin1Char('=');
                const qsizetype at = s.indexOf(QLatin1Char(' ') + key) + 1;
                const qsizetype end = s.indexOf(QRegularExpression(QStringLiteral(" [a-z]+=")), at);
                s.replace(at, (end < 0 ? s.size() : end) - at, key + QString::fromUtf8(value));
            }
            return s;
        };
        QTest::newRow("Ctrl+N") << "ctrl+n" << "" << with({{"text", "<html>\\n<body>\\n</body>\\n</html>\\n"}, {"title", "Vorni - NoName.htm"}});
        QTest::newRow("Ctrl+O") << "ctrl+o" << "" << with({{"picks", "open"}});
        QTest::newRow("Ctrl+S") << "ctrl+s" << "edit" << with({{"text", "xabc abc\\n"}, {"sel", "1+0"}, {"file", "xabc abc\\n"}});
        QTest::newRow("Ctrl+Shift+S") << "ctrl+shift+s" << "" << with({{"picks", "save"}});
        QTest::newRow("Ctrl+P") << "ctrl+p" << "" << with({{"printed", "1"}});
        QTest::newRow("Ctrl+Q") << "ctrl+q" << "" << with({{"shown", "0"}});
        QTest::newRow("Ctrl+Z") << "ctrl+z" << "edit" << base;
        QTest::newRow("Ctrl+Y") << "ctrl+y" << "undone" << with({{"text", "xabc abc\\n"}, {"sel", "1+0"}});
        QTest::newRow("Ctrl+Shift+Z") << "ctrl+shift+z" << "undone" << with({{"text", "xabc abc\\n"}, {"sel", "1+0"}});
        QTest::newRow("Ctrl+F") << "ctrl+f" << "" << with({{"find", "1"}});
        QTest::newRow("Ctrl+H") << "ctrl+h" << "" << with({{"find", "1"}});
        QTest::newRow("F3") << "F3" << "search" << with({{"sel", "4+3"}});
        QTest::newRow("Shift+F3") << "shift+F3" << "search at 5" << with({{"sel", "0+3"}});
        QTest::newRow("F3 with nothing to find") << "F3" << "" << with({{"find", "1"}});
        QTest::newRow("Ctrl+B") << "ctrl+b" << "" << with({{"popups", "mnuEdit"}});
        QTest::newRow("Ctrl+F1") << "ctrl+F1" << "" << with({{"text", "phraseabc abc\\n"}, {"sel", "6+0"}});
        QTest::newRow("Ctrl+F5") << "ctrl+F5" << "" << with({{"text", "p5abc abc\\n"}, {"sel", "2+0"}});
        // Keys of no item type nothing, control characters least of all. (Ctrl+E and
        // Ctrl+K are the editing area's own line keys on this system.)
        for (const char *key : {"ctrl+g", "ctrl+i", "ctrl+j", "ctrl+l", "ctrl+m", "ctrl+r",
                                "ctrl+t", "ctrl+u", "ctrl+w", "ctrl+bracketleft", "ctrl+backslash"})
            QTest::newRow(key) << key << "" << base;
    }
    void everyShortcutRunsItsItem()
    {
        QFETCH(QString, keys);
        QFETCH(QString, setup);
        QFETCH(QString, expected);
        Fixture f(setup == QLatin1String("search at 5") ? 5 : 1);
        Harness &h = f.h;
        h.editor().setSelStart(0);
        if (setup == QLatin1String("edit") || setup == QLatin1String("undone"))
            h.editor().setSelText(QStringLiteral("x"));
        if (setup == QLatin1String("undone")) {
            h.editor().Undo();
            h.editor().setSelStart(0);
        }
        if (setup.startsWith(QLatin1String("search"))) {
            h.window().dialogs().ensure<FindForm>(h.window()).setSearchText(QStringLiteral("abc"));
            h.editor().setSelStart(setup == QLatin1String("search") ? 1 : 5);
        }
        const bool changesNothing = state(h) == expected;
        press(keys);
        if (changesNothing) {
            // Handled once a letter typed after it has arrived; the letter is the only change.
            press(QStringLiteral("z"));
            QVERIFY(QTest::qWaitFor([&] { return h.editor().Text().startsWith(QLatin1Char('z')); }, 5000));
            QString typed = expected;
            typed.replace(QStringLiteral("text=abc"), QStringLiteral("text=zabc")).replace(QStringLiteral("sel=0+0"), QStringLiteral("sel=1+0"));
            QCOMPARE(state(h), typed);
            return;
        }
        // The effect is there once the window has handled the key.
        (void)QTest::qWaitFor([&] { return state(h) == expected; }, 5000);
        QCOMPARE(state(h), expected);
    }

    // Under a modal dialog the main window's keys do nothing, and the dialog's field
    // gets no control characters either.
    void noShortcutFiresUnderAModalDialog()
    {
        Fixture f(0);
        Harness &h = f.h;
        // Something to undo ("x") and something to redo ("y").
        h.editor().setSelText(QStringLiteral("x"));
        h.editor().setSelStart(h.editor().TextLength());
        h.editor().setSelText(QStringLiteral("y"));
        h.editor().Undo();
        QVERIFY(h.window().action(QStringLiteral("mnuRedo"))->isEnabled());
        const QString before = state(h);
        QDialog dialog(&h.window());
        dialog.setWindowModality(Qt::ApplicationModal);
        auto *field = new QLineEdit(&dialog);
        (new QVBoxLayout(&dialog))->addWidget(field);
        dialog.show();
        dialog.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        field->setFocus();
        // The window manager may hand the dialog the keyboard a moment after Qt calls it
        // active: keys are typed once the X server says it has the input focus.
        const QString dialogWindow = QString::number(dialog.winId());
        while (xdotoolOutput({QStringLiteral("getwindowfocus")}) != dialogWindow)
            QTest::qWait(20);
        QString typed = QStringLiteral("q");
        QVERIFY2(settle(*field, QLatin1Char('q'), 1), qPrintable(field->text()));
        for (const char *key : {"ctrl+n", "ctrl+o", "ctrl+s", "ctrl+shift+s", "ctrl+p", "ctrl+q", "ctrl+z", "ctrl+y",
                                "ctrl+shift+z", "ctrl+f", "ctrl+h", "F3", "shift+F3", "ctrl+b", "ctrl+F1", "ctrl+F2",
                                "ctrl+F3", "ctrl+F4", "ctrl+F5", "ctrl+F6", "ctrl+F7", "ctrl+F8", "ctrl+F9", "ctrl+e",
                                "ctrl+m"}) {
            // The field's own undo would take its markers back.
            field->setText(field->text());
            press(QString::fromLatin1(key));
            typed += QLatin1Char('q');
            QVERIFY2(settle(*field, QLatin1Char('q'), typed.size()), qPrintable(QString::fromLatin1(key) + QLatin1Char(' ') + field->text()));
            QCOMPARE(state(h), before);
            QVERIFY(dialog.isVisible());
        }
        QCOMPARE(field->text(), typed);
        dialog.hide();
    }
};

QTEST_MAIN(ShortcutsTest)
#include "test_shortcuts.moc"
