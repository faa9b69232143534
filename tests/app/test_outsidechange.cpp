// The document's file changed, replaced or deleted by another process while open:
// asked about once a change, read again or kept; the program's own saves, a touch and
// the same bytes ask nothing; a modal window open holds the question back.

#include "app/filewatch.h"
#include "base/messages.h"
#include "harness.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFileSystemWatcher>
#include <QProcess>
#include <QSignalSpy>
#include <QStatusBar>
#include <QtTest>
#include <unistd.h>

using namespace vorni;
using namespace vorni::test;

namespace {

const QByteArray kOurs = "line one\r\nline two\r\nline three\r\n";

// Runs script in sh with $F naming file, to its end: every change it makes has been
// reported to the window's watch by then, which reads the reports when it next runs.
void shell(const QString &script, const QString &file)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("F"), file);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("sh"), {QStringLiteral("-c"), script});
    QVERIFY(p.waitForFinished());
    QCOMPARE(p.exitCode(), 0);
}

QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The window on page.htm, its watch and the watch's looks counted.
struct Watched
{
    Harness h;
    QString path = h.path(QStringLiteral("page.htm"));
    FileWatch *watch = nullptr;
    std::unique_ptr<QSignalSpy> looks;

    Watched()
    {
        h.writeFile(QStringLiteral("page.htm"), kOurs);
        h.start(path);
        watch = h.window().findChild<FileWatch *>();
        if (watch)
            looks = std::make_unique<QSignalSpy>(watch, &FileWatch::checked);
    }
    FakeMessages &messages() { return *h.fakes().messages; }
    // Waits for the watch's next look, which has read every report so far.
    bool looked()
    {
        looks->clear();
        return looks->wait();
    }
    // Another program's change, and the question it brings (the fake answers it).
    bool questionAfter(const QString &script, qsizetype before)
    {
        shell(script, path);
        return QTest::qWaitFor([&] { return messages().shown.size() > before; });
    }
};

const QString kWrite = QStringLiteral("printf 'theirs one\\r\\ntheirs two\\r\\n' > \"$F\"");
const QString kRenameOver = QStringLiteral("printf 'theirs one\\r\\ntheirs two\\r\\n' > \"$F.new\" && mv \"$F.new\" \"$F\"");
const QString kWriteAgain = QStringLiteral("printf 'again\\r\\n' > \"$F\"");

} // namespace

