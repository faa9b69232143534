#include "dialogtest.h"
#include "editing/findform.h"
#include "harness.h"
#include "base/messages.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QComboBox>
#include <QElapsedTimer>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QWindow>
#include <QtTest>

using namespace vorni;
using namespace vorni::test;

// Runs on a real X display under openbox (see tests/support/xsession.sh): the stacking
// of windows and where the focus goes cannot be seen offscreen.

namespace {

// Keys typed through the X server, one xdotool key name (or chord) after another.
void type(const QStringList &keys)
{
    for (const QString &k : keys) {
        QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), k});
        // The keys after the one that opens a menu are the menu's: wait until it is up.
        if (k.startsWith(QLatin1String("alt+")))
            QTRY_VERIFY(QApplication::activePopupWidget());
    }
}

// The managed windows from bottom to top, as the window manager stacks them.
QList<WId> stacking()
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
    xprop.waitForFinished(5000);
    QList<WId> ids;
    const QString out = QString::fromLatin1(xprop.readAllStandardOutput());
    for (const QRegularExpressionMatch &m : QRegularExpression(QStringLiteral("0x[0-9a-fA-F]+")).globalMatch(out))
        ids << WId(m.captured().mid(2).toULongLong(nullptr, 16));
    return ids;
}

// What the test saw of the box while it was open.
struct Seen
{
    QString text;
    bool active = false;        // it had the keyboard
    bool transientForOwner = false;
    bool aboveOwner = false;    // stacked over the dialog that raised it
    bool closedByKey = false;
    bool over = false;          // the watch has ended
};

// A message box or an input prompt, and the text it shows; a picker ("picker").
QDialog *modalBox(QString *text)
{
    QWidget *modal = QApplication::activeModalWidget();
    if (qobject_cast<QFileDialog *>(modal) || qobject_cast<QColorDialog *>(modal)) {
        *text = QStringLiteral("picker");
        return static_cast<QDialog *>(modal);
    }
    if (auto *box = qobject_cast<QMessageBox *>(modal)) {
        *text = box->text();
        return box;
    }
    if (auto *prompt = qobject_cast<QInputDialog *>(modal)) {
        *text = prompt->labelText();
        return prompt;
    }
    return nullptr;
}

// Waits for the box to be up and active, notes it, then presses Return (a picker:
// Escape) on the real keyboard. Gives up (closing the box itself) rather than hang the
// test. owner is the window it must stand over.
void watchForBox(QWidget *owner, Seen *seen)
{
    auto *timer = new QTimer;
    auto *clock = new QElapsedTimer;
    clock->start();
    timer->setInterval(50);
    QObject::connect(timer, &QTimer::timeout, [=] {
        QString text;
        QDialog *box = modalBox(&text);
        const bool ready = box && box->isVisible() && QApplication::activeWindow() == box;
        if (!ready && clock->elapsed() < 10000)
            return;
        timer->stop();
        timer->deleteLater();
        delete clock;
        seen->over = true;
        if (!box)
            return;
        seen->text = text;
        seen->active = ready;
        seen->transientForOwner = box->windowHandle() && box->windowHandle()->transientParent() == owner->windowHandle();
        // The window manager restacks in its own time: wait until it shows the box over
        // the owner (or gives up, which the test then reports).
        seen->aboveOwner = QTest::qWaitFor([&] {
            const QList<WId> order = stacking();
            return order.indexOf(box->winId()) > order.indexOf(owner->winId()) && order.contains(owner->winId());
        });
        QProcess::execute(QStringLiteral("xdotool"),
                          {QStringLiteral("key"), text == QLatin1String("picker") ? QStringLiteral("Escape") : QStringLiteral("Return")});
        QPointer<QDialog> guard(box);
        QTRY_VERIFY_WITH_TIMEOUT(!guard || !guard->isVisible(), 5000);
        seen->closedByKey = !guard || !guard->isVisible();
        if (guard && guard->isVisible())
            guard->done(QDialog::Rejected);
    });
    timer->start();
}

} // namespace

