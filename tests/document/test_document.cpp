// The document alone, without a window or any widget: files read, touched (or not)
// through the document, saved, and the bytes on disk compared: an unchanged save
// writes back what was read, an edit changes only what was edited.

#include "base/messages.h"
#include "codec/cp932.h"
#include "document/document.h"
#include "file/filestamp.h"
#include "file/textformat.h"
#include "file/textreader.h"
#include "iconvtext.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace vorni;
using namespace vorni::test;

namespace {

QByteArray sjis(const QString &text) { return iconvFromUtf8("CP932", text); }
QByteArray euc(const QString &text) { return iconvFromUtf8("EUC-JP", text); }
QByteArray jis(const QString &text) { return iconvFromUtf8("ISO-2022-JP", text); }

// Every valid CP932 code, 32 to a line, CR LF between lines; NUL, CR and LF apart.
QByteArray everyCp932Code()
{
    QByteArray bytes;
    int onLine = 0;
    auto add = [&](int code) {
        if (code < 0x100) {
            bytes += char(code);
        } else {
            bytes += char(code >> 8);
            bytes += char(code & 0xFF);
        }
        if (++onLine == 32) {
            bytes += "\r\n";
            onLine = 0;
        }
    };
    const Cp932 &table = Cp932::instance();
    for (int b = 1; b < 0x100; ++b)
        if (b != '\r' && b != '\n' && table.charOf(b) >= 0)
            add(b);
    for (int code = 0x8100; code <= 0xFFFF; ++code)
        if (table.charOf(code) >= 0)
            add(code);
    return bytes;
}

// Every code glibc's EUC-JP reads (JIS X 0208, half-width katakana, JIS X 0212),
// 32 to a line, LF between lines.
QByteArray everyEucJpCode()
{
    iconv_t cd = iconv_open("UTF-16LE", "EUC-JP");
    QByteArray bytes;
    int onLine = 0;
    auto tryCode = [&](const QByteArray &code) {
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char out[16];
        char *inPtr = const_cast<char *>(code.constData());
        size_t inLeft = size_t(code.size());
        char *outPtr = out;
        size_t outLeft = sizeof out;
        if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == size_t(-1) || inLeft != 0)
            return;
        bytes += code;
        if (++onLine == 32) {
            bytes += '\n';
            onLine = 0;
        }
    };
    for (int a = 0xA1; a <= 0xFE; ++a) {
        for (int b = 0xA1; b <= 0xFE; ++b) {
            const char two[] = {char(a), char(b)};
            const char three[] = {char(0x8F), char(a), char(b)};
            tryCode(QByteArray(two, 2));
            tryCode(QByteArray(three, 3));
        }
    }
    for (int b = 0xA1; b <= 0xDF; ++b) {
        const char kana[] = {char(0x8E), char(b)};
        tryCode(QByteArray(kana, 2));
    }
    iconv_close(cd);
    return bytes;
}

// Every JIS X 0208 code glibc's ISO-2022-JP reads, 32 to a line, each line shifted in
// with ESC $ B and back with ESC ( B before its CR LF.
QByteArray everyJisCode()
{
    iconv_t cd = iconv_open("UTF-16LE", "ISO-2022-JP");
    QByteArray bytes;
    QByteArray line;
    auto flush = [&] {
        if (!line.isEmpty())
            bytes += "\x1b$B" + line + "\x1b(B\r\n";
        line.clear();
    };
    for (int a = 0x21; a <= 0x7E; ++a) {
        for (int b = 0x21; b <= 0x7E; ++b) {
            const char code[] = {'\x1b', '$', 'B', char(a), char(b)};
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            char out[16];
            char *inPtr = const_cast<char *>(code);
            size_t inLeft = sizeof code;
            char *outPtr = out;
            size_t outLeft = sizeof out;
            if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == size_t(-1) || inLeft != 0)
                continue;
            line += char(a);
            line += char(b);
            if (line.size() == 64)
                flush();
        }
    }
    flush();
    iconv_close(cd);
    return bytes;
}

QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Replaces length characters at contract position pos by text, as a command would.
void replaceAt(Document &d, qsizetype pos, qsizetype length, const QString &text)
{
    d.replace(d.toFlat(pos), d.toFlat(pos + length, true), text);
}

// What the user does before saving, steps apart by '|': "" nothing; "end:TEXT" types
// TEXT at the end; "at:POS:LEN:TEXT" replaces LEN characters at position POS by TEXT.
void act(Document &d, const QString &action)
{
    for (const QString &step : action.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
        if (step.startsWith(QLatin1String("end:"))) {
            replaceAt(d, d.TextLength(), 0, step.mid(4));
        } else if (step.startsWith(QLatin1String("at:"))) {
            const QStringList parts = step.split(QLatin1Char(':'));
            replaceAt(d, parts[1].toLongLong(), parts[2].toLongLong(), parts.mid(3).join(QLatin1Char(':')));
        } else {
            QFAIL(qPrintable(QStringLiteral("no such step: ") + step));
        }
    }
}

QString firstDifference(const QByteArray &onDisk, const QByteArray &after)
{
    qsizetype i = 0;
    while (i < onDisk.size() && i < after.size() && onDisk[i] == after[i])
        ++i;
    return QStringLiteral("first difference at byte %1 of %2/%3: %4 against %5")
        .arg(i)
        .arg(onDisk.size())
        .arg(after.size())
        .arg(QString::fromLatin1(onDisk.mid(i, 8).toHex(' ')), QString::fromLatin1(after.mid(i, 8).toHex(' ')));
}

} // namespace

class DocumentTest : public QObject
{
    Q_OBJECT
private slots:
    void savedAsRead_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<TextEncoding>("encoding");
        QTest::addColumn<LineEnd>("lineEnd");

