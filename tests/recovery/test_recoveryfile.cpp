// The recovery file without a window: its format read back whole or not at all, the
// folder's write (temporary file, mode, rename) and the locks that tell a living
// writer from one that has gone.

#include "file/filestamp.h"
#include "file/originaltext.h"
#include "file/textreader.h"
#include "file/textwriter.h"
#include "recovery/ownerlock.h"
#include "recovery/recoveryfile.h"
#include "recovery/recoverystore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>
#include <unistd.h>

using namespace vorni;

Q_DECLARE_METATYPE(vorni::RecoverySnapshot)

namespace {

// A snapshot of a file's bytes as read, with text typed at a line's start.
RecoverySnapshot snapshotOf(const QByteArray &bytes, const QString &typed, const QString &name)
{
    const DecodedText kept = decodeText(bytes, name, false);
    QString text = decodeText(bytes, name, true).text;
    text.replace(QLatin1Char('\n'), QChar(0x2029));
    RecoverySnapshot s;
    s.name = name;
    s.encoding = kept.encoding;
    s.lineEnd = kept.lineEnd;
    s.mixedLineEnds = kept.mixedLineEnds;
    s.text = typed + text;
    s.original = kept.original;
    s.stamp = {true, bytes.size(), 1700000000123456789LL, 2049, 1234567890123ULL, contentHash(bytes)};
    s.caret = typed.size();
    s.savedAt = QDateTime(QDate(2024, 5, 1), QTime(12, 34, 56, 789), Qt::UTC);
    s.pid = 4242;
    return s;
}

QByteArray saved(const RecoverySnapshot &s)
{
    return encodeDocument(s.text, s.encoding, s.lineEnd, s.original.get());
}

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

mode_t modeOf(const QString &path)
{
    struct stat st {};
    stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 0777;
}

QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

class RecoveryFileTest : public QObject
{
    Q_OBJECT
private slots:
    void roundTrip_data()
    {
        QTest::addColumn<RecoverySnapshot>("snapshot");
        // A save writes other bytes than a fresh encoding of the text would.
        QTest::addColumn<bool>("keepsBytes");
        RecoverySnapshot untitled;
        untitled.name = QStringLiteral("NoName.htm");
        untitled.untitled = true;
        untitled.savedAt = QDateTime::currentDateTimeUtc();
        QTest::newRow("untitled, empty") << untitled << false;
        QTest::newRow("UTF-8, LF") << snapshotOf(QStringLiteral("<p>日本語</p>\n<p>二行目</p>\n").toUtf8(), QStringLiteral("追記"),
                                                QStringLiteral("/site/utf8.htm")) << false;
        // ED 40 and FA 5C are one character; a fresh encoding writes FA 5C.
        QTest::newRow("CP932, duplicate codes kept") << snapshotOf(QByteArray("\xed\x40\x87\x90\r\n\xfa\x5c x\r\n"), QStringLiteral("y"),
                                                                  QStringLiteral("/site/dups.htm")) << true;
        // Saving makes every line end the first kind: the bytes are kept, but change nothing.
        QTest::newRow("CP932, mixed line ends") << snapshotOf(QByteArray("a\r\nb\nc\r\n"), QStringLiteral("z"),
                                                             QStringLiteral("/site/mixed.htm")) << false;
        QTest::newRow("ISO-2022-JP, escapes kept")
            << snapshotOf(QByteArray("\x1b$@\x30\x21\x1b(J abc\x1b(B\r\n"), QStringLiteral("w"), QStringLiteral("/site/jis.txt"))
            << true;
        RecoverySnapshot surrogate = untitled;
        surrogate.text = QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b") + QChar(0x2029) + QStringLiteral("𠮷");
        surrogate.caret = 3;
        QTest::newRow("a lone surrogate") << surrogate << false;
    }
    void roundTrip()
    {
        QFETCH(RecoverySnapshot, snapshot);
        QFETCH(bool, keepsBytes);
        const std::optional<RecoverySnapshot> back = parseRecoveryFile(recoveryFileBytes(snapshot));
        QVERIFY(back);
        QCOMPARE(back->name, snapshot.name);
        QCOMPARE(back->untitled, snapshot.untitled);
        QCOMPARE(back->encoding, snapshot.encoding);
        QCOMPARE(back->lineEnd, snapshot.lineEnd);
        QCOMPARE(back->mixedLineEnds, snapshot.mixedLineEnds);
        QCOMPARE(back->text, snapshot.text);
        QVERIFY(sameStamp(back->stamp, snapshot.stamp));
        QCOMPARE(back->stamp.contentHash, snapshot.stamp.contentHash);
        QCOMPARE(back->caret, snapshot.caret);
        QCOMPARE(back->savedAt, snapshot.savedAt);
        QCOMPARE(back->pid, snapshot.pid);
        QCOMPARE(bool(back->original), bool(snapshot.original));
        if (snapshot.original) {
            QCOMPARE(back->original->bytes, snapshot.original->bytes);
            QCOMPARE(back->original->text, snapshot.original->text);
            // What matters: a save of the text put back writes what a save of the
            // text kept would have, the bytes as read included.
            QCOMPARE(saved(*back), saved(snapshot));
            QCOMPARE(saved(*back) != encodeDocument(snapshot.text, snapshot.encoding, snapshot.lineEnd, nullptr), keepsBytes);
        }
    }

