// A save killed at random moments: a child process opens a large document in the real
// main window, replaces its text and saves, and is killed with SIGKILL somewhere in
// the middle, again and again. The file on disk is always the old text or the new
// one, whole, never a mix.

#include "file/safewrite.h"
#include "file/textformat.h"
#include "file/textwriter.h"
#include "harness.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <QtTest>
#include <cstdio>
#include <unistd.h>

using namespace vorni;
using namespace vorni::test;

namespace {

const char kChildFlag[] = "--save-child";
const char kInPlaceChildFlag[] = "--in-place-child";

// Generation g of the document: every line names its generation, so any mix of two
// generations is seen at once. About 4 MB.
QString generation(int g)
{
    QString text;
    const QString line = QStringLiteral("<p>第%1版 行%2: ") + QString(80, QChar(u'字')) + QStringLiteral("</p>\r\n");
    for (int i = 0; i < 24000; ++i)
        text += line.arg(g).arg(i);
    return text;
}

QByteArray generationBytes(int g)
{
    return encodeText(generation(g), TextEncoding::Cp932, false);
}

// The child: open path, put generation g in, say "ready", save, say "saved".
int saveChild(const QString &path, int g)
{
    Harness h;
    h.start(path);
    if (!h.fakes().messages->shown.isEmpty())
        return 2;
    h.setText(generation(g));
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    h.window().click(QStringLiteral("mnuSave"));
    std::fputs(h.fakes().messages->shown.isEmpty() ? "saved\n" : "failed\n", stdout);
    std::fflush(stdout);
    return 0;
}

// The child for a file that is written into itself (it has a second hard link): keeps
// its copy in recovery, says "ready", saves generation g, says "saved".
int inPlaceChild(const QString &path, int g, const QString &recovery)
{
    setRecoveryFolder(recovery);
    const QByteArray bytes = generationBytes(g);
    if (!needsInPlaceWrite(path))
        return 3;
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    writeFileAtomically(path, bytes);
    std::fputs("saved\n", stdout);
    std::fflush(stdout);
    return 0;
}

QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class KilledSaveTest : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { QCOMPARE(QApplication::topLevelWidgets().size(), 0); }