class OutsideChangeTest : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { QCOMPARE(QApplication::topLevelWidgets().size(), 0); }

    void askedOnce_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("modified");
        QTest::addColumn<MsgAnswer>("answer");
        // The old file held open by another program stays, and a watch on it with it.
        for (const char *change : {"written", "renamed over", "renamed over the file held open"})
            for (bool modified : {false, true})
                for (MsgAnswer answer : {MsgAnswer::Yes, MsgAnswer::No})
                    QTest::addRow("%s, %s, %s", change, modified ? "modified" : "unmodified", answer == MsgAnswer::Yes ? "yes" : "no")
                        << QString::fromLatin1(change) << modified << answer;
    }
    void askedOnce()
    {
        QFETCH(QString, change);
        QFETCH(bool, modified);
        QFETCH(MsgAnswer, answer);
        Watched w;
        QVERIFY(w.watch);
        EditorControl &editor = w.h.editor();
        // The caret in the second line, third column.
        editor.setSelStart(12);
        if (modified)
            editor.setSelText(QStringLiteral("X"));
        const QString before = editor.Text();
        QFile held(w.path);
        if (change.endsWith(QLatin1String("held open")))
            QVERIFY(held.open(QIODevice::ReadOnly));
        w.messages().answers << answer;
        QVERIFY(w.questionAfter(change == QLatin1String("written") ? kWrite : kRenameOver, 0));
        const FakeMessages::Shown &asked = w.messages().shown[0];
        QCOMPARE(asked.text, modified ? messages::changedOutsideLosingEdits(w.path) : messages::changedOutside(w.path));
        QCOMPARE(asked.buttons, MsgButtons::YesNo);
        QCOMPARE(asked.icon, MsgIcon::Question);
        if (modified)
            QVERIFY(asked.text.contains(QStringLiteral("変更は失われます")));

        if (answer == MsgAnswer::Yes) {
            QCOMPARE(editor.Text(), QStringLiteral("theirs one\r\ntheirs two\r\n"));
            QVERIFY(!w.h.window().IsModified());
            QCOMPARE(editor.lineColumn(editor.caretPosition()).line, qsizetype(2));
            QCOMPARE(editor.lineColumn(editor.caretPosition()).column, qsizetype(modified ? 4 : 3));
            // The program's own save of the file read again asks nothing.
            editor.setSelText(QStringLiteral("!"));
            w.h.window().click(QStringLiteral("mnuSave"));
            QCOMPARE(w.messages().shown.size(), 1);
            QCOMPARE(readBytes(w.path), modified ? QByteArray("theirs one\r\nthe!irs two\r\n") : QByteArray("theirs one\r\nth!eirs two\r\n"));
        } else {
            QCOMPARE(editor.Text(), before);
            QCOMPARE(w.h.window().IsModified(), modified);
            // The change is not asked about again; the save asks before overwriting it.
            QEvent activate(QEvent::WindowActivate);
            QCoreApplication::sendEvent(&w.h.window(), &activate);
            QVERIFY(w.looked());
            QCOMPARE(w.messages().shown.size(), 1);
            w.messages().answers << MsgAnswer::Yes;
            w.h.window().click(QStringLiteral("mnuSave"));
            QCOMPARE(w.messages().texts().value(1), messages::changedOnDisk());
            QCOMPARE(readBytes(w.path), before.toLatin1());
        }
        QVERIFY(w.looked());
        QCOMPARE(w.messages().shown.size(), answer == MsgAnswer::Yes ? 1 : 2);
        // The watch goes on, on the file that is there now.
        const qsizetype shown = w.messages().shown.size();
        QVERIFY(w.questionAfter(kWriteAgain, shown));
        QCOMPARE(w.messages().shown.size(), shown + 1);
        QCOMPARE(w.messages().shown.last().text, messages::changedOutside(w.path));
        w.h.window().close();
    }

    // Reports that come while the question is open are the same change: one question.
    void writesBeforeTheAnswerAskOnce()
    {
        Watched w;
        QVERIFY(w.watch);
        struct Answering : FakeMessages
        {
            std::function<void()> first;
            MsgAnswer show(QWidget *owner, const QString &text, MsgIcon icon, MsgButtons buttons) override
            {
                if (auto f = std::exchange(first, nullptr))
                    f();
                return FakeMessages::show(owner, text, icon, buttons);
            }
        };
        auto answering = std::make_unique<Answering>();
        Answering &messages = *answering;
        w.h.window().platform().messages = std::move(answering);
        bool lookedMeanwhile = false;
        messages.first = [&] {
            shell(kWriteAgain, w.path);
            lookedMeanwhile = w.looked();
        };
        shell(kWrite, w.path);
        QVERIFY(QTest::qWaitFor([&] { return !messages.shown.isEmpty(); }));
        QVERIFY(lookedMeanwhile);
        QCOMPARE(messages.shown.size(), 1);
        QCOMPARE(w.h.editor().Text(), QString::fromLatin1(kOurs));
        // The next change is a question of its own, and the first one.
        shell(kWrite, w.path);
        QVERIFY(QTest::qWaitFor([&] { return messages.shown.size() > 1; }));
        QCOMPARE(messages.shown.size(), 2);
        w.h.window().close();
    }

    // The program's own saves, in every way they write, and another program's touch or
    // write of the same bytes ask nothing; the next real change asks once.
    void sameBytesAskNothing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("saved") << "save";
        QTest::newRow("saved in place (a second link)") << "save in place";
        QTest::newRow("touched") << "touch";
        QTest::newRow("same bytes written by another program") << "same bytes";
        QTest::newRow("same bytes renamed over it") << "same bytes renamed";
    }
    void sameBytesAskNothing()
    {
        QFETCH(QString, how);
        Watched w;
        QVERIFY(w.watch);
        if (how.startsWith(QLatin1String("save"))) {
            if (how.endsWith(QLatin1String("in place")))
                QCOMPARE(::link(QFile::encodeName(w.path).constData(), QFile::encodeName(w.h.path(QStringLiteral("link.htm"))).constData()), 0);
            w.h.editor().setSelText(QStringLiteral("mine "));
            w.h.window().click(QStringLiteral("mnuSave"));
            QCOMPARE(readBytes(w.path), "mine " + kOurs);
        } else if (how == QLatin1String("touch")) {
            shell(QStringLiteral("touch -d '2001-02-03 04:05:06' \"$F\""), w.path);
        } else if (how == QLatin1String("same bytes")) {
            shell(QStringLiteral("cat \"$F\" > \"$F.copy\" && cat \"$F.copy\" > \"$F\""), w.path);
        } else {
            shell(QStringLiteral("cp \"$F\" \"$F.new\" && mv \"$F.new\" \"$F\""), w.path);
        }
        QVERIFY(w.looked());
        QCOMPARE(w.messages().texts(), QStringList());
        QVERIFY(w.questionAfter(kWrite, 0));
        QCOMPARE(w.messages().texts(), QStringList{messages::changedOutside(w.path)});
        w.h.window().close();
    }

    // A deleted file is said in the status line, not asked about; the next save writes
    // it again, and the watch goes on.
    void deletedThenSaved()
    {
        Watched w;
        QVERIFY(w.watch);
        shell(QStringLiteral("rm \"$F\""), w.path);
        QVERIFY(QTest::qWaitFor([&] { return w.h.window().statusBar()->currentMessage() == messages::fileDeleted(); }));
        QCOMPARE(w.messages().texts(), QStringList());
        QCOMPARE(w.h.editor().Text(), QString::fromLatin1(kOurs));
        w.h.window().click(QStringLiteral("mnuSave"));
        QCOMPARE(w.messages().texts(), QStringList());
        QCOMPARE(readBytes(w.path), kOurs);
        QVERIFY(w.looked());
        QCOMPARE(w.messages().texts(), QStringList());
        QVERIFY(w.questionAfter(kWrite, 0));
        QCOMPARE(w.messages().texts(), QStringList{messages::changedOutside(w.path)});
        w.h.window().close();
    }

    // A change while a modal window is open is asked about once it closes.
    void waitsForAModalWindow()
    {
        Watched w;
        QVERIFY(w.watch);
        QDialog modal(&w.h.window());
        modal.setWindowModality(Qt::ApplicationModal);
        modal.show();
        shell(kWrite, w.path);
        QVERIFY(w.looked());
        QCOMPARE(w.messages().texts(), QStringList());
        modal.hide();
        QVERIFY(QTest::qWaitFor([&] { return !w.messages().shown.isEmpty(); }));
        QCOMPARE(w.messages().texts(), QStringList{messages::changedOutside(w.path)});
        w.h.window().close();
    }

    // Where the file system reports nothing, the window's activation looks.
    void activationLooks()
    {
        Watched w;
        QVERIFY(w.watch);
        QFileSystemWatcher &watcher = w.watch->watcher();
        watcher.removePaths(watcher.files() + watcher.directories());
        shell(kWrite, w.path);
        QEvent activate(QEvent::WindowActivate);
        QCoreApplication::sendEvent(&w.h.window(), &activate);
        QVERIFY(QTest::qWaitFor([&] { return !w.messages().shown.isEmpty(); }));
        QCOMPARE(w.messages().texts(), QStringList{messages::changedOutside(w.path)});
        w.h.window().close();
    }

    // A document of no file, or of another file since Save As, asks about no file.
    void followsTheDocumentsName()
    {
        Watched w;
        QVERIFY(w.watch);
        const QString other = w.h.path(QStringLiteral("other.htm"));
        w.h.fakes().pickers->files << other;
        w.h.window().click(QStringLiteral("mnuSaveAs"));
        QCOMPARE(readBytes(other), kOurs);
        QVERIFY(w.looked());
        shell(kWrite, w.path);
        shell(kWrite, other);
        QVERIFY(QTest::qWaitFor([&] { return !w.messages().shown.isEmpty(); }));
        QCOMPARE(w.messages().texts(), QStringList{messages::changedOutside(other)});

        w.h.window().click(QStringLiteral("mnuNewHTML"));
        QVERIFY(w.watch->watcher().files().isEmpty());
        QVERIFY(w.watch->watcher().directories().isEmpty());
        w.h.window().close();
    }
};

QTEST_MAIN(OutsideChangeTest)
#include "test_outsidechange.moc"
