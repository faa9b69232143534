/*
 * Runs five commands that close or replace the document through each way the save-changes question
 * can go, one data row per command and branch. A row brings the window into a starting state,
 * inserts text if the document is to be modified, queues answers for the fake message box and
 * pickers, and then sends the command. The answers must be queued first, because the fakes hand
 * them out while the command runs. The checks follow the order of events: the question, the save
 * picker, the files on disk, and last the document left in the window.
 */
#include "harness.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QtTest>

using namespace vorni;
using namespace vorni::test;

namespace {

// What an untitled HTML document holds before anything is typed. Text inserted at its start is
// saved in front of it.
const QString kTemplate = QStringLiteral("<html>\r\n<body>\r\n</body>\r\n</html>\r\n");

// Decides whether Yes needs the save picker: a Named document is written straight to its file, the
// other three have to be given a name first.
enum class Naming { Named, UntitledHtml, UntitledText, NoName };

// One way through the save-changes question.
struct Branch
{
    const char *name;
    Naming naming;
    bool modified;
    MsgAnswer answer;
    bool pickerAsked;     // the save picker is shown
    bool nameChosen;      // ... and a name is chosen in it
    bool saveFails;       // the document holds a character Shift-JIS cannot
    // True when the command is carried out. Cancel and a failed save stop it; a cancelled save
    // picker does not, so the command proceeds without saving.
    bool goesOn;
};

// The unmodified row queues Cancel yet expects to go on, so a question asked without need would
// stop the command and fail the row.
const Branch kBranches[] = {
    {"not modified", Naming::Named, false, MsgAnswer::Cancel, false, false, false, true},
    {"Cancel", Naming::Named, true, MsgAnswer::Cancel, false, false, false, false},
    {"Cancel, untitled", Naming::UntitledHtml, true, MsgAnswer::Cancel, false, false, false, false},
    {"No", Naming::Named, true, MsgAnswer::No, false, false, false, true},
    {"No, untitled", Naming::UntitledText, true, MsgAnswer::No, false, false, false, true},
    {"Yes, named", Naming::Named, true, MsgAnswer::Yes, false, false, false, true},
    {"Yes, untitled HTML, name chosen", Naming::UntitledHtml, true, MsgAnswer::Yes, true, true, false, true},
    {"Yes, untitled text, name chosen", Naming::UntitledText, true, MsgAnswer::Yes, true, true, false, true},
    {"Yes, untitled, picker cancelled", Naming::UntitledHtml, true, MsgAnswer::Yes, true, false, false, true},
    {"Yes, no name, name chosen", Naming::NoName, true, MsgAnswer::Yes, true, true, false, true},
    {"Yes, no name, picker cancelled", Naming::NoName, true, MsgAnswer::Yes, true, false, false, true},
    {"Yes, named, save fails", Naming::Named, true, MsgAnswer::Yes, false, false, true, false},
    {"Yes, untitled, save fails", Naming::UntitledHtml, true, MsgAnswer::Yes, true, true, true, false},
};

// The index in the recent-files entry is a placeholder: question() puts in the place where
// other.htm stands in the list.
const char *const kCommands[] = {"close", "mnuNewHTML", "mnuNewTEXT", "mnuOpen", "mnuRecent(0)"};

} // namespace

class SaveChangesTest : public QObject
{
    Q_OBJECT
private slots:
    // Runs after each row, once the Harness local to the test is gone; a window that outlived it
    // would show up here.
    void cleanup() { QCOMPARE(QApplication::topLevelWidgets().size(), 0); }

