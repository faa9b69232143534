// The window keeping its unsaved text in a recovery file: when a snapshot is taken,
// the paths that remove it, the question at start and what はい puts back, and writes
// that fail while editing goes on.

#include "../robustness/faultfs.h"
#include "base/messages.h"
#include "harness.h"
#include "recovery/recoverycontroller.h"
#include "recovery/recoveryfile.h"
#include "typing.h"

#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

using namespace vorni;
using namespace vorni::test;

Q_DECLARE_METATYPE(vorni::RecoveryController::Delays)
Q_DECLARE_METATYPE(QList<vorni::MsgAnswer>)

namespace {

constexpr int kHour = 3600 * 1000;

// ED 40 (a code of two spellings) and 87 90 are kept as read; CR LF.
const QByteArray kDups("<p>\xed\x40\x87\x90</p>\r\n<p>\xfa\x5c</p>\r\n");

QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A window keeping its unsaved work in folder, snapshots only when asked for.
struct Kept
{
    explicit Kept(const QString &folder, RecoveryController::Delays delays = {kHour, kHour, kHour, kHour})
    {
        h.window().keepUnsavedWork(folder);
        control().setDelays(delays);
        control().setLauncher([this](const QStringList &arguments) { launched << arguments; });
    }
    RecoveryController &control() { return *h.window().unsavedWork(); }
    void snapshot()
    {
        control().snapshotNow();
        control().waitForWrites();
    }
    Harness h;
    QList<QStringList> launched;
};

} // namespace

class UnsavedWorkTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { usePrivateMounts(); }
    void cleanup() { QCOMPARE(QApplication::topLevelWidgets().size(), 0); }

    void nothingWrittenWithoutChanges()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("recovery"));
        const QString page = dir.filePath(QStringLiteral("page.htm"));
        QVERIFY(writeBytes(page, kDups));
        {
            Kept k(folder);
            k.h.start(page);
            k.h.editor().setSelStart(5);
            k.snapshot();
            QVERIFY(!k.control().pending());
            // Changed and changed back: the file's text again, nothing to keep.
            typeText(k.h.editor(), QStringLiteral("x"));
            k.h.window().click(QStringLiteral("mnuUndo"));
            QVERIFY(!k.h.editor().isModifiedFlag());
            k.snapshot();
        }
        QVERIFY(!QFileInfo::exists(folder));
    }

    // Each way the changes are saved or given up removes the recovery file, and the
    // window's end removes its lock too.
    void normalPathsRemoveIt_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QList<MsgAnswer>>("answers");
        QTest::newRow("save") << QStringLiteral("mnuSave") << QList<MsgAnswer>{};
        QTest::newRow("New, いいえ") << QStringLiteral("mnuNewHTML") << QList<MsgAnswer>{MsgAnswer::No};
        QTest::newRow("Open, いいえ") << QStringLiteral("mnuOpen") << QList<MsgAnswer>{MsgAnswer::No};
        QTest::newRow("exit, いいえ") << QStringLiteral("close") << QList<MsgAnswer>{MsgAnswer::No};
        QTest::newRow("exit, はい (saved)") << QStringLiteral("close") << QList<MsgAnswer>{MsgAnswer::Yes};
        QTest::newRow("undone to the file's text") << QStringLiteral("mnuUndo") << QList<MsgAnswer>{};
    }
    void normalPathsRemoveIt()
    {
        QFETCH(QString, action);
        QFETCH(QList<MsgAnswer>, answers);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("recovery"));
        const QString page = dir.filePath(QStringLiteral("page.htm"));
        const QString other = dir.filePath(QStringLiteral("other.htm"));
        QVERIFY(writeBytes(page, kDups));
        QVERIFY(writeBytes(other, "<p>other</p>\r\n"));
        {
            Kept k(folder);
            k.h.start(page);
            typeText(k.h.editor(), QStringLiteral("x"));
            k.snapshot();
            QCOMPARE(recoveryFiles(folder).size(), 1);
            k.h.fakes().messages->answers = answers;
            k.h.fakes().pickers->files << other;
            if (action == QLatin1String("close"))
                k.h.window().close();
            else
                k.h.window().click(action);
            QCOMPARE(k.h.fakes().messages->shown.size(), answers.size());
            QVERIFY(!k.h.editor().isModifiedFlag() || action == QLatin1String("close"));
            QCOMPARE(recoveryFiles(folder), QStringList());
            // The write asked for when the command ended finds nothing to keep.
            k.control().waitForWrites();
            QCoreApplication::processEvents();
            k.control().waitForWrites();
            QCOMPARE(recoveryFiles(folder), QStringList());
        }
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // When a snapshot is taken: once typing pauses; while it goes on, once the longest
    // wait is over; at once after a command that changed the text. Each row leaves
    // the other ways an hour off, so only its own can write.
    void snapshotMoments_data()
    {
        QTest::addColumn<RecoveryController::Delays>("delays");
        QTest::addColumn<QString>("how");
        QTest::newRow("typing pauses") << RecoveryController::Delays{1, kHour, kHour, kHour} << QStringLiteral("pause");
        // Keys keep coming: the pause is never long enough, the longest wait runs out.
        QTest::newRow("typing goes on") << RecoveryController::Delays{kHour, 1, kHour, 0} << QStringLiteral("typing");
        QTest::newRow("a command") << RecoveryController::Delays{kHour, kHour, kHour, kHour} << QStringLiteral("command");
    }
    void snapshotMoments()
    {
        QFETCH(RecoveryController::Delays, delays);
        QFETCH(QString, how);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("recovery"));
        const QString page = dir.filePath(QStringLiteral("page.htm"));
        QVERIFY(writeBytes(page, "<p>text</p>\r\n"));
        Kept k(folder, delays);
        k.h.start(page);
        EditorControl &e = k.h.editor();
        if (how == QLatin1String("command")) {
            // A key: due in an hour.
            typeText(e, QStringLiteral("k"));
            QCoreApplication::processEvents();
            QVERIFY(k.control().pending());
            QCOMPARE(recoveryFiles(folder), QStringList());
            // A command that changes nothing asks for nothing more.
            k.h.window().click(QStringLiteral("mnuAllSelect"));
            QCoreApplication::processEvents();
            QCOMPARE(recoveryFiles(folder), QStringList());
            e.setSelStart(4);
            e.setSelLength(4);
            k.h.window().click(QStringLiteral("mnuBold"));
        } else {
            typeText(e, QStringLiteral("k"));
        }
        QVERIFY(QTest::qWaitFor([&] {
            if (how == QLatin1String("typing"))
                typeText(e, QStringLiteral("k"));
            k.control().waitForWrites();
            return !recoveryFiles(folder).isEmpty();
        }, 60000));
        const std::optional<RecoverySnapshot> s = readRecoveryFile(folder + QLatin1Char('/') + recoveryFiles(folder).constFirst());
        QVERIFY(s);
        // The snapshot holds what was typed by the time it was taken.
        QString text = s->text;
        text.replace(QChar(0x2029), QStringLiteral("\r\n"));
        if (how == QLatin1String("command"))
            QCOMPARE(text, e.Text());
        else
            QVERIFY2(text.startsWith(QStringLiteral("k")) && text.endsWith(QStringLiteral("<p>text</p>\r\n")), qPrintable(text));
        e.clearModified();
    }

    // The question at start about work an ended process left.
    void questionAtStart_data()
    {
        QTest::addColumn<QList<MsgAnswer>>("answers");
        QTest::addColumn<bool>("restored");
        QTest::addColumn<bool>("kept");
        QTest::newRow("はい") << QList<MsgAnswer>{MsgAnswer::Yes} << true << true;
        QTest::newRow("いいえ, はい") << QList<MsgAnswer>{MsgAnswer::No, MsgAnswer::Yes} << false << false;
        QTest::newRow("いいえ, いいえ") << QList<MsgAnswer>{MsgAnswer::No, MsgAnswer::No} << false << true;
        QTest::newRow("キャンセル") << QList<MsgAnswer>{MsgAnswer::Cancel} << false << true;
    }
    void questionAtStart()
    {
        QFETCH(QList<MsgAnswer>, answers);
        QFETCH(bool, restored);
        QFETCH(bool, kept);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("recovery"));
        const QString page = dir.filePath(QStringLiteral("dups.htm"));
        QVERIFY(writeBytes(page, kDups));
        QString typedText;
        qsizetype caret = 0;
        QString leftover;
        {
            Kept gone(folder);
            gone.h.start(page);
            gone.h.editor().setSelStart(3);
            typeText(gone.h.editor(), QStringLiteral("追加\nx"));
            gone.snapshot();
            typedText = gone.h.editor().Text();
            caret = gone.h.editor().SelStart();
            leftover = recoveryFiles(folder).value(0);
            // The window goes without closing, as in a kill: the file stays.
        }
        QCOMPARE(recoveryFiles(folder), QStringList{leftover});
        const std::optional<RecoverySnapshot> kept0 = readRecoveryFile(folder + QLatin1Char('/') + leftover);
        QVERIFY(kept0);
        const QString time = kept0->savedAt.toLocalTime().toString(QStringLiteral("yyyy/MM/dd HH:mm"));

        Kept next(folder);
        next.h.fakes().messages->answers = answers;
        next.h.start();
        const QList<FakeMessages::Shown> shown = next.h.fakes().messages->shown;
        QCOMPARE(shown.size(), answers.size());
        QCOMPARE(shown[0].text, messages::unsavedWorkLeft(page, time));
        QCOMPARE(shown[0].buttons, MsgButtons::YesNoCancel);
        if (answers[0] == MsgAnswer::No) {
            QCOMPARE(shown[1].text, messages::discardUnsavedWork(page));
            QCOMPARE(shown[1].buttons, MsgButtons::YesNo);
        }
        EditorControl &e = next.h.editor();
        QCOMPARE(readBytes(page), kDups);
        QCOMPARE(next.launched, QList<QStringList>());
        if (!restored) {
            QCOMPARE(next.h.window().mainModule().GetCurrentFileName(), MainModule::kUntitledHtml);
            QVERIFY(!e.isModifiedFlag());
            QCOMPARE(recoveryFiles(folder), kept ? QStringList{leftover} : QStringList());
            if (kept) {
                // Offered again at the next start.
                Kept again(folder);
                again.h.start();
                QCOMPARE(again.h.fakes().messages->texts().value(0), messages::unsavedWorkLeft(page, time));
            }
            return;
        }
        QCOMPARE(e.Text(), typedText);
        QCOMPARE(e.SelStart(), caret);
        QVERIFY(e.isModifiedFlag());
        QCOMPARE(next.h.window().mainModule().GetCurrentFileName(), page);
        QCOMPARE(next.h.window().windowTitle(), QStringLiteral("Vorni - ") + page);
        QCOMPARE(e.encoding(), TextEncoding::Cp932);
        // Taken over: this window's now, under its own name, nobody else's to offer.
        const QStringList own = recoveryFiles(folder);
        QCOMPARE(own.size(), 1);
        QVERIFY(own[0] != leftover);
        QCOMPARE(folder + QLatin1Char('/') + own[0], next.control().store().filePath());
        typeText(e, QStringLiteral("y"));
        next.snapshot();
        QVERIFY(readRecoveryFile(next.control().store().filePath())->text.contains(QStringLiteral("xy")));
        // Saved, the bytes as read are written again around what was typed.
        next.h.window().click(QStringLiteral("mnuSave"));
        QCOMPARE(next.h.fakes().messages->shown.size(), 1);
        QCOMPARE(readBytes(page), QByteArray("<p>\x92\xc7\x89\xc1\r\nxy\xed\x40\x87\x90</p>\r\n<p>\xfa\x5c</p>\r\n"));
        QCOMPARE(recoveryFiles(folder), QStringList());
    }

    // One window, one document: after a はい the ones not asked about go to a new
    // process, and so does the document the command line named.
    void severalLeftovers()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("recovery"));
        const QString named = dir.filePath(QStringLiteral("named.htm"));
        QVERIFY(writeBytes(named, "<p>named</p>\r\n"));
        QStringList left;
        for (const QString &typed : {QStringLiteral("older"), QStringLiteral("newer")}) {
            Kept gone(folder);
            gone.h.start();
            typeText(gone.h.editor(), typed);
            gone.snapshot();
            const QString path = gone.control().store().filePath();
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(left.isEmpty() ? -60 : 0), QFileDevice::FileModificationTime));
            left << QFileInfo(path).fileName();
        }
        Kept next(folder);
        next.h.fakes().messages->answers << MsgAnswer::Yes;
        next.h.start(named);
        QCOMPARE(next.h.fakes().messages->shown.size(), 1);
        QVERIFY(next.h.editor().Text().startsWith(QStringLiteral("newer")));
        QCOMPARE(next.launched, (QList<QStringList>{{}, {QStringLiteral("--"), named}}));
        QVERIFY(recoveryFiles(folder).contains(left[0]));
        QCOMPARE(recoveryFiles(folder).size(), 2);
    }

    // The command line names the file whose work is put back: it is open already.
    void leftoverOfTheFileAskedFor()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("recovery"));
        const QString page = dir.filePath(QStringLiteral("page.htm"));
        QVERIFY(writeBytes(page, "<p>page</p>\r\n"));
        {
            Kept gone(folder);
            gone.h.start(page);
            typeText(gone.h.editor(), QStringLiteral("typed"));
            gone.snapshot();
        }
        Kept next(folder);
        next.h.fakes().messages->answers << MsgAnswer::Yes;
        next.h.start(page);
        QCOMPARE(next.h.editor().Text(), QStringLiteral("typed<p>page</p>\r\n"));
        QCOMPARE(next.launched, QList<QStringList>());
    }

    // A full disk or a folder that refuses the file: the status line says so once,
    // typing and saving go on, and the write is tried again until it succeeds.
    void failedWriteSaysSoOnce_data()
    {
        QTest::addColumn<bool>("fullDisk");
        QTest::newRow("full disk") << true;
        QTest::newRow("unwritable folder") << false;
    }
    void failedWriteSaysSoOnce()
    {
        QFETCH(bool, fullDisk);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("recovery"));
        const QString page = dir.filePath(QStringLiteral("page.htm"));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(writeBytes(page, kDups));
        std::unique_ptr<SmallDisk> disk;
        std::unique_ptr<Unwritable> locked;
        if (fullDisk) {
            disk = std::make_unique<SmallDisk>(folder, 64 * 1024);
            if (!disk->ok())
                QSKIP(qPrintable(QStringLiteral("cannot mount a small tmpfs here (%1); a full disk needs root with CAP_SYS_ADMIN").arg(disk->error())));
            disk->fill();
        } else {
            locked = std::make_unique<Unwritable>(folder);
            QVERIFY2(locked->ok(), locked->how());
        }
        // Retries come on their own, a moment after a failure.
        Kept k(folder, {1, kHour, kHour, kHour});
        k.h.start(page);
        QSignalSpy status(k.h.window().statusBar(), &QStatusBar::messageChanged);
        const auto failures = [&status] {
            int n = 0;
            for (const QList<QVariant> &args : status)
                n += args.value(0).toString().startsWith(QStringLiteral("保存されていない変更の控えを書き込めません: "));
            return n;
        };
        EditorControl &e = k.h.editor();
        typeText(e, QStringLiteral("abc"));
        k.snapshot();
        QCOMPARE(failures(), 1);
        const QString shown = k.h.window().statusBar()->currentMessage();
        QVERIFY2(shown.contains(fullDisk ? messages::diskFull() : QStringLiteral("書き込む権限がありません")), qPrintable(shown));
        // Gone from the line (its time is up), it does not come back with each try.
        k.h.window().statusBar()->clearMessage();
        for (int i = 0; i < 3; ++i) {
            typeText(e, QStringLiteral("d"));
            k.snapshot();
        }
        QCOMPARE(failures(), 1);
        QVERIFY(e.Text().startsWith(QStringLiteral("abcddd<p>")));
        QCOMPARE(recoveryFiles(folder), QStringList());
        QCOMPARE(QDir(folder).entryList({QStringLiteral("*.tmp")}, QDir::Files), QStringList());
        // Room again: the next try writes it, with nothing more typed.
        if (disk)
            QVERIFY(QFile::remove(folder + QStringLiteral("/filler")));
        locked.reset();
        QVERIFY(QTest::qWaitFor([&] {
            k.control().waitForWrites();
            return !recoveryFiles(folder).isEmpty();
        }, 60000));
        QCOMPARE(failures(), 1);
        // Saving is untouched by it.
        k.h.window().click(QStringLiteral("mnuSave"));
        QCOMPARE(k.h.fakes().messages->texts(), QStringList());
        QVERIFY(readBytes(page).startsWith("abcddd<p>\xed\x40"));
        QCOMPARE(recoveryFiles(folder), QStringList());
    }
};

QTEST_MAIN(UnsavedWorkTest)

#include "test_unsavedwork.moc"
