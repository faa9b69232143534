#include "codec/cp932.h"
#include "harness.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace vorni;
using namespace vorni::test;

namespace {

bool run(const QString &program, const QStringList &arguments)
{
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start(program, arguments);
    return p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool canCreateFileIn(const QString &folder)
{
    QFile probe(QDir(folder).filePath(QStringLiteral(".probe")));
    if (!probe.open(QIODevice::WriteOnly))
        return false;
    probe.close();
    probe.remove();
    return true;
}

bool canAppendTo(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Append);
}

// Makes a folder or a file refuse writes in the first way this machine enforces:
// permission bits, else (as root, who ignores them) the immutable attribute, else a
// read-only bind mount. Undone on destruction.
class WriteProtection
{
public:
    explicit WriteProtection(const QString &path) : m_path(path)
    {
        const bool folder = QFileInfo(path).isDir();
        auto refused = [&] { return folder ? !canCreateFileIn(path) : !canAppendTo(path); };
        ::chmod(QFile::encodeName(path).constData(), folder ? 0555 : 0444);
        if (refused()) {
            m_how = Mode;
            return;
        }
        ::chmod(QFile::encodeName(path).constData(), folder ? 0755 : 0644);
        if (run(QStringLiteral("chattr"), {QStringLiteral("+i"), path})) {
            if (refused()) {
                m_how = Immutable;
                return;
            }
            run(QStringLiteral("chattr"), {QStringLiteral("-i"), path});
        }
        if (folder && run(QStringLiteral("mount"), {QStringLiteral("--bind"), path, path})) {
            m_how = BindMount;
            if (run(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("remount,ro,bind"), path}) && refused())
                return;
            undo();
        }
    }
    ~WriteProtection() { undo(); }
    bool active() const { return m_how != None; }

private:
    void undo()
    {
        switch (m_how) {
        case Mode: ::chmod(QFile::encodeName(m_path).constData(), 0755); break;
        case Immutable: run(QStringLiteral("chattr"), {QStringLiteral("-i"), m_path}); break;
        case BindMount: run(QStringLiteral("umount"), {m_path}); break;
        case None: break;
        }
        m_how = None;
    }
    enum How { None, Mode, Immutable, BindMount };
    QString m_path;
    How m_how = None;
};

// A tiny file system mounted over a folder, so that it fills up (needs root).
class SmallDisk
{
public:
    explicit SmallDisk(const QString &folder) : m_folder(folder)
    {
        m_mounted = ::geteuid() == 0
                    && run(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                                     QStringLiteral("size=64k"), QStringLiteral("tmpfs"), folder});
    }
    ~SmallDisk()
    {
        if (m_mounted)
            run(QStringLiteral("umount"), {m_folder});
    }
    bool mounted() const { return m_mounted; }
    // Writes a filler file until the disk is full.
    void fill()
    {
        QFile f(QDir(m_folder).filePath(QStringLiteral("filler")));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return;
        const QByteArray block(512, 'f');
        while (f.write(block) == block.size()) {
        }
    }

private:
    QString m_folder;
    bool m_mounted = false;
};

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

enum class Fault {
    ParentIsAFile,
    FolderInTheWay,
    Fifo,
    Device,
    ReadOnlyFolder,
    ReadOnlyFolderSaveAs,
    ReadOnlyFile,
    FullDiskLarge,
    FullDiskSmall,
    Unencodable,
};

} // namespace

