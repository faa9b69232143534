// Faults around document files on the real main window: writes that cannot happen
// (full disk, unwritable folder or file, a folder in the way), files that vanish, a
// program folder that takes no writes, and files too large, binary or one huge line.
// After every failed write the old file is there byte for byte and a message says why.

#include "faultfs.h"
#include "file/linelist.h"
#include "file/safewrite.h"
#include "file/textformat.h"
#include "file/textwriter.h"
#include "harness.h"

#include <QApplication>
#include <QRandomGenerator>
#include <QtTest>

using namespace vorni;
using namespace vorni::test;

namespace {

// The InPlace faults meet a file with a second hard link, which is written into itself
// after a copy of it has been put in the recovery folder.
enum class Fault { FullDisk, FullDiskInPlace, RecoveryUnwritable, RecoveryUncreatable, ReadOnlyFolder, ReadOnlyFile, BecameFolder };

QByteArray cp932(const QString &text)
{
    return encodeText(text, TextEncoding::Cp932, false);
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

} // namespace

Q_DECLARE_METATYPE(Fault)

class FaultTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { usePrivateMounts(); }
    void cleanup() { QCOMPARE(QApplication::topLevelWidgets().size(), 0); }

    void failedSaveKeepsOldFile_data()
    {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<QString>("reason");
        QTest::newRow("full disk") << Fault::FullDisk << QStringLiteral("ディスクの空き容量が足りないか、書き込みに失敗しました");
        QTest::newRow("full disk, written in place") << Fault::FullDiskInPlace
                                                     << QStringLiteral("ディスクの空き容量が足りないか、書き込みに失敗しました");
        // <recovery> stands for the folder; the system's reason follows.
        QTest::newRow("recovery folder unwritable") << Fault::RecoveryUnwritable
                                                    << QStringLiteral("書き込む前に元の内容の控えを <recovery> に作れませんでした: ");
        // The folder is not there yet and the one it would go in takes no writes: the
        // reason is that, not a missing folder. <locked> stands for the reason the
        // lock gives.
        QTest::newRow("recovery folder cannot be made")
            << Fault::RecoveryUncreatable << QStringLiteral("書き込む前に元の内容の控えを <recovery> に作れませんでした: <locked>");
        QTest::newRow("read-only file in a read-only folder") << Fault::ReadOnlyFolder << QStringLiteral("書き込む権限がありません");
        QTest::newRow("read-only file") << Fault::ReadOnlyFile << QStringLiteral("ファイルが読み取り専用です");
        QTest::newRow("path became a folder") << Fault::BecameFolder
                                              << QStringLiteral("同じ名前のフォルダーか、通常のファイルでないものがあります");
    }
    void failedSaveKeepsOldFile()
    {
        QFETCH(Fault, fault);
        QFETCH(QString, reason);
        Harness h;
        reason.replace(QLatin1String("<recovery>"), h.recoveryFolder());
        const QString folder = h.path(QStringLiteral("docs"));
        QVERIFY(QDir().mkpath(folder));
        if (fault != Fault::RecoveryUncreatable)
            QVERIFY(QDir().mkpath(h.recoveryFolder()));
        std::unique_ptr<SmallDisk> disk;
        if (fault == Fault::FullDisk || fault == Fault::FullDiskInPlace) {
            disk = std::make_unique<SmallDisk>(folder, 256 * 1024);
            if (!disk->ok())
                QSKIP(qPrintable(QStringLiteral("cannot mount a small tmpfs here (%1); a full disk needs root with CAP_SYS_ADMIN").arg(disk->error())));
        }
        const QString path = folder + QStringLiteral("/page.htm");
        const QByteArray old = cp932(QStringLiteral("<p>古い内容</p>\r\n"));
        QVERIFY(writeBytes(path, old));
        const QString link = folder + QStringLiteral("/link.htm");
        const bool inPlace = fault == Fault::FullDiskInPlace || fault == Fault::RecoveryUnwritable
                             || fault == Fault::RecoveryUncreatable;
        if (inPlace) {
            QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(link).constData()), 0);
            QVERIFY(needsInPlaceWrite(path));
        }
        h.start(path);
        QCOMPARE(h.window().windowTitle(), QStringLiteral("Vorni - ") + path);

        std::unique_ptr<Unwritable> lock;
        // A writable file in an unwritable folder is saved into itself: the file is
        // locked first, then the folder.
        std::unique_ptr<Unwritable> fileLock;
        switch (fault) {
        case Fault::FullDisk:
        case Fault::FullDiskInPlace:
            disk->fill();
            break;
        case Fault::RecoveryUnwritable:
            lock = std::make_unique<Unwritable>(h.recoveryFolder());
            if (!lock->ok())
                QSKIP("neither write bits, the immutable flag nor a read-only bind mount could make the recovery folder unwritable");
            qInfo("made unwritable by: %s", lock->how());
            break;
        case Fault::RecoveryUncreatable:
            lock = std::make_unique<Unwritable>(QFileInfo(h.recoveryFolder()).absolutePath());
            if (!lock->ok())
                QSKIP("neither write bits, the immutable flag nor a read-only bind mount could make the cache folder unwritable");
            qInfo("made unwritable by: %s", lock->how());
            reason.replace(QLatin1String("<locked>"), lock->readOnlyMount() ? QStringLiteral("読み取り専用の場所にあるため書き込めません")
                                                                           : QStringLiteral("書き込む権限がありません"));
            break;
        case Fault::ReadOnlyFolder:
        case Fault::ReadOnlyFile:
            if (fault == Fault::ReadOnlyFolder) {
                fileLock = std::make_unique<Unwritable>(path);
                if (!fileLock->ok())
                    QSKIP("the file could not be made unwritable");
            }
            lock = std::make_unique<Unwritable>(fault == Fault::ReadOnlyFolder ? folder : path);
            if (!lock->ok())
                QSKIP("neither write bits, the immutable flag nor a read-only bind mount could make the path unwritable");
            qInfo("made unwritable by: %s", lock->how());
            break;
        case Fault::BecameFolder:
            QVERIFY(QFile::remove(path));
            QVERIFY(QDir().mkpath(path));
            QVERIFY(writeBytes(path + QStringLiteral("/inside.txt"), "keep"));
            break;
        }
        const QStringList entriesBefore = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

        // Large enough that the small disk cannot take it.
        h.editor().setSelStart(h.editor().TextLength());
        h.editor().setSelText(QString(300 * 1024, QLatin1Char('n')) + QStringLiteral("新しい\r\n"));
        h.window().click(QStringLiteral("mnuSave"));

        const QStringList shown = h.fakes().messages->texts();
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown.first().startsWith(QStringLiteral("ファイル") + path + QStringLiteral("に保存できません\r\n") + reason),
                 qPrintable(shown.first()));
        QCOMPARE(h.fakes().messages->shown.first().icon, MsgIcon::Exclamation);
        if (fault == Fault::BecameFolder) {
            QVERIFY(QFileInfo(path).isDir());
            QCOMPARE(readBytes(path + QStringLiteral("/inside.txt")), QByteArray("keep"));
        } else {
            QCOMPARE(readBytes(path), old);
        }
        if (inPlace) {
            QCOMPARE(readBytes(link), old);
            struct stat a {}, b {};
            QCOMPARE(::stat(QFile::encodeName(path).constData(), &a), 0);
            QCOMPARE(::stat(QFile::encodeName(link).constData(), &b), 0);
            QCOMPARE(a.st_ino, b.st_ino);
        }
        // No half-written temporary file is left beside it, nor a copy in the recovery folder.
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), entriesBefore);
        QCOMPARE(QDir(h.recoveryFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
        QVERIFY(h.window().IsModified());
        QCOMPARE(h.window().mainModule().GetCurrentFileName(), path);

        // The program goes on: the same text saves elsewhere.
        lock.reset();
        fileLock.reset();
        const QString elsewhere = h.path(QStringLiteral("elsewhere.htm"));
        h.fakes().pickers->files << elsewhere;
        h.window().click(QStringLiteral("mnuSaveAs"));
        QCOMPARE(readBytes(elsewhere), encodeText(h.editor().Text(), TextEncoding::Cp932, false));
        QVERIFY(!h.window().IsModified());
        QCOMPARE(h.fakes().messages->shown.size(), 1);
    }

    void fileGoneBetweenPickerAndLoad()
    {
        Harness h;
        h.start();
        h.setText(QStringLiteral("そのまま\r\n"));
        const QString path = h.path(QStringLiteral("gone.htm"));
        h.writeFile(QStringLiteral("gone.htm"), "x");
        // The picker hands back a name that was there when it was chosen.
        h.fakes().pickers->files << path;
        QVERIFY(QFile::remove(path));
        h.window().click(QStringLiteral("mnuOpen"));
        QCOMPARE(h.fakes().messages->texts(), QStringList{QStringLiteral("ファイル") + path + QStringLiteral("がありません")});
        QCOMPARE(h.editor().Text(), QStringLiteral("そのまま\r\n"));
        QCOMPARE(h.window().mainModule().GetCurrentFileName(), QStringLiteral("NoName.htm"));
        QVERIFY(h.window().recentFiles().isEmpty());
        QVERIFY(!QFile::exists(h.path(QStringLiteral("VorniR.Dat"))));
    }

    void unwritableProgramFolder()
    {
        Harness h;
        const QByteArray recent = cp932(QStringLiteral("C:\\前の.htm\r\n"));
        const QByteArray phrases = cp932(QStringLiteral("挨拶\r\n \r\n"));
        h.writeFile(QStringLiteral("VorniR.Dat"), recent);
        h.writeFile(QStringLiteral("VorniP.Dat"), phrases);
        h.writeFile(QStringLiteral("one.htm"), "one");
        h.writeFile(QStringLiteral("two.htm"), "two");
        h.start();
        // The list file is locked as well: a writable file is saved into itself even
        // where its folder is unwritable.
        Unwritable listLock(h.path(QStringLiteral("VorniR.Dat")));
        Unwritable lock(h.folder());
        if (!lock.ok() || !listLock.ok())
            QSKIP("the program folder could not be made unwritable");
        qInfo("made unwritable by: %s", lock.how());

        h.fakes().pickers->files << h.path(QStringLiteral("one.htm")) << h.path(QStringLiteral("two.htm"));
        h.window().click(QStringLiteral("mnuOpen"));
        h.window().click(QStringLiteral("mnuOpen"));
        // Said once; the documents are open and named all the same.
        const QStringList shown = h.fakes().messages->texts();
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown.first().startsWith(QStringLiteral("ファイル") + h.path(QStringLiteral("VorniR.Dat")) + QStringLiteral("に保存できません\r\n")),
                 qPrintable(shown.first()));
        QVERIFY(shown.first().endsWith(QStringLiteral("\r\n短文と最近使ったファイルの一覧は、この実行の間だけ保たれます")));
        QCOMPARE(h.editor().Text(), QStringLiteral("two"));
        QCOMPARE(h.window().windowTitle(), QStringLiteral("Vorni - ") + h.path(QStringLiteral("two.htm")));
        QCOMPARE(h.window().recentFiles(), (QStringList{h.path(QStringLiteral("two.htm")), h.path(QStringLiteral("one.htm")),
                                                        QStringLiteral("C:\\前の.htm")}));
        QCOMPARE(h.readFile(QStringLiteral("VorniR.Dat")), recent);

        // The phrase list, still writable itself, is written into the file in place.
        SaveLineList(h.path(QStringLiteral("VorniP.Dat")), {QStringLiteral("新しい")});
        QCOMPARE(h.readFile(QStringLiteral("VorniP.Dat")), cp932(QStringLiteral("新しい\r\n")));
        QVERIFY(QDir(h.recoveryFolder()).isEmpty());

        // Documents elsewhere still save.
        const QString elsewhere = QDir(h.folder()).filePath(QStringLiteral("../vorni-elsewhere-%1.htm").arg(QCoreApplication::applicationPid()));
        h.editor().setSelText(QStringLiteral("追記"));
        h.fakes().pickers->files << elsewhere;
        h.window().click(QStringLiteral("mnuSaveAs"));
        QCOMPARE(readBytes(elsewhere), cp932(QStringLiteral("追記two")));
        QFile::remove(elsewhere);
        QCOMPARE(h.fakes().messages->shown.size(), 1);
    }

    void hugeFileIsRefused_data()
    {
        QTest::addColumn<bool>("fromCommandLine");
        QTest::newRow("open picker") << false;
        QTest::newRow("command line") << true;
    }
    void hugeFileIsRefused()
    {
        QFETCH(bool, fromCommandLine);
        Harness h;
        const QString path = h.path(QStringLiteral("huge.htm"));
        {
            // Sparse: a byte over a gigabyte of size without a gigabyte of disk.
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.resize(1024LL * 1024 * 1024 + 1));
        }
        if (fromCommandLine) {
            h.start(path);
            QCOMPARE(h.window().windowTitle(), QStringLiteral("Quon3"));
        } else {
            h.start();
            h.setText(QStringLiteral("残る"));
            h.fakes().pickers->files << path;
            h.window().click(QStringLiteral("mnuOpen"));
            QCOMPARE(h.editor().Text(), QStringLiteral("残る"));
            QCOMPARE(h.window().windowTitle(), QStringLiteral("Vorni - NoName.htm"));
        }
        QCOMPARE(h.fakes().messages->texts(),
                 QStringList{QStringLiteral("ファイル") + path + QStringLiteral("は大きすぎるため、開けません\r\n(1024 MB まで)")});
        QVERIFY(h.window().recentFiles().isEmpty());
    }

    void binaryFile_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("opens");
        static const char header[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10\x82\xff";
        const QByteArray png(header, sizeof header - 1);
        QTest::newRow("image header") << png << false;
        QByteArray noise(64 * 1024, Qt::Uninitialized);
        QRandomGenerator random(8);
        for (char &c : noise)
            c = char(random.bounded(256));
        QTest::newRow("random bytes") << noise << false;
        QTest::newRow("NUL bytes") << QByteArray(4096, '\0') << true;
        QByteArray controls;
        for (int c = 1; c < 0x20; ++c)
            if (c != '\r' && c != '\n')
                controls += char(c);
        controls += '\x7f';
        QTest::newRow("control characters") << controls.repeated(64) << true;
    }
    void binaryFile()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, opens);
        Harness h;
        h.start();
        h.setText(QStringLiteral("残る"));
        const QString path = h.path(QStringLiteral("data.bin"));
        h.writeFile(QStringLiteral("data.bin"), bytes);
        h.fakes().pickers->files << path;
        h.window().click(QStringLiteral("mnuOpen"));
        if (!opens) {
            QCOMPARE(h.fakes().messages->texts(),
                     QStringList{QStringLiteral("ファイル") + path
                                 + QStringLiteral("は Shift-JIS、UTF-8、EUC-JP、ISO-2022-JP のどの文字コードでも読めない文字を含むため、開けません\r\n内容を壊さないよう、読み込みを中止しました")});
            QCOMPARE(h.editor().Text(), QStringLiteral("残る"));
            return;
        }
        QVERIFY(h.fakes().messages->shown.isEmpty());
        QCOMPARE(h.editor().TextLength(), bytes.size());
        // Saved unchanged, it comes back byte for byte.
        h.window().click(QStringLiteral("mnuSave"));
        QVERIFY(h.fakes().messages->shown.isEmpty());
        QCOMPARE(readBytes(path), bytes);
    }

    // Files whose bytes Qt's decoder or document would quietly change.
    void unusualUtf8File_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("BOM, then text starting with U+FEFF")
            << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF" "abc\r\n") << QString();
        // (U+FF21 at the end keeps the bytes from passing for CP932.)
        QTest::newRow("paragraph separator") << QByteArray("a\xE2\x80\xA9" "b\r\n\xEF\xBC\xA1") << QStringLiteral("U+2029");
        QTest::newRow("Qt's frame mark") << QByteArray("a\xEF\xB7\x90" "b") << QStringLiteral("U+FDD0");
    }
    void unusualUtf8File()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, refusal);
        Harness h;
        const QString path = h.path(QStringLiteral("utf8.htm"));
        h.writeFile(QStringLiteral("utf8.htm"), bytes);
        h.start(path);
        if (!refusal.isEmpty()) {
            QCOMPARE(h.fakes().messages->texts(),
                     QStringList{QStringLiteral("ファイル") + path + QStringLiteral("は、編集できない文字 ") + refusal
                                 + QStringLiteral("を含むため、開けません\r\n内容を壊さないよう、読み込みを中止しました")});
            QCOMPARE(h.window().windowTitle(), QStringLiteral("Quon3"));
            return;
        }
        QVERIFY(h.fakes().messages->shown.isEmpty());
        h.window().click(QStringLiteral("mnuSave"));
        QVERIFY(h.fakes().messages->shown.isEmpty());
        QCOMPARE(readBytes(path), bytes);
    }

    void tenMegabyteLine()
    {
        Harness h;
        const qsizetype size = 10 * 1024 * 1024;
        QByteArray bytes = "<p>" + QByteArray(size, 'x') + "</p>";
        for (qsizetype i = 1000; i < bytes.size(); i += 4099)
            bytes[i] = 'a' + char(i % 26);
        const QString path = h.path(QStringLiteral("line.htm"));
        h.writeFile(QStringLiteral("line.htm"), bytes);
        h.start(path);
        QVERIFY(h.fakes().messages->shown.isEmpty());
        QCOMPARE(h.editor().TextLength(), bytes.size());
        // Shown and painted, with the caret where the edits go, as the user has it.
        h.window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&h.window()));
        QCoreApplication::processEvents();

        const qsizetype middle = bytes.size() / 2;
        h.editor().setSelStart(middle);
        h.editor().setSelLength(3);
        QCoreApplication::processEvents();
        h.editor().setSelText(QStringLiteral("表"));
        QCoreApplication::processEvents();
        h.editor().setSelStart(h.editor().TextLength());
        h.editor().setSelText(QStringLiteral("\r\n"));
        QCoreApplication::processEvents();
        h.window().click(QStringLiteral("mnuSave"));
        QVERIFY(h.fakes().messages->shown.isEmpty());
        const QByteArray expected = bytes.left(middle) + "\x95\x5c" + bytes.mid(middle + 3) + "\r\n";
        QVERIFY(readBytes(path) == expected);
        QVERIFY(!h.window().IsModified());
        h.window().close();
    }
};

QTEST_MAIN(FaultTest)
#include "test_faults.moc"
