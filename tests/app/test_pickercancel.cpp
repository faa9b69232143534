/*
 * Runs each command that opens a file or colour picker, queues no choice in the fake pickers so
 * that the picker is cancelled, and checks what the command leaves behind. A data row names the
 * command, the answer to a possible save question, and whether the command carries on after the
 * cancel. The state shared with the window is the CancelError flag of its common dialog: a
 * callback samples it while the picker is up, and the test reads it again once the command has
 * returned. The fakes have to be set up before the command runs, because the command asks them
 * during the call.
 */
#include "../dialogs/dialogtest.h"
#include "harness.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLineEdit>
#include <QtTest>

using namespace vorni;
using namespace vorni::test;

namespace {

// The exact text, CRLF line ends included, that the editor holds after a new HTML document; after
// a new text document it is empty.
const QString kTemplate = QStringLiteral("<html>\r\n<body>\r\n</body>\r\n</html>\r\n");

} // namespace

// Every command that uses the shared picker takes a cancel the same way: cancel
// reporting is on while the picker is shown, the cancel ends the command (or, in the
// save on the way to a new document or the close, skips the save), and reporting is
// off again afterwards.
class PickerCancelTest : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { QCOMPARE(QApplication::topLevelWidgets().size(), 0); }

    void everyPickerCommandTakesTheCancelAlike_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<MsgAnswer>("answer"); // to the save-changes question, where one is asked
        QTest::addColumn<bool>("goesOn");
        // No lets the command pass the save question without saving, so the one picker that
        // appears is the open picker itself.
        QTest::newRow("open") << "mnuOpen" << MsgAnswer::No << false;
        // Where a command asks no question, the queued answer is simply left over.
        QTest::newRow("save as") << "mnuSaveAs" << MsgAnswer::Cancel << false;
        QTest::newRow("save, untitled") << "mnuSave" << MsgAnswer::Cancel << false;
        // Yes on an untitled document leads to the save picker, and that is the one cancelled
        // here. The command still goes on, so the new document replaces the changed text.
        QTest::newRow("new HTML, saving first") << "mnuNewHTML" << MsgAnswer::Yes << true;
        QTest::newRow("new text, saving first") << "mnuNewTEXT" << MsgAnswer::Yes << true;
        QTest::newRow("close, saving first") << "close" << MsgAnswer::Yes << true;
        for (const char *colour : {"mnuCBG", "mnuCText", "mnuCLink", "mnuCALink", "mnuCVLink", "mnuFontColor"})
            QTest::newRow(colour) << colour << MsgAnswer::Cancel << false;
        QTest::newRow("background image") << "mnuBGNormal" << MsgAnswer::Cancel << false;
        QTest::newRow("fixed background image") << "mnuBGFixed" << MsgAnswer::Cancel << false;
        QTest::newRow("sound") << "mnuSound" << MsgAnswer::Cancel << false;
        QTest::newRow("link to a file") << "mnuLink" << MsgAnswer::Cancel << false;
        QTest::newRow("table dialog's file button") << "mnuTableMake" << MsgAnswer::Cancel << false;
    }
    void everyPickerCommandTakesTheCancelAlike()
    {
        QFETCH(QString, command);
        QFETCH(MsgAnswer, answer);
        QFETCH(bool, goesOn);
        Harness h;
        h.start();
        Quon3 &w = h.window();
        // Makes the document modified, which brings up the save question and gives the test a text
        // that must survive a cancelled command.
        h.editor().setSelText(QStringLiteral("changed "));
        const QString changed = h.editor().Text();
        FakePickers &pickers = *h.fakes().pickers;
        QList<bool> reportingOn;
        // The flag is recorded at the moment of asking, since it is off again by the time the
        // command returns. The list grows by one for each picker, so comparing it with a single
        // true also proves that just one picker was shown.
        pickers.onAsk = [&] { reportingOn << w.commonDialog().CancelError; };
        h.fakes().messages->answers << answer;
        // Script for the table dialog: its file button opens the picker, the field must still be
        // empty after the cancel, and the last press has to close the dialog, or leftOpen is set.
        h.fakes().modal->scripts << [](QDialog &d) {
            press(d, "Command1");
            QCOMPARE(control<QLineEdit>(d, "Text1").text(), QString());
            press(d, "Command2(1)");
        };

        bool closed = false;
        if (command == QLatin1String("close")) {
            // Closing is not a menu command, so the event is sent directly. sendEvent() returns
            // only after the window has handled it, and the event then tells whether the close was
            // accepted.
            QCloseEvent event;
            QApplication::sendEvent(&w, &event);
            closed = event.isAccepted();
        } else {
            w.click(command);
        }

        QCOMPARE(reportingOn, QList<bool>{true});
        QVERIFY(!w.commonDialog().CancelError);
        QVERIFY(!h.fakes().modal->leftOpen);
        // No message beyond the save-changes question; nothing written.
        const QStringList messages = h.fakes().messages->texts();
        QVERIFY2(messages.size() <= 1, qPrintable(messages.join(QLatin1Char('|'))));
        if (!messages.isEmpty())
            QVERIFY(messages.first().endsWith(QStringLiteral("変更を保存しますか？")));
        // The folder must hold just the file it had before, so neither a document nor a
        // recent-files list was written.
        QCOMPARE(QDir(h.folder()).entryList(QDir::Files), QStringList{QStringLiteral("Autoload.htm")});
        // A cancelled command leaves the text, the modified flag, the name and the title as they
        // were. Checking all four catches a command that changes one of them before it asks for
        // the file.
        if (!goesOn) {
            QCOMPARE(h.editor().Text(), changed);
            QVERIFY(w.IsModified());
            QCOMPARE(w.mainModule().GetCurrentFileName(), QStringLiteral("NoName.htm"));
            QCOMPARE(w.windowTitle(), QStringLiteral("Vorni - NoName.htm"));
        } else if (command == QLatin1String("close")) {
            QVERIFY(closed);
        } else {
            QCOMPARE(h.editor().Text(), command == QLatin1String("mnuNewHTML") ? kTemplate : QString());
            QVERIFY(!w.IsModified());
        }
    }
};

QTEST_MAIN(PickerCancelTest)
#include "test_pickercancel.moc"