class FileFaultsTest : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { QCOMPARE(QApplication::topLevelWidgets().size(), 0); }

    // A save that fails says why, leaves every file as it was, and the document
    // keeps its text, name and modified flag.
    void failedSaveChangesNothing_data()
    {
        QTest::addColumn<Fault>("fault");
        QTest::newRow("save as under a regular file") << Fault::ParentIsAFile;
        QTest::newRow("save as onto a folder") << Fault::FolderInTheWay;
        QTest::newRow("save as onto a FIFO") << Fault::Fifo;
        QTest::newRow("save as onto /dev/full") << Fault::Device;
        QTest::newRow("save onto a read-only file in a read-only folder") << Fault::ReadOnlyFolder;
        QTest::newRow("save as into a read-only folder") << Fault::ReadOnlyFolderSaveAs;
        QTest::newRow("save onto a read-only file") << Fault::ReadOnlyFile;
        QTest::newRow("full disk, large document") << Fault::FullDiskLarge;
        QTest::newRow("full disk, small document") << Fault::FullDiskSmall;
        QTest::newRow("character Shift-JIS cannot hold") << Fault::Unencodable;
    }
    void failedSaveChangesNothing()
    {
        QFETCH(Fault, fault);
        Harness h;
        const QByteArray oldBytes("old \x93\xfa\x96\x7b\r\n");
        QString folder = h.folder();
        if (fault == Fault::ReadOnlyFolder || fault == Fault::ReadOnlyFolderSaveAs || fault == Fault::FullDiskLarge
            || fault == Fault::FullDiskSmall) {
            folder = h.path(QStringLiteral("sub"));
            QVERIFY(QDir().mkdir(folder));
        }
        std::unique_ptr<SmallDisk> disk;
        if (fault == Fault::FullDiskLarge || fault == Fault::FullDiskSmall) {
            disk = std::make_unique<SmallDisk>(folder);
            if (!disk->mounted())
                QSKIP("no small file system can be mounted here");
        }
        const QString doc = QDir(folder).filePath(QStringLiteral("doc.htm"));
        {
            QFile f(doc);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(oldBytes);
        }
        QString target; // empty: the save command under the document's name
        switch (fault) {
        case Fault::ParentIsAFile:
            h.writeFile(QStringLiteral("plain.txt"), "plain");
            target = h.path(QStringLiteral("plain.txt/new.htm"));
            break;
        case Fault::FolderInTheWay:
            target = h.path(QStringLiteral("folder.htm"));
            QVERIFY(QDir().mkdir(target));
            break;
        case Fault::Fifo:
            target = h.path(QStringLiteral("fifo.htm"));
            QCOMPARE(::mkfifo(QFile::encodeName(target).constData(), 0600), 0);
            break;
        case Fault::Device: target = QStringLiteral("/dev/full"); break;
        case Fault::ReadOnlyFolderSaveAs:
            target = QDir(folder).filePath(QStringLiteral("new.htm"));
            break;
        default: break;
        }
        h.start(doc);
        QCOMPARE(h.editor().Text(), QStringLiteral("old 日本\r\n"));

        std::unique_ptr<WriteProtection> protection;
        // A writable file in a read-only folder is saved into itself, so the file is
        // protected too.
        std::unique_ptr<WriteProtection> fileProtection;
        if (fault == Fault::ReadOnlyFolder) {
            fileProtection = std::make_unique<WriteProtection>(doc);
            if (!fileProtection->active())
                QSKIP("this machine does not enforce write protection");
        }
        if (fault == Fault::ReadOnlyFolder || fault == Fault::ReadOnlyFolderSaveAs || fault == Fault::ReadOnlyFile) {
            protection = std::make_unique<WriteProtection>(fault == Fault::ReadOnlyFile ? doc : folder);
            if (!protection->active())
                QSKIP("this machine does not enforce write protection");
        }
        if (fault == Fault::FullDiskSmall)
            disk->fill();

        h.editor().setSelStart(0);
        if (fault == Fault::Unencodable)
            h.editor().setSelText(QStringLiteral("first\r\nprice ¥100 "));
        else if (fault == Fault::FullDiskLarge)
            h.editor().setSelText(QString(300000, QLatin1Char('x')));
        else
            h.editor().setSelText(QString(10000, QLatin1Char('x')));
        const QString text = h.editor().Text();
        const QStringList docFolderBefore = entries(folder);
        const QStringList recentBefore = h.window().recentFiles();
        const QByteArray listBefore = h.readFile(QStringLiteral("VorniR.Dat"));

        if (target.isEmpty()) {
            h.window().click(QStringLiteral("mnuSave"));
        } else {
            h.fakes().pickers->files << target;
            h.window().click(QStringLiteral("mnuSaveAs"));
        }

        FakeMessages &m = *h.fakes().messages;
        QCOMPARE(m.shown.size(), 1);
        QCOMPARE(m.shown[0].icon, MsgIcon::Exclamation);
        const QString said = m.shown[0].text;
        if (fault == Fault::Unencodable) {
            QVERIFY2(said.contains(QStringLiteral("2 行目")) && said.contains(QStringLiteral("「¥」")), qPrintable(said));
        } else {
            const QString named = target.isEmpty() ? doc : target;
            QVERIFY2(said.startsWith(QStringLiteral("ファイル") + named + QStringLiteral("に保存できません\r\n")), qPrintable(said));
            QVERIFY2(said.size() > named.size() + 15, qPrintable(said)); // and a reason
        }
        if (fault == Fault::ParentIsAFile)
            QVERIFY2(said.endsWith(QStringLiteral("\r\n保存先のフォルダーがありません")), qPrintable(said));
        // While the fault lasts, closing with Yes fails the same way and the window
        // stays open.
        if (target.isEmpty()) {
            m.answers << MsgAnswer::Yes;
            QVERIFY(!h.window().close());
            QCOMPARE(m.shown.size(), 3);
            QCOMPARE(m.shown[2].text, said);
        }
        protection.reset();
        fileProtection.reset();

        QFile f(doc);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), oldBytes);
        QCOMPARE(entries(folder), docFolderBefore);
        if (fault == Fault::ParentIsAFile)
            QCOMPARE(h.readFile(QStringLiteral("plain.txt")), QByteArray("plain"));
        if (fault == Fault::FolderInTheWay)
            QVERIFY(QFileInfo(target).isDir() && entries(target).isEmpty());
        if (fault == Fault::Fifo)
            QVERIFY(!QFileInfo(target).isFile() && QFileInfo::exists(target));
        QCOMPARE(h.editor().Text(), text);
        QCOMPARE(h.window().mainModule().GetCurrentFileName(), doc);
        QCOMPARE(h.window().windowTitle(), QStringLiteral("Vorni - ") + doc);
        QVERIFY(h.window().IsModified());
        QCOMPARE(h.window().recentFiles(), recentBefore);
        QCOMPARE(h.readFile(QStringLiteral("VorniR.Dat")), listBefore);
    }

    // The recent-files list that cannot be rewritten stays as it was on disk; the
    // document is loaded all the same.
    void protectedListStaysAsItWas()
    {
        Harness h;
        const QByteArray oldList("/a.htm\r\n \r\n");
        h.writeFile(QStringLiteral("VorniR.Dat"), oldList);
        h.writeFile(QStringLiteral("doc.htm"), "doc");
        WriteProtection protection(h.path(QStringLiteral("VorniR.Dat")));
        if (!protection.active())
            QSKIP("this machine does not enforce write protection");
        const QString doc = h.path(QStringLiteral("doc.htm"));
        h.start(doc);
        QCOMPARE(h.fakes().messages->shown.size(), 1);
        QVERIFY(h.fakes().messages->shown[0].text.startsWith(QStringLiteral("ファイル") + h.path(QStringLiteral("VorniR.Dat"))
                                                            + QStringLiteral("に保存できません")));
        QCOMPARE(h.window().mainModule().GetCurrentFileName(), doc);
        QCOMPARE(h.editor().Text(), QStringLiteral("doc"));
        QCOMPARE(h.readFile(QStringLiteral("VorniR.Dat")), oldList);
        QCOMPARE(entries(h.folder()), (QStringList{"Autoload.htm", "VorniR.Dat", "doc.htm"}));
    }

    // Anything but a regular file is refused at once, never read from (a FIFO would
    // block), and the document stays as it was.
    void openRefusesWhatIsNotADocument_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("via");
        for (const char *what : {"fifo", "folder", "device", "bad bytes"})
            for (const char *via : {"start", "open", "recent"})
                QTest::addRow("%s, %s", what, via) << QString::fromLatin1(what) << QString::fromLatin1(via);
    }
    void openRefusesWhatIsNotADocument()
    {
        QFETCH(QString, what);
        QFETCH(QString, via);
        Harness h;
        QString path;
        QString reason;
        if (what == QLatin1String("fifo")) {
            path = h.path(QStringLiteral("pipe.htm"));
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
            reason = QStringLiteral("は通常のファイルではないため、開けません");
        } else if (what == QLatin1String("folder")) {
            path = h.path(QStringLiteral("folder.htm"));
            QVERIFY(QDir().mkdir(path));
            reason = QStringLiteral("は通常のファイルではないため、開けません");
        } else if (what == QLatin1String("device")) {
            path = QStringLiteral("/dev/zero");
            reason = QStringLiteral("は通常のファイルではないため、開けません");
        } else {
            path = h.path(QStringLiteral("bad.htm"));
            h.writeFile(QStringLiteral("bad.htm"), "ok \x82\xa0 then \xff\xfe\r\n");
            reason = QStringLiteral("は Shift-JIS、UTF-8、EUC-JP、ISO-2022-JP のどの文字コードでも読めない文字を含むため、開けません");
        }
        h.writeFile(QStringLiteral("VorniR.Dat"), path.toUtf8() + "\r\n");
        const QByteArray listBefore = h.readFile(QStringLiteral("VorniR.Dat"));
        FakeMessages &m = *h.fakes().messages;
        if (via == QLatin1String("start")) {
            h.start(path);
            QCOMPARE(h.window().windowTitle(), QStringLiteral("Quon3"));
            QCOMPARE(h.window().mainModule().GetCurrentFileName(), QString());
        } else {
            h.start();
            h.editor().setSelText(QStringLiteral("kept"));
            m.answers << MsgAnswer::No;
            h.fakes().pickers->files << path;
            h.window().click(via == QLatin1String("open") ? QStringLiteral("mnuOpen") : QStringLiteral("mnuRecent(0)"));
            QCOMPARE(h.editor().Text(), QStringLiteral("kept<html>\r\n<body>\r\n</body>\r\n</html>\r\n"));
            QCOMPARE(h.window().mainModule().GetCurrentFileName(), QStringLiteral("NoName.htm"));
            QVERIFY(h.window().IsModified());
            m.shown.removeFirst(); // the save-changes question
        }
        QCOMPARE(m.shown.size(), 1);
        QVERIFY2(m.shown[0].text.startsWith(QStringLiteral("ファイル") + path + reason), qPrintable(m.shown[0].text));
        QCOMPARE(m.shown[0].icon, MsgIcon::Exclamation);
        QCOMPARE(h.window().recentFiles(), QStringList{path});
        QCOMPARE(h.readFile(QStringLiteral("VorniR.Dat")), listBefore);
    }

    // A file that is UTF-8 rather than Shift-JIS is edited and written back as UTF-8,
    // byte for byte where it was not edited, its BOM kept as found.
    void utf8FileRoundTrips_data()
    {
        QTest::addColumn<QByteArray>("bom");
        QTest::newRow("without BOM") << QByteArray();
        QTest::newRow("with BOM") << QByteArray("\xef\xbb\xbf");
    }
    void utf8FileRoundTrips()
    {
        QFETCH(QByteArray, bom);
        const QByteArray body = QStringLiteral("<p>日本語</p>\r\n<p>Müller ¥ 〜</p>\r\n").toUtf8();
        QString probe;
        QVERIFY(Cp932::instance().decode(body, probe, false) >= 0); // not Shift-JIS
        Harness h;
        h.writeFile(QStringLiteral("u.htm"), bom + body);
        const QString path = h.path(QStringLiteral("u.htm"));
        h.start(path);
        QVERIFY(h.fakes().messages->shown.isEmpty());
        QCOMPARE(h.editor().Text(), QStringLiteral("<p>日本語</p>\r\n<p>Müller ¥ 〜</p>\r\n"));

        // Modified, with the text as it was.
        h.editor().setSelText(QStringLiteral(" "));
        h.editor().setSelStart(0);
        h.editor().setSelLength(1);
        h.editor().setSelText(QString());
        h.window().click(QStringLiteral("mnuSave"));
        QCOMPARE(h.readFile(QStringLiteral("u.htm")), bom + body);
        QVERIFY(!h.window().IsModified());

        // Characters Shift-JIS cannot hold are fine here.
        h.editor().setSelStart(h.editor().TextLength());
        h.editor().setSelText(QStringLiteral("ü\n"));
        h.fakes().pickers->files << h.path(QStringLiteral("copy.htm"));
        h.window().click(QStringLiteral("mnuSaveAs"));
        QVERIFY(h.fakes().messages->shown.isEmpty());
        QCOMPARE(h.readFile(QStringLiteral("copy.htm")), bom + body + QStringLiteral("ü\r\n").toUtf8());

        // A new document is Shift-JIS again.
        h.window().click(QStringLiteral("mnuNewTEXT"));
        h.editor().setSelText(QStringLiteral("日本"));
        h.fakes().pickers->files << h.path(QStringLiteral("new.txt"));
        h.window().click(QStringLiteral("mnuSave"));
        QCOMPARE(h.readFile(QStringLiteral("new.txt")), QByteArray("\x93\xfa\x96\x7b"));
    }
};

QTEST_MAIN(FileFaultsTest)
#include "test_filefaults.moc"
