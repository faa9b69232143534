/*
 * Provokes one quiet failure per data row and checks that it leaves exactly one warning in the log
 * and nothing on the screen. A failure comes either from a command handler that throws or from the
 * fake pickers, which fail with the text put in their failure field. Answers, dialog scripts and
 * that field must be set before the click or event that uses them, since the whole command runs
 * inside that call.
 */
#include "../dialogs/dialogtest.h"
#include "drops.h"
#include "harness.h"
#include "logcapture.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLineEdit>
#include <QtTest>
#include <stdexcept>

using namespace vorni;
using namespace vorni::test;

// Failures that the program handles without a word to the user still leave one line in
// the log, naming what failed and why; what the user sees stays as it was.
class FailureLogTest : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { QCOMPARE(QApplication::topLevelWidgets().size(), 0); }

    void quietFailuresAreLogged_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("logged");
        QTest::newRow("a command throws") << "command" << "vorni.command: mnuComment failed: disk on fire";
        QTest::newRow("a command's picker fails") << "command picker" << "vorni.command: mnuSound failed: no picker";
        QTest::newRow("the file link's picker fails") << "link picker" << "vorni.command: mnuLink failed: no picker";
        QTest::newRow("the save on closing fails") << "closing"
                                                   << "vorni.command: close refused, the save-changes question failed: no picker";
        QTest::newRow("the table dialog's picker fails") << "table picker" << "vorni.file: the CSV file picker failed: no picker";
        QTest::newRow("the save before opening a dropped file fails")
            << "drop" << "vorni.command: opening the dropped file %1 failed: no picker";
    }
    void quietFailuresAreLogged()
    {
        QFETCH(QString, failure);
        QFETCH(QString, logged);
        Harness h;
        h.start();
        h.setText(QStringLiteral("keep"));
        Quon3 &w = h.window();
        FakePickers &pickers = *h.fakes().pickers;
        // Created after start and setText, so that the capture is about the provoked failure and
        // not about the setup.
        LogCapture log;

        if (failure == QLatin1String("command")) {
            // The real handler is replaced by one that throws. The exception has to be caught
            // inside click, or it would escape into the test; its what() text ends the logged
            // line.
            w.setHandler(QStringLiteral("mnuComment"), [] { throw std::runtime_error("disk on fire"); });
            w.click(QStringLiteral("mnuComment"));
        } else if (failure == QLatin1String("command picker")) {
            pickers.failure = QStringLiteral("no picker");
            w.click(QStringLiteral("mnuSound"));
        } else if (failure == QLatin1String("link picker")) {
            pickers.failure = QStringLiteral("no picker");
            w.click(QStringLiteral("mnuLink"));
        } else if (failure == QLatin1String("closing")) {
            // The edit makes closing ask its question. The document has no file name yet, so the
            // answer Yes needs the picker, and that is where the save fails.
            h.editor().setSelText(QStringLiteral("changed "));
            h.fakes().messages->answers << MsgAnswer::Yes;
            pickers.failure = QStringLiteral("no picker");
            // The event is sent by hand so that its accepted state can be read afterwards.
            QCloseEvent event;
            QApplication::sendEvent(&w, &event);
            // Nothing could be saved, so the window stays with its changes.
            QVERIFY(!event.isAccepted());
            QVERIFY(w.IsModified());
            h.fakes().messages->shown.removeFirst(); // the save-changes question itself
        } else if (failure == QLatin1String("drop")) {
            h.writeFile(QStringLiteral("dropped.htm"), "dropped\r\n");
            const QString dropped = h.path(QStringLiteral("dropped.htm"));
            // The path depends on the folder of this Harness, so the row can only hold %1 and the
            // full line is built here.
            logged = logged.arg(dropped);
            h.editor().setSelText(QStringLiteral("changed "));
            h.fakes().messages->answers << MsgAnswer::Yes;
            pickers.failure = QStringLiteral("no picker");
            QVERIFY(drop(&w, {QUrl::fromLocalFile(dropped)}, dropped));
            // Nothing could be saved, so the document stays with its changes.
            QCOMPARE(w.windowTitle(), QStringLiteral("Vorni - NoName.htm"));
            QVERIFY(w.IsModified());
            h.fakes().messages->shown.removeFirst(); // the save-changes question itself
        } else if (failure == QLatin1String("table picker")) {
            // The script works on the dialog while the click below is still waiting for it.
            // Command1 asks for the CSV file and fails, which must leave the typed path alone;
            // Command2(1) then ends the dialog without touching the document.
            h.fakes().modal->scripts << [&](QDialog &d) {
                control<QLineEdit>(d, "Text1").setText(QStringLiteral("/typed.csv"));
                pickers.failure = QStringLiteral("no picker");
                press(d, "Command1");
                QCOMPARE(control<QLineEdit>(d, "Text1").text(), QStringLiteral("/typed.csv"));
                press(d, "Command2(1)");
            };
            w.click(QStringLiteral("mnuTableMake"));
            QVERIFY(!h.fakes().modal->leftOpen);
        } else {
            QFAIL("unknown failure");
        }

        // Comparing the whole list also catches a failure that is logged twice.
        QCOMPARE(log.warnings(), QStringList{logged});
        // Still no word to the user, the document as it was, and cancel reporting off.
        QCOMPARE(h.fakes().messages->texts(), QStringList());
        // Only these two rows typed something, and they typed it in front of keep.
        const bool changed = failure == QLatin1String("closing") || failure == QLatin1String("drop");
        QCOMPARE(h.editor().Text(), changed ? QStringLiteral("changed keep") : QStringLiteral("keep"));
        QVERIFY(!w.commonDialog().CancelError);
    }
};

QTEST_MAIN(FailureLogTest)
#include "test_failurelog.moc"
