#include "file/filestamp.h"
#include "file/safewrite.h"
#include "file/textformat.h"
#include "file/textreader.h"
#include "file/textwriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>

using namespace vorni;

Q_DECLARE_METATYPE(vorni::TextEncoding)

namespace {

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

const QByteArray kBom("\xEF\xBB\xBF");

} // namespace

class TextFileTest : public QObject
{
    Q_OBJECT
private slots:
    void decode_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::addColumn<TextEncoding>("encoding");
        QTest::newRow("empty") << QByteArray() << QString() << TextEncoding::Cp932;
        QTest::newRow("ASCII") << QByteArray("<p>\r\n") << QStringLiteral("<p>\n") << TextEncoding::Cp932;
        QTest::newRow("CP932 Japanese") << QByteArray("\x93\xfa\x96\x7b\x8c\xea\r\n") << QStringLiteral("日本語\n")
                                        << TextEncoding::Cp932;
        QTest::newRow("lone CR and LF") << QByteArray("a\rb\nc") << QStringLiteral("a\nb\nc") << TextEncoding::Cp932;
        // "日本語\r\n" in UTF-8 is not CP932: its last lead byte meets a CR.
        QTest::newRow("UTF-8") << QByteArray("\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\r\n") << QStringLiteral("日本語\n")
                               << TextEncoding::Utf8;
        QTest::newRow("UTF-8 with BOM") << kBom + "\xc3\xbc\r\n" << QStringLiteral("ü\n") << TextEncoding::Utf8Bom;
        // With a BOM the bytes are UTF-8 even where they would also be CP932.
        QTest::newRow("BOM before ASCII") << kBom + "abc" << QStringLiteral("abc") << TextEncoding::Utf8Bom;
        QTest::newRow("BOM alone") << kBom << QString() << TextEncoding::Utf8Bom;
        QTest::newRow("UTF-8 lone CR") << QByteArray("\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\ra") << QStringLiteral("日本語\na")
                                       << TextEncoding::Utf8;
        // Valid UTF-8 with a multi-byte sequence is UTF-8, although these bytes are
        // also valid CP932 ("縺薙ｓ縺ｫ縺｡縺ｯ", "cafﾃｩ").
        QTest::newRow("short UTF-8 that is CP932 too") << QByteArray("\xe3\x81\x93\xe3\x82\x93\xe3\x81\xab\xe3\x81\xa1\xe3\x81\xaf\r\n")
                                                       << QStringLiteral("こんにちは\n") << TextEncoding::Utf8;
        QTest::newRow("one two-byte UTF-8 character") << QByteArray("caf\xc3\xa9") << QStringLiteral("café") << TextEncoding::Utf8;
        // Also valid EUC-JP (two kanji), but half-width katakana in CP932 it stays.
        QTest::newRow("CP932 half-width katakana") << QByteArray("\xcc\xa7\xb2\xd9") << QStringLiteral("ﾌｧｲﾙ") << TextEncoding::Cp932;
        QTest::newRow("EUC-JP hiragana") << QByteArray("\xa4\xb3\xa4\xf3\xa4\xcb\xa4\xc1\xa4\xcf\n")
                                         << QStringLiteral("こんにちは\n") << TextEncoding::EucJp;
        QTest::newRow("EUC-JP kana, JIS X 0212, half-width") << QByteArray("\xa4\xa2\x8f\xb0\xa1\x8e\xb1")
                                                            << QStringLiteral("あ丂ｱ") << TextEncoding::EucJp;
        QTest::newRow("ISO-2022-JP") << QByteArray("\x1b$B$3$s$K$A$O\x1b(B\r\n") << QStringLiteral("こんにちは\n")
                                     << TextEncoding::Iso2022Jp;
        QTest::newRow("an escape that is no ISO-2022-JP") << QByteArray("\x1b[0m") << QStringLiteral("\x1b[0m") << TextEncoding::Cp932;
    }
    void decode()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QFETCH(TextEncoding, encoding);
        const DecodedText d = decodeText(bytes, QStringLiteral("x.htm"), true);
        QCOMPARE(d.text, text);
        QCOMPARE(d.encoding, encoding);
        // Written back in the same encoding, the CR LF form comes out byte for byte.
        QString crlf = text;
        crlf.replace(QLatin1Char('\n'), QChar(0x2029));
        QByteArray expected = bytes;
        expected.replace("\r\n", "\n").replace('\r', '\n').replace("\n", "\r\n");
        QCOMPARE(encodeText(crlf, encoding, true), expected);
    }

    void invalidBytesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("0xFF") << QByteArray("ab\xff");
        QTest::newRow("bad trail") << QByteArray("\x82\x20");
        QTest::newRow("lead at the end") << QByteArray("a\x82");
        QTest::newRow("bad UTF-8 after a BOM") << kBom + "\x82\xa0";
    }
    void invalidBytesAreRefused()
    {
        QFETCH(QByteArray, bytes);
        try {
            decodeText(bytes, QStringLiteral("/d/x.htm"), true);
            QFAIL("decoded");
        } catch (const FileError &e) {
            QCOMPARE(e.kind(), FileError::BadBytes);
            QVERIFY2(e.message().startsWith(QStringLiteral("ファイル/d/x.htmは")), qPrintable(e.message()));
        }
    }

    // The refusal names the character and its line.
    void unencodableCharacterIsNamed_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("named");
        const QChar ps(0x2029);
        QTest::newRow("first line") << QStringLiteral("a¥b") << QStringLiteral("1 行目の文字 「¥」(U+00A5)");
        QTest::newRow("after paragraph breaks") << QStringLiteral("a") + ps + QStringLiteral("b") + ps + QStringLiteral("〜")
                                                << QStringLiteral("3 行目の文字 「〜」(U+301C)");
        QTest::newRow("after CR LF") << QStringLiteral("a\r\nb\r\n\r\nü") << QStringLiteral("4 行目の文字 「ü」(U+00FC)");
        QTest::newRow("after CR LF and a lone CR") << QStringLiteral("\r\n\r—") << QStringLiteral("3 行目の文字 「—」(U+2014)");
        QTest::newRow("unprintable") << QStringLiteral("x") + QChar(0x80) << QStringLiteral("1 行目の文字 U+0080 ");
    }
    void unencodableCharacterIsNamed()
    {
        QFETCH(QString, text);
        QFETCH(QString, named);
        try {
            encodeText(text, TextEncoding::Cp932, true);
            QFAIL("encoded");
        } catch (const FileError &e) {
            QCOMPARE(e.kind(), FileError::Unencodable);
            QVERIFY2(e.message().startsWith(named), qPrintable(e.message()));
        }
        // UTF-8 holds everything.
        QVERIFY(!encodeText(text, TextEncoding::Utf8, true).isEmpty());
    }

    void nonRegularFilesAreRefusedAtOnce()
    {
        QTemporaryDir dir;
        const QString fifo = dir.filePath(QStringLiteral("pipe"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        const QString folder = dir.filePath(QStringLiteral("folder.htm"));
        QVERIFY(QDir().mkdir(folder));
        for (const QString &path : {fifo, folder, QStringLiteral("/dev/null"), QStringLiteral("/dev/full")}) {
            try {
                readTextFile(path, true);
                QFAIL(qPrintable(path));
            } catch (const FileError &e) {
                QCOMPARE(e.kind(), FileError::NotRegularFile);
                QVERIFY(e.message().contains(path));
            }
            try {
                writeFileAtomically(path, "x");
                QFAIL(qPrintable(path));
            } catch (const FileError &e) {
                QCOMPARE(e.kind(), FileError::NotRegularFile);
                QVERIFY(e.message().contains(path));
            }
        }
        QVERIFY(QFileInfo(folder).isDir());
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
                 (QStringList{QStringLiteral("folder.htm"), QStringLiteral("pipe")}));
    }

    void missingFileIsUnreadable()
    {
        QTemporaryDir dir;
        try {
            readTextFile(dir.filePath(QStringLiteral("no.htm")), true);
            QFAIL("read");
        } catch (const FileError &e) {
            QCOMPARE(e.kind(), FileError::Unreadable);
        }
    }

    void writeReplacesWholeAndKeepsPermissions()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.htm"));
        writeBytes(path, QByteArray(5000, 'x'));
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        writeFileAtomically(path, "short\r\n");
        QCOMPARE(readBytes(path), QByteArray("short\r\n"));
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
        QCOMPARE(st.st_mode & 07777, mode_t(0640));
        writeFileAtomically(dir.filePath(QStringLiteral("new.htm")), QByteArray());
        QCOMPARE(readBytes(dir.filePath(QStringLiteral("new.htm"))), QByteArray());
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{QStringLiteral("a.htm"), QStringLiteral("new.htm")}));
    }

    void writeIntoAMissingFolderFails()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("plain.txt"));
        writeBytes(file, "keep");
        for (const QString &path : {dir.filePath(QStringLiteral("none/a.htm")), file + QStringLiteral("/a.htm")}) {
            try {
                writeFileAtomically(path, "x");
                QFAIL(qPrintable(path));
            } catch (const FileError &e) {
                QCOMPARE(e.kind(), FileError::WriteFailed);
                QCOMPARE(e.message(), QStringLiteral("ファイル") + path + QStringLiteral("に保存できません\r\n保存先のフォルダーがありません"));
            }
        }
        QCOMPARE(readBytes(file), QByteArray("keep"));
    }

    // Another program's bytes show even where size, times and identity stay, at any
    // place of the file (it is read back through a buffer of 1 MB).
    void changedSinceReadsTheBytes_data()
    {
        QTest::addColumn<qsizetype>("size");
        QTest::addColumn<qsizetype>("changedAt"); // -1: the bytes stay
        QTest::addColumn<bool>("keepTimes");
        QTest::addColumn<bool>("changed");
        const qsizetype big = 3 * 1024 * 1024 + 17;
        QTest::newRow("small, untouched") << qsizetype(20) << qsizetype(-1) << true << false;
        QTest::newRow("small, a byte other, times kept") << qsizetype(20) << qsizetype(19) << true << true;
        QTest::newRow("large, untouched") << big << qsizetype(-1) << true << false;
        QTest::newRow("large, same bytes written back, times kept") << big << qsizetype(-2) << true << false;
        QTest::newRow("large, a byte after the first megabyte") << big << qsizetype(1024 * 1024 + 5) << true << true;
        QTest::newRow("large, the last byte") << big << big - 1 << true << true;
        QTest::newRow("large, same bytes, touched") << big << qsizetype(-2) << false << true;
    }
    void changedSinceReadsTheBytes()
    {
        QFETCH(qsizetype, size);
        QFETCH(qsizetype, changedAt);
        QFETCH(bool, keepTimes);
        QFETCH(bool, changed);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("page.htm"));
        QByteArray bytes(size, Qt::Uninitialized);
        for (qsizetype i = 0; i < size; ++i)
            bytes[i] = char('a' + i % 23);
        writeBytes(path, bytes);
        // Times a little in the past, so that a touch shows on any file system.
        const struct timespec past[2] = {{1000000000, 5}, {1000000000, 5}};
        QCOMPARE(utimensat(AT_FDCWD, QFile::encodeName(path).constData(), past, 0), 0);
        const FileStamp stamp = stampOf(path, bytes);
        QVERIFY(!changedSince(path, stamp));
        if (changedAt != -1) {
            QByteArray theirs = bytes;
            if (changedAt >= 0)
                theirs[changedAt] = 'Z';
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QCOMPARE(f.write(theirs), theirs.size());
            f.close();
            const struct timespec now[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
            QCOMPARE(utimensat(AT_FDCWD, QFile::encodeName(path).constData(), keepTimes ? past : now, 0), 0);
        }
        QCOMPARE(changedSince(path, stamp), changed);
        // The stamp of a file read is the one its check reads back (hashed whole there,
        // through the buffer here).
        QVERIFY(!changedSince(path, readTextFile(path, true).stamp));
    }

    // The hash is kept in recovery records across runs: its values never change.
    // (Values of the reference XXH64, seed 0.)
    void contentHashIsFixed_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<quint64>("hash");
        QByteArray stripes;
        for (int i = 0; i < 3; ++i)
            for (int c = 0; c < 256; ++c)
                stripes += char(c);
        QTest::newRow("empty") << QByteArray() << quint64(0xef46db3751d8e999ULL);
        QTest::newRow("one byte") << QByteArray("a") << quint64(0xd24ec4f1a98c6e5bULL);
        QTest::newRow("three bytes") << QByteArray("abc") << quint64(0x44bc2cf5ad770999ULL);
        QTest::newRow("8 + 4 + 1 tail bytes") << QByteArray("<p>\x93\xfa\x96\x7b</p>\r\n") << quint64(0x16afd9b174cbff13ULL);
        QTest::newRow("stripes and a tail") << stripes + "tail!" << quint64(0x26bbff34e506daffULL);
    }
    void contentHashIsFixed()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(quint64, hash);
        QCOMPARE(QString::number(contentHash(bytes), 16), QString::number(hash, 16));
    }
};

QTEST_GUILESS_MAIN(TextFileTest)
#include "test_textfile.moc"
