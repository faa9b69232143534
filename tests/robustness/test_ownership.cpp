// Saves by a normal user into files and folders owned by others, with hard links,
// sticky and unwritable folders. Run as root, the test makes a user of its own and runs
// each save in a helper process under that user (setpriv); as a normal user it saves
// itself and skips, saying why, the cases that need a second owner.

#include "file/safewrite.h"
#include "file/textformat.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vorni;

namespace {

const char kHelperFlag[] = "--save-helper";
const char kUserName[] = "vornitest";

// The helper: saves the hex bytes into path and prints "ok" or the message shown.
int saveHelper(const QString &path, const QByteArray &hex, const QString &recovery)
{
    setRecoveryFolder(recovery);
    QTextStream out(stdout);
    try {
        writeFileAtomically(path, QByteArray::fromHex(hex));
        out << "ok\n";
    } catch (const FileError &e) {
        out << "error:" << e.message().toUtf8().toHex() << "\n";
    }
    return 0;
}

struct User
{
    uid_t uid = 0;
    gid_t gid = 0;
    bool valid = false;
};

// The normal user the saves run as: this process's own when it is not root.
User saverUser(QString *why)
{
    User u;
    if (geteuid() != 0) {
        u.uid = geteuid();
        u.gid = getegid();
        u.valid = true;
        return u;
    }
    if (!getpwnam(kUserName)) {
        QProcess add;
        add.start(QStringLiteral("useradd"), {QStringLiteral("--system"), QStringLiteral("--no-create-home"),
                                              QStringLiteral("--shell"), QStringLiteral("/usr/sbin/nologin"),
                                              QString::fromLatin1(kUserName)});
        add.waitForFinished(30000);
    }
    const passwd *pw = getpwnam(kUserName);
    if (!pw)
        pw = getpwnam("nobody");
    if (!pw) {
        *why = QStringLiteral("no user could be made (useradd failed) and there is no nobody");
        return u;
    }
    u.uid = pw->pw_uid;
    u.gid = pw->pw_gid;
    u.valid = true;
    return u;
}

QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

struct stat statOf(const QString &path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st;
}

} // namespace

class OwnershipTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        m_user = saverUser(&m_why);
        if (!m_user.valid)
            QSKIP(qPrintable(m_why));
    }

    void savesKeepOwnerGroupAndLinks_data()
    {
        QTest::addColumn<bool>("folderMine");
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<bool>("fileMine");
        QTest::addColumn<bool>("groupMine");
        QTest::addColumn<int>("fileMode");
        QTest::addColumn<bool>("hardLink");
        QTest::addColumn<bool>("fileExists");
        QTest::addColumn<QString>("failure"); // "" for a save that works; else part of the message

        QTest::newRow("my file in my folder") << true << 0755 << true << true << 0640 << false << true << QString();
        QTest::newRow("another's 0666 file in my folder") << true << 0755 << false << false << 0666 << false << true << QString();
        QTest::newRow("my file of another group") << true << 0755 << true << false << 0666 << false << true << QString();
        QTest::newRow("hard-linked file") << true << 0755 << true << true << 0644 << true << true << QString();
        QTest::newRow("my file in a 555 folder") << true << 0555 << true << true << 0644 << false << true << QString();
        QTest::newRow("another's 0666 file in a sticky folder") << false << 01777 << false << false << 0666 << false << true
                                                                << QString();
        QTest::newRow("another's read-only file in a 555 folder")
            << false << 0555 << false << false << 0444 << false << true << QStringLiteral("ファイルが読み取り専用です");
        QTest::newRow("another's 0644 file in a sticky folder")
            << false << 01777 << false << false << 0644 << false << true << QStringLiteral("書き込む権限がありません");
        QTest::newRow("new file in a 555 folder")
            << true << 0555 << true << true << 0644 << false << false << QStringLiteral("保存先のフォルダーに書き込めません");
    }
    void savesKeepOwnerGroupAndLinks()
    {
        QFETCH(bool, folderMine);
        QFETCH(int, folderMode);
        QFETCH(bool, fileMine);
        QFETCH(bool, groupMine);
        QFETCH(int, fileMode);
        QFETCH(bool, hardLink);
        QFETCH(bool, fileExists);
        QFETCH(QString, failure);
        const bool root = geteuid() == 0;
        if (!root && (!folderMine || !fileMine || !groupMine))
            QSKIP("a file or folder of another owner needs root to set up; run as root to cover it");

        QTemporaryDir top;
        QVERIFY(top.isValid());
        QCOMPARE(::chmod(QFile::encodeName(top.path()).constData(), 0755), 0);
        // Another owner is root itself: the saver is the test user.
        const uid_t otherUid = root ? 0 : m_user.uid;
        const gid_t otherGid = root ? 0 : m_user.gid;
        const QString folder = top.filePath(QStringLiteral("docs"));
        QVERIFY(QDir().mkdir(folder));
        const QString recovery = top.filePath(QStringLiteral("cache"));
        QVERIFY(QDir().mkdir(recovery));
        QCOMPARE(::chown(QFile::encodeName(recovery).constData(), m_user.uid, m_user.gid), 0);

        const QString path = QDir(folder).filePath(QStringLiteral("page.htm"));
        const QString link = top.filePath(QStringLiteral("link.htm"));
        const QByteArray old("old content\r\n");
        const QByteArray fresh("new content, longer than the old one\r\n");
        if (fileExists) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(old);
            f.close();
            if (root)
                QCOMPARE(::chown(QFile::encodeName(path).constData(), fileMine ? m_user.uid : otherUid,
                                 groupMine ? m_user.gid : otherGid),
                         0);
            QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(fileMode)), 0);
            if (hardLink)
                QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(link).constData()), 0);
        }
        if (root)
            QCOMPARE(::chown(QFile::encodeName(folder).constData(), folderMine ? m_user.uid : otherUid,
                             folderMine ? m_user.gid : otherGid),
                     0);
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), mode_t(folderMode)), 0);
        const struct stat before = statOf(path);

        QProcess helper;
        helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList args{QString::fromLatin1(kHelperFlag), path, QString::fromLatin1(fresh.toHex()), recovery};
        if (root) {
            helper.start(QStringLiteral("setpriv"),
                         QStringList{QStringLiteral("--reuid=%1").arg(m_user.uid), QStringLiteral("--regid=%1").arg(m_user.gid),
                                     QStringLiteral("--clear-groups"), QStringLiteral("--"),
                                     QCoreApplication::applicationFilePath()}
                             + args);
        } else {
            helper.start(QCoreApplication::applicationFilePath(), args);
        }
        QVERIFY(helper.waitForFinished(60000));
        QCOMPARE(helper.exitCode(), 0);
        const QByteArray said = helper.readAllStandardOutput().trimmed();
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0755), 0);

        if (failure.isEmpty()) {
            QVERIFY2(said == "ok", said.startsWith("error:") ? QString::fromUtf8(QByteArray::fromHex(said.mid(6))).toUtf8().constData()
                                                              : said.constData());
            QCOMPARE(readBytes(path), fresh);
            const struct stat after = statOf(path);
            QCOMPARE(after.st_uid, before.st_uid);
            QCOMPARE(after.st_gid, before.st_gid);
            QCOMPARE(after.st_mode & 07777, before.st_mode & 07777);
            if (hardLink) {
                QCOMPARE(after.st_nlink, nlink_t(2));
                QCOMPARE(readBytes(link), fresh);
            }
            // Where replacing the file would keep everything it is replaced; else the
            // same file is written.
            if (folderMine && fileMine && groupMine && !hardLink && folderMode == 0755)
                QVERIFY(after.st_ino != before.st_ino);
            else
                QCOMPARE(after.st_ino, before.st_ino);
        } else {
            QVERIFY2(said.startsWith("error:"), said.constData());
            const QString message = QString::fromUtf8(QByteArray::fromHex(said.mid(6)));
            QVERIFY2(message.contains(failure), qPrintable(message));
            // A permission problem is never put on the disk.
            QVERIFY2(!message.contains(QStringLiteral("ディスク")), qPrintable(message));
            if (fileExists)
                QCOMPARE(readBytes(path), old);
            else
                QVERIFY(!QFile::exists(path));
        }
        // No copy is left behind, and nothing beside the file.
        QCOMPARE(QDir(recovery).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 fileExists ? QStringList{QStringLiteral("page.htm")} : QStringList());
    }

private:
    User m_user;
    QString m_why;
};

int main(int argc, char **argv)
{
    if (argc == 5 && qstrcmp(argv[1], kHelperFlag) == 0) {
        QCoreApplication app(argc, argv);
        return saveHelper(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]), QString::fromLocal8Bit(argv[4]));
    }
    QCoreApplication app(argc, argv);
    OwnershipTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_ownership.moc"
