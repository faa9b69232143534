#include "file/linelist.h"
#include "file/textformat.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace vorni;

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

} // namespace

class LineListTest : public QObject
{
    Q_OBJECT
private slots:
    void reading_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("empty file") << QByteArray() << QStringList();
        QTest::newRow("CR LF after every line") << QByteArray("a\r\nb\r\n") << QStringList{"a", "b"};
        QTest::newRow("last line without a line end") << QByteArray("a\r\nb") << QStringList{"a", "b"};
        QTest::newRow("lone CR ends a line") << QByteArray("a\rb\r") << QStringList{"a", "b"};
        QTest::newRow("lone LF stays in the entry") << QByteArray("a\nb\r\nc\n") << QStringList{"a\nb", "c\n"};
        QTest::newRow("LF-only file is one entry") << QByteArray("a\nb\nc\n") << QStringList{"a\nb\nc\n"};
        QTest::newRow("empty lines skipped") << QByteArray("\r\n\r\na\r\n\r\r\nb\r\n\r\n") << QStringList{"a", "b"};
        QTest::newRow("blank slot kept") << QByteArray(" \r\nx\r\n \r\n") << QStringList{" ", "x", " "};
        QTest::newRow("blanks inside kept") << QByteArray("  a b \r\n") << QStringList{"  a b "};
        QTest::newRow("CP932") << QByteArray("\x82\xa0\r\n\x83\x5c\r\n") << QStringList{"あ", "ソ"};
        QTest::newRow("UTF-8 with BOM") << QByteArray("\xef\xbb\xbf/h/\xc3\xbc.htm\r\n") << QStringList{"/h/ü.htm"};
    }
    void reading()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, entries);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("VorniR.Dat"));
        writeBytes(path, bytes);
        QStringList list{QStringLiteral("kept")};
        LoadLineList(path, list);
        // The list is appended to, not emptied first.
        QCOMPARE(list, QStringList{QStringLiteral("kept")} + entries);
    }

    void unreadableFilesAddNothing()
    {
        QTemporaryDir dir;
        QStringList list{QStringLiteral("x")};
        LoadLineList(dir.filePath(QStringLiteral("missing.Dat")), list);
        QVERIFY(QDir().mkdir(dir.filePath(QStringLiteral("folder.Dat"))));
        LoadLineList(dir.filePath(QStringLiteral("folder.Dat")), list);
        const QString fifo = dir.filePath(QStringLiteral("fifo.Dat"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        LoadLineList(fifo, list);
        QCOMPARE(list, QStringList{QStringLiteral("x")});
    }

    // Each line is decoded on its own: a bad one keeps its place and its bytes, and the
    // others stay. Written back, the file is what it was.
    void undecodableLinesKeepTheirBytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("entries"); // "#hex" stands for an undecoded line
        QTest::newRow("fourth of five") << QByteArray("/a.htm\r\n/b.htm\r\n/c.htm\r\n/\xff\xfe.htm\r\n/e.htm\r\n")
                                        << QStringList{"/a.htm", "/b.htm", "/c.htm", "#2fff fe2e68746d", "/e.htm"};
        QTest::newRow("CP932 beside a bad line") << QByteArray("\x82\xa0\r\n\x82\x20\r\n\x83\x5c\r\n")
                                                 << QStringList{"あ", "#8220", "ソ"};
        QTest::newRow("bad line after a BOM") << QByteArray("\xef\xbb\xbf/\xc3\xbc\r\n\xff\r\n/x\r\n")
                                              << QStringList{"/ü", "#ff", "/x"};
        QTest::newRow("only bad lines") << QByteArray("\xff\r\n\x80\r\n") << QStringList{"#ff", "#80"};
    }
    void undecodableLinesKeepTheirBytes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, entries);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("VorniR.Dat"));
        writeBytes(path, bytes);
        QStringList list;
        LoadLineList(path, list);
        QCOMPARE(list.size(), entries.size());
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (entries[i].startsWith(QLatin1Char('#'))) {
                QVERIFY2(isUndecodedLine(list[i]) && isEmptySlot(list[i]), qPrintable(QString::number(i)));
                QCOMPARE(list[i], undecodedLine(QByteArray::fromHex(entries[i].mid(1).toLatin1())));
            } else {
                QCOMPARE(list[i], entries[i]);
                QVERIFY(!isUndecodedLine(list[i]));
            }
        }
        const QString again = dir.filePath(QStringLiteral("again.Dat"));
        SaveLineList(again, list);
        QCOMPARE(readBytes(again), bytes);
        // A new entry at the top changes nothing below it.
        list.prepend(QStringLiteral("/new.htm"));
        SaveLineList(again, list);
        const QByteArray bom("\xef\xbb\xbf");
        QCOMPARE(readBytes(again), bytes.startsWith(bom) ? bom + "/new.htm\r\n" + bytes.sliced(3) : "/new.htm\r\n" + bytes);
    }

    void writingIsByteExact_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty list, empty file") << QStringList() << QByteArray();
        QTest::newRow("one path") << QStringList{"C:\\a.htm"} << QByteArray("C:\\a.htm\r\n");
        QTest::newRow("blank slots and Japanese") << QStringList{"abc", " ", "日本"}
                                                  << QByteArray("abc\r\n \r\n\x93\xfa\x96\x7b\r\n");
        QTest::newRow("entry written as held") << QStringList{"a\nb", ""} << QByteArray("a\nb\r\n\r\n");
        // A name that Shift-JIS cannot hold is kept whole in UTF-8, marked by a BOM.
        QTest::newRow("entry beyond CP932") << QStringList{"/h/ü.htm", "あ"}
                                            << QByteArray("\xef\xbb\xbf/h/\xc3\xbc.htm\r\n\xe3\x81\x82\r\n");
    }
    void writingIsByteExact()
    {
        QFETCH(QStringList, entries);
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("VorniP.Dat"));
        writeBytes(path, "old contents that are longer\r\n");
        SaveLineList(path, entries);
        QCOMPARE(readBytes(path), bytes);
        // What was written reads back, less the empty entries.
        QStringList back;
        LoadLineList(path, back);
        QStringList expected = entries;
        expected.removeAll(QString());
        QCOMPARE(back, expected);
    }

    void failedWriteLeavesTheOldFile()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("VorniR.Dat"));
        QVERIFY(QDir().mkdir(folder));
        QVERIFY_THROWS_EXCEPTION(FileError, SaveLineList(folder, {QStringLiteral("a")}));
        QVERIFY(QFileInfo(folder).isDir());
        const QString blocked = dir.filePath(QStringLiteral("plain"));
        writeBytes(blocked, "keep");
        QVERIFY_THROWS_EXCEPTION(FileError, SaveLineList(blocked + QStringLiteral("/VorniR.Dat"), {QStringLiteral("a")}));
        QCOMPARE(readBytes(blocked), QByteArray("keep"));
    }

    void fileExists()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("a.htm"));
        writeBytes(file, "");
        QVERIFY(FileExists(file));
        QVERIFY(!FileExists(dir.filePath(QStringLiteral("b.htm"))));
        QVERIFY(!FileExists(dir.path()));
        QVERIFY(!FileExists(QString()));
        const QString fifo = dir.filePath(QStringLiteral("fifo"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QVERIFY(!FileExists(fifo));
        QVERIFY(!FileExists(QStringLiteral("/dev/null")));
    }
};

QTEST_GUILESS_MAIN(LineListTest)
#include "test_linelist.moc"