    // Anything but the whole file is no recovery file.
    void tornIsRefused_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("empty") << QStringLiteral("cut:0");
        QTest::newRow("magic line cut") << QStringLiteral("cut:10");
        QTest::newRow("header cut") << QStringLiteral("cut:40");
        QTest::newRow("text cut") << QStringLiteral("cut:-200");
        QTest::newRow("bytes as read cut") << QStringLiteral("cut:-20");
        QTest::newRow("checksum cut") << QStringLiteral("cut:-5");
        QTest::newRow("a byte more") << QStringLiteral("grow");
        QTest::newRow("a text byte changed") << QStringLiteral("flip:-150");
        QTest::newRow("a kept byte changed") << QStringLiteral("flip:-19");
        QTest::newRow("other magic") << QStringLiteral("flip:3");
    }
    void tornIsRefused()
    {
        QFETCH(QString, damage);
        RecoverySnapshot s = snapshotOf(QByteArray("\xed\x40\r\n") + QByteArray(60, 'a') + "\r\n", QStringLiteral("x"),
                                        QStringLiteral("/p.htm"));
        s.text += QString(100, QLatin1Char('b'));
        QByteArray bytes = recoveryFileBytes(s);
        QVERIFY(parseRecoveryFile(bytes));
        const qsizetype at = damage.section(QLatin1Char(':'), 1).toLongLong();
        const qsizetype where = at < 0 ? bytes.size() + at : at;
        if (damage.startsWith(QLatin1String("cut")))
            bytes.truncate(where);
        else if (damage == QLatin1String("grow"))
            bytes.append('\n');
        else
            bytes[where] = char(bytes[where] ^ 0x01);
        QVERIFY(!parseRecoveryFile(bytes));
    }

    void processIdentity()
    {
        const ProcessIdentity me = ProcessIdentity::current();
        QVERIFY(me.startTicks > 0);
        QVERIFY(processRuns(me));
        QCOMPARE(ProcessIdentity::parse(me.line()), std::optional(me));
        ProcessIdentity later = me;
        ++later.startTicks; // a later process given the same pid
        QVERIFY(!processRuns(later));
        ProcessIdentity otherBoot = me;
        otherBoot.bootId = "00000000-0000-0000-0000-000000000000";
        QVERIFY(!processRuns(otherBoot));
        ProcessIdentity gone = me;
        gone.pid = 0x7ffffff0; // above any pid the kernel hands out
        QVERIFY(!processRuns(gone));
        QVERIFY(!ProcessIdentity::parse("12 x"));
    }

