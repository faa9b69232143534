// The document alone, without a window or any widget: files read, touched (or not)
// through the document, saved, and the bytes on disk compared: an unchanged save
// writes back what was read, an edit changes only what was edited.

#include "codec/cp932.h"
#include "document/document.h"
#include "file/textformat.h"
#include "iconvtext.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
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
    QTextCursor c(d.document());
    c.setPosition(d.toQt(pos));
    c.setPosition(d.toQt(pos + length, true), QTextCursor::KeepAnchor);
    d.replace(c, text, false);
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
    // line held in pieces counting once.
    void canEncodeNamesTheLine_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("line");
        QTest::addColumn<bool>("pieces");
        QTest::newRow("short lines") << QStringLiteral("a\nb\n😀\n") << 3 << false;
        QTest::newRow("after a long line") << QString(20000, QLatin1Char('x')) + QStringLiteral("\nb\n😀\n") << 3 << true;
        QTest::newRow("inside a long line") << QStringLiteral("a\n") + QString(9000, QLatin1Char('x')) + QStringLiteral("😀") << 2
                                            << true;
        QTest::newRow("none") << QString(20000, QLatin1Char('x')) << 0 << true;
    }
    void canEncodeNamesTheLine()
    {
        QFETCH(QString, text);
        QFETCH(int, line);
        QFETCH(bool, pieces);
        Document d;
        d.setText(text);
        QCOMPARE(d.holdsPieces(), pieces);
        QVERIFY(d.canEncode(TextEncoding::Utf8));
        QString why;
        QCOMPARE(d.canEncode(TextEncoding::Cp932, &why), line == 0);
        if (line > 0)
            QVERIFY2(why.startsWith(QStringLiteral("%1 行目の文字 「😀」(U+1F600) は Shift-JIS で").arg(line)), qPrintable(why));
    }

    // The document's stamp: a change by another program is told only for its own file.
    // The top of a page as Text() has it, also where a long line is held in pieces.
    void textTopIsTheStartOfText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("length");
        const QString longLine = QString(10000, QLatin1Char('a'));
        QTest::newRow("short lines") << "<!DOCTYPE html>\n<p>x</p>\n" << 20;
        QTest::newRow("shorter than asked") << "<p>x</p>" << 100;
        QTest::newRow("across pieces") << "<!doctype html>\n" + longLine + "\nend" << 9000;
        QTest::newRow("past pieces into the next line") << longLine + "\n<p>" << 10003;
        QTest::newRow("empty") << "" << 10;
    }
    void textTopIsTheStartOfText()
    {
        QFETCH(QString, text);
        QFETCH(int, length);
        Document d;
        d.setText(text);
        QCOMPARE(d.textTop(length), d.Text().left(length));
    }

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
};

QTEST_MAIN(DocumentTest)
#include "test_document.moc"
