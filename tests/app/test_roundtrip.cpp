// Real files opened in the main window, touched (or not) as a user would, saved, and
// the bytes on disk compared: an unchanged save writes back what was read, an edit
// changes only what was edited.

#include "editing/findform.h"
#include "harness.h"
#include "iconvtext.h"
#include "platform/cp932.h"

#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

using namespace vorni;
using namespace vorni::test;

namespace {

// What one of the status bar's fields shows.
QString statusField(Harness &h, const char *name)
{
    const auto *label = h.window().statusBar()->findChild<QLabel *>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("(no field %1)").arg(QString::fromLatin1(name));
}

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

// What the user does before saving, steps apart by '|': "" nothing; "end:TEXT" types
// TEXT at the end; "at:POS:LEN:TEXT" replaces LEN characters at editor position POS by
// TEXT; "all:FIND:WITH" replaces every FIND by WITH through the find dialog.
void act(Harness &h, const QString &action)
{
    EditorControl &e = h.editor();
    for (const QString &step : action.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
        if (step.startsWith(QLatin1String("end:"))) {
            e.setSelStart(e.TextLength());
            e.setSelText(step.mid(4));
        } else if (step.startsWith(QLatin1String("at:"))) {
            const QStringList parts = step.split(QLatin1Char(':'));
            e.setSelStart(parts[1].toLongLong());
            e.setSelLength(parts[2].toLongLong());
            e.setSelText(parts.mid(3).join(QLatin1Char(':')));
        } else if (step.startsWith(QLatin1String("all:"))) {
            const QStringList parts = step.split(QLatin1Char(':'));
            h.window().click(QStringLiteral("mnuFind"));
            FindForm *f = h.window().dialogs().find<FindForm>();
            QVERIFY(f);
            QTest::keyClicks(f->findChild<QComboBox *>(QStringLiteral("Combo1(0)"))->lineEdit(), parts[1]);
            QTest::keyClicks(f->findChild<QComboBox *>(QStringLiteral("Combo1(1)"))->lineEdit(), parts[2]);
            f->findChild<QPushButton *>(QStringLiteral("Command1(2)"))->click();
            QCOMPARE(h.fakes().messages->texts().size(), 1);
            QVERIFY2(h.fakes().messages->texts()[0].endsWith(QStringLiteral("個を置換しました")),
                     qPrintable(h.fakes().messages->texts()[0]));
            h.fakes().messages->shown.clear();
            f->hide();
        }
    }
}

} // namespace

