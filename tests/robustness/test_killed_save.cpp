// Saves killed at chosen moments: a child process saves a large document and stops
// itself at the point of the write its parent names in kStopAt, after saying so; the
// parent kills it there with SIGKILL. The file on disk is then the old text or the new
// one, whole, or the copy of the old one waits in the recovery folder, and the next
// start puts it back, keeps it or drops it as the file tells.

#include "faultfs.h"
#include "file/filestamp.h"
#include "file/safewrite.h"
#include "file/textformat.h"
#include "file/textwriter.h"
#include "harness.h"

#include <QApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

using namespace vorni;
using namespace vorni::test;

namespace {

const char kChildFlag[] = "--save-child";
const char kInPlaceChildFlag[] = "--in-place-child";
// The point to stop at: "copy-kept", "written", "temp-written", "replaced", or
// "midway:N" after N of the new bytes.
const char kStopAt[] = "VORNI_TEST_STOP_AT";

// Generation g of the document: every line names its generation, so any mix of two
// generations is seen at once. About 4 MB at 24,000 lines.
QString generation(int g, int lines)
{
    QString text;
    const QString line = QStringLiteral("<p>第%1版 行%2: ") + QString(80, QChar(u'字')) + QStringLiteral("</p>\r\n");
    for (int i = 0; i < lines; ++i)
        text += line.arg(g).arg(i);
    return text;
}

QByteArray generationBytes(int g, int lines)
{
    return encodeText(generation(g, lines), TextEncoding::Cp932, false);
}

// In the child: stops at the point the parent named, after saying "stopped".
void stopWhereAsked()
{
    const QByteArray asked = qgetenv(kStopAt);
    if (asked.isEmpty())
        return;
    const qsizetype colon = asked.indexOf(':');
    const QByteArray name = colon < 0 ? asked : asked.left(colon);
    const qint64 midway = colon >= 0 ? asked.mid(colon + 1).toLongLong() : -1;
    static const QMap<QByteArray, WritePoint> points{{"copy-kept", WritePoint::CopyKept},
                                                     {"midway", WritePoint::Midway},
                                                     {"written", WritePoint::Written},
                                                     {"temp-written", WritePoint::TempWritten},
                                                     {"replaced", WritePoint::Replaced}};
    if (!points.contains(name)) {
        std::fprintf(stderr, "unknown stop point %s\n", asked.constData());
        std::exit(4);
    }
    const WritePoint point = points.value(name);
    setWritePointHook(
        [point](WritePoint reached) {
            if (reached != point)
                return;
            std::fputs("stopped\n", stdout);
            std::fflush(stdout);
            raise(SIGSTOP);
        },
        midway);
}

// The child: opens path in the real main window, puts generation g of the given
// length in and saves; says "saved" or "failed" if it was not stopped.
int saveChild(const QString &path, int g, int lines)
{
    Harness h;
    h.start(path);
    if (!h.fakes().messages->shown.isEmpty())
        return 2;
    h.setText(generation(g, lines));
    stopWhereAsked();
    h.window().click(QStringLiteral("mnuSave"));
    std::fputs(h.fakes().messages->shown.isEmpty() ? "saved\n" : "failed\n", stdout);
    std::fflush(stdout);
    return 0;
}

// The child for a file that is written into itself (it has a second hard link): keeps
// its copy in recovery and saves generation g.
int inPlaceChild(const QString &path, int g, int lines, const QString &recovery)
{
    setRecoveryFolder(recovery);
    const QByteArray bytes = generationBytes(g, lines);
    if (!needsInPlaceWrite(path))
        return 3;
    stopWhereAsked();
    writeFileAtomically(path, bytes);
    std::fputs("saved\n", stdout);
    std::fflush(stdout);
    return 0;
}

QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Runs the test program as a child with args until it stops where stopAt says (it is
// killed there) or ends; returns what it said. No clock: the child says when.
QByteArray runChild(const QStringList &args, const QString &stopAt, QProcessEnvironment env)
{
    QProcess child;
    env.insert(QString::fromLatin1(kStopAt), stopAt);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), args);
    if (!child.waitForStarted(-1))
        return "not started";
    QByteArray said;
    while (!said.contains("stopped\n") && child.state() != QProcess::NotRunning) {
        child.waitForReadyRead(-1);
        said += child.readAllStandardOutput();
    }
    if (said.contains("stopped\n"))
        child.kill();
    child.waitForFinished(-1);
    return said + child.readAllStandardOutput();
}

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// The question of the next start, naming where No keeps the copy.
QString interruptedQuestion(const QString &path, const QString &kept)
{
    return QStringLiteral("ファイル") + path + QStringLiteral("の保存が、前回の実行で途中で終わりました。\r\n保存する前の内容に戻しますか？"
                                                               "\r\n(いいえを選ぶと、保存前の内容の控えは ")
           + kept + QStringLiteral(" に残ります)");
}