class DialogMessagesTest : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { QCOMPARE(QApplication::topLevelWidgets().size(), 0); }

    void messageStandsOverTheDialogAndGivesTheFocusBack_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("focused");
        QTest::addColumn<QString>("message");
        QTest::newRow("replace all, focus in the search field") << "bc" << "Command1(2)" << "Combo1(0)" << "2個を置換しました";
        QTest::newRow("replace all, focus in the replacement field") << "bc" << "Command1(2)" << "Combo1(1)" << "2個を置換しました";
        QTest::newRow("find next finds nothing") << "zz" << "Command1(0)" << "Combo1(0)" << "検索が終了しました";
        QTest::newRow("replace finds nothing") << "zz" << "Command1(1)" << "Combo1(1)" << "検索が終了しました";
        QTest::newRow("replace all finds nothing") << "zz" << "Command1(2)" << "Combo1(0)" << "検索が終了しました";
    }
    void messageStandsOverTheDialogAndGivesTheFocusBack()
    {
        QFETCH(QString, search);
        QFETCH(QString, button);
        QFETCH(QString, focused);
        QFETCH(QString, message);
        Harness::Options options;
        options.realMessages = true;
        Harness h(options);
        h.start();
        h.setText(QStringLiteral("abcabc"));
        Quon3 &w = h.window();
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));

        w.click(QStringLiteral("mnuFind"));
        FindForm *find = w.dialogs().find<FindForm>();
        QVERIFY(find);
        QVERIFY(QTest::qWaitForWindowActive(find));
        auto *searchField = find->findChild<QComboBox *>(QStringLiteral("Combo1(0)"));
        auto *replacementField = find->findChild<QComboBox *>(QStringLiteral("Combo1(1)"));
        auto *action = find->findChild<QPushButton *>(button);
        QVERIFY(searchField && replacementField && action);
        QTest::keyClicks(searchField->lineEdit(), search);
        QTest::keyClicks(replacementField->lineEdit(), QStringLiteral("X"));
        // An editable combo box holds the focus for its line edit.
        QComboBox *field = find->findChild<QComboBox *>(focused);
        field->lineEdit()->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(field));

        Seen seen;
        watchForBox(find, &seen);
        action->click();

        QCOMPARE(seen.text, message);
        QVERIFY2(seen.active, "the box did not get the keyboard");
        QVERIFY2(seen.aboveOwner, "the box stands under the find dialog");
        QVERIFY2(seen.transientForOwner, "the box does not belong to the find dialog");
        QVERIFY2(seen.closedByKey, "Return did not close the box");
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(find));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(field));
        if (message.endsWith(QStringLiteral("置換しました")))
            QCOMPARE(h.editor().Text(), QStringLiteral("aXaX"));
    }

    // While a dialog that stays on top is shown, a box raised from the main window
    // (its keys, its menus, its commands) stands over that dialog and takes the
    // keyboard; closed, it hands the keyboard back to the editor.
    void mainWindowMessageStandsOverTheTopmostDialog_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QStringList>("keys"); // empty: the command is run by name
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("message");
        const QString finished = messages::searchFinished();
        const QString notSaved = messages::notSavedYet();
        const QString save = messages::saveChanges(QStringLiteral("NoName.htm"));
        for (const char *dialog : {"mnuFind", "mnuFontSize"}) {
            const QString d = QString::fromLatin1(dialog);
            const auto row = [&d](const char *name) -> QTestData & { return QTest::addRow("%s, %s", qPrintable(d), name); };
            row("F3") << d << QStringList{"F3"} << "" << finished;
            row("Shift+F3") << d << QStringList{"shift+F3"} << "" << finished;
            row("menu find next") << d << QStringList{"alt+e", "n"} << "" << finished;
            row("menu find previous") << d << QStringList{"alt+e", "v"} << "" << finished;
            row("menu reopen in an encoding") << d << QStringList{"alt+f", "r"} << "" << notSaved;
            row("question of Ctrl+N") << d << QStringList{"ctrl+n"} << "" << save;
            row("prompt of the menu") << d << QStringList{"alt+t", "x", "t"} << "" << messages::askPageTitle();
            // Raised by the program with no key or click just before it.
            row("message of a command run by name") << d << QStringList{} << "mnuReopenEncoding" << notSaved;
            row("prompt of a command run by name") << d << QStringList{} << "mnuTitle" << messages::askPageTitle();
            row("file picker of Ctrl+O") << d << QStringList{"ctrl+o"} << "" << "picker";
            row("colour picker of a command") << d << QStringList{} << "mnuFontColor" << "picker";
        }
        QTest::newRow("mnuBaseFont, F3") << "mnuBaseFont" << QStringList{"F3"} << "" << finished;
    }
    void mainWindowMessageStandsOverTheTopmostDialog()
    {
        QFETCH(QString, dialog);
        QFETCH(QStringList, keys);
        QFETCH(QString, command);
        QFETCH(QString, message);
        Harness::Options options;
        options.realMessages = true;
        // Elsewhere a picker would wait for a user (the save question's はい saves).
        options.realPickers = message == QLatin1String("picker");
        Harness h(options);
        h.start();
        h.setText(QStringLiteral("abc"));
        Quon3 &w = h.window();
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));

        // The word is found once by the find dialog, which hands the keyboard back to
        // the editor; searching again finds nothing either way.
        w.click(QStringLiteral("mnuFind"));
        FindForm *find = w.dialogs().find<FindForm>();
        QVERIFY(find);
        // A tool window counts as active while its main window is: ask the window system.
        QTRY_COMPARE(QGuiApplication::focusWindow(), find->windowHandle());
        find->setSearchText(QStringLiteral("abc"));
        press(*find, QStringLiteral("Command1(0)"));
        QCOMPARE(h.editor().SelLength(), 3);
        QWidget *topmost = find;
        if (dialog != QLatin1String("mnuFind")) {
            find->hide();
            w.click(dialog);
            topmost = w.findChild<QDialog *>(dialog == QLatin1String("mnuFontSize") ? "FontSizeForm" : "BaseFontForm");
            QVERIFY(topmost);
            QTRY_COMPARE(QApplication::activeWindow(), topmost);
            // The user clicks back into the editor; the dialog stays open.
            w.activateWindow();
        }
        QVERIFY(topmost->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        h.editor().setFocus();
        // A request made with no input behind it may lose to the dialog's own, still on
        // its way (under the sanitizers for seconds); the user's click would be newer than both.
        QVERIFY(QTest::qWaitFor([&] {
            if (QApplication::activeWindow() != &w)
                w.activateWindow();
            return QApplication::activeWindow() == &w;
        }, 30000));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(&h.editor()));
        if (message == messages::saveChanges(QStringLiteral("NoName.htm")))
            h.editor().setSelText(QStringLiteral("x"));

        Seen seen;
        watchForBox(topmost, &seen);
        if (keys.isEmpty())
            w.click(command);
        else
            type(keys);
        QTRY_VERIFY_WITH_TIMEOUT(seen.over, 15000);

        QCOMPARE(seen.text.replace(QLatin1Char('\n'), QStringLiteral("\r\n")), message);
        QVERIFY2(seen.active, "the box did not get the keyboard");
        QVERIFY2(seen.aboveOwner, "the box stands under the dialog that stays on top");
        QVERIFY2(seen.closedByKey, "Return did not close the box");
        QVERIFY(topmost->isVisible());
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(&w));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(&h.editor()));
        topmost->hide();
    }

    // A modal dialog's own error stands over it too, and the dialog stays open with the
    // keyboard where it was.
    void tableErrorStandsOverTheTableDialog()
    {
        Harness::Options options;
        options.realMessages = true;
        Harness h(options);
        h.start();
        Quon3 &w = h.window();
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        Seen seen;
        bool dialogActive = false, activeAfter = false, focusAfter = false, openAfter = false;
        const QString missing = h.path(QStringLiteral("missing.csv"));
        h.fakes().modal->scripts << [&](QDialog &d) {
            // As the user has it when pressing OK: the dialog is the active window.
            d.activateWindow();
            dialogActive = QTest::qWaitFor([&] { return QApplication::activeWindow() == &d; });
            auto &file = control<QLineEdit>(d, QStringLiteral("Text1"));
            file.setText(missing);
            file.setFocus();
            watchForBox(&d, &seen);
            press(d, QStringLiteral("Command2(0)"));
            openAfter = d.isVisible();
            activeAfter = QTest::qWaitFor([&] { return QApplication::activeWindow() == &d; });
            focusAfter = QTest::qWaitFor([&] { return QApplication::focusWidget() == &file; });
            press(d, QStringLiteral("Command2(1)"));
        };
        w.click(QStringLiteral("mnuTableMake"));
        QVERIFY(dialogActive);
        QVERIFY2(seen.text.endsWith(QStringLiteral("表を作成できませんでした")), qPrintable(seen.text));
        QVERIFY2(seen.active, "the box did not get the keyboard");
        QVERIFY2(seen.aboveOwner, "the box stands under the table dialog");
        QVERIFY2(seen.transientForOwner, "the box does not belong to the table dialog");
        QVERIFY2(seen.closedByKey, "Return did not close the box");
        QVERIFY(openAfter);
        QVERIFY(activeAfter);
        QVERIFY(focusAfter);
    }
};

QTEST_MAIN(DialogMessagesTest)
#include "test_dialogmessages.moc"
