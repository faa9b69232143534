// Saves by a normal user into files and folders owned by others, with hard links,
// sticky and unwritable folders. Run as root, the test makes a user of its own and runs
// each save in a helper process under that user (setpriv); as a normal user it saves
// itself and skips, saying why, the cases that need a second owner.

#include "file/safewrite.h"
#include "file/textformat.h"

#include <QCoreApplication>
#include <QDir>
#include <QMap>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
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

// Named in ACL entries: a user that need not exist.
constexpr uid_t kOtherUid = 54321;

// Every extended attribute of path that this process can see, with its value.
QMap<QByteArray, QByteArray> attributesOf(const QString &path)
{
    QMap<QByteArray, QByteArray> found;
    const QByteArray native = QFile::encodeName(path);
    QByteArray names(65536, '\0');
    const ssize_t n = ::listxattr(native.constData(), names.data(), size_t(names.size()));
    if (n <= 0)
        return found;
    for (const QByteArray &name : names.left(n).split('\0')) {
        if (name.isEmpty())
            continue;
        QByteArray value(65536, '\0');
        const ssize_t v = ::getxattr(native.constData(), name.constData(), value.data(), size_t(value.size()));
        found.insert(name, v >= 0 ? value.left(v) : QByteArray("<unreadable>"));
    }
    return found;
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

        QByteArray said;
        saveAsSaver(path, fresh, recovery, said);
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

    // A save by temporary file and rename gives the new file the old one's extended
    // attributes and ACL (as system.posix_acl_access), and only those; where one
    // cannot be set by the saver the file is written into itself instead.
    void savesKeepExtendedAttributes_data()
    {
        QTest::addColumn<QStringList>("commands"); // run on the file ("%1"), the folder ("%2")
        QTest::addColumn<bool>("hardLink");
        QTest::addColumn<bool>("replaced"); // a new file renamed over the old, else written in place
        QTest::addColumn<bool>("needsRoot");
        const QString other = QString::number(kOtherUid);
        QTest::newRow("user attribute") << QStringList{QStringLiteral("setfattr -n user.vorni.note -v 残す %1")} << false
                                        << true << false;
        QTest::newRow("ACL entry for another user")
            << QStringList{QStringLiteral("setfacl -m u:%1:rw %2").arg(other, QStringLiteral("%1"))} << false << true << false;
        QTest::newRow("ACL entries and user attributes")
            << QStringList{QStringLiteral("setfacl -m u:%1:r,g:%1:rw %2").arg(other, QStringLiteral("%1")),
                           QStringLiteral("setfattr -n user.a -v 1 %1"), QStringLiteral("setfattr -n user.b -v 0x00ff01 %1")}
            << false << true << false;
        // The new file would take the folder's default ACL, which the old one has not.
        QTest::newRow("folder's default ACL, none on the file")
            << QStringList{QStringLiteral("setfacl -d -m u:%1:r %2").arg(other, QStringLiteral("%2")),
                           QStringLiteral("setfacl -b %1")}
            << false << true << false;
        QTest::newRow("ACL of a hard-linked file")
            << QStringList{QStringLiteral("setfacl -m u:%1:rw %2").arg(other, QStringLiteral("%1"))} << true << false << false;
        // Only a privileged process sets a security attribute; the saver reads it.
        QTest::newRow("attribute the saver may not set")
            << QStringList{QStringLiteral("setfattr -n security.vorni -v set-by-root %1")} << false << false << true;
    }
    void savesKeepExtendedAttributes()
    {
        QFETCH(QStringList, commands);
        QFETCH(bool, hardLink);
        QFETCH(bool, replaced);
        QFETCH(bool, needsRoot);
        const bool root = geteuid() == 0;
        if (needsRoot && !root)
            QSKIP("only a privileged process can set a security attribute; run as root to cover it");

        QTemporaryDir top;
        QVERIFY(top.isValid());
        QCOMPARE(::chmod(QFile::encodeName(top.path()).constData(), 0755), 0);
        const QString folder = top.filePath(QStringLiteral("docs"));
        const QString recovery = top.filePath(QStringLiteral("cache"));
        QVERIFY(QDir().mkdir(folder));
        QVERIFY(QDir().mkdir(recovery));
        const QString path = QDir(folder).filePath(QStringLiteral("page.htm"));
        const QByteArray fresh("new content\r\n");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("old\r\n");
        }
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0640), 0);
        for (const QString &p : {folder, recovery, path})
            QCOMPARE(::chown(QFile::encodeName(p).constData(), m_user.uid, m_user.gid), 0);
        if (hardLink)
            QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(top.filePath(QStringLiteral("link.htm"))).constData()), 0);

        // The file system must take user attributes and ACLs at all (tmpfs before
        // Linux 6.6 takes no user attributes).
        const QString probe = top.filePath(QStringLiteral("probe"));
        QVERIFY(QFile(probe).open(QIODevice::WriteOnly));
        if (::setxattr(QFile::encodeName(probe).constData(), "user.probe", "1", 1, 0) != 0 && errno == ENOTSUP)
            QSKIP(qPrintable(QStringLiteral("%1 takes no user extended attributes").arg(top.path())));
        QVERIFY(QFile::remove(probe));

        for (const QString &command : commands) {
            QStringList args = command.split(QLatin1Char(' '));
            const QString tool = args.takeFirst();
            for (QString &a : args)
                a.replace(QLatin1String("%1"), path).replace(QLatin1String("%2"), folder);
            QProcess p;
            p.setProcessChannelMode(QProcess::MergedChannels);
            p.start(tool, args);
            QVERIFY2(p.waitForStarted(), qPrintable(tool + QStringLiteral(" is missing: scripts/deps.sh installs it")));
            QVERIFY(p.waitForFinished(30000));
            QVERIFY2(p.exitCode() == 0, qPrintable(command + QStringLiteral(": ") + QString::fromLocal8Bit(p.readAll())));
        }
        const QMap<QByteArray, QByteArray> before = attributesOf(path);
        const struct stat old = statOf(path);

        QByteArray said;
        saveAsSaver(path, fresh, recovery, said);
        QVERIFY2(said == "ok", said.startsWith("error:") ? QByteArray::fromHex(said.mid(6)).constData() : said.constData());
        QCOMPARE(readBytes(path), fresh);
        QCOMPARE(attributesOf(path), before);
        const struct stat now = statOf(path);
        QCOMPARE(now.st_mode & 07777, old.st_mode & 07777);
        QCOMPARE(now.st_uid, old.st_uid);
        QCOMPARE(now.st_ino != old.st_ino, replaced);
        QCOMPARE(QDir(recovery).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("page.htm")});
    }

private:
    // Saves bytes into path as the saver; said is "ok" or "error:" and the message in hex.
    void saveAsSaver(const QString &path, const QByteArray &bytes, const QString &recovery, QByteArray &said)
    {
        QProcess helper;
        helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList args{QString::fromLatin1(kHelperFlag), path, QString::fromLatin1(bytes.toHex()), recovery};
        if (geteuid() == 0) {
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
        said = helper.readAllStandardOutput().trimmed();
    }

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