    void killedSaveLeavesOldOrNew()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("big.htm"));
        int current = 0;
        QByteArray currentBytes = generationBytes(current);
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QCOMPARE(f.write(currentBytes), currentBytes.size());
        }

        // A killed child leaves its program folder behind; keep those in here.
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("tmp"))));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), dir.filePath(QStringLiteral("tmp")));

        // Starts a child saving generation next; returns once it said "ready".
        auto startChild = [&](QProcess &child, int next) {
            child.setProcessEnvironment(env);
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kChildFlag), path, QString::number(next)});
            QVERIFY(child.waitForStarted());
            QByteArray said;
            while (!said.contains("ready\n") && child.waitForReadyRead(120000))
                said += child.readAllStandardOutput();
            QVERIFY2(said.contains("ready\n"), said.constData());
        };

        // One save to its end shows how long a save takes from "ready".
        qint64 saveMicros = 0;
        {
            QProcess child;
            startChild(child, 1);
            QElapsedTimer t;
            t.start();
            QByteArray said;
            while (!said.contains("saved\n") && child.waitForReadyRead(120000))
                said += child.readAllStandardOutput();
            saveMicros = t.nsecsElapsed() / 1000;
            QVERIFY2(said.contains("saved\n"), said.constData());
            QVERIFY(child.waitForFinished(120000));
            QCOMPARE(child.exitCode(), 0);
            current = 1;
            currentBytes = generationBytes(1);
            QVERIFY(readBytes(path) == currentBytes);
        }
        qInfo("a save takes about %lld ms", saveMicros / 1000);

        int keptOld = 0;
        int tookNew = 0;
        int strandedWhole = 0;
        QRandomGenerator random(20);
        for (int round = 0; round < 80 && (round < 20 || keptOld == 0 || tookNew == 0); ++round) {
            const int next = current + 1;
            QProcess child;
            startChild(child, next);
            QThread::usleep(random.bounded(quint32(saveMicros * 3 / 2 + 1)));
            child.kill();
            QVERIFY(child.waitForFinished(60000));
            const QByteArray onDisk = readBytes(path);
            // Nothing half-written is left beside it either. Qt writes into an unnamed
            // temporary file, but to put it in place it links it under a temporary name
            // and renames that over the file: a kill between those two calls leaves the
            // whole new text under that name, never a part of it.
            for (const QString &name : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden)) {
                if (name == QStringLiteral("big.htm"))
                    continue;
                QVERIFY2(onDisk == currentBytes && readBytes(dir.filePath(name)) == generationBytes(next),
                         qPrintable(QStringLiteral("round %1: %2 left beside the file").arg(round).arg(name)));
                ++strandedWhole;
                QVERIFY(QFile::remove(dir.filePath(name)));
            }
            if (onDisk == currentBytes) {
                ++keptOld;
            } else {
                const QByteArray nextBytes = generationBytes(next);
                QVERIFY2(onDisk == nextBytes, qPrintable(QStringLiteral("round %1: %2 bytes on disk, neither version")
                                                             .arg(round)
                                                             .arg(onDisk.size())));
                ++tookNew;
                current = next;
                currentBytes = nextBytes;
            }
        }
        qInfo("killed saves: %d left the old file, %d the new one, %d a whole new copy beside it", keptOld, tookNew,
              strandedWhole);
        // The kills fell on both sides of the moment of replacement, or they proved little.
        QVERIFY(keptOld > 0);
        QVERIFY(tookNew > 0);
    }

    // A save into the file itself, killed at random moments: the file is the old or
    // the new text, or the copy of the old one waits in the recovery folder; the next
    // start offers it and puts it back.
    void killedInPlaceSaveIsOffered()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("big.htm"));
        const QString recovery = dir.filePath(QStringLiteral("recovery"));
        int current = 0;
        QByteArray currentBytes = generationBytes(current);
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QCOMPARE(f.write(currentBytes), currentBytes.size());
        }
        QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(dir.filePath(QStringLiteral("link.htm"))).constData()), 0);

        auto run = [&](QProcess &child, int next) {
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QCoreApplication::applicationFilePath(),
                        {QString::fromLatin1(kInPlaceChildFlag), path, QString::number(next), recovery});
            QVERIFY(child.waitForStarted());
            QByteArray said;
            while (!said.contains("ready\n") && child.waitForReadyRead(120000))
                said += child.readAllStandardOutput();
            QVERIFY2(said.contains("ready\n"), said.constData());
        };
        qint64 saveMicros = 0;
        {
            QProcess child;
            run(child, 1);
            QElapsedTimer t;
            t.start();
            QVERIFY(child.waitForFinished(120000));
            saveMicros = t.nsecsElapsed() / 1000;
            QCOMPARE(child.exitCode(), 0);
            current = 1;
            currentBytes = generationBytes(1);
            QVERIFY(readBytes(path) == currentBytes);
            QVERIFY(QDir(recovery).isEmpty());
        }
        qInfo("an in-place save takes about %lld ms", saveMicros / 1000);

        int keptOld = 0, tookNew = 0, offered = 0;
        QRandomGenerator random(13);
        for (int round = 0; round < 80 && (round < 24 || offered == 0 || tookNew == 0); ++round) {
            const int next = current + 1;
            QProcess child;
            run(child, next);
            QThread::usleep(random.bounded(quint32(saveMicros * 3 / 2 + 1)));
            child.kill();
            QVERIFY(child.waitForFinished(60000));
            const QByteArray onDisk = readBytes(path);
            const QByteArray nextBytes = generationBytes(next);
            const bool hasRecord = !QDir(recovery).entryList({QStringLiteral("*.target")}, QDir::Files).isEmpty();
            if (!hasRecord) {
                // Without a record the file was never touched, or the save had ended.
                QVERIFY2(onDisk == currentBytes || onDisk == nextBytes, qPrintable(QStringLiteral("round %1: no copy, and %2 bytes of neither version").arg(round).arg(onDisk.size())));
                if (onDisk == nextBytes) {
                    ++tookNew;
                    current = next;
                    currentBytes = nextBytes;
                } else {
                    ++keptOld;
                }
                // A copy whose record never came is no leftover to offer; clear it.
                for (const QString &name : QDir(recovery).entryList(QDir::Files))
                    QFile::remove(QDir(recovery).filePath(name));
                continue;
            }
            // The next start offers the copy; Yes puts the old text back, whatever the
            // kill left in the file.
            ++offered;
            Harness h;
            setRecoveryFolder(recovery);
            h.fakes().messages->answers << MsgAnswer::Yes;
            h.start();
            const QStringList shown = h.fakes().messages->texts();
            QCOMPARE(shown.size(), 1);
            QVERIFY2(shown[0].startsWith(QStringLiteral("ファイル") + QFileInfo(path).absoluteFilePath() + QStringLiteral("の保存が")),
                     qPrintable(shown[0]));
            QCOMPARE(h.fakes().messages->shown[0].buttons, MsgButtons::YesNo);
            QVERIFY(readBytes(path) == currentBytes);
            QVERIFY(readBytes(dir.filePath(QStringLiteral("link.htm"))) == currentBytes);
            QVERIFY(QDir(recovery).entryList(QDir::Files).isEmpty());
        }
        qInfo("killed in-place saves: %d untouched, %d finished, %d offered back", keptOld, tookNew, offered);
        QVERIFY(offered > 0);
    }

    // No puts nothing back and forgets the copy, so it is not offered again.
    void recoveryCopyDeclined()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("page.htm"));
        const QString recovery = dir.filePath(QStringLiteral("recovery"));
        QVERIFY(QDir().mkpath(recovery));
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("half written");
        }
        {
            QFile copy(recovery + QStringLiteral("/999999999-2-3.copy"));
            QVERIFY(copy.open(QIODevice::WriteOnly));
            copy.write("old");
            QFile record(recovery + QStringLiteral("/999999999-2-3.target"));
            QVERIFY(record.open(QIODevice::WriteOnly));
            record.write(path.toUtf8());
        }
        {
            Harness h;
            setRecoveryFolder(recovery);
            h.fakes().messages->answers << MsgAnswer::No;
            h.start();
            QCOMPARE(h.fakes().messages->shown.size(), 1);
            QCOMPARE(readBytes(path), QByteArray("half written"));
            QVERIFY(QDir(recovery).entryList(QDir::Files).isEmpty());
        }
        Harness again;
        setRecoveryFolder(recovery);
        again.start();
        QCOMPARE(again.fakes().messages->texts(), QStringList());
    }
};

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc == 5 && qstrcmp(argv[1], kInPlaceChildFlag) == 0)
        return inPlaceChild(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt(), QString::fromLocal8Bit(argv[4]));
    if (argc == 4 && qstrcmp(argv[1], kChildFlag) == 0)
        return saveChild(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt());
    KilledSaveTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_killed_save.moc"
