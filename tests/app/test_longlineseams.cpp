// Commands, dialogs and files meeting a line the editor lays out in segments: what
// each does must not depend on where the segments start.

#include "harness.h"
#include "iconvtext.h"

#include "editing/findform.h"

#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QScrollBar>
#include <QtTest>


using namespace vorni;
using namespace vorni::test;

namespace {

// Literals must be UTF-8 in the compiled program, because the Japanese strings passed through here
// are decoded as UTF-8.
QString s(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// A file that can't be opened yields a marker rather than empty bytes, so a comparison tells a
// file that was never written from one written empty.
QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Opens text (ASCII, one long line) from a file in a shown window, as a user would.
void openShown(Harness &h, const QString &text)
{
    // toLatin1 would turn characters outside Latin-1 into question marks, so callers pass ASCII
    // and compare saved bytes with toLatin1 as well. The file has to exist before start is given
    // its path.
    h.writeFile(s("long.htm"), text.toLatin1());
    h.start(h.path(s("long.htm")));
    h.window().show();
    // Waiting for exposure means the layout, key handling and scroll range used afterwards are
    // those of a window on screen.
    QVERIFY(QTest::qWaitForWindowExposed(&h.window()));
    QCOMPARE(h.editor().Text(), text);
}

// Builds exactly n characters without a line break. The content depends on n alone, so two calls
// with the same n agree and a test can rebuild its expected text instead of storing it.
QString filler(int n)
{
    QString f;
    for (int i = 0; f.size() < n; ++i)
        f += QStringLiteral("<p class=\"c%1\">text %2</p>").arg(i % 7).arg(i);
    // The last element usually runs past n and is cut, so the text may end inside a tag. The first
    // element, with class c0, has 24 characters, so filler(30) ends six characters into the
    // second.
    f.truncate(n);
    return f;
}

// The same text in lines of 100 characters, no break put where keep says.
QString inShortLines(QString text, const QList<int> &keep = {})
{
    // Works from the back so that an inserted break doesn't shift the offsets still to be handled;
    // at and keep both count in the text as passed in. For 250 characters the breaks go in at 200,
    // then 100. Using size - 1 leaves out a break at the very end when the size is a multiple of
    // 100.
    for (int at = int((text.size() - 1) / 100) * 100; at > 0; at -= 100)
        if (!keep.contains(at))
            text.insert(at, s("\r\n"));
    return text;
}

// A long line of Japanese text in tags, then a short one, joined by lineBreak.
QString japanese(const QString &lineBreak)
{
    QString line;
    // Whole elements are added until the line has at least 12000 UTF-16 units, so it ends on a
    // complete tag and runs over several segments. The third line, cut at 5000 units, may end
    // inside an element.
    for (int i = 0; line.size() < 12000; ++i)
        line += QStringLiteral("<p>日本語の本文%1です。</p>").arg(i);
    return line + lineBreak + QStringLiteral("<p>短い行</p>") + lineBreak + line.left(5000) + lineBreak;
}

} // namespace

// Each test writes a page to a file, opens it in a real window through a fresh Harness, acts by
// menu command, key or input event, and compares the editor text with a string computed
// independently by plain QString operations. Many then save and compare the file's bytes. Dialog
// answers, file names and colours are queued in the fakes before the command that uses them. A
// slot ending in _data supplies the rows for the slot of the same name, and its column names and
// types must match the QFETCH calls there.
class LongLineSeamsTest : public QObject
{
    Q_OBJECT
private slots:
    void changeToUtf8UpdatesDeclaration_data()
    {
        QTest::addColumn<int>("at"); // where the declaration starts in the line
        for (int at : {12, 2030, 2040, 2045, 2050, 4090, 6000})
            QTest::addRow("declaration at %d", at) << at;
    }
    void changeToUtf8UpdatesDeclaration()
    {
        QFETCH(int, at);
        const QString head = s("<html><head><title>") + QString(at - 19, QLatin1Char('x')) + s("</title>");
        // Builds the page for a given charset name, so that input and expected output differ in
        // that name alone. For at = 2040 the text before the meta tag is 12 characters of opening
        // tags, 7 for the title tag, 2021 x's and 8 for the closing title tag, which starts the
        // meta tag at 2048. For at = 12 the title is left out and the tag starts at 12.
        const auto page = [&](const char *charset) {
            QString t = s("<html><head>") + s("<title>") + QString(qMax(0, at - 19), QLatin1Char('x')) + s("</title>");
            if (at == 12)
                t = s("<html><head>");
            return t + s("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=") + s(charset) + s("\"></head>")
                   + filler(20000) + s("<body>") + filler(10000) + s("</body></html>\r\n");
        };
        Q_UNUSED(head);
        Harness h;
        openShown(h, page("Shift_JIS"));
        const QString target = h.path(s("saved.htm"));
        h.fakes().pickers->files << target;
        // The script runs when the encoding command opens its dialog, so it must be queued before
        // the click. It refers to local variables of this test, which have to outlive that call.
        // Entry 1 is the one expected to give UTF-8.
        h.fakes().modal->scripts << [&](QDialog &d) {
            d.findChild<QComboBox *>(s("Combo1"))->setCurrentIndex(1);
            d.findChild<QPushButton *>(s("Command1(0)"))->click();
        };
        h.window().click(s("mnuChangeEncoding"));
        h.window().click(s("mnuSaveAs"));
        QCOMPARE(h.fakes().messages->texts(), QStringList());
        // The new charset name is four characters shorter than Shift_JIS, so all the text after it
        // moves up. Comparing the whole page shows that nothing else changed, wherever the tag
        // lies.
        QCOMPARE(h.editor().Text(), page("UTF-8"));
        // The expected bytes have no BOM: changing to this encoding must not add one.
        QCOMPARE(readBytes(target), page("UTF-8").toUtf8());
        h.window().close();
    }