class RoundTripTest : public QObject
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
        QTest::newRow("duplicate code, Replace All around it")
            << QByteArray("a\xed\x40" "a\r\n") << QStringLiteral("all:a:bc") << QByteArray("bc\xed\x40" "bc\r\n") << TextEncoding::Cp932
            << LineEnd::CrLf;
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
        Harness h;
        const QString path = h.path(QStringLiteral("page.htm"));
        writeBytes(path, bytes);
        h.start(path);
        QCOMPARE(h.fakes().messages->texts(), QStringList());
        QCOMPARE(h.editor().encoding(), encoding);
        QCOMPARE(h.editor().lineEnd(), lineEnd);
        act(h, action);
        QCOMPARE(h.window().IsModified(), !action.isEmpty());
        h.window().click(QStringLiteral("mnuSave"));
        QCOMPARE(h.fakes().messages->texts(), QStringList());
        const QByteArray onDisk = readBytes(path);
        if (onDisk != after) {
            qsizetype i = 0;
            while (i < onDisk.size() && i < after.size() && onDisk[i] == after[i])
                ++i;
            QFAIL(qPrintable(QStringLiteral("first difference at byte %1 of %2/%3: %4 against %5")
                                 .arg(i)
                                 .arg(onDisk.size())
                                 .arg(after.size())
                                 .arg(QString::fromLatin1(onDisk.mid(i, 8).toHex(' ')),
                                      QString::fromLatin1(after.mid(i, 8).toHex(' ')))));
        }
        // Saving again without a change writes the same once more.
        h.window().click(QStringLiteral("mnuSave"));
        QCOMPARE(readBytes(path), after);
        QCOMPARE(h.fakes().messages->texts(), QStringList());
    }

    // A file whose line ends are mixed says so once it is open.
    void mixedLineEndsAreAnnounced()
    {
        Harness h;
        const QString path = h.path(QStringLiteral("mixed.txt"));
        writeBytes(path, "a\nb\r\n");
        h.start(path);
        QVERIFY(h.editor().hadMixedLineEnds());
        QVERIFY2(h.window().statusBar()->currentMessage().contains(QStringLiteral("混在")),
                 qPrintable(h.window().statusBar()->currentMessage()));
        QTRY_COMPARE(statusField(h, "staLineEnd"), QStringLiteral("LF"));
        writeBytes(path, "a\r\nb\r\n");
        h.fakes().pickers->files << path;
        h.window().click(QStringLiteral("mnuOpen"));
        QVERIFY(!h.editor().hadMixedLineEnds());
        QCOMPARE(h.window().statusBar()->currentMessage(), QString());
        QTRY_COMPARE(statusField(h, "staLineEnd"), QStringLiteral("CR LF"));
    }

    // New documents are CR LF and Shift-JIS whatever the template's line ends were.
    void newDocumentsUseCrLf()
    {
        Harness::Options options;
        options.templateBytes = "<html>\n<body>\n</body>\n</html>\n";
        Harness h(options);
        h.start();
        QCOMPARE(h.editor().lineEnd(), LineEnd::CrLf);
        const QString path = h.path(QStringLiteral("new.htm"));
        h.fakes().pickers->files << path;
        h.window().click(QStringLiteral("mnuSaveAs"));
        QCOMPARE(readBytes(path), QByteArray("<html>\r\n<body>\r\n</body>\r\n</html>\r\n"));
    }

    void outsideChangeIsNotOverwrittenSilently_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<MsgAnswer>("answer");
        QTest::newRow("rewritten, no") << QStringLiteral("rewrite") << MsgAnswer::No;
        QTest::newRow("rewritten, yes") << QStringLiteral("rewrite") << MsgAnswer::Yes;
        QTest::newRow("replaced with same size and time, no") << QStringLiteral("replace") << MsgAnswer::No;
        QTest::newRow("replaced with same size and time, yes") << QStringLiteral("replace") << MsgAnswer::Yes;
        QTest::newRow("written over with same size and time, no") << QStringLiteral("overwrite") << MsgAnswer::No;
        QTest::newRow("written over with same size and time, yes") << QStringLiteral("overwrite") << MsgAnswer::Yes;
    }
    void outsideChangeIsNotOverwrittenSilently()
    {
        QFETCH(QString, change);
        QFETCH(MsgAnswer, answer);
        Harness h;
        const QString path = h.path(QStringLiteral("page.htm"));
        writeBytes(path, "old\r\n");
        h.start(path);
        act(h, QStringLiteral("end:mine"));
        const QByteArray theirs("new\r\n");
        if (change == QLatin1String("rewrite")) {
            writeBytes(path, "theirs, longer\r\n");
        } else if (change == QLatin1String("overwrite")) {
            // As cp -p to keep the times, dd conv=notrunc of as many bytes, touch -r:
            // size, time and identity all stay, only the bytes tell.
            struct stat st {};
            QCOMPARE(stat(QFile::encodeName(path).constData(), &st), 0);
            const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY);
            QVERIFY(fd >= 0);
            QCOMPARE(::pwrite(fd, theirs.constData(), size_t(theirs.size()), 0), ssize_t(theirs.size()));
            ::close(fd);
            const struct timespec times[2] = {st.st_atim, st.st_mtim};
            QCOMPARE(utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
        } else {
            // Another program writes a new file of the same size and time and renames it
            // over the old one: only the identity tells.
            struct stat st {};
            QCOMPARE(stat(QFile::encodeName(path).constData(), &st), 0);
            const QString other = h.path(QStringLiteral("other.tmp"));
            writeBytes(other, theirs);
            const struct timespec times[2] = {st.st_atim, st.st_mtim};
            QCOMPARE(utimensat(AT_FDCWD, QFile::encodeName(other).constData(), times, 0), 0);
            QCOMPARE(::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()), 0);
        }
        const QByteArray before = readBytes(path);
        h.fakes().messages->answers << answer;
        h.window().click(QStringLiteral("mnuSave"));
        FakeMessages &m = *h.fakes().messages;
        QCOMPARE(m.shown.size(), 1);
        QCOMPARE(m.shown[0].text, QStringLiteral("ファイルは他のプログラムによって変更されています。上書きしますか？"));
        QCOMPARE(m.shown[0].buttons, MsgButtons::YesNo);
        if (answer == MsgAnswer::No) {
            QCOMPARE(readBytes(path), before);
            QVERIFY(h.window().IsModified());
        } else {
            QCOMPARE(readBytes(path), QByteArray("old\r\nmine"));
            QVERIFY(!h.window().IsModified());
            // What was written is now what the file is: the next save asks nothing.
            act(h, QStringLiteral("end:!"));
            h.window().click(QStringLiteral("mnuSave"));
            QCOMPARE(m.shown.size(), 1);
            QCOMPARE(readBytes(path), QByteArray("old\r\nmine!"));
        }
    }

    // Saving the same file again, or under another name, asks nothing.
    void ownSavesAskNothing()
    {
        Harness h;
        const QString path = h.path(QStringLiteral("page.htm"));
        writeBytes(path, "a\r\n");
        h.start(path);
        for (int i = 0; i < 3; ++i) {
            act(h, QStringLiteral("end:x"));
            h.window().click(QStringLiteral("mnuSave"));
        }
        const QString other = h.path(QStringLiteral("other.htm"));
        writeBytes(other, "someone else's");
        h.fakes().pickers->files << other;
        h.window().click(QStringLiteral("mnuSaveAs"));
        QCOMPARE(h.fakes().messages->texts(), QStringList());
        QCOMPARE(readBytes(path), QByteArray("a\r\nxxx"));
        QCOMPARE(readBytes(other), QByteArray("a\r\nxxx"));
    }

    void fullCodePointIsNamed()
    {
        Harness h;
        const QString path = h.path(QStringLiteral("page.htm"));
        writeBytes(path, "a\r\n");
        h.start(path);
        act(h, QStringLiteral("end:\r\nb") + QString::fromUcs4(U"\U0001F600"));
        h.window().click(QStringLiteral("mnuSave"));
        const QStringList shown = h.fakes().messages->texts();
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown[0].startsWith(QStringLiteral("3 行目の文字 「😀」(U+1F600) は Shift-JIS で保存できません")), qPrintable(shown[0]));
        QVERIFY(!shown[0].contains(QStringLiteral("D83D")));
        QCOMPARE(readBytes(path), QByteArray("a\r\n"));
    }

    void reopenInAnotherEncoding_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("choice"); // Shift-JIS, UTF-8, EUC-JP, ISO-2022-JP
        QTest::addColumn<QString>("text");
        QTest::addColumn<TextEncoding>("encoding");
        // Kanji only in EUC-JP reads as CP932 half-width katakana and kanji.
        QTest::newRow("EUC-JP read as CP932") << euc(QStringLiteral("漢字a")) << 2 << QStringLiteral("漢字a") << TextEncoding::EucJp;
        QTest::newRow("UTF-8 wanted as CP932") << QByteArray("caf\xc3\xa9") << 0 << QStringLiteral("cafﾃｩ") << TextEncoding::Cp932;
        QTest::newRow("ASCII as UTF-8") << QByteArray("abc") << 1 << QStringLiteral("abc") << TextEncoding::Utf8;
        // A reset to ASCII is the only escape: CP932 reads it as a control character.
        QTest::newRow("ISO-2022-JP without kanji read as CP932") << QByteArray("\x1b(B<p>plain</p>\r\n") << 3
                                                               << QStringLiteral("<p>plain</p>\r\n") << TextEncoding::Iso2022Jp;
    }
    void reopenInAnotherEncoding()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, choice);
        QFETCH(QString, text);
        QFETCH(TextEncoding, encoding);
        Harness h;
        const QString path = h.path(QStringLiteral("page.htm"));
        writeBytes(path, bytes);
        h.start(path);
        QVERIFY(h.editor().encoding() != encoding);
        QStringList offered;
        h.fakes().modal->scripts << [&](QDialog &d) {
            auto *combo = d.findChild<QComboBox *>(QStringLiteral("Combo1"));
            QVERIFY(combo);
            for (int i = 0; i < combo->count(); ++i)
                offered << combo->itemText(i);
            combo->setCurrentIndex(choice);
            d.findChild<QPushButton *>(QStringLiteral("Command1(0)"))->click();
        };
        h.window().click(QStringLiteral("mnuReopenEncoding"));
        QCOMPARE(offered, (QStringList{"Shift-JIS", "UTF-8", "EUC-JP", "ISO-2022-JP"}));
        QCOMPARE(h.editor().Text(), text);
        QCOMPARE(h.editor().encoding(), encoding);
        QVERIFY(!h.window().IsModified());
        QCOMPARE(h.window().mainModule().GetCurrentFileName(), path);
        QTRY_COMPARE(statusField(h, "staEncoding"), encodingName(encoding));
        act(h, QStringLiteral("end:!"));
        h.window().click(QStringLiteral("mnuSave"));
        QCOMPARE(readBytes(path), bytes + "!");
        QCOMPARE(h.fakes().messages->texts(), QStringList());
    }

    // Unsaved changes are asked about first; Cancel there, or in the encoding dialog,
    // changes nothing; bytes not valid in the chosen encoding leave the text as it was.
    void reopenAsksAndRefuses()
    {
        Harness h;
        const QString path = h.path(QStringLiteral("page.htm"));
        writeBytes(path, sjis(QStringLiteral("日本\r\n")));
        h.start(path);
        act(h, QStringLiteral("end:x"));
        FakeMessages &m = *h.fakes().messages;
        m.answers << MsgAnswer::Cancel;
        h.window().click(QStringLiteral("mnuReopenEncoding"));
        QCOMPARE(m.shown.size(), 1);
        QCOMPARE(m.shown[0].buttons, MsgButtons::YesNoCancel);
        QCOMPARE(h.fakes().modal->runs, 0);
        QCOMPARE(h.editor().Text(), QStringLiteral("日本\r\nx"));

        m.answers << MsgAnswer::No;
        h.fakes().modal->scripts << [](QDialog &d) { d.findChild<QPushButton *>(QStringLiteral("Command1(1)"))->click(); };
        h.window().click(QStringLiteral("mnuReopenEncoding"));
        QCOMPARE(h.fakes().modal->runs, 1);
        QCOMPARE(h.editor().Text(), QStringLiteral("日本\r\nx"));

        m.answers << MsgAnswer::No;
        h.fakes().modal->scripts << [](QDialog &d) {
            d.findChild<QComboBox *>(QStringLiteral("Combo1"))->setCurrentIndex(1);
            d.findChild<QPushButton *>(QStringLiteral("Command1(0)"))->click();
        };
        h.window().click(QStringLiteral("mnuReopenEncoding"));
        QCOMPARE(m.shown.size(), 4);
        QVERIFY2(m.shown[3].text.contains(QStringLiteral("UTF-8 として読めない")), qPrintable(m.shown[3].text));
        QCOMPARE(h.editor().Text(), QStringLiteral("日本\r\nx"));
        QCOMPARE(h.editor().encoding(), TextEncoding::Cp932);
        QCOMPARE(readBytes(path), sjis(QStringLiteral("日本\r\n")));
    }
};

QTEST_MAIN(RoundTripTest)
#include "test_roundtrip.moc"