        const QString hello = QStringLiteral("こんにちは\r\n");
        const QByteArray u(hello.toUtf8());
        QTest::newRow("short UTF-8, unchanged") << u << QString() << u << TextEncoding::Utf8 << LineEnd::CrLf;
        QTest::newRow("short UTF-8, typed at the end")
            << u << QStringLiteral("end:追加") << QStringLiteral("こんにちは\r\n追加").toUtf8() << TextEncoding::Utf8 << LineEnd::CrLf;
        QTest::newRow("two UTF-8 bytes that are CP932 too") << QByteArray("caf\xc3\xa9\r\n") << QString()
                                                            << QByteArray("caf\xc3\xa9\r\n") << TextEncoding::Utf8 << LineEnd::CrLf;
        QByteArray longUtf8;
        for (int i = 0; i < 2000; ++i)
            longUtf8 += QStringLiteral("<p>第%1段落: 日本語の文章と English text ☃</p>\n").arg(i).toUtf8();
        QTest::newRow("long UTF-8, LF, unchanged") << longUtf8 << QString() << longUtf8 << TextEncoding::Utf8 << LineEnd::Lf;
        const QByteArray bom("\xef\xbb\xbf");
        QTest::newRow("UTF-8 with BOM, unchanged") << bom + u << QString() << bom + u << TextEncoding::Utf8Bom << LineEnd::CrLf;
        QTest::newRow("long UTF-8 with BOM, unchanged") << bom + longUtf8 << QString() << bom + longUtf8 << TextEncoding::Utf8Bom
                                                        << LineEnd::Lf;
        QTest::newRow("long UTF-8 with BOM, edited at the start")
            << bom + longUtf8 << QStringLiteral("at:0:3:<P>") << bom + "<P>" + longUtf8.sliced(3) << TextEncoding::Utf8Bom
            << LineEnd::Lf;

        const QByteArray every = everyCp932Code();
        QTest::newRow("every valid CP932 code, unchanged") << every << QString() << every << TextEncoding::Cp932 << LineEnd::CrLf;
        QTest::newRow("every valid CP932 code, typed at the end")
            << every << QStringLiteral("end:新") << every + sjis(QStringLiteral("新")) << TextEncoding::Cp932 << LineEnd::CrLf;

        // The NEC-selected IBM extension, the NEC row 13 and the IBM extension spellings
        // of characters that have a standard code elsewhere.
        const QByteArray dups("\xed\x40\x87\x90\xfa\x4a\r\n\xed\x40 \x87\x90 \xfa\x4a\r\n");
        QTest::newRow("duplicate codes, unchanged") << dups << QString() << dups << TextEncoding::Cp932 << LineEnd::CrLf;
        QTest::newRow("duplicate codes, one typed between them")
            << dups << QStringLiteral("at:1:0:x") << QByteArray("\xed\x40x\x87\x90\xfa\x4a\r\n\xed\x40 \x87\x90 \xfa\x4a\r\n")
            << TextEncoding::Cp932 << LineEnd::CrLf;
        QTest::newRow("duplicate codes, lines swapped")
            << dups << QStringLiteral("at:0:5:") << QByteArray("\xed\x40 \x87\x90 \xfa\x4a\r\n") << TextEncoding::Cp932
            << LineEnd::CrLf;
        // Edits that move a duplicate to another line or place in its line keep its code.
        QTest::newRow("duplicate codes, Enter before one")
            << dups << QStringLiteral("at:1:0:\r\n") << QByteArray("\xed\x40\r\n\x87\x90\xfa\x4a\r\n\xed\x40 \x87\x90 \xfa\x4a\r\n")
            << TextEncoding::Cp932 << LineEnd::CrLf;
        QTest::newRow("duplicate codes, two lines joined")
            << dups << QStringLiteral("at:3:2:") << QByteArray("\xed\x40\x87\x90\xfa\x4a\xed\x40 \x87\x90 \xfa\x4a\r\n")
            << TextEncoding::Cp932 << LineEnd::CrLf;
        QTest::newRow("duplicate codes, edits on both sides of one")
            << dups << QStringLiteral("at:6:1:x|at:8:1:y") << QByteArray("\xed\x40\x87\x90\xfa\x4a\r\n\xed\x40x\x87\x90y\xfa\x4a\r\n")
            << TextEncoding::Cp932 << LineEnd::CrLf;
        QTest::newRow("duplicate codes, new one typed gets the standard code")
            << dups << QStringLiteral("end:") + QString(QChar(0x7E8A)) << dups + QByteArray("\xfa\x5c") << TextEncoding::Cp932
            << LineEnd::CrLf;