    void replaceAllAcrossSegments_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("replacement");
        QString ab;
        // The pairs alternate to give baabbaab and so on, 20000 characters in all. The search text
        // "ab" is then found at 2, 6, 10 and further in steps of four, so a match ends exactly at
        // each multiple of 4, with 2048 and 4096 among them.
        for (int i = 0; i < 10000; ++i)
            ab += QLatin1String(i % 2 ? "ab" : "ba");
        QTest::newRow("two-letter matches on every boundary") << ab << s("ab") << s("X");
        // Each replacement adds 7 characters, so later matches drift away from their original
        // offsets and some near the end are pushed past the original length.
        QTest::newRow("tags grown") << filler(30000) << s("<p class") << s("<p id=\"n\" class");
        // Each replacement removes 10 characters, and the search text spans the end of one element
        // and the start of the next.
        QTest::newRow("tags shrunk") << filler(30000) << s("</p><p class=\"") << s("<p c");
    }
    void replaceAllAcrossSegments()
    {
        QFETCH(QString, text);
        QFETCH(QString, search);
        QFETCH(QString, replacement);
        Harness h;
        openShown(h, text);
        h.window().click(s("mnuFind"));
        FindForm *f = h.window().dialogs().find<FindForm>();
        QVERIFY(f);
        auto *combo = f->findChild<QComboBox *>(s("Combo1(0)"));
        auto *with = f->findChild<QComboBox *>(s("Combo1(1)"));
        QTest::keyClicks(combo->lineEdit(), search);
        QTest::keyClicks(with->lineEdit(), replacement);
        QCoreApplication::processEvents();
        f->findChild<QPushButton *>(s("Command1(2)"))->click();
        QCoreApplication::processEvents();
        // Replace All keeps the end it started with: occurrences pushed past it by
        // longer replacements stay.
        QString expected = text;
        // The bound uses the length of the untouched text while at runs through the changed one.
        // In the growing row the match first at 24 is met at 31, after one replacement has added
        // 7. Continuing behind the replacement keeps inserted text from being searched again.
        for (qsizetype at = expected.indexOf(search); at >= 0 && at + search.size() <= text.size();
             at = expected.indexOf(search, at + replacement.size()))
            expected.replace(at, search.size(), replacement);
        // value(0) gives an empty string when no message came, so a missing message fails the
        // check instead of reading past the list. The count in front of the suffix is not
        // compared.
        QCOMPARE(h.fakes().messages->texts().value(0).endsWith(QStringLiteral("個を置換しました")), true);
        QCOMPARE(h.editor().Text(), expected);
        // A single Undo must take back all the replacements together, and a single Redo must bring
        // them all back.
        h.window().click(s("mnuUndo"));
        QCOMPARE(h.editor().Text(), text);
        h.window().click(s("mnuRedo"));
        QCOMPARE(h.editor().Text(), expected);
        h.window().close();
    }