    void writeIsWholeAndPrivate()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("data/recovery"));
        RecoveryStore store(folder);
        QStringList steps;
        store.setPausePoint([&steps](const char *step) { steps << QString::fromLatin1(step); });
        QCOMPARE(store.filePath(), QString());
        const RecoverySnapshot s = snapshotOf("abc\r\n", QStringLiteral("x"), QStringLiteral("/a.htm"));
        QCOMPARE(store.write(s, 1).kind, RecoveryStore::Outcome::Written);
        QCOMPARE(steps, (QStringList{"partial", "synced", "renamed"}));
        QVERIFY(store.hasFile());
        QCOMPARE(readBytes(store.filePath()), recoveryFileBytes(s));
        QCOMPARE(modeOf(store.filePath()), mode_t(0600));
        QCOMPARE(modeOf(folder), mode_t(0700));
        const QString id = QFileInfo(store.filePath()).completeBaseName();
        QCOMPARE(filesIn(folder), (QStringList{id + ".lock", id + ".vrec"}));

        // The next write replaces it whole; a discard removes it.
        RecoverySnapshot next = s;
        next.text += QStringLiteral("more");
        QCOMPARE(store.write(next, 2).kind, RecoveryStore::Outcome::Written);
        QCOMPARE(readRecoveryFile(store.filePath())->text, next.text);
        store.discard(2);
        QVERIFY(!store.hasFile());
        QCOMPARE(filesIn(folder), QStringList{id + ".lock"});
        // A write begun before the discard puts nothing in place; a later one does.
        QCOMPARE(store.write(next, 2).kind, RecoveryStore::Outcome::Dropped);
        QCOMPARE(filesIn(folder), QStringList{id + ".lock"});
        QCOMPARE(store.write(next, 3).kind, RecoveryStore::Outcome::Written);
    }

    // A discard while the write is under way: at each step the write is dropped and
    // leaves nothing, or (past the rename) the discard removes what it put there.
    void discardDuringWrite_data()
    {
        QTest::addColumn<QString>("step");
        QTest::newRow("part written") << QStringLiteral("partial");
        QTest::newRow("whole, not yet renamed") << QStringLiteral("synced");
        QTest::newRow("renamed") << QStringLiteral("renamed");
    }
    void discardDuringWrite()
    {
        QFETCH(QString, step);
        QTemporaryDir dir;
        RecoveryStore store(dir.path());
        const RecoverySnapshot s = snapshotOf("abc\r\n", QStringLiteral("x"), QStringLiteral("/a.htm"));
        store.setPausePoint([&](const char *now) {
            if (step == QLatin1String(now))
                store.discard(1);
        });
        const RecoveryStore::Outcome outcome = store.write(s, 1);
        QCOMPARE(outcome.kind, step == QLatin1String("renamed") ? RecoveryStore::Outcome::Written : RecoveryStore::Outcome::Dropped);
        QVERIFY(!store.hasFile());
        QCOMPARE(filesIn(dir.path()).filter(QStringLiteral(".vrec")), QStringList());
        QCOMPARE(filesIn(dir.path()).filter(QStringLiteral(".tmp")), QStringList());
    }

    void failedWriteSaysWhy()
    {
        QTemporaryDir dir;
        // A file where the folder should be.
        QVERIFY(writeBytes(dir.filePath(QStringLiteral("recovery")), "x"));
        RecoveryStore store(dir.filePath(QStringLiteral("recovery")));
        const RecoveryStore::Outcome outcome = store.write(snapshotOf("a", {}, QStringLiteral("/a.htm")), 1);
        QCOMPARE(outcome.kind, RecoveryStore::Outcome::Failed);
        QVERIFY2(outcome.reason.startsWith(QStringLiteral("書き込みに失敗しました")), qPrintable(outcome.reason));
        QVERIFY(!store.hasFile());
    }

    // Stores stand for processes here: flock's locks belong to the open file, so two
    // stores in one process hold them against each other as two processes do.
    void livingFileIsNeverTaken()
    {
        QTemporaryDir dir;
        const RecoverySnapshot s = snapshotOf("abc\r\n", QStringLiteral("x"), QStringLiteral("/a.htm"));
        QString id;
        auto writer = std::make_unique<RecoveryStore>(dir.path());
        QCOMPARE(writer->write(s, 1).kind, RecoveryStore::Outcome::Written);
        id = QFileInfo(writer->filePath()).completeBaseName();
        QCOMPARE(writer->candidates(), QStringList());

        RecoveryStore other(dir.path());
        QCOMPARE(other.candidates(), QStringList{id});
        QVERIFY(!other.take(id));
        // The writer ends without removing its file, as a kill would.
        writer.reset();
        QCOMPARE(filesIn(dir.path()), (QStringList{id + ".lock", id + ".vrec"}));
        std::optional<RecoveryStore::Leftover> taken = other.take(id);
        QVERIFY(taken);
        QCOMPARE(taken->read()->text, s.text);
        // Held by one, it is nobody else's.
        RecoveryStore third(dir.path());
        QVERIFY(!third.take(id));
        taken.reset();
        std::optional<RecoveryStore::Leftover> again = third.take(id);
        QVERIFY(again);
        QVERIFY(!other.take(id));
        again->remove();
        QCOMPARE(filesIn(dir.path()), QStringList());
    }

    // What an ended process left besides a whole file: a torn temporary file beside it,
    // a temporary file or a lock alone, a file without its lock, a lock half made.
    void leftoversSwept_data()
    {
        QTest::addColumn<QStringList>("files"); // suffixes made for one id
        QTest::addColumn<bool>("offered");
        QTest::newRow("whole file and a torn temporary one") << QStringList{".lock", ".vrec", ".tmp"} << true;
        QTest::newRow("a file without its lock") << QStringList{".vrec"} << true;
        QTest::newRow("a torn temporary file alone") << QStringList{".lock", ".tmp"} << false;
        QTest::newRow("a lock alone") << QStringList{".lock"} << false;
        QTest::newRow("a lock half made") << QStringList{".lock.new"} << false;
    }
    void leftoversSwept()
    {
        QFETCH(QStringList, files);
        QFETCH(bool, offered);
        QTemporaryDir dir;
        const QString id = QStringLiteral("999999-1700000000000-0badcafe");
        const RecoverySnapshot s = snapshotOf("abc\r\n", QStringLiteral("x"), QStringLiteral("/a.htm"));
        for (const QString &suffix : files) {
            const QByteArray bytes = suffix == QLatin1String(".vrec") ? recoveryFileBytes(s)
                                     : suffix == QLatin1String(".tmp") ? recoveryFileBytes(s).left(30)
                                                                       : QByteArray("999999 1 -\n");
            QVERIFY(writeBytes(dir.filePath(id + suffix), bytes));
        }
        RecoveryStore store(dir.path());
        QCOMPARE(store.candidates(), QStringList{id});
        std::optional<RecoveryStore::Leftover> taken = store.take(id);
        QCOMPARE(bool(taken), offered);
        if (offered) {
            QCOMPARE(taken->read()->text, s.text);
            QCOMPARE(filesIn(dir.path()), (QStringList{id + ".lock", id + ".vrec"}));
        } else {
            QCOMPARE(filesIn(dir.path()), QStringList());
        }
    }

    void adoptedFileIsOwn()
    {
        QTemporaryDir dir;
        const RecoverySnapshot s = snapshotOf("abc\r\n", QStringLiteral("x"), QStringLiteral("/a.htm"));
        QString oldId;
        {
            RecoveryStore gone(dir.path());
            QCOMPARE(gone.write(s, 1).kind, RecoveryStore::Outcome::Written);
            oldId = QFileInfo(gone.filePath()).completeBaseName();
        }
        auto heir = std::make_unique<RecoveryStore>(dir.path());
        std::optional<RecoveryStore::Leftover> taken = heir->take(oldId);
        QVERIFY(taken);
        QVERIFY(heir->adopt(*taken));
        QVERIFY(heir->hasFile());
        const QString id = QFileInfo(heir->filePath()).completeBaseName();
        QVERIFY(id != oldId);
        QCOMPARE(filesIn(dir.path()), (QStringList{id + ".lock", id + ".vrec"}));
        QCOMPARE(readRecoveryFile(heir->filePath())->text, s.text);
        // Now the heir's: nobody takes it while the heir lives.
        RecoveryStore other(dir.path());
        QCOMPARE(other.candidates(), QStringList{id});
        QVERIFY(!other.take(id));
        heir.reset();
        QVERIFY(other.take(id));
    }

    void newestFirst()
    {
        QTemporaryDir dir;
        QStringList ids;
        for (int i = 0; i < 3; ++i) {
            RecoveryStore gone(dir.path());
            QCOMPARE(gone.write(snapshotOf("a", QString::number(i), QStringLiteral("/a.htm")), 1).kind,
                     RecoveryStore::Outcome::Written);
            ids.prepend(QFileInfo(gone.filePath()).completeBaseName());
            QFile f(gone.filePath());
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-100 + i), QFileDevice::FileModificationTime));
        }
        QCOMPARE(RecoveryStore(dir.path()).candidates(), ids);
    }
};

QTEST_GUILESS_MAIN(RecoveryFileTest)

#include "test_recoveryfile.moc"
