#include "dialogtest.h"
#include "editing/findform.h"
#include "harness.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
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
};

// Waits for the box to be up and active, notes it, then presses Return on the real
// keyboard. Gives up (closing the box itself) rather than hang the test.
void watchForBox(QWidget *owner, Seen *seen)
{
    auto *timer = new QTimer;
    auto *clock = new QElapsedTimer;
    clock->start();
    timer->setInterval(50);
    QObject::connect(timer, &QTimer::timeout, [=] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        const bool ready = box && box->isVisible() && QApplication::activeWindow() == box;
        if (!ready && clock->elapsed() < 10000)
            return;
        timer->stop();
        timer->deleteLater();
        delete clock;
        if (!box)
            return;
        seen->text = box->text();
        seen->active = ready;
        seen->transientForOwner = box->windowHandle() && box->windowHandle()->transientParent() == owner->windowHandle();
        // The window manager restacks in its own time: wait until it shows the box over
        // the owner (or gives up, which the test then reports).
        seen->aboveOwner = QTest::qWaitFor([&] {
            const QList<WId> order = stacking();
            return order.indexOf(box->winId()) > order.indexOf(owner->winId()) && order.contains(owner->winId());
        });
        QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
        QPointer<QMessageBox> guard(box);
        QTRY_VERIFY_WITH_TIMEOUT(!guard || !guard->isVisible(), 5000);
        seen->closedByKey = !guard || !guard->isVisible();
        if (guard && guard->isVisible())
            guard->done(QMessageBox::Ok);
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