    void bodyColourFarInLine_data()
    {
        QTest::addColumn<int>("at");
        // The tag is six characters long, so these offsets put it in different places around
        // multiples of 2048. From 4090 it ends exactly at 4096, from 4093 it straddles that
        // offset, and from 4096 it starts there.
        for (int at : {2040, 2046, 2048, 4090, 4093, 4096, 4100, 8190, 30000})
            QTest::addRow("<body at %d", at) << at;
    }
    void bodyColourFarInLine()
    {
        QFETCH(int, at);
        const QString text = filler(at) + s("<body>") + filler(8000);
        QString expected = text;
        // The attribute goes in after the five characters of "<body" and before the closing
        // bracket. The filler contains no body tag of its own, so the command has a single place
        // to find.
        expected.insert(at + 5, s(" bgcolor = \"#FF0000\""));
        Harness h;
        openShown(h, text);
        // The caret starts well behind the tag, so the command has to find the tag away from the
        // caret, usually in another segment.
        h.select(at + 3000, 0);
        // The colour number holds red in its low byte: 255 is 0x0000FF and must come out as
        // #FF0000.
        h.fakes().pickers->colors << 255;
        h.window().click(s("mnuCBG"));
        QCoreApplication::processEvents();
        QCOMPARE(h.editor().Text(), expected);
        // The inserted attribute is 20 characters long with its leading space, so the caret must
        // end right behind it, before the closing bracket. With at = 4093 that is 4118.
        QCOMPARE(h.editor().SelStart(), at + 5 + 20);
        h.window().click(s("mnuUndo"));
        QCoreApplication::processEvents();
        QCOMPARE(h.editor().Text(), text);
        h.window().click(s("mnuRedo"));
        QCoreApplication::processEvents();
        QCOMPARE(h.editor().Text(), expected);
        h.window().click(s("mnuSave"));
        QCOMPARE(readBytes(h.path(s("long.htm"))), expected.toLatin1());
        h.window().close();
    }