    void question_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("branch");
        // 5 commands by 13 branches give 65 rows. A row carries the index into kBranches, and
        // question() looks the branch up again.
        for (const char *command : kCommands)
            for (int b = 0; b < int(std::size(kBranches)); ++b)
                QTest::addRow("%s: %s", command, kBranches[b].name) << QString::fromLatin1(command) << b;
    }
    void question()
    {
        QFETCH(QString, command);
        QFETCH(int, branch);
        const Branch &b = kBranches[branch];

        Harness h;
        const QString doc = h.path(QStringLiteral("doc.htm"));
        const QString other = h.path(QStringLiteral("other.htm"));
        const QString chosen = h.path(QStringLiteral("chosen.htm"));
        h.writeFile(QStringLiteral("doc.htm"), "old\r\n");
        h.writeFile(QStringLiteral("other.htm"), "other\r\n");
        // The recent list is read at start, so other.htm has to be in its file before any
        // h.start().
        h.writeFile(QStringLiteral("VorniR.Dat"), other.toUtf8() + "\r\n");
        switch (b.naming) {
        case Naming::Named: h.start(doc); break;
        case Naming::UntitledHtml: h.start(); break;
        case Naming::UntitledText: h.start(); h.window().click(QStringLiteral("mnuNewTEXT")); break;
        // A path that cannot be loaded leaves the document without a name and shows a message of
        // its own.
        case Naming::NoName: h.start(h.path(QStringLiteral("missing.htm"))); break;
        }
        Quon3 &w = h.window();
        // Taken before the edit and the command: the question must quote this name, and a stopped
        // command must leave it and the caption unchanged. For NoName it is empty, so the question
        // begins with the blank before は.
        const QString name = w.mainModule().GetCurrentFileName();
        const QString caption = w.windowTitle();
        if (b.modified) {
            h.editor().setSelStart(0);
            // Shift-JIS has no yen sign U+00A5, which makes the save fail. Without it doc.htm
            // would become the lines "new" and "old".
            h.editor().setSelText(b.saveFails ? QStringLiteral("¥new\r\n") : QStringLiteral("new\r\n"));
        }
        const QString text = h.editor().Text();
        FakeMessages &messages = *h.fakes().messages;
        FakePickers &pickers = *h.fakes().pickers;
        // Drops the missing-file message of the NoName case, so that shown[0] is the question.
        messages.shown.clear();
        messages.answers << b.answer;
        // A leftover name, there to show that the save picker does not start from it.
        w.commonDialog().FileName = QStringLiteral("/picked/last/time.htm");
        // The save picker comes before the open picker, so its answer is queued first; nullopt
        // stands for a cancelled picker.
        if (b.pickerAsked)
            pickers.files << (b.nameChosen ? std::optional<QString>(chosen) : std::nullopt);
        if (command == QLatin1String("mnuOpen"))
            pickers.files << other;

        bool closeAccepted = false;
        if (command == QLatin1String("close")) {
            // Sent directly so that the accepted flag can be read afterwards. The flag starts out
            // true and turns false when the window refuses to close.
            QCloseEvent event;
            QApplication::sendEvent(&w, &event);
            closeAccepted = event.isAccepted();
        } else {
            // The recent item that lists other.htm: the document opened at start now
            // stands above it in the menu.
            if (command.startsWith(QLatin1String("mnuRecent")))
                command = QStringLiteral("mnuRecent(%1)").arg(w.recentFiles().indexOf(other));
            w.click(command);
        }
        // However the save picker ended, cancel reporting is off again.
        QVERIFY(!w.commonDialog().CancelError);

        // The prompt.
        if (b.modified) {
            QVERIFY(!messages.shown.isEmpty());
            QCOMPARE(messages.shown[0].text, name + QStringLiteral(" は変更されています\r\n変更を保存しますか？"));
            QCOMPARE(messages.shown[0].icon, MsgIcon::Question);
            QCOMPARE(messages.shown[0].buttons, MsgButtons::YesNoCancel);
        } else {
            QVERIFY(messages.shown.isEmpty());
        }
        // The save picker: cleared name in the home folder (no folder used yet), the
        // document filter.
        const qsizetype saveCalls = std::count_if(pickers.calls.cbegin(), pickers.calls.cend(),
                                                  [](const FakePickers::Call &c) { return c.kind == QLatin1String("save"); });
        // Counted by kind, since mnuOpen adds a call for its own picker.
        QCOMPARE(saveCalls, qsizetype(b.pickerAsked ? 1 : 0));
        if (b.pickerAsked) {
            QCOMPARE(pickers.calls[0].initialPath, QDir::homePath());
            QCOMPARE(pickers.calls[0].filters.size(), 3);
            QCOMPARE(pickers.calls[0].filters[0].patterns, (QStringList{"*.htm", "*.html"}));
        }
        // What was written.
        const bool savedNamed = b.answer == MsgAnswer::Yes && b.naming == Naming::Named && !b.saveFails && b.modified;
        // A failed save must leave the old bytes in place, not an empty or half-written file.
        QCOMPARE(h.readFile(QStringLiteral("doc.htm")), savedNamed ? QByteArray("new\r\nold\r\n") : QByteArray("old\r\n"));
        const bool savedChosen = b.nameChosen && !b.saveFails;
        QCOMPARE(QFile::exists(chosen), savedChosen);
        if (savedChosen) {
            // The text and NoName documents start empty, so the inserted line is all they hold.
            const QByteArray body = b.naming == Naming::UntitledText || b.naming == Naming::NoName
                                        ? QByteArray("new\r\n")
                                        : QByteArray("new\r\n") + kTemplate.toLatin1();
            QCOMPARE(h.readFile(QStringLiteral("chosen.htm")), body);
        }
        // The name chosen for a document that is closed or replaced next is not kept.
        QVERIFY(!w.recentFiles().contains(chosen));
        if (b.saveFails) {
            // The question comes first, then the error that names the character.
            QCOMPARE(messages.shown.size(), 2);
            QCOMPARE(messages.shown[1].icon, MsgIcon::Exclamation);
            QVERIFY(messages.shown[1].text.contains(QStringLiteral("「¥」")));
        }

        if (command == QLatin1String("close"))
            QCOMPARE(closeAccepted, b.goesOn);
        // A stopped command leaves the document as it was, inserted text and modified flag
        // included.
        if (!b.goesOn) {
            QCOMPARE(h.editor().Text(), text);
            QCOMPARE(w.mainModule().GetCurrentFileName(), name);
            QCOMPARE(w.windowTitle(), caption);
            QVERIFY(w.IsModified());
            QCOMPARE(pickers.calls.size(), qsizetype(b.pickerAsked ? 1 : 0)); // no open picker
            return;
        }
        if (command == QLatin1String("close"))
            return;
        QVERIFY(!w.IsModified());
        if (command == QLatin1String("mnuNewHTML")) {
            QCOMPARE(h.editor().Text(), kTemplate);
            QCOMPARE(w.mainModule().GetCurrentFileName(), QStringLiteral("NoName.htm"));
            QCOMPARE(w.windowTitle(), QStringLiteral("Vorni - NoName.htm"));
        } else if (command == QLatin1String("mnuNewTEXT")) {
            QCOMPARE(h.editor().Text(), QString());
            QCOMPARE(w.mainModule().GetCurrentFileName(), QStringLiteral("NoName.txt"));
            QCOMPARE(w.windowTitle(), QStringLiteral("Vorni - NoName.txt"));
        } else {
            // Left for mnuOpen and the recent item, which both load other.htm.
            QCOMPARE(h.editor().Text(), QStringLiteral("other\r\n"));
            QCOMPARE(w.mainModule().GetCurrentFileName(), other);
            QCOMPARE(w.windowTitle(), QStringLiteral("Vorni - ") + other);
        }
    }
};

QTEST_MAIN(SaveChangesTest)
#include "test_savechanges.moc"