        const QByteArray eucBytes = euc(QStringLiteral("<p>日本語のページです。</p>\n<p>ひらがな、カタカナ、漢字</p>\n"));
        const QByteArray everyEuc = everyEucJpCode();
        QTest::newRow("every EUC-JP code, unchanged") << everyEuc << QString() << everyEuc << TextEncoding::EucJp << LineEnd::Lf;
        QTest::newRow("every EUC-JP code, typed at the end")
            << everyEuc << QStringLiteral("end:新") << everyEuc + euc(QStringLiteral("新")) << TextEncoding::EucJp << LineEnd::Lf;
        QTest::newRow("EUC-JP, unchanged") << eucBytes << QString() << eucBytes << TextEncoding::EucJp << LineEnd::Lf;
        QTest::newRow("EUC-JP, typed at the end") << eucBytes << QStringLiteral("end:追加") << eucBytes + euc(QStringLiteral("追加"))
                                                  << TextEncoding::EucJp << LineEnd::Lf;
        const QByteArray jisBytes = jis(QStringLiteral("<p>日本語のページです。</p>\r\n<p>ひらがな、カタカナ</p>\r\n"));
        QTest::newRow("ISO-2022-JP, unchanged") << jisBytes << QString() << jisBytes << TextEncoding::Iso2022Jp << LineEnd::CrLf;
        QTest::newRow("ISO-2022-JP, typed at the end") << jisBytes << QStringLiteral("end:追加")
                                                       << jisBytes + jis(QStringLiteral("追加")) << TextEncoding::Iso2022Jp
                                                       << LineEnd::CrLf;
        const QByteArray everyJis = everyJisCode();
        QTest::newRow("every ISO-2022-JP code, unchanged") << everyJis << QString() << everyJis << TextEncoding::Iso2022Jp
                                                           << LineEnd::CrLf;
        // The older escape ESC $ @ and a shift state carried over a line end.
        const QByteArray oldJis("\x1b$@$3$s\r\n$K$A$O\x1b(B\r\nabc\r\n");
        QTest::newRow("ISO-2022-JP with old escapes, unchanged") << oldJis << QString() << oldJis << TextEncoding::Iso2022Jp
                                                                 << LineEnd::CrLf;
        QTest::newRow("ISO-2022-JP with old escapes, last line edited")
            << oldJis << QStringLiteral("at:9:3:xyz") << QByteArray("\x1b$@$3$s\r\n$K$A$O\x1b(B\r\nxyz\r\n")
            << TextEncoding::Iso2022Jp << LineEnd::CrLf;
        // Kept kanji stay in the older set; new ones go in the standard one.
        QTest::newRow("ISO-2022-JP with old escapes, ASCII typed between kanji")
            << oldJis << QStringLiteral("at:1:0:X") << QByteArray("\x1b$@$3\x1b(BX\x1b$@$s\r\n$K$A$O\x1b(B\r\nabc\r\n")
            << TextEncoding::Iso2022Jp << LineEnd::CrLf;
        QTest::newRow("ISO-2022-JP with old escapes, a kanji typed between kanji")
            << oldJis << QStringLiteral("at:1:0:新") << QByteArray("\x1b$@$3\x1b$B?7\x1b$@$s\r\n$K$A$O\x1b(B\r\nabc\r\n")
            << TextEncoding::Iso2022Jp << LineEnd::CrLf;
        // In JIS X 0201 Roman a letter reads as in ASCII: no shift is needed for it.
        QTest::newRow("ISO-2022-JP, a letter typed into a Roman run")
            << QByteArray("\x1b(Jab\\c\x1b(B\r\n") << QStringLiteral("at:1:0:x") << QByteArray("\x1b(Jaxb\\c\x1b(B\r\n")
            << TextEncoding::Iso2022Jp << LineEnd::CrLf;
        QTest::newRow("ISO-2022-JP with old escapes, lines joined")
            << oldJis << QStringLiteral("at:2:2:") << QByteArray("\x1b$@$3$s$K$A$O\x1b(B\r\nabc\r\n") << TextEncoding::Iso2022Jp
            << LineEnd::CrLf;

        const QByteArray lf = sjis(QStringLiteral("一\n二\n三\n"));
        QTest::newRow("LF, unchanged") << lf << QString() << lf << TextEncoding::Cp932 << LineEnd::Lf;
        QTest::newRow("LF, a line typed") << lf << QStringLiteral("end:四\r\n") << sjis(QStringLiteral("一\n二\n三\n四\n"))
                                          << TextEncoding::Cp932 << LineEnd::Lf;
        const QByteArray cr = sjis(QStringLiteral("一\r二\r三"));
        QTest::newRow("CR, unchanged") << cr << QString() << cr << TextEncoding::Cp932 << LineEnd::Cr;
        const QByteArray crlf = sjis(QStringLiteral("一\r\n二\r\n"));
        QTest::newRow("CR LF, unchanged") << crlf << QString() << crlf << TextEncoding::Cp932 << LineEnd::CrLf;
        const QByteArray utf8Lf = QStringLiteral("一\n二\n").toUtf8();
        QTest::newRow("UTF-8 LF, unchanged") << utf8Lf << QString() << utf8Lf << TextEncoding::Utf8 << LineEnd::Lf;
        const QByteArray utf8Cr = QStringLiteral("一\r二\r").toUtf8();
        QTest::newRow("UTF-8 CR, unchanged") << utf8Cr << QString() << utf8Cr << TextEncoding::Utf8 << LineEnd::Cr;
        QTest::newRow("UTF-8 CR, a line typed") << utf8Cr << QStringLiteral("end:三\r\n") << QStringLiteral("一\r二\r三\r").toUtf8()
                                                << TextEncoding::Utf8 << LineEnd::Cr;
        QTest::newRow("no line end at all") << QByteArray("abc") << QStringLiteral("end:\r\nd") << QByteArray("abc\r\nd")
                                            << TextEncoding::Cp932 << LineEnd::CrLf;
        // The one case where an unchanged save may differ: all line ends become the first kind.
        QTest::newRow("mixed, first LF") << sjis(QStringLiteral("一\n二\r\n三\r四\n")) << QString()
                                         << sjis(QStringLiteral("一\n二\n三\n四\n")) << TextEncoding::Cp932 << LineEnd::Lf;
        QTest::newRow("mixed UTF-8, first CR LF") << QStringLiteral("一\r\n二\n").toUtf8() << QString()
                                                  << QStringLiteral("一\r\n二\r\n").toUtf8() << TextEncoding::Utf8
                                                  << LineEnd::CrLf;
        QTest::newRow("mixed with a duplicate code") << QByteArray("\xed\x40\n\x87\x90\r\n") << QString()
                                                     << QByteArray("\xed\x40\n\x87\x90\n") << TextEncoding::Cp932 << LineEnd::Lf;

