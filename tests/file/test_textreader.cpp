// Reading a file into lines a part at a time gives what reading it whole gives: the
// same text, encoding, line ends, bytes kept as read, stamp and errors, wherever the
// parts are cut.

#include "file/bufferedreader.h"
#include "file/filestamp.h"
#include "file/originaltext.h"
#include "file/textreader.h"
#include "file/textwriter.h"

#include "base/messages.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vorni;

Q_DECLARE_METATYPE(vorni::TextEncoding)
Q_DECLARE_METATYPE(vorni::LineEnd)

namespace {

constexpr int kAuto = -1;

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

QByteArray golden(const QString &name)
{
    QFile f(QDir(QStringLiteral(VORNI_GOLDEN_DIR)).filePath(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

std::optional<TextEncoding> given(int encoding)
{
    return encoding == kAuto ? std::nullopt : std::optional(TextEncoding(encoding));
}

DecodedText readWhole(const QString &path, int encoding)
{
    return encoding == kAuto ? readTextFile(path, true) : readTextFileAs(path, TextEncoding(encoding), true);
}

// The error a read throws, or none.
template<typename Read>
std::optional<FileError> errorOf(Read read)
{
    try {
        read();
    } catch (const FileError &e) {
        return e;
    }
    return std::nullopt;
}

// The same text and all that goes with it as the whole-file reader gives.
void compareWithWholeRead(const QString &path, int encoding, qsizetype partBytes)
{
    const DecodedText whole = readWhole(path, encoding);
    const BufferedText parts = readTextFileInto(path, given(encoding), {}, ReadTuning{partBytes});
    QCOMPARE(parts.buffer.checkInvariants(), QString());
    QCOMPARE(parts.buffer.joined(u"\n"), whole.text);
    QCOMPARE(parts.encoding, whole.encoding);
    QCOMPARE(parts.lineEnd, whole.lineEnd);
    QCOMPARE(parts.mixedLineEnds, whole.mixedLineEnds);
    QCOMPARE(bool(parts.original), bool(whole.original));
    if (whole.original) {
        const OriginalText &a = *parts.original, &b = *whole.original;
        QCOMPARE(a.encoding, b.encoding);
        QCOMPARE(a.text, b.text);
        QCOMPARE(a.bytes, b.bytes);
        QCOMPARE(a.lines.size(), b.lines.size());
        for (qsizetype i = 0; i < a.lines.size(); ++i) {
            QCOMPARE(a.lines[i].textBegin, b.lines[i].textBegin);
            QCOMPARE(a.lines[i].textLength, b.lines[i].textLength);
            QCOMPARE(a.lines[i].byteBegin, b.lines[i].byteBegin);
            QCOMPARE(a.lines[i].byteLength, b.lines[i].byteLength);
            QCOMPARE(a.lines[i].startShift, b.lines[i].startShift);
            QCOMPARE(a.lines[i].endShift, b.lines[i].endShift);
        }
    }
    // Saved unchanged, the text comes out as the whole reader's does.
    const QString text = parts.buffer.joined(u"\n");
    QCOMPARE(encodeDocument(text, parts.encoding, parts.lineEnd, parts.original.get()),
             encodeDocument(whole.text, whole.encoding, whole.lineEnd, whole.original.get()));
    QVERIFY(sameStamp(parts.stamp, whole.stamp));
    QVERIFY(parts.stamp.contentHash.has_value());
    QCOMPARE(parts.stamp.contentHash, whole.stamp.contentHash);
}

// CP932 and ASCII lines, some long, as a page that is larger than several parts.
QByteArray largePage(const QByteArray &lineEnd)
{
    QByteArray bytes;
    for (int i = 0; bytes.size() < 5 * 1024 * 1024 + 123; ++i) {
        bytes += "<p>\x93\xfa\x96\x7b\x8c\xea " + QByteArray::number(i) + " \x82\xa0\x82\xa2</p>";
        if (i % 1000 == 999)
            bytes += QByteArray(100000, 'x');
        bytes += lineEnd;
    }
    return bytes;
}

} // namespace

class TextReaderTest : public QObject
{
    Q_OBJECT
private slots:
    void sameAsWholeRead_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("encoding");
        const QStringList files = QDir(QStringLiteral(VORNI_GOLDEN_DIR)).entryList({QStringLiteral("*.htm")}, QDir::Files);
        QVERIFY(files.size() >= 15);
        const QMap<QString, TextEncoding> named{{QStringLiteral("cp932"), TextEncoding::Cp932},
                                                {QStringLiteral("eucjp"), TextEncoding::EucJp},
                                                {QStringLiteral("iso2022jp"), TextEncoding::Iso2022Jp},
                                                {QStringLiteral("utf8"), TextEncoding::Utf8},
                                                {QStringLiteral("utf8bom"), TextEncoding::Utf8Bom}};
        for (const QString &file : files) {
            const QByteArray bytes = golden(file);
            QVERIFY(bytes.size() > 100);
            QTest::addRow("%s", qPrintable(file)) << bytes << kAuto;
            QTest::addRow("%s as its own encoding", qPrintable(file)) << bytes << int(named.value(file.section(u'-', 1, 1)));
        }
        QTest::newRow("empty") << QByteArray() << kAuto;
        QTest::newRow("empty as UTF-8") << QByteArray() << int(TextEncoding::Utf8Bom);
        QTest::newRow("empty as ISO-2022-JP") << QByteArray() << int(TextEncoding::Iso2022Jp);
        QTest::newRow("BOM alone") << QByteArray("\xEF\xBB\xBF") << kAuto;
        QTest::newRow("no final line break") << QByteArray("<p>\r\n\x93\xfa\x96\x7b</p>") << kAuto;
        QTest::newRow("CR LF at every cut") << QByteArray("ab\r\ncd\r\nef\r\n\r\n") << kAuto;
        QTest::newRow("lone CRs") << QByteArray("ab\rcd\r\ref") << kAuto;
        QTest::newRow("mixed line ends, CP932") << QByteArray("\x93\xfa\r\n\x96\x7b\n\x8c\xea\r") << kAuto;
        QTest::newRow("mixed line ends, UTF-8") << QByteArray("\xe6\x97\xa5\r\n\xe6\x9c\xac\n") << kAuto;
        // ≒ as NEC row 13 writes it (87 90); a fresh encoding writes 81 E0.
        QTest::newRow("CP932 code of another spelling") << QByteArray("a b\n\x87\x90 c\n") << kAuto;
        QTest::newRow("CP932 kanji beside spaces") << QByteArray("\x93\xfa \x96\x7b\t\x8c\xea \x82\xa0\x82\xa2 x") << kAuto;
        QTest::newRow("one long CP932 line") << QByteArray("\x93\xfa\x96\x7b \x8c\xea").repeated(40) << kAuto;
        // No byte that may end a part: the part grows until one comes, here the end.
        QTest::newRow("nowhere to cut") << QByteArray("\x93\xfa\x96\x7b\x8c\xea").repeated(40) << kAuto;
        // JIS X 0208 stays in use across the line end and the space: the second line
        // and the word after the space start without an escape of their own.
        QTest::newRow("ISO-2022-JP shift across lines") << QByteArray("a\x1b$B$3$s\n$K$A $O\x1b(B\nb\n") << kAuto;
        QTest::newRow("ISO-2022-JP shift across lines, as ISO-2022-JP")
            << QByteArray("a\x1b$B$3$s\n$K$A $O\x1b(B\nb\n") << int(TextEncoding::Iso2022Jp);
        QTest::newRow("ISO-2022-JP Roman across lines") << QByteArray("\x1b$B$3\x1b(J\\~\n\\~ \x1b(B\\~\n") << kAuto;
        QTest::newRow("ISO-2022-JP closing escape at the end") << QByteArray("x\n\x1b$B$3$s\x1b(B") << kAuto;
        QTest::newRow("ISO-2022-JP not closed") << QByteArray("x\n\x1b$B$3$s\n") << kAuto;
        // Escapes that are no ISO-2022-JP: the 7-bit bytes are CP932 then.
        QTest::newRow("an escape between CR and LF") << QByteArray("\x1b$B$3\r\x1b(B\nx\n") << kAuto;
        QTest::newRow("ISO-2022-JP with a terminal escape") << QByteArray("\x1b$B$3\x1b(B\n\x1b[0m\n") << kAuto;
        // Parts that read best apart in one encoding in a file of another.
        QTest::newRow("UTF-8-looking line in a CP932 file") << QByteArray("\x93\xfa\x96\x7b\x8c\xea\ncaf\xc3\xa9\n") << kAuto;
        QTest::newRow("UTF-8 line, then CP932") << QByteArray("caf\xc3\xa9\n\x93\xfa\x96\x7b\x8c\xea\n") << kAuto;
        QTest::newRow("EUC-JP kana, then kanji that read as CP932 too")
            << QByteArray("\xa4\xa2\xa4\xa4\xa4\xa6\n\xe0\xa1\xe0\xa2\n") << kAuto;
        QTest::newRow("EUC-JP kanji that read as CP932 too, then kana")
            << QByteArray("\xe0\xa1\xe0\xa2\n\xa4\xa2\xa4\xa4\xa4\xa6\n") << kAuto;
        QTest::newRow("CP932 half-width katakana, also EUC-JP") << QByteArray("\xcc\xa7\n\xb2\xd9\n") << kAuto;
        QTest::newRow("EUC-JP where CP932 needs the private-use area") << QByteArray("\xf0\xa1\n\xb0\xa1\n") << kAuto;
        QTest::newRow("EUC-JP JIS X 0212 and half-width") << QByteArray("\xa4\xa2\n\x8f\xb0\xa1 \x8e\xb1\n") << kAuto;
        QTest::newRow("EUC-JP bytes read as CP932") << QByteArray("\xa4\xa2\xa4\xa4\n") << int(TextEncoding::Cp932);
        QTest::newRow("U+2029 from UTF-8 in CP932's place") << QByteArray("a\xe2\x80\xa9\nb\r\n") << kAuto;
        QTest::newRow("BOM inside UTF-8") << QByteArray("\xEF\xBB\xBFx\n\xEF\xBB\xBFy\n") << kAuto;
    }
    // Every part size cuts the rows in other places; one byte cuts after every byte
    // that may end a part.
    void sameAsWholeRead()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, encoding);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("page.htm"));
        writeBytes(path, bytes);
        for (qsizetype partBytes : {qsizetype(1), qsizetype(2), qsizetype(3), qsizetype(7), qsizetype(64), qsizetype(1) << 20}) {
            compareWithWholeRead(path, encoding, partBytes);
            if (QTest::currentTestFailed())
                QFAIL(qPrintable(QStringLiteral("with parts of %1 bytes").arg(partBytes)));
        }
    }

    // Files of several parts at the size the program reads with.
    void largeFileSameAsWholeRead_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("CP932, CR LF") << largePage("\r\n");
        QTest::newRow("CP932, mixed line ends") << largePage("\r\n") + largePage("\n");
        QTest::newRow("CP932 with a code of another spelling") << largePage("\n") + "\x87\x90\n";
        QTest::newRow("UTF-8") << QString::fromLocal8Bit(largePage("\n")).toUtf8();
        QByteArray late = largePage("\n");
        late += "caf\xc3\xa9\n";
        QTest::newRow("UTF-8 at the end of a CP932 file") << late;
    }
    void largeFileSameAsWholeRead()
    {
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("large.htm"));
        writeBytes(path, bytes);
        compareWithWholeRead(path, kAuto, ReadTuning().partBytes);
    }

    void badBytesAreRefusedAlike_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("encoding");
        QTest::newRow("0xFF") << QByteArray("ab\xff") << kAuto;
        QTest::newRow("bad trail") << QByteArray("\x82\x20") << kAuto;
        QTest::newRow("lead at the end") << QByteArray("a\n\x82") << kAuto;
        QTest::newRow("bad UTF-8 after a BOM") << QByteArray("\xEF\xBB\xBF\n\x82\xa0") << kAuto;
        QTest::newRow("bad bytes far into the file") << QByteArray("abc \n").repeated(200) + "\xff\n" + QByteArray("x\n").repeated(50) << kAuto;
        QTest::newRow("good in one part, bad in another") << QByteArray("\x93\xfa\n\xff\n") << kAuto;
        QTest::newRow("CP932 as UTF-8") << QByteArray("a\n\x93\xfa\x96\x7b\n") << int(TextEncoding::Utf8);
        QTest::newRow("CP932 as UTF-8 with BOM") << QByteArray("\xEF\xBB\xBF\n\x93\xfa\n") << int(TextEncoding::Utf8);
        QTest::newRow("CP932 as EUC-JP") << QByteArray("a\n\x93\xfa\x96\x7b\n") << int(TextEncoding::EucJp);
        // "日本語" in UTF-8: its last lead byte meets the CR.
        QTest::newRow("UTF-8 as CP932") << QByteArray("a\n\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\r\n") << int(TextEncoding::Cp932);
        QTest::newRow("CP932 as ISO-2022-JP") << QByteArray("a\n\x93\xfa\n") << int(TextEncoding::Iso2022Jp);
        QTest::newRow("escape cut at the end, as ISO-2022-JP") << QByteArray("a\n\x1b$") << int(TextEncoding::Iso2022Jp);
    }
    void badBytesAreRefusedAlike()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, encoding);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("bad.htm"));
        writeBytes(path, bytes);
        const std::optional<FileError> whole = errorOf([&] { readWhole(path, encoding); });
        QVERIFY(whole);
        QCOMPARE(whole->kind(), FileError::BadBytes);
        for (qsizetype partBytes : {qsizetype(1), qsizetype(5), qsizetype(1) << 20}) {
            const std::optional<FileError> parts = errorOf([&] { readTextFileInto(path, given(encoding), {}, ReadTuning{partBytes}); });
            QVERIFY(parts);
            QCOMPARE(parts->kind(), whole->kind());
            QCOMPARE(parts->message(), whole->message());
        }
    }

    void filesThatAreNotReadAreRefusedAlike()
    {
        QTemporaryDir dir;
        const QString fifo = dir.filePath(QStringLiteral("pipe"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        const QString folder = dir.filePath(QStringLiteral("folder.htm"));
        QVERIFY(QDir().mkdir(folder));
        // Sparse: the size is refused before a byte is read.
        const QString huge = dir.filePath(QStringLiteral("huge.htm"));
        {
            QFile f(huge);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.resize(kMaxTextFileBytes + 1));
        }
        const QString missing = dir.filePath(QStringLiteral("missing.htm"));
        const struct
        {
            QString path;
            FileError::Kind kind;
            QString message;
        } rows[] = {
            {fifo, FileError::NotRegularFile, messages::fileNotRegular(fifo)},
            {folder, FileError::NotRegularFile, messages::fileNotRegular(folder)},
            {QStringLiteral("/dev/null"), FileError::NotRegularFile, messages::fileNotRegular(QStringLiteral("/dev/null"))},
            {huge, FileError::TooLarge, messages::fileTooLarge(huge, 1024)},
            {missing, FileError::Unreadable, messages::fileMissing(missing)},
        };
        for (const auto &row : rows) {
            const std::optional<FileError> whole = errorOf([&] { readTextFile(row.path, true); });
            const std::optional<FileError> parts = errorOf([&] { readTextFileInto(row.path, std::nullopt); });
            const std::optional<FileError> partsAs = errorOf([&] { readTextFileInto(row.path, TextEncoding::Utf8); });
            QVERIFY2(whole && parts && partsAs, qPrintable(row.path));
            QCOMPARE(whole->kind(), row.kind);
            QCOMPARE(whole->message(), row.message);
            QCOMPARE(parts->kind(), row.kind);
            QCOMPARE(parts->message(), row.message);
            QCOMPARE(partsAs->kind(), row.kind);
            QCOMPARE(partsAs->message(), row.message);
        }
    }

    // The callback hears the bytes done and the size; once it says stop it is not
    // called again and the read throws ReadCancelled with no job of it running.
    void progressAndCancel_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("encoding");
        QTest::addColumn<int>("stopAtCall"); // 0: never
        const QByteArray cp932 = QByteArray("<p>\x93\xfa\x96\x7b\x8c\xea</p>\r\n").repeated(2000);
        const QByteArray iso = QByteArray("<p>\x1b$B$3$s\x1b(B</p>\n").repeated(2000);
        QTest::newRow("CP932, to the end") << cp932 << kAuto << 0;
        QTest::newRow("CP932, stopped at once") << cp932 << kAuto << 1;
        QTest::newRow("CP932, stopped midway") << cp932 << kAuto << 20;
        QTest::newRow("ISO-2022-JP, to the end") << iso << kAuto << 0;
        // The ISO-2022-JP reading comes after a first look at every part.
        QTest::newRow("ISO-2022-JP, stopped in its own reading") << iso << kAuto << 40;
        QTest::newRow("ISO-2022-JP as such, stopped midway") << iso << int(TextEncoding::Iso2022Jp) << 10;
    }
    void progressAndCancel()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, encoding);
        QFETCH(int, stopAtCall);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("page.htm"));
        writeBytes(path, bytes);
        std::mutex mutex;
        int calls = 0;
        int callsAfterStop = 0;
        qint64 lastDone = 0;
        bool ordered = true;
        const auto progress = [&](qint64 done, qint64 total) {
            std::lock_guard lock(mutex);
            if (stopAtCall > 0 && calls >= stopAtCall)
                ++callsAfterStop;
            ++calls;
            ordered = ordered && done >= lastDone && done <= total && total == bytes.size();
            lastDone = done;
            return calls != stopAtCall;
        };
        bool cancelled = false;
        try {
            const BufferedText text = readTextFileInto(path, given(encoding), progress, ReadTuning{1024});
            QCOMPARE(text.buffer.joined(u"\n"), readWhole(path, encoding).text);
        } catch (const ReadCancelled &) {
            cancelled = true;
        }
        QCOMPARE(cancelled, stopAtCall > 0);
        QVERIFY(calls >= std::max(stopAtCall, 1));
        QVERIFY(ordered);
        QCOMPARE(callsAfterStop, 0);
        if (!cancelled)
            QCOMPARE(lastDone, qint64(bytes.size()));
        // Nothing of the read goes on: had a job outlived it, the pool would still
        // hold it here (and the sanitizers' run would see it touch freed memory).
        QThreadPool::globalInstance()->waitForDone();
        QCOMPARE(callsAfterStop, 0);
    }

    // A file rewritten while it is read (here by the callback, once every part has
    // been seen) is read again from its start: the result is the new file's.
    void fileRewrittenWhileReadIsReadAgain()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("page.htm"));
        // Mixed line ends: the bytes as read are kept, so the file is read once more.
        const QByteArray before = QByteArray("\x93\xfa\r\n\x96\x7b\n").repeated(300);
        const QByteArray after = QByteArray("\x8c\xea\r\n\x82\xa0\n").repeated(300);
        writeBytes(path, before);
        bool rewritten = false;
        const auto progress = [&](qint64 done, qint64 total) {
            if (!rewritten && done == total) {
                rewritten = true;
                QFile f(path);
                if (f.open(QIODevice::ReadWrite))
                    f.write(after);
            }
            return true;
        };
        const BufferedText text = readTextFileInto(path, std::nullopt, progress, ReadTuning{64});
        QVERIFY(rewritten);
        const DecodedText whole = readTextFile(path, true);
        QCOMPARE(text.buffer.joined(u"\n"), whole.text);
        QVERIFY(text.original);
        QCOMPARE(text.original->bytes, after);
        QCOMPARE(text.stamp.contentHash, whole.stamp.contentHash);
    }
};

QTEST_GUILESS_MAIN(TextReaderTest)
#include "test_textreader.moc"