    void copyCutPasteAcrossSegments_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("length");
        QTest::newRow("over one boundary") << 2000 << 100;
        QTest::newRow("over one segment boundary") << 4050 << 100;
        QTest::newRow("ending at a segment boundary") << 4000 << 96;
        QTest::newRow("starting at a segment boundary") << 4096 << 50;
        QTest::newRow("over several") << 1000 << 9000;
        // The selection ends at 20000, exactly the length of the text, so nothing follows the cut.
        QTest::newRow("to the end") << 5000 << 15000;
    }
    void copyCutPasteAcrossSegments()
    {
        QFETCH(int, start);
        QFETCH(int, length);
        const QString text = filler(20000);
        Harness h;
        openShown(h, text);
        h.select(start, length);
        h.window().click(s("mnuCopy"));
        // The menu commands use the clipboard in the fakes, so the text is read from there and not
        // from Qt's clipboard.
        QCOMPARE(h.fakes().clipboard->text(), text.mid(start, length));
        h.window().click(s("mnuCut"));
        QCOMPARE(h.editor().Text(), text.left(start) + text.mid(start + length));
        // Pasting at the start, away from the cut, shifts the whole remaining line and puts the
        // pasted text over different boundaries from those it was taken from.
        h.select(0, 0);
        h.window().click(s("mnuPaste"));
        QCoreApplication::processEvents();
        QCOMPARE(h.editor().Text(), text.mid(start, length) + text.left(start) + text.mid(start + length));
        h.window().click(s("mnuSave"));
        QCOMPARE(readBytes(h.path(s("long.htm"))), h.editor().Text().toLatin1());
        h.window().close();
    }

    void statusAlongTheLine_data()
    {
        QTest::addColumn<int>("pos");
        // Offsets in the long line just before, at and after multiples of 2048, together with both
        // its ends; 20000 is the caret behind the last character.
        for (int pos : {0, 2047, 2048, 2049, 4095, 4096, 4097, 8192, 9999, 20000})
            QTest::addRow("at %d", pos) << pos;
    }
    void statusAlongTheLine()
    {
        QFETCH(int, pos);
        const QString text = s("a\r\n") + filler(20000) + s("\r\nb");
        Harness h;
        openShown(h, text);
        // The first line and its CR LF take three characters, so pos counts from the start of the
        // second line.
        h.select(3 + pos, 0);
        QCoreApplication::processEvents();
        const auto labels = [&] {
            QStringList all;
            for (QLabel *l : h.window().statusBar()->findChildren<QLabel *>())
                all << l->text();
            return all.join(QLatin1Char('|'));
        };
        QTRY_VERIFY2(labels().contains(QStringLiteral("2 行、%1 列").arg(pos + 1)), qPrintable(labels()));
        h.window().close();
    }

    void keysAtABoundary_data()
    {
        QTest::addColumn<int>("offset"); // from the first segment boundary
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("removedBefore"); // -1: a word
        QTest::addColumn<int>("removedAfter");
        QTest::addColumn<QString>("typed");
        // The caret is put one character before the boundary, on it and one after it, so that a
        // deletion touches the last character of one segment, the first of the next, or joins
        // both.
        for (int offset : {-1, 0, 1}) {
            QTest::addRow("Backspace at %d", offset) << offset << int(Qt::Key_Backspace) << 0 << 1 << 0 << QString();
            QTest::addRow("Delete at %d", offset) << offset << int(Qt::Key_Delete) << 0 << 0 << 1 << QString();
            QTest::addRow("typing at %d", offset) << offset << int(Qt::Key_Z) << 0 << 0 << 0 << s("z");
            QTest::addRow("Ctrl+Backspace at %d", offset) << offset << int(Qt::Key_Backspace) << int(Qt::ControlModifier) << -1 << 0 << QString();
            QTest::addRow("Ctrl+Delete at %d", offset) << offset << int(Qt::Key_Delete) << int(Qt::ControlModifier) << 0 << -1 << QString();
        }
    }
    void keysAtABoundary()
    {
        QFETCH(int, offset);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, removedBefore);
        QFETCH(int, removedAfter);
        QFETCH(QString, typed);
        QString text;
        for (int i = 0; text.size() < 20000; ++i)
            text += QStringLiteral("word%1 ").arg(i);
        Harness h;
        openShown(h, text);
        // Where the first segment of the line ends.
        const int boundary = EditorControl::kSegment;
        // Taking 4096 as the boundary, "word525 " occupies 4090 to 4097, so the boundary falls
        // inside a word. Ctrl+Backspace there must remove "word52" from 4090, and Ctrl+Delete must
        // remove "5 " up to 4098.
        const int at = boundary + offset;
        h.select(at, 0);
        // Rows with typed text ignore key and modifiers; the others send a single key press.
        if (typed.isEmpty())
            QTest::keyClick(&h.editor(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        else
            QTest::keyClicks(&h.editor(), typed);
        QCoreApplication::processEvents();
        // Finds where Ctrl+Backspace should stop. Inside a word that is the word's start; at a
        // word's start it goes back over the spaces and the word before them. In "word0 word1 ", 8
        // gives 6 and 6 gives 0.
        const auto wordStart = [&](int p) { int q = p; while (q > 0 && text[q - 1] != QLatin1Char(' ')) --q; if (q == p) { while (q > 0 && text[q - 1] == QLatin1Char(' ')) --q; while (q > 0 && text[q - 1] != QLatin1Char(' ')) --q; } return q; };
        // Finds where Ctrl+Delete should stop: past the rest of the word and the spaces after it.
        // In "word0 word1 ", 2 gives 6; on the space at 5 it also gives 6.
        const auto wordEnd = [&](int p) { int q = p; while (q < text.size() && text[q] != QLatin1Char(' ')) ++q; while (q < text.size() && text[q] == QLatin1Char(' ')) ++q; return q; };
        const int from = removedBefore < 0 ? wordStart(at) : at - removedBefore;
        const int to = removedAfter < 0 ? wordEnd(at) : at + removedAfter;
        // One formula covers all rows: typing removes nothing, so from and to are both the caret,
        // and deletions leave typed empty.
        const QString expected = text.left(from) + typed + text.mid(to);
        QCOMPARE(h.editor().Text(), expected);
        QCOMPARE(h.editor().SelStart(), from + typed.size());
        h.window().click(s("mnuUndo"));
        QCoreApplication::processEvents();
        QCOMPARE(h.editor().Text(), text);
        h.window().click(s("mnuSave"));
        QCOMPARE(readBytes(h.path(s("long.htm"))), text.toLatin1());
        h.window().close();
    }

    void encodedLongLinesComeBack_data()
    {
        QTest::addColumn<QString>("codec"); // iconv name; "UTF-8-BOM" for UTF-8 with a BOM
        QTest::addColumn<QString>("lineBreak");
        for (const char *codec : {"CP932", "UTF-8", "UTF-8-BOM", "EUC-JP", "ISO-2022-JP"})
            for (const char *lb : {"\r\n", "\n", "\r"})
                QTest::addRow("%s, %s", codec, lb[0] == '\r' ? (lb[1] ? "CR LF" : "CR") : "LF") << s(codec) << s(lb);
    }
    void encodedLongLinesComeBack()
    {
        QFETCH(QString, codec);
        QFETCH(QString, lineBreak);
        // Encodes a text as the file should hold it. It makes both the input file and the expected
        // output, so a save has to reproduce the bytes exactly, including the BOM and the escape
        // sequences of ISO-2022-JP.
        const auto bytes = [&](const QString &text) {
            if (codec == QLatin1String("UTF-8-BOM"))
                return QByteArray("\xef\xbb\xbf") + text.toUtf8();
            return iconvFromUtf8(codec.toLatin1().constData(), text);
        };
        const QString text = japanese(lineBreak);
        Harness h;
        h.writeFile(s("page.htm"), bytes(text));
        h.start(h.path(s("page.htm")));
        h.window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&h.window()));
        QString shown = text;
        // The editor holds CR LF whatever the file uses, so the expected text is converted here
        // while the file is still compared with its own line break.
        shown.replace(lineBreak, s("\r\n"));
        QCOMPARE(h.editor().Text(), shown);
        h.editor().setSelStart(0);
        h.window().click(s("mnuSave"));
        QCOMPARE(h.fakes().messages->texts(), QStringList());
        QCOMPARE(readBytes(h.path(s("page.htm"))), bytes(text));

        // An IME commit at the first segment boundary and at the end of the long line.
        const int boundary = EditorControl::kSegment;
        const int lineEnd = int(text.indexOf(lineBreak));
        QString edited = text;
        // The later position comes first, so that the two characters inserted there don't shift
        // the earlier one. Both lie in the first line, with no line break before them, so the same
        // offsets fit the editor's text and the file's text even when their line breaks differ in
        // length.
        for (int at : {lineEnd, boundary}) {
            h.select(at, 0);
            QInputMethodEvent commit;
            commit.setCommitString(s("追加"));
            QApplication::sendEvent(&h.editor(), &commit);
            edited.insert(at, s("追加"));
        }
        QCoreApplication::processEvents();
        h.window().click(s("mnuSave"));
        QCOMPARE(h.fakes().messages->texts(), QStringList());
        QCOMPARE(readBytes(h.path(s("page.htm"))), bytes(edited));
        h.window().close();
    }

    void reopenInEncoding_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("choice"); // Shift-JIS, UTF-8, EUC-JP, ISO-2022-JP
        QTest::addColumn<QString>("text"); // "" when the reopen is refused
        QTest::addColumn<bool>("refused");
        const QString jp = s("<p>日本語</p>\r\n");
        QTest::newRow("UTF-8 with BOM as UTF-8") << QByteArray("\xef\xbb\xbf") + jp.toUtf8() << 1 << jp << false;
        // The three refused rows still expect the page text, since the page must stay as it was
        // opened. In CP932 the text begins 93 FA 96 7B: 93 can't start a UTF-8 sequence,
        // ISO-2022-JP uses 7-bit bytes, and in EUC-JP the byte 96 can't follow FA.
        QTest::newRow("CP932 as EUC-JP is refused") << iconvFromUtf8("CP932", jp) << 2 << jp << true;
        QTest::newRow("CP932 as UTF-8 is refused") << iconvFromUtf8("CP932", jp) << 1 << jp << true;
        QTest::newRow("CP932 as ISO-2022-JP is refused") << iconvFromUtf8("CP932", jp) << 3 << jp << true;
        QTest::newRow("EUC-JP as EUC-JP") << iconvFromUtf8("EUC-JP", jp) << 2 << jp << false;
        QTest::newRow("ISO-2022-JP as ISO-2022-JP") << iconvFromUtf8("ISO-2022-JP", jp) << 3 << jp << false;
        QTest::newRow("UTF-8 long line, LF, as UTF-8") << japanese(s("\n")).toUtf8() << 1 << japanese(s("\r\n")) << false;
    }
    void reopenInEncoding()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, choice);
        QFETCH(QString, text);
        QFETCH(bool, refused);
        Harness h;
        h.writeFile(s("page.htm"), bytes);
        h.start(h.path(s("page.htm")));
        h.window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&h.window()));
        // The encoding is found on opening, before any choice is made, so the text must be right
        // already; the reopen is then checked against the same text.
        QCOMPARE(h.editor().Text(), text);
        h.fakes().modal->scripts << [&](QDialog &d) {
            d.findChild<QComboBox *>(s("Combo1"))->setCurrentIndex(choice);
            d.findChild<QPushButton *>(s("Command1(0)"))->click();
        };
        h.window().click(s("mnuReopenEncoding"));
        QCOMPARE(h.fakes().messages->texts().size(), refused ? 1 : 0);
        QCOMPARE(h.editor().Text(), text);
        QVERIFY(!h.window().IsModified());
        // Drops the refusal message, so that the checks after the saves see new messages alone.
        h.fakes().messages->shown.clear();
        // The page as shown is written back as it was read, without a question.
        h.window().click(s("mnuSave"));
        QCOMPARE(h.fakes().messages->texts(), QStringList());
        // A refused reopen must also leave the encoding used for saving as it was, or these bytes
        // would differ.
        QCOMPARE(readBytes(h.path(s("page.htm"))), bytes);
        h.select(0, 0);
        QTest::keyClicks(&h.editor(), s("x"));
        h.window().click(s("mnuSave"));
        QCOMPARE(h.fakes().messages->texts(), QStringList());
        // ASCII characters have the same bytes in all four encodings here, so the start of the
        // file can be compared without decoding. A BOM, if the page came with one, is skipped.
        QCOMPARE(readBytes(h.path(s("page.htm"))).mid(bytes.startsWith("\xef\xbb\xbf") ? 3 : 0, 4), QByteArray("x<p>"));
        h.window().close();
    }

    // After each way the document comes to a file, the next saves ask nothing.
    void savesAfterANewNameAskNothing_data()
    {
        QTest::addColumn<int>("encoding"); // the choice of the encoding change before Save As
        for (int e = 0; e < 5; ++e)
            QTest::addRow("changed to choice %d, Save As", e) << e;
    }
    void savesAfterANewNameAskNothing()
    {
        QFETCH(int, encoding);
        const QString page = s("<html><head><meta charset=\"Shift_JIS\"></head><body>") + filler(9000) + s("</body></html>\r\n");
        Harness h;
        openShown(h, page);
        const QString target = h.path(s("saved.htm"));
        h.fakes().pickers->files << target;
        h.fakes().modal->scripts << [&](QDialog &d) {
            d.findChild<QComboBox *>(s("Combo1"))->setCurrentIndex(encoding);
            d.findChild<QPushButton *>(s("Command1(0)"))->click();
        };
        h.window().click(s("mnuChangeEncoding"));
        h.window().click(s("mnuSaveAs"));
        QCOMPARE(h.fakes().messages->texts(), QStringList());
        for (int i = 0; i < 3; ++i) {
            // The text before the filler is 51 characters as opened, so the first edit at 60 lies
            // behind the charset declaration; the next go to 2160 and 4260. Each edit gives the
            // following save something new to write.
            h.select(60 + i * 2100, 0);
            QTest::keyClicks(&h.editor(), s("y"));
            h.window().click(s("mnuSave"));
            QCOMPARE(h.fakes().messages->texts(), QStringList());
            QVERIFY(!h.window().IsModified());
        }
        h.window().close();
    }

    // The editor's own clipboard keys and the X selection go through Qt's clipboard,
    // not the program's: the same text must arrive there.
    void keyClipboardAcrossSegments_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("length");
        QTest::newRow("over one boundary") << 2000 << 100;
        QTest::newRow("over one segment boundary") << 4050 << 100;
        QTest::newRow("ending at a segment boundary") << 4000 << 96;
        QTest::newRow("starting at a segment boundary") << 4096 << 50;
        // The end is 20010: the line's 20000 characters, two for CR LF and eight of the next line.
        QTest::newRow("over several, into the next line") << 1000 << 19010;
    }
    void keyClipboardAcrossSegments()
    {
        QFETCH(int, start);
        QFETCH(int, length);
        const QString text = filler(20000) + s("\r\n<p>next</p>\r\n");
        Harness h;
        openShown(h, text);
        h.select(start, length);
        QTest::keyClick(&h.editor(), Qt::Key_C, Qt::ControlModifier);
        // Line breaks as Qt's plain text edit put them there: one LF each.
        QCOMPARE(QApplication::clipboard()->text(), text.mid(start, length).replace(s("\r\n"), s("\n")));
        QTest::keyClick(&h.editor(), Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(h.editor().Text(), text.left(start) + text.mid(start + length));
        // Offset 3 lies before the cut in all rows, so text.left(start) still covers it.
        h.select(3, 0);
        QTest::keyClick(&h.editor(), Qt::Key_V, Qt::ControlModifier);
        QCoreApplication::processEvents();
        const QString pasted = text.left(start) + text.mid(start + length);
        // The clipboard held single LFs, yet the pasted text must contain CR LF again, as the
        // editor's text does elsewhere.
        QCOMPARE(h.editor().Text(), pasted.left(3) + text.mid(start, length) + pasted.mid(3));
        h.window().click(s("mnuSave"));
        QCOMPARE(readBytes(h.path(s("long.htm"))), h.editor().Text().toLatin1());
        h.window().close();
    }

    // A minified page pasted whole into a short one is laid out in segments like an
    // opened one: a scroll unit a segment.
    void longLinePasted()
    {
        const QString line = filler(300000);
        Harness h;
        openShown(h, s("<p>a</p>\r\n"));
        QApplication::clipboard()->setText(line);
        h.select(3, 0);
        QTest::keyClick(&h.editor(), Qt::Key_V, Qt::ControlModifier);
        QCoreApplication::processEvents();
        const QString expected = s("<p>") + line + s("a</p>\r\n");
        QCOMPARE(h.editor().Text(), expected);
        const int segments = int(line.size() / EditorControl::kSegment);
        // Kept as one scroll unit, the pasted line would leave the range almost empty. The
        // division drops a last partial segment: with segments of 4096 characters, 300000 gives
        // 73, so the maximum must reach 72.
        QVERIFY2(h.editor().verticalScrollBar()->maximum() >= segments - 1,
                 qPrintable(QString::number(h.editor().verticalScrollBar()->maximum())));
        h.select(3 + 150000, 0);
        QTest::keyClicks(&h.editor(), s("q"));
        QCOMPARE(h.editor().Text(), QString(expected).insert(3 + 150000, QLatin1Char('q')));
        h.window().click(s("mnuUndo"));
        // The first Undo takes back the typed letter and the second the whole paste, which must be
        // one step however many segments it fills.
        h.window().click(s("mnuUndo"));
        QCOMPARE(h.editor().Text(), s("<p>a</p>\r\n"));
        h.window().close();
    }

    // Typing, a command, typing: three undo steps, also where the typing runs over a
    // segment's worth of characters in a long line.
    void commandBetweenTypingUndoesAlone_data()
    {
        QTest::addColumn<int>("typed"); // characters typed before and after the command
        QTest::addColumn<bool>("longLine"); // false: the same page in lines of 100 characters
        for (bool longLine : {true, false}) {
            QTest::addRow("a few keys%s", longLine ? "" : ", short lines") << 3 << longLine;
            QTest::addRow("a segment's worth of keys%s", longLine ? "" : ", short lines") << 4200 << longLine;
        }
    }
    void commandBetweenTypingUndoesAlone()
    {
        QFETCH(int, typed);
        QFETCH(bool, longLine);
        QString text = filler(30000) + s("<body>") + filler(5000);
        // Offsets in keep refer to the text before breaks are added. Leaving out the one at 30000
        // keeps the body tag in the middle of a line instead of at its start.
        if (!longLine)
            text = inShortLines(text, {30000, 5000});
        Harness h;
        openShown(h, text);
        const QString before(typed, QLatin1Char('a'));
        const QString after(typed, QLatin1Char('b'));
        const int typedAt = 5000;
        const int body = int(text.indexOf(s("<body>")));
        h.select(typedAt, 0);
        QTest::keyClicks(&h.editor(), before);
        QString step1 = text;
        step1.insert(typedAt, before);
        QCOMPARE(h.editor().Text(), step1);
        h.fakes().pickers->colors << 255;
        h.window().click(s("mnuCBG"));
        QString step2 = step1;
        // The first run was typed before the tag and moves it by its own length. In the long line
        // with 3 keys the tag moves to 30003 and the attribute goes in at 30008.
        step2.insert(body + typed + 5, s(" bgcolor = \"#FF0000\""));
        QCOMPARE(h.editor().Text(), step2);
        QTest::keyClicks(&h.editor(), after);
        QString step3 = step2;
        // The second run starts where the command left the caret, behind its 20-character
        // attribute; nothing selects a place in between. An undo history that merged neighbouring
        // insertions would join it to the command here.
        step3.insert(body + typed + 5 + 20, after);
        QCOMPARE(h.editor().Text(), step3);
        int undos = 0;
        // Undo must take off the second run, the command and the first run in that order, each in
        // one step even when a run is 4200 characters long.
        for (const QString &expected : {step2, step1, text}) {
            QVERIFY(h.editor().CanUndo());
            h.window().click(s("mnuUndo"));
            QCoreApplication::processEvents();
            ++undos;
            QVERIFY2(h.editor().Text() == expected, qPrintable(QStringLiteral("after undo %1").arg(undos)));
        }
        for (const QString &expected : {step1, step2, step3}) {
            h.window().click(s("mnuRedo"));
            QCoreApplication::processEvents();
            QCOMPARE(h.editor().Text(), expected);
        }
        h.window().close();
    }

    // Typing, caret moves and Backspace make the same undo steps in a long line as in
    // short ones.
    void typingUndoStepsAsInShortLines_data()
    {
        QTest::addColumn<QString>("keys"); // typed; '|' moves the caret to 100, '<' is Backspace, '[' selects 5 characters
        QTest::addColumn<int>("steps");
        QTest::addColumn<bool>("longLine"); // false: the same page in lines of 100 characters
        for (bool longLine : {true, false}) {
            const char *where = longLine ? "" : ", short lines";
            QTest::addRow("one run%s", where) << s("abc") << 1 << longLine;
            QTest::addRow("a caret move between%s", where) << s("abc|xyz") << 2 << longLine;
            QTest::addRow("Backspace between%s", where) << s("abc<de") << 3 << longLine;
            // Replacing the selection and the letters that follow count as one step, so a single
            // Undo brings the selected text back.
            QTest::addRow("typed over a selection%s", where) << s("[qrs") << 1 << longLine;
        }
    }
    void typingUndoStepsAsInShortLines()
    {
        QFETCH(QString, keys);
        QFETCH(int, steps);
        QFETCH(bool, longLine);
        QString text = filler(12000);
        if (!longLine)
            text = inShortLines(text);
        Harness h;
        openShown(h, text);
        // Confirms that the two kinds of rows really differ: a single line in one, many in the
        // other.
        QCOMPARE(h.editor().textDocument().lineCount() > 1, !longLine);
        // In the short-line page a line takes 102 characters with its break, so 5003 is column 5
        // of its line, and the five characters selected from there don't reach a break.
        h.select(5003, 0);
        for (const QChar key : keys) {
            if (key == QLatin1Char('|'))
                h.select(100, 0);
            else if (key == QLatin1Char('<'))
                QTest::keyClick(&h.editor(), Qt::Key_Backspace);
            else if (key == QLatin1Char('['))
                h.select(5003, 5);
            else
                QTest::keyClick(&h.editor(), key.toLatin1());
        }
        QVERIFY(h.editor().Text() != text);
        int undos = 0;
        // Counts the undos needed to get the original text back. The loop also ends when nothing
        // is left to undo, so a history that can't restore the text fails the comparison below
        // instead of looping on.
        while (h.editor().CanUndo() && h.editor().Text() != text) {
            h.window().click(s("mnuUndo"));
            ++undos;
        }
        QCOMPARE(h.editor().Text(), text);
        QCOMPARE(undos, steps);
        h.window().close();
    }

    // F3 and Shift+F3 step through every occurrence, those across boundaries too.
    void findAgainAcrossSegments()
    {
        QString text;
        for (int i = 0; text.size() < 20000; ++i)
            text += QStringLiteral("word%1 ").arg(i);
        Harness h;
        openShown(h, text);
        const int boundary = EditorControl::kSegment;
        // An occurrence starting just before the first boundary and running over it.
        const QString needle = text.mid(boundary - 3, 6);
        QList<qsizetype> all;
        // The plain string search supplies the reference list. It moves on by one character at a
        // time, so overlapping occurrences would be listed too.
        for (qsizetype at = text.indexOf(needle); at >= 0; at = text.indexOf(needle, at + 1))
            all << at;
        QVERIFY(all.contains(boundary - 3));
        // Find Next and Find Previous take their text from this form, so it is set there before
        // the commands are used.
        h.window().dialogs().ensure<FindForm>(h.window()).setSearchText(needle);
        h.select(0, 0);
        QList<qsizetype> found;
        h.window().click(s("mnuFindNext"));
        found << h.editor().SelStart();
        for (int i = 1; i < all.size(); ++i) {
            h.window().click(s("mnuFindNext"));
            found << h.editor().SelStart();
            QCOMPARE(h.editor().SelText(), needle);
        }
        QCOMPARE(found, all);
        found.clear();
        // The selection is on the last occurrence now, so going back can find the ones before it
        // but not that one itself. Prepending restores ascending order for the comparison.
        for (int i = 1; i < all.size(); ++i) {
            h.window().click(s("mnuFindPrevious"));
            found.prepend(h.editor().SelStart());
        }
        QCOMPARE(found, all.mid(0, all.size() - 1));
        h.fakes().messages->shown.clear();
        h.window().close();
    }
};

// Supplies a main that creates the QApplication and runs the private slots. The moc output has to
// be included after it because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(LongLineSeamsTest)
#include "test_longlineseams.moc"