        const QByteArray nul("a\0b\r\n\0\r\n", 8);
        QTest::newRow("NUL bytes, unchanged") << nul << QString() << nul << TextEncoding::Cp932 << LineEnd::CrLf;
        QTest::newRow("NUL bytes, typed after") << nul << QStringLiteral("end:c") << nul + "c" << TextEncoding::Cp932
                                                << LineEnd::CrLf;
    }

    void savedAsRead()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, action);
        QFETCH(QByteArray, after);
        QFETCH(TextEncoding, encoding);
        QFETCH(LineEnd, lineEnd);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("page.htm"));
        writeBytes(path, bytes);
        Document d;
        d.load(path);
        QCOMPARE(d.encoding(), encoding);
        QCOMPARE(d.lineEnd(), lineEnd);
        QVERIFY(!d.isModified());
        act(d, action);
        QCOMPARE(d.isModified(), !action.isEmpty());
        d.save(path);
        const QByteArray onDisk = readBytes(path);
        if (onDisk != after)
            QFAIL(qPrintable(firstDifference(onDisk, after)));
        // Saving again without a change writes the same once more.
        d.save(path);
        QCOMPARE(readBytes(path), after);
    }

    // One small page per encoding and line end, kept under tests/golden: read, found
    // to be what it is, and written back byte for byte, unchanged and in a copy.
    void goldenPages_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<TextEncoding>("encoding");
        QTest::addColumn<QString>("charset");
        QTest::addColumn<LineEnd>("lineEnd");
        const struct
        {
            const char *name;
            TextEncoding encoding;
            const char *charset;
        } encodings[] = {{"cp932", TextEncoding::Cp932, "Shift_JIS"},
                         {"utf8", TextEncoding::Utf8, "UTF-8"},
                         {"utf8bom", TextEncoding::Utf8Bom, "UTF-8"},
                         {"eucjp", TextEncoding::EucJp, "EUC-JP"},
                         {"iso2022jp", TextEncoding::Iso2022Jp, "ISO-2022-JP"}};
        const struct
        {
            const char *name;
            LineEnd lineEnd;
        } ends[] = {{"crlf", LineEnd::CrLf}, {"lf", LineEnd::Lf}, {"cr", LineEnd::Cr}};
        for (const auto &e : encodings) {
            for (const auto &l : ends) {
                const QString file = QStringLiteral("page-%1-%2.htm").arg(QLatin1String(e.name), QLatin1String(l.name));
                QTest::newRow(qPrintable(file)) << file << e.encoding << QString::fromLatin1(e.charset) << l.lineEnd;
            }
        }
    }
    void goldenPages()
    {
        QFETCH(QString, file);
        QFETCH(TextEncoding, encoding);
        QFETCH(QString, charset);
        QFETCH(LineEnd, lineEnd);
        const QString golden = QDir(QStringLiteral(VORNI_GOLDEN_DIR)).filePath(file);
        const QByteArray bytes = readBytes(golden);
        QVERIFY2(bytes.size() > 100, qPrintable(golden));
        // The same page in UTF-8 with LF, the reference for the text.
        QString expected = QString::fromUtf8(readBytes(QDir(QStringLiteral(VORNI_GOLDEN_DIR)).filePath(QStringLiteral("page-utf8-lf.htm"))));
        expected.replace(QStringLiteral("charset=UTF-8"), QStringLiteral("charset=") + charset);
        expected.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));

        Document d;
        d.load(golden);
        QCOMPARE(d.encoding(), encoding);
        QCOMPARE(d.lineEnd(), lineEnd);
        QVERIFY(!d.hadMixedLineEnds());
        QCOMPARE(d.Text(), expected);
        QTemporaryDir dir;
        const QString copy = dir.filePath(file);
        d.save(copy);
        QCOMPARE(readBytes(copy), bytes);
        // Read as the user names its encoding, the same.
        Document named;
        named.load(golden, encoding);
        QCOMPARE(named.Text(), expected);
        named.save(copy);
        QCOMPARE(readBytes(copy), bytes);
    }

    // A failed load leaves everything as it was; load and save leave the name alone.
    void loadRefusedLeavesTheDocument()
    {
        QTemporaryDir dir;
        const QString good = dir.filePath(QStringLiteral("good.htm"));
        writeBytes(good, QStringLiteral("一\n二\n").toUtf8());
        Document d;
        d.setFileName(QStringLiteral("NoName.htm"));
        d.load(good);
        QCOMPARE(d.fileName(), QStringLiteral("NoName.htm"));
        replaceAt(d, 0, 0, QStringLiteral("x"));
        const QString bad = dir.filePath(QStringLiteral("bad.htm"));
        writeBytes(bad, QByteArray("a\xff\xfe\x80z"));
        QVERIFY_THROWS_EXCEPTION(FileError, d.load(bad));
        QVERIFY_THROWS_EXCEPTION(FileError, d.load(dir.filePath(QStringLiteral("missing.htm"))));
        QCOMPARE(d.Text(), QStringLiteral("x一\r\n二\r\n"));
        QCOMPARE(d.encoding(), TextEncoding::Utf8);
        QCOMPARE(d.lineEnd(), LineEnd::Lf);
        QVERIFY(d.isModified());
        d.save(dir.filePath(QStringLiteral("other.htm")));
        QCOMPARE(d.fileName(), QStringLiteral("NoName.htm"));
    }

    // canEncode tells of the first character an encoding cannot hold by its line, a
    // long line counting once.
    void canEncodeNamesTheLine_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("line");
        QTest::newRow("short lines") << QStringLiteral("a\nb\n😀\n") << 3;
        QTest::newRow("after a long line") << QString(20000, QLatin1Char('x')) + QStringLiteral("\nb\n😀\n") << 3;
        QTest::newRow("inside a long line") << QStringLiteral("a\n") + QString(9000, QLatin1Char('x')) + QStringLiteral("😀") << 2;
        QTest::newRow("none") << QString(20000, QLatin1Char('x')) << 0;
    }
    void canEncodeNamesTheLine()
    {
        QFETCH(QString, text);
        QFETCH(int, line);
        Document d;
        d.setText(text);
        QCOMPARE(d.lineCount(), text.count(QLatin1Char('\n')) + 1);
        QVERIFY(d.canEncode(TextEncoding::Utf8));
        QString why;
        QCOMPARE(d.canEncode(TextEncoding::Cp932, &why), line == 0);
        if (line > 0)
            QVERIFY2(why.startsWith(QStringLiteral("%1 行目の文字 「😀」(U+1F600) は Shift-JIS で").arg(line)), qPrintable(why));
    }

    // The top of a page as Text() has it, also across and inside long lines and cut
    // between the CR and the LF of a line end.
    void textTopIsTheStartOfText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("length");
        const QString longLine = QString(10000, QLatin1Char('a'));
        QTest::newRow("short lines") << "<!DOCTYPE html>\n<p>x</p>\n" << 20;
        QTest::newRow("shorter than asked") << "<p>x</p>" << 100;
        QTest::newRow("into a long line") << "<!doctype html>\n" + longLine + "\nend" << 9000;
        QTest::newRow("past a long line into the next") << longLine + "\n<p>" << 10003;
        QTest::newRow("empty") << "" << 10;
        QTest::newRow("cut inside a CR LF") << "ab\ncd" << 3;
        QTest::newRow("up to a CR LF") << "ab\ncd" << 2;
        QTest::newRow("empty lines") << "\n\n\nx" << 5;
        QTest::newRow("nothing asked") << "abc" << 0;
    }
    void textTopIsTheStartOfText()
    {
        QFETCH(QString, text);
        QFETCH(int, length);
        Document d;
        d.setText(text);
        QCOMPARE(d.textTop(length), d.Text().left(length));
    }

    // The document's stamp: a change by another program is told only for its own file.
    void changedOnDiskIsTheDocumentsFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.htm"));
        writeBytes(path, "old\r\n");
        Document d;
        d.load(path);
        d.setFileName(path);
        QVERIFY(!d.changedOnDisk(path));
        writeBytes(path, "theirs, longer\r\n");
        QVERIFY(d.changedOnDisk(path));
        QVERIFY(!d.changedOnDisk(dir.filePath(QStringLiteral("b.htm"))));
        d.save(path);
        QVERIFY(!d.changedOnDisk(path));
        writeBytes(path, "again, theirs\r\n");
        d.forgetFile();
        QVERIFY(!d.changedOnDisk(path));
    }

    // Contract positions count a line break as CR LF, flat ones as one character:
    // "ab\r\ncd\r\n\r\nef" is flat "ab|cd||ef" (| one break).
    void contractAndFlatPositions_data()
    {
        QTest::addColumn<qsizetype>("pos");
        QTest::addColumn<qsizetype>("down");
        QTest::addColumn<qsizetype>("up");
        const auto row = [](const char *name, qsizetype pos, qsizetype down, qsizetype up) {
            QTest::newRow(name) << pos << down << up;
        };
        row("start", 0, 0, 0);
        row("inside the first line", 1, 1, 1);
        row("before a CR", 2, 2, 2);
        row("between CR and LF", 3, 2, 3);
        row("after the LF", 4, 3, 3);
        row("before the CR of an empty line's start", 6, 5, 5);
        row("between CR and LF before an empty line", 7, 5, 6);
        row("the empty line", 8, 6, 6);
        row("between CR and LF after the empty line", 9, 6, 7);
        row("the last line", 10, 7, 7);
        row("the end", 12, 9, 9);
        row("past the end", 40, 9, 9);
        row("before the start", -3, 0, 0);
    }
    void contractAndFlatPositions()
    {
        QFETCH(qsizetype, pos);
        QFETCH(qsizetype, down);
        QFETCH(qsizetype, up);
        Document d;
        d.setText(QStringLiteral("ab\ncd\n\nef"));
        QCOMPARE(d.Text(), QStringLiteral("ab\r\ncd\r\n\r\nef"));
        QCOMPARE(d.TextLength(), qsizetype(12));
        QCOMPARE(d.toFlat(pos), down);
        QCOMPARE(d.toFlat(pos, true), up);
        // Back to the contract: the same position unless it lay inside a CR LF or
        // outside the text.
        const qsizetype inside = std::clamp<qsizetype>(pos, 0, d.TextLength());
        if (down == up)
            QCOMPARE(d.fromFlat(down), inside);
        else
            QCOMPARE(d.fromFlat(up) - d.fromFlat(down), qsizetype(2));
    }

    // Every position of a page of many short lines, long lines and empty lines maps
    // there and back, and the line and column agree with a count over Text().
    void positionsRoundTrip()
    {
        QString text;
        for (int i = 0; i < 300; ++i)
            text += QStringLiteral("<p>行%1 😀</p>\n").arg(i) + (i % 37 == 0 ? QStringLiteral("\n\n") : QString())
                    + (i % 101 == 0 ? QString(5000, QLatin1Char('w')) + QStringLiteral("\n") : QString());
        Document d;
        d.setText(text);
        const QString contract = d.Text();
        QCOMPARE(d.TextLength(), contract.size());
        Document::LineColumn expected;
        for (qsizetype pos = 0; pos <= contract.size(); ++pos) {
            const bool middle = pos > 0 && contract[pos - 1] == QLatin1Char('\r');
            const qsizetype flat = d.toFlat(pos);
            if (!middle) {
                QCOMPARE(d.fromFlat(flat), pos);
                QCOMPARE(d.toFlat(pos, true), flat);
                const Document::LineColumn lc = d.lineColumn(pos);
                if (lc.line != expected.line || lc.column != expected.column)
                    QFAIL(qPrintable(QStringLiteral("at %1: %2:%3, counted %4:%5").arg(pos).arg(lc.line).arg(lc.column)
                                         .arg(expected.line).arg(expected.column)));
                if (pos < contract.size() && contract[pos] != QLatin1Char('\r'))
                    QCOMPARE(d.buffer().at(flat), contract[pos]);
            } else {
                QCOMPARE(d.toFlat(pos, true), flat + 1);
                QCOMPARE(d.fromFlat(flat + 1), pos + 1);
            }
            if (pos < contract.size()) {
                if (contract[pos] == QLatin1Char('\n'))
                    expected = {expected.line + 1, 1};
                else if (contract[pos] != QLatin1Char('\r') && !contract[pos].isLowSurrogate())
                    ++expected.column;
            }
        }
        QCOMPARE(d.lineCount(), expected.line);
        QCOMPARE(d.flatText(), QString(text).replace(QLatin1Char('\n'), QChar(0x2029)));
    }

    // Along a line of a million characters the column is counted from the last one
    // asked, both ways, and through edits after it or in lines before; an edit before
    // it or a jump to another line counts afresh.
    void lineColumnAlongAMegabyteLine()
    {
        const QString line = QStringLiteral("abc😀").repeated(200000);
        Document d;
        d.setText(QStringLiteral("first\n") + line + QStringLiteral("\nlast"));
        const qsizetype lineStart = 7; // contract: "first\r\n"
        const auto columnAt = [&](qsizetype offset) {
            const QStringView passed = QStringView(line).first(offset);
            return offset - std::count_if(passed.begin(), passed.end(), [](QChar c) { return c.isLowSurrogate(); }) + 1;
        };
        for (const qsizetype offset : {500000, 999995, 999999, 999996, 5, 750001, 700000, 250000, 1000000, 999000, 0}) {
            const Document::LineColumn lc = d.lineColumn(lineStart + offset);
            QCOMPARE(lc.line, qsizetype(2));
            QCOMPARE(lc.column, columnAt(offset));
        }
        QCOMPARE(d.lineColumn(2).column, qsizetype(3));
        QCOMPARE(d.lineColumn(lineStart + 600000).column, columnAt(600000));
        QCOMPARE(d.lineColumn(lineStart + 1000002).line, qsizetype(3));
        // Two characters typed at the line's start, after the column was counted far in.
        QCOMPARE(d.lineColumn(lineStart + 900000).column, columnAt(900000));
        d.replace(d.toFlat(lineStart), d.toFlat(lineStart), QStringLiteral("😀x"));
        QCOMPARE(d.lineColumn(lineStart + 900003).column, columnAt(900000) + 2);
        d.undo();
        QCOMPARE(d.lineColumn(lineStart + 900000).column, columnAt(900000));
        // Typed at the point counted, then a line put before it and taken away.
        d.replace(d.toFlat(lineStart + 900000), d.toFlat(lineStart + 900000), QStringLiteral("😀"));
        QCOMPARE(d.lineColumn(lineStart + 900002).column, columnAt(900000) + 1);
        d.replace(0, 0, QStringLiteral("new\n"));
        const Document::LineColumn moved = d.lineColumn(lineStart + 5 + 900002);
        QCOMPARE(moved.line, qsizetype(3));
        QCOMPARE(moved.column, columnAt(900000) + 1);
        d.replace(0, 4, QString());
        QCOMPARE(d.lineColumn(lineStart + 900003).column, columnAt(900000) + 2);
        // A character taken from before the point counted.
        d.replace(d.toFlat(lineStart), d.toFlat(lineStart) + 1, QString());
        QCOMPARE(d.lineColumn(lineStart + 900002).column, columnAt(900000) + 1);
    }

    // Inserted text holds '\n' line breaks only, whatever it came with.
    void replaceMakesEveryBreakOne_data()
    {
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("text");
        QTest::newRow("CR LF") << QStringLiteral("1\r\n2") << QStringLiteral("1\r\n2");
        QTest::newRow("lone CR") << QStringLiteral("1\r2") << QStringLiteral("1\r\n2");
        QTest::newRow("lone LF") << QStringLiteral("1\n2") << QStringLiteral("1\r\n2");
        QTest::newRow("LF CR is two") << QStringLiteral("1\n\r2") << QStringLiteral("1\r\n\r\n2");
        QTest::newRow("paragraph separator") << QStringLiteral("1") + QChar(0x2029) + QStringLiteral("2")
                                             << QStringLiteral("1\r\n2");
        QTest::newRow("line separator") << QStringLiteral("1") + QChar(0x2028) + QStringLiteral("2") << QStringLiteral("1\r\n2");
        QTest::newRow("U+FDD0 and U+FDD1 are no breaks")
            << QStringLiteral("1") + QChar(0xFDD0) + QChar(0xFDD1) << QStringLiteral("1") + QChar(0xFFFD) + QChar(0xFFFD);
        QTest::newRow("CR at the end") << QStringLiteral("1\r") << QStringLiteral("1\r\n");
    }
    void replaceMakesEveryBreakOne()
    {
        QFETCH(QString, written);
        QFETCH(QString, text);
        Document d;
        d.setText(QStringLiteral("[]"));
        const qsizetype after = d.replace(1, 1, written);
        QCOMPARE(d.Text(), QStringLiteral("[") + text + QStringLiteral("]"));
        QCOMPARE(d.fromFlat(after), 1 + text.size());
        QCOMPARE(d.lineCount(), 1 + text.count(QLatin1Char('\n')));
        QCOMPARE(d.buffer().checkInvariants(), QString());
        // The same through setText.
        d.setText(written);
        QCOMPARE(d.Text(), text);
    }

    // Followers hear each change of the buffer as it happens, then textChanged once,
    // then the modified flag; a whole new text is a reset, no change.
    void followersHearChangesInOrder()
    {
        Document d;
        QStringList heard;
        QList<TextBuffer::Change> changes;
        connect(&d, &Document::contentsChange, this, [&](const TextBuffer::Change &c) {
            heard << QStringLiteral("change");
            changes << c;
        });
        connect(&d, &Document::textReset, this, [&] { heard << QStringLiteral("reset"); });
        connect(&d, &Document::textChanged, this, [&] { heard << QStringLiteral("text"); });
        connect(&d, &Document::modificationChanged, this, [&](bool m) { heard << (m ? QStringLiteral("modified") : QStringLiteral("clean")); });

        d.setText(QStringLiteral("ab\ncd\nef"));
        QCOMPARE(heard, QStringList({"reset", "text"}));
        heard.clear();
        const quint64 before = d.changes();
        // "b|cd|e" (flat 1..7) becomes "X|Y".
        QCOMPARE(d.replace(1, 7, QStringLiteral("X\nY")), qsizetype(4));
        QCOMPARE(d.Text(), QStringLiteral("aX\r\nYf"));
        QCOMPARE(heard, QStringList({"change", "text", "modified"}));
        QCOMPARE(changes.size(), 1);
        const TextBuffer::Change c = changes.first();
        QCOMPARE(c.position, qsizetype(1));
        QCOMPARE(c.removed, qsizetype(6));
        QCOMPARE(c.added, qsizetype(3));
        QCOMPARE(c.line, 0);
        QCOMPARE(c.linesRemoved, 2);
        QCOMPARE(c.linesAdded, 1);
        QVERIFY(d.changes() > before);

        // A group undone is one textChanged after all its changes.
        heard.clear();
        d.beginEditGroup();
        d.replace(0, 0, QStringLiteral("1"));
        d.replace(d.buffer().length(), d.buffer().length(), QStringLiteral("2"));
        d.endEditGroup();
        QCOMPARE(heard, QStringList({"change", "text", "change", "text"}));
        heard.clear();
        d.undo();
        QCOMPARE(heard, QStringList({"change", "change", "text"}));
        heard.clear();
        d.undo();
        QCOMPARE(d.Text(), QStringLiteral("ab\r\ncd\r\nef"));
        QCOMPARE(heard, QStringList({"change", "text", "clean"}));
        // Nothing to do: nothing heard.
        heard.clear();
        d.undo();
        d.replace(2, 2, QString());
        QCOMPARE(heard, QStringList());
        d.clear();
        QCOMPARE(heard, QStringList({"reset", "text"}));
        QCOMPARE(d.Text(), QString());
        QCOMPARE(d.encoding(), TextEncoding::Cp932);
    }

    // What undo and redo give the view to select: the text put back, or the caret
    // where nothing was put back (flat positions). "abc|def" is flat "abc" '\n' "def".
    void undoAndRedoRanges_data()
    {
        QTest::addColumn<QString>("edits"); // "BEGIN:END:TEXT", several in one group apart by '|'
        QTest::addColumn<qsizetype>("undoStart");
        QTest::addColumn<qsizetype>("undoEnd");
        QTest::addColumn<qsizetype>("redoStart");
        QTest::addColumn<qsizetype>("redoEnd");
        QTest::newRow("insertion") << "2:2:XY" << qsizetype(2) << qsizetype(2) << qsizetype(2) << qsizetype(4);
        QTest::newRow("deletion") << "1:4:" << qsizetype(1) << qsizetype(4) << qsizetype(1) << qsizetype(1);
        QTest::newRow("replacement") << "1:3:Q" << qsizetype(1) << qsizetype(3) << qsizetype(1) << qsizetype(2);
        QTest::newRow("over a line break") << "2:5:\r\n" << qsizetype(2) << qsizetype(5) << qsizetype(2) << qsizetype(3);
        QTest::newRow("a group at both ends") << "0:0:1|8:8:2" << qsizetype(0) << qsizetype(0) << qsizetype(0) << qsizetype(9);
        // Redone, deletions alone leave the caret where the last one was.
        QTest::newRow("a group deleting apart") << "0:1:|5:6:" << qsizetype(0) << qsizetype(7) << qsizetype(5) << qsizetype(5);
    }
    void undoAndRedoRanges()
    {
        QFETCH(QString, edits);
        QFETCH(qsizetype, undoStart);
        QFETCH(qsizetype, undoEnd);
        QFETCH(qsizetype, redoStart);
        QFETCH(qsizetype, redoEnd);
        Document d;
        d.setText(QStringLiteral("abc\ndef"));
        QCOMPARE(d.undo().start, qsizetype(-1));
        d.beginEditGroup();
        for (const QString &edit : edits.split(QLatin1Char('|'))) {
            const QStringList parts = edit.split(QLatin1Char(':'));
            d.replace(parts[0].toLongLong(), parts[1].toLongLong(), parts[2]);
        }
        d.endEditGroup();
        const QString after = d.Text();
        const UndoStack::Range undone = d.undo();
        QCOMPARE(d.Text(), QStringLiteral("abc\r\ndef"));
        QCOMPARE(undone.start, undoStart);
        QCOMPARE(undone.end, undoEnd);
        QVERIFY(!d.canUndo());
        const UndoStack::Range redone = d.redo();
        QCOMPARE(d.Text(), after);
        QCOMPARE(redone.start, redoStart);
        QCOMPARE(redone.end, redoEnd);
        QVERIFY(!d.canRedo());
        QCOMPARE(d.redo().start, qsizetype(-1));
    }

    // Typed characters make one step until the caret moves or a line break is typed.
    void typingIsOneStep()
    {
        Document d;
        qsizetype at = 0;
        for (const QString &key : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")})
            at = d.replace(at, at, key, UndoStack::Kind::Typing);
        d.breakTyping();
        at = d.replace(at, at, QStringLiteral("d"), UndoStack::Kind::Typing);
        at = d.replace(at, at, QStringLiteral("\n"), UndoStack::Kind::Typing);
        d.replace(at, at, QStringLiteral("e"), UndoStack::Kind::Typing);
        QCOMPARE(d.Text(), QStringLiteral("abcd\r\ne"));
        d.undo();
        QCOMPARE(d.Text(), QStringLiteral("abcd\r\n"));
        d.undo();
        QCOMPARE(d.Text(), QStringLiteral("abc"));
        d.undo();
        QCOMPARE(d.Text(), QString());
        QVERIFY(!d.canUndo());
    }

    // The modified flag is the undo record's clean point: undo back to it and redo
    // back to it both count; setModified(true) makes the document modified with no
    // edit, and no undo then makes it clean. modificationChanged tells every change.
    void modifiedFlagIsTheCleanPoint()
    {
        Document d;
        QList<bool> told;
        connect(&d, &Document::modificationChanged, this, [&](bool m) { told << m; });
        d.setText(QStringLiteral("abc"));
        QVERIFY(!d.isModified());
        d.replace(3, 3, QStringLiteral("d"));
        QVERIFY(d.isModified());
        d.undo();
        QVERIFY(!d.isModified());
        d.redo();
        QVERIFY(d.isModified());
        QCOMPARE(told, QList<bool>({true, false, true}));
        told.clear();

        // Saved here: the clean point moves to "abcd".
        d.setModified(false);
        QVERIFY(!d.isModified());
        d.undo();
        QVERIFY(d.isModified());
        d.redo();
        QVERIFY(!d.isModified());
        QCOMPARE(told, QList<bool>({false, true, false}));
        told.clear();

        // Made modified without an edit: it stays so through undo and redo.
        d.setModified(true);
        QVERIFY(d.isModified());
        d.undo();
        d.redo();
        QVERIFY(d.isModified());
        d.setModified(true);
        QCOMPARE(told, QList<bool>({true}));
        d.setModified(false);
        QVERIFY(!d.isModified());
        QCOMPARE(told, QList<bool>({true, false}));
        told.clear();

        // A new text is clean and has nothing to undo.
        d.replace(0, 0, QStringLiteral("x"));
        d.setText(QStringLiteral("new"));
        QVERIFY(!d.isModified());
        QVERIFY(!d.canUndo());
        QVERIFY(!d.canRedo());
        QCOMPARE(told, QList<bool>({true, false}));
        told.clear();

        // A restored text is modified, with nothing to undo.
        d.restore(QStringLiteral("kept") + QChar(0x2029) + QStringLiteral("text"), TextEncoding::Utf8, LineEnd::Lf, false,
                  nullptr, FileStamp());
        QCOMPARE(d.Text(), QStringLiteral("kept\r\ntext"));
        QVERIFY(d.isModified());
        QVERIFY(!d.canUndo());
        QCOMPARE(told, QList<bool>({true}));
    }

    // A change of encoding is a step of the undo record, here in one group with the
    // rewrite of the declaration: one undo puts back the old text, the old encoding
    // and the bytes kept as read, so that a save writes the file's own bytes again.
    void changeOfEncodingIsUndoneWithTheRewrite()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("page.htm"));
        // 87 90 is ≒ in NEC row 13, which a fresh encoding writes 81 E0.
        const QByteArray bytes("<meta charset=\"Shift_JIS\">\r\n\x87\x90\r\n");
        writeBytes(path, bytes);
        Document d;
        d.load(path);
        QCOMPARE(d.encoding(), TextEncoding::Cp932);
        QVERIFY(d.originalText());
        QSignalSpy encodings(&d, &Document::encodingChanged);
        d.beginEditGroup();
        d.changeEncoding(TextEncoding::Utf8);
        d.replace(15, 24, QStringLiteral("UTF-8"));
        d.endEditGroup();
        QCOMPARE(d.encoding(), TextEncoding::Utf8);
        QVERIFY(!d.originalText());
        QVERIFY(d.isModified());
        QCOMPARE(encodings.count(), 1);
        d.undo();
        QCOMPARE(d.encoding(), TextEncoding::Cp932);
        QVERIFY(d.originalText());
        QVERIFY(!d.isModified());
        QCOMPARE(encodings.count(), 2);
        QVERIFY(!d.canUndo());
        d.save(path);
        QCOMPARE(readBytes(path), bytes);
        d.redo();
        QCOMPARE(d.encoding(), TextEncoding::Utf8);
        QCOMPARE(d.Text(), QStringLiteral("<meta charset=\"UTF-8\">\r\n≒\r\n"));
        QCOMPARE(encodings.count(), 3);
        // Alone, with no group open, it is a step of its own and still makes the
        // document modified.
        d.setModified(false);
        d.changeEncoding(TextEncoding::EucJp);
        QVERIFY(d.isModified());
        d.undo();
        QCOMPARE(d.encoding(), TextEncoding::Utf8);
        QVERIFY(!d.isModified());
        QCOMPARE(d.Text(), QStringLiteral("<meta charset=\"UTF-8\">\r\n≒\r\n"));
    }

    // A file read apart goes in as load() puts it: no undo step, clean, the file's
    // encoding, line end and stamp; a text holding a character no document holds is
    // refused and changes nothing.
    void takeLoadedPutsTheFileIn()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("page.htm"));
        writeBytes(path, QStringLiteral("一\n二\n").toUtf8());
        Document d;
        d.setText(QStringLiteral("before"));
        d.replace(0, 0, QStringLiteral("x"));
        QStringList heard;
        connect(&d, &Document::contentsChange, this, [&] { heard << QStringLiteral("change"); });
        connect(&d, &Document::textReset, this, [&] { heard << QStringLiteral("reset"); });
        connect(&d, &Document::textChanged, this, [&] { heard << QStringLiteral("text"); });

        BufferedText refused;
        refused.buffer.append(QStringLiteral("a") + QChar(0x2029) + QStringLiteral("b"));
        refused.encoding = TextEncoding::Utf8;
        try {
            d.takeLoaded(std::move(refused), path);
            QFAIL("a paragraph separator went in");
        } catch (const FileError &e) {
            QCOMPARE(e.message(), messages::fileHasUneditableChar(path, QStringLiteral("2029")));
        }
        QCOMPARE(d.Text(), QStringLiteral("xbefore"));
        QVERIFY(d.canUndo());
        QVERIFY(heard.isEmpty());

        BufferedText loaded;
        loaded.buffer.append(QStringLiteral("一\n二\n"));
        loaded.encoding = TextEncoding::Utf8;
        loaded.lineEnd = LineEnd::Lf;
        loaded.stamp = stampOf(path, QStringLiteral("一\n二\n").toUtf8());
        d.takeLoaded(std::move(loaded), path);
        QCOMPARE(heard, QStringList({"reset", "text"}));
        QCOMPARE(d.Text(), QStringLiteral("一\r\n二\r\n"));
        QCOMPARE(d.encoding(), TextEncoding::Utf8);
        QCOMPARE(d.lineEnd(), LineEnd::Lf);
        QVERIFY(!d.isModified());
        QVERIFY(!d.canUndo());
        QCOMPARE(d.undo().start, qsizetype(-1));
        d.setFileName(path);
        QVERIFY(!d.changedOnDisk(path));
        // Edits after it are heard as changes of the buffer taken over.
        heard.clear();
        d.replace(0, 0, QStringLiteral("三"));
        QCOMPARE(heard, QStringList({"change", "text"}));
        d.save(path);
        QCOMPARE(readBytes(path), QStringLiteral("三一\n二\n").toUtf8());
    }

    // A UTF-8 file holding a character the document never holds is refused on load.
    void loadRefusesUneditableCharacters_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("code");
        QTest::newRow("paragraph separator") << QByteArray("a\xE2\x80\xA9" "b\r\n\xEF\xBC\xA1") << QStringLiteral("2029");
        QTest::newRow("U+FDD0") << QByteArray("a\xEF\xB7\x90" "b") << QStringLiteral("FDD0");
        QTest::newRow("U+FDD1 in a long line") << QByteArray(9000, 'x') + QByteArray("\xEF\xB7\x91") << QStringLiteral("FDD1");
    }
    void loadRefusesUneditableCharacters()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, code);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("utf8.htm"));
        writeBytes(path, bytes);
        Document d;
        d.setText(QStringLiteral("kept"));
        try {
            d.load(path);
            QFAIL("the file went in");
        } catch (const FileError &e) {
            QCOMPARE(e.message(), messages::fileHasUneditableChar(path, code));
        }
        QCOMPARE(d.Text(), QStringLiteral("kept"));
    }
};

QTEST_MAIN(DocumentTest)
#include "test_document.moc"