// A page with a second hard link, which is saved into itself.
struct LinkedPage
{
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("big.htm"));
    QString link = dir.filePath(QStringLiteral("link.htm"));
    QString recovery = dir.filePath(QStringLiteral("recovery"));

    bool make(const QByteArray &bytes)
    {
        return dir.isValid() && writeBytes(path, bytes)
               && ::link(QFile::encodeName(path).constData(), QFile::encodeName(link).constData()) == 0;
    }
    // Saves generation g of the given length, stopped and killed at stopAt.
    QByteArray killedSave(int g, int lines, const QString &stopAt)
    {
        return runChild({QString::fromLatin1(kInPlaceChildFlag), path, QString::number(g), QString::number(lines), recovery},
                        stopAt, QProcessEnvironment::systemEnvironment());
    }
    bool hasRecord() const { return !QDir(recovery).entryList({QStringLiteral("*.target")}, QDir::Files).isEmpty(); }
};

enum class Outcome { OldSilently, NewSilently, Asked };

} // namespace

Q_DECLARE_METATYPE(Outcome)

class KilledSaveTest : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { QCOMPARE(QApplication::topLevelWidgets().size(), 0); }

    // Through a temporary file and a rename: before the rename the old file stands,
    // after it the new one, and nothing is left beside it.
    void killedSaveLeavesOldOrNew_data()
    {
        QTest::addColumn<QString>("stopAt");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("midway into the temporary file") << QStringLiteral("midway") << false;
        QTest::newRow("before the first byte of it") << QStringLiteral("midway:0") << false;
        QTest::newRow("temporary file whole") << QStringLiteral("temp-written") << false;
        QTest::newRow("renamed over the file") << QStringLiteral("replaced") << true;
    }
    void killedSaveLeavesOldOrNew()
    {
        QFETCH(QString, stopAt);
        QFETCH(bool, replaced);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("big.htm"));
        const QByteArray old = generationBytes(1, 24000);
        QVERIFY(writeBytes(path, old));
        // A killed child leaves its program folder behind; keep those in here.
        const QString tmp = dir.filePath(QStringLiteral("tmp"));
        QVERIFY(QDir().mkpath(tmp));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), tmp);

        const QByteArray said = runChild({QString::fromLatin1(kChildFlag), path, QStringLiteral("2"), QStringLiteral("24000")},
                                         stopAt, env);
        QVERIFY2(said.contains("stopped\n"), said.constData());
        QVERIFY(readBytes(path) == (replaced ? generationBytes(2, 24000) : old));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("big.htm")});
    }

    // A save into the file itself, killed at a chosen point; the next start looks at
    // the file: the old bytes or the new ones whole need nothing, anything else is
    // asked about, Yes puts the old bytes back, No keeps the copy beside the file.
    void killedInPlaceSave_data()
    {
        QTest::addColumn<QString>("stopAt");
        QTest::addColumn<int>("newLines");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<MsgAnswer>("answer");
        // The old text has 24,000 lines; a new one of 24,500 is written after room for
        // it is taken.
        QTest::newRow("before the first byte") << QStringLiteral("copy-kept") << 24500 << Outcome::OldSilently << MsgAnswer::Yes;
        QTest::newRow("before the first byte of a shorter text")
            << QStringLiteral("copy-kept") << 23000 << Outcome::OldSilently << MsgAnswer::Yes;
        QTest::newRow("midway, put back") << QStringLiteral("midway") << 24500 << Outcome::Asked << MsgAnswer::Yes;
        QTest::newRow("midway, kept as it is") << QStringLiteral("midway") << 24500 << Outcome::Asked << MsgAnswer::No;
        QTest::newRow("midway into a shorter text, put back") << QStringLiteral("midway") << 23000 << Outcome::Asked << MsgAnswer::Yes;
        QTest::newRow("after the last byte") << QStringLiteral("written") << 24500 << Outcome::NewSilently << MsgAnswer::Yes;
        QTest::newRow("after the last byte of a shorter text")
            << QStringLiteral("written") << 23000 << Outcome::NewSilently << MsgAnswer::Yes;
    }
    void killedInPlaceSave()
    {
        QFETCH(QString, stopAt);
        QFETCH(int, newLines);
        QFETCH(Outcome, outcome);
        QFETCH(MsgAnswer, answer);
        LinkedPage page;
        const QByteArray old = generationBytes(1, 24000);
        const QByteArray fresh = generationBytes(2, newLines);
        QVERIFY(page.make(old));

        const QByteArray said = page.killedSave(2, newLines, stopAt);
        QVERIFY2(said.contains("stopped\n"), said.constData());
        QVERIFY(page.hasRecord());
        const QByteArray left = readBytes(page.path);
        if (outcome == Outcome::Asked)
            QVERIFY(left != old && left != fresh);

        const QString kept = page.path + QStringLiteral(".bak");
        {
            Harness h;
            setRecoveryFolder(page.recovery);
            h.fakes().messages->answers << answer;
            h.start();
            const QByteArray expected = outcome == Outcome::NewSilently                         ? fresh
                                        : outcome == Outcome::Asked && answer == MsgAnswer::No ? left
                                                                                               : old;
            if (outcome == Outcome::Asked) {
                QCOMPARE(h.fakes().messages->texts(), QStringList{interruptedQuestion(page.path, kept)});
                QCOMPARE(h.fakes().messages->shown[0].buttons, MsgButtons::YesNo);
            } else {
                QCOMPARE(h.fakes().messages->texts(), QStringList());
            }
            QVERIFY(readBytes(page.path) == expected);
            QVERIFY(readBytes(page.link) == expected);
            QCOMPARE(entries(page.recovery), QStringList());
            if (outcome == Outcome::Asked && answer == MsgAnswer::No) {
                QVERIFY(readBytes(kept) == old);
                QCOMPARE(entries(page.dir.path()), (QStringList{QStringLiteral("big.htm"), QStringLiteral("big.htm.bak"),
                                                                 QStringLiteral("link.htm"), QStringLiteral("recovery")}));
            } else {
                QCOMPARE(entries(page.dir.path()),
                         (QStringList{QStringLiteral("big.htm"), QStringLiteral("link.htm"), QStringLiteral("recovery")}));
            }
        }
        // Nothing is asked twice.
        Harness again;
        setRecoveryFolder(page.recovery);
        again.start();
        QCOMPARE(again.fakes().messages->texts(), QStringList());
    }

    // Killed after any count of the new bytes: the file holds those bytes and the old
    // ones after them, and the next start asks exactly when that is neither text.
    void killedInPlaceAtAnyByte()
    {
        QRandomGenerator random(13);
        int asked = 0, silent = 0;
        for (int round = 0; round < 12; ++round) {
            LinkedPage page;
            const QByteArray old = generationBytes(round, 24000);
            const int newLines = round % 2 ? 23000 : 24500;
            const QByteArray fresh = generationBytes(round + 1, newLines);
            QVERIFY(page.make(old));
            // The ends first: no byte and every byte.
            const qsizetype at = round == 0 ? 0 : round <= 2 ? fresh.size() : qsizetype(random.bounded(quint32(fresh.size() + 1)));
            const QByteArray said = page.killedSave(round + 1, newLines, QStringLiteral("midway:%1").arg(at));
            QVERIFY2(said.contains("stopped\n"), said.constData());
            const QByteArray left = readBytes(page.path);
            const QByteArray torn = fresh.left(at) + old.mid(at);
            QVERIFY2(left == torn, qPrintable(QStringLiteral("round %1, %2 bytes written: %3 bytes on disk, not %4")
                                                  .arg(round).arg(at).arg(left.size()).arg(torn.size())));

            Harness h;
            setRecoveryFolder(page.recovery);
            h.fakes().messages->answers << MsgAnswer::Yes;
            h.start();
            const bool whole = left == old || left == fresh;
            QCOMPARE(h.fakes().messages->shown.size(), whole ? 0 : 1);
            QVERIFY(readBytes(page.path) == (whole ? left : old));
            QCOMPARE(entries(page.recovery), QStringList());
            ++(whole ? silent : asked);
        }
        qInfo("killed at chosen bytes: %d asked about, %d whole", asked, silent);
    }

    // Records left by earlier versions name the file alone; a copy beside the file
    // never takes the place of another file, and goes into the recovery folder's
    // keeping where the file's folder takes no new file.
    void leftoverCopy_data()
    {
        QTest::addColumn<QByteArray>("onDisk");
        QTest::addColumn<QString>("record"); // <path> stands for the file, <old> for the copy's length and hash
        QTest::addColumn<QByteArray>("copy");
        QTest::addColumn<QString>("taken"); // a name beside the file already taken
        QTest::addColumn<bool>("folderLocked");
        QTest::addColumn<MsgAnswer>("answer");
        QTest::addColumn<QString>("keptAs"); // "" when nothing is asked; <recovery> stands for the copy itself
        QTest::addColumn<QByteArray>("after");
        const QString earlier = QStringLiteral("<path>");
        QTest::newRow("earlier record, file as the copy")
            << QByteArray("old") << earlier << QByteArray("old") << QString() << false << MsgAnswer::Yes << QString()
            << QByteArray("old");
        QTest::newRow("earlier record, file changed, kept")
            << QByteArray("half written") << earlier << QByteArray("old") << QString() << false << MsgAnswer::No
            << QStringLiteral("page.htm.bak") << QByteArray("half written");
        QTest::newRow("earlier record, file changed, put back")
            << QByteArray("half written") << earlier << QByteArray("old") << QString() << false << MsgAnswer::Yes
            << QStringLiteral("page.htm.bak") << QByteArray("old");
        QTest::newRow("name beside taken")
            << QByteArray("half written") << earlier << QByteArray("old") << QStringLiteral("page.htm.bak") << false
            << MsgAnswer::No << QStringLiteral("page.htm.bak2") << QByteArray("half written");
        QTest::newRow("folder takes no new file")
            << QByteArray("half written") << earlier << QByteArray("old") << QString() << true << MsgAnswer::No
            << QStringLiteral("<recovery>") << QByteArray("half written");
        // The copy is not what the record says it was: it is never written over the file.
        QTest::newRow("damaged copy")
            << QByteArray("half written") << QStringLiteral("old <old>\nnew 3 0000000000000000\n<path>") << QByteArray("olx")
            << QString() << false << MsgAnswer::Yes << QStringLiteral("page.htm.bak") << QByteArray("half written");
    }
    void leftoverCopy()
    {
        QFETCH(QByteArray, onDisk);
        QFETCH(QString, record);
        QFETCH(QByteArray, copy);
        QFETCH(QString, taken);
        QFETCH(bool, folderLocked);
        QFETCH(MsgAnswer, answer);
        QFETCH(QString, keptAs);
        QFETCH(QByteArray, after);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("docs"));
        const QString path = QDir(folder).filePath(QStringLiteral("page.htm"));
        const QString recovery = dir.filePath(QStringLiteral("recovery"));
        QVERIFY(QDir().mkpath(recovery));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(writeBytes(path, onDisk));
        if (!taken.isEmpty())
            QVERIFY(writeBytes(QDir(folder).filePath(taken), "the user's own"));
        // No process has this number, so the record is nobody's save in progress.
        const QString base = recovery + QStringLiteral("/999999999-2-3");
        QVERIFY(writeBytes(base + QStringLiteral(".copy"), copy));
        record.replace(QLatin1String("<path>"), path);
        record.replace(QLatin1String("<old>"), QStringLiteral("3 %1").arg(contentHash("old"), 16, 16, QLatin1Char('0')));
        QVERIFY(writeBytes(base + QStringLiteral(".target"), record.toUtf8()));
        std::unique_ptr<Unwritable> lock;
        if (folderLocked) {
            lock = std::make_unique<Unwritable>(folder);
            if (!lock->ok())
                QSKIP("the folder could not be made unwritable");
        }
        const QString kept = keptAs == QLatin1String("<recovery>") ? base + QStringLiteral(".copy") : QDir(folder).filePath(keptAs);
        {
            Harness h;
            setRecoveryFolder(recovery);
            h.fakes().messages->answers << answer;
            h.start();
            QStringList expected;
            if (!keptAs.isEmpty())
                expected << interruptedQuestion(path, kept);
            if (QTest::currentDataTag() == QByteArray("damaged copy"))
                expected << QStringLiteral("ファイル") + path + QStringLiteral("を元に戻せません\r\n控え ") + base
                                + QStringLiteral(".copy が読めません");
            QCOMPARE(h.fakes().messages->texts(), expected);
        }
        lock.reset();
        QCOMPARE(readBytes(path), after);
        if (!taken.isEmpty())
            QCOMPARE(readBytes(QDir(folder).filePath(taken)), QByteArray("the user's own"));
        if (answer == MsgAnswer::No) {
            QCOMPARE(readBytes(kept), copy);
            QCOMPARE(QDir(recovery).entryList(QDir::Files), keptAs == QLatin1String("<recovery>") ? QStringList{QStringLiteral("999999999-2-3.copy")} : QStringList());
        } else if (QTest::currentDataTag() != QByteArray("damaged copy")) {
            QCOMPARE(entries(recovery), QStringList());
            QCOMPARE(entries(folder), QStringList{QStringLiteral("page.htm")});
        }
        // What was answered is not asked again, except a copy that could not be put back.
        Harness again;
        setRecoveryFolder(recovery);
        again.fakes().messages->answers << MsgAnswer::No;
        again.start();
        QCOMPARE(again.fakes().messages->shown.size(), QTest::currentDataTag() == QByteArray("damaged copy") ? 1 : 0);
    }
};

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc == 6 && qstrcmp(argv[1], kInPlaceChildFlag) == 0)
        return inPlaceChild(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt(), QByteArray(argv[4]).toInt(),
                            QString::fromLocal8Bit(argv[5]));
    if (argc == 5 && qstrcmp(argv[1], kChildFlag) == 0)
        return saveChild(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt(), QByteArray(argv[4]).toInt());
    KilledSaveTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_killed_save.moc"
