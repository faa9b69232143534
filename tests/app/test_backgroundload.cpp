#include "app/backgroundload.h"
#include "app/commandline.h"
#include "base/messages.h"
#include "document/document.h"
#include "editing/findform.h"
#include "harness.h"
#include "iconvtext.h"

#include <QApplication>
#include <QDir>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>

using namespace vorni;
using namespace vorni::test;

// Files read in the background, made so on small fixtures by a threshold of one byte;
// the reading thread is held after the first screen (a pause point on a semaphore) so
// that the window is looked at while the rest has not come in.

namespace {

const QString kTemplate = QStringLiteral("<html>\r\n<body>\r\n</body>\r\n</html>\r\n");
constexpr int kHang = 20000; // a guard against a hang, never a figure the test waits for

// The bytes of a page of about 200 KB in encoding: lines ended by lineEnd, or one line;
// pad more letters at its start.
QByteArray pageBytes(const char *encoding, const char *lineEnd, bool oneLine, int pad = 0)
{
    QString text = QStringLiteral("<html><head><title>大きなページ%1</title></head><body>").arg(QString(pad, QLatin1Char('x')));
    for (int i = 0; text.size() < 100000; ++i) {
        text += QStringLiteral("<p class=\"l\">%1 行目、かなと漢字のまじった文です。</p>").arg(i);
        if (!oneLine)
            text += QString::fromLatin1(lineEnd);
    }
    text += QStringLiteral("</body></html>") + QString::fromLatin1(lineEnd);
    return iconvFromUtf8(encoding, text);
}

// Whether bytes cut at offset end inside a character of encoding.
bool cutsACharacter(const QByteArray &bytes, const QByteArray &encoding, qsizetype offset)
{
    if (offset >= bytes.size())
        return false;
    if (encoding == "UTF-8")
        return (uchar(bytes[offset]) & 0xc0) == 0x80;
    bool twoByteMode = false;
    for (qsizetype i = 0; i < offset;) {
        const uchar b = uchar(bytes[i]);
        qsizetype length = 1;
        if (encoding == "CP932")
            length = (b >= 0x81 && b <= 0x9f) || (b >= 0xe0 && b <= 0xfc) ? 2 : 1;
        else if (encoding == "EUC-JP")
            length = b == 0x8f ? 3 : b == 0x8e || b >= 0xa1 ? 2 : 1;
        else if (b == 0x1b) // ISO-2022-JP: ESC $ B into kanji, ESC ( B or ESC ( J out
            length = 3, twoByteMode = bytes.mid(i + 1, 1) == "$";
        else
            length = twoByteMode && b != '\n' ? 2 : 1;
        if (i + length > offset)
            return true;
        i += length;
    }
    return false;
}

// Holds the reading thread after the first screen until let go; let go in any case at
// the end of the test, so that the window's end never waits on it.
struct Gate
{
    QSemaphore passes;
    void hold(BackgroundLoad &load)
    {
        load.setPausePoint([this](BackgroundLoad::Step step, qint64, qint64) {
            if (step == BackgroundLoad::Step::FirstScreen)
                passes.acquire();
        });
    }
    void open() { passes.release(1); }
    ~Gate() { passes.release(1000); }
};

// The window while a file is read: a harness with the threshold at a byte.
struct Loading
{
    Harness h;
    Gate gate;
    BackgroundLoad &load = h.window().backgroundLoad();
    QSignalSpy shown{&load, &BackgroundLoad::firstScreenShown};
    QSignalSpy finished{&load, &BackgroundLoad::finished};
    QSignalSpy threadEnded{&load, &BackgroundLoad::threadEnded};

    Loading()
    {
        load.setThreshold(1);
        gate.hold(load);
    }
    // Starts with path as main does, and waits for the first screen.
    bool startAndShow(const QString &path)
    {
        h.window().startup(path);
        return load.isLoading() && shown.wait(kHang);
    }
    QProgressBar *progress() { return h.window().findChild<QProgressBar *>(QStringLiteral("staLoadProgress")); }
    QPushButton *cancelButton() { return h.window().findChild<QPushButton *>(QStringLiteral("cmdLoadCancel")); }
    bool progressShown() { return !progress()->isHidden() && !cancelButton()->isHidden(); }
    // Lets the thread go on and waits until its result was taken.
    bool finish()
    {
        gate.open();
        return (!threadEnded.isEmpty() || threadEnded.wait(kHang)) && !load.isLoading();
    }
    BackgroundLoad::Outcome outcome() { return threadEnded.last().at(0).value<BackgroundLoad::Outcome>(); }
};

// Every file of the folder with its bytes.
QMap<QString, QByteArray> folderState(const Harness &h)
{
    QMap<QString, QByteArray> state;
    for (const QString &name : QDir(h.folder()).entryList(QDir::Files | QDir::Hidden))
        state.insert(name, h.readFile(name));
    return state;
}

} // namespace

class BackgroundLoadTest : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { QCOMPARE(QApplication::topLevelWidgets().size(), 0); }

    // The first screen is the file's first bytes, cut near 64 KB where no character is
    // split, in the encoding the whole file is read in; then the whole text replaces
    // it, as the file opened at once would be, and the window is as after Open.
    void firstScreenThenWholeText_data()
    {
        QTest::addColumn<QByteArray>("encoding");
        QTest::addColumn<QByteArray>("lineEnd");
        QTest::addColumn<bool>("oneLine");
        QTest::newRow("CP932, CR LF") << QByteArray("CP932") << QByteArray("\r\n") << false;
        QTest::newRow("UTF-8, LF") << QByteArray("UTF-8") << QByteArray("\n") << false;
        QTest::newRow("EUC-JP, CR LF") << QByteArray("EUC-JP") << QByteArray("\r\n") << false;
        QTest::newRow("ISO-2022-JP, LF") << QByteArray("ISO-2022-JP") << QByteArray("\n") << false;
        QTest::newRow("CP932, one line") << QByteArray("CP932") << QByteArray("\r\n") << true;
        QTest::newRow("UTF-8, one line") << QByteArray("UTF-8") << QByteArray("\n") << true;
        QTest::newRow("ISO-2022-JP, one line") << QByteArray("ISO-2022-JP") << QByteArray("\n") << true;
    }
    void firstScreenThenWholeText()
    {
        QFETCH(QByteArray, encoding);
        QFETCH(QByteArray, lineEnd);
        QFETCH(bool, oneLine);
        Loading l;
        // The file's first 64 KB end inside a character: a cut there would split it. In
        // ISO-2022-JP they end after a kanji's first byte, one that is ASCII elsewhere.
        const qsizetype at = BackgroundLoad::kFirstScreenBytes;
        const auto splits = [&](const QByteArray &b) {
            return cutsACharacter(b, encoding, at) && (encoding != "ISO-2022-JP" || uchar(b[at - 1]) < 0x40);
        };
        QByteArray bytes;
        for (int pad = 0; pad < 64 && !splits(bytes); ++pad)
            bytes = pageBytes(encoding.constData(), lineEnd.constData(), oneLine, pad);
        QVERIFY(splits(bytes));
        QVERIFY(bytes.size() > 2 * BackgroundLoad::kFirstScreenBytes);
        l.h.writeFile(QStringLiteral("big.htm"), bytes);
        const QString path = l.h.path(QStringLiteral("big.htm"));
        EditorControl &editor = l.h.editor();
        QVERIFY(l.startAndShow(path));

        QCOMPARE(l.h.window().windowTitle(), QStringLiteral("Vorni - ") + path);
        QCOMPARE(l.h.window().mainModule().GetCurrentFileName(), path);
        QVERIFY(editor.isReadOnly());
        QVERIFY(l.progressShown());
        QCOMPARE(l.progress()->maximum(), bytes.size());
        QCOMPARE(l.cancelButton()->text(), QStringLiteral("中止"));
        QVERIFY(!editor.isModifiedFlag());
        Document opened;
        opened.load(path);
        QString first = editor.Text();
        QVERIFY(opened.Text().startsWith(first));
        // Lines come whole.
        QVERIFY(oneLine || first.endsWith(QStringLiteral("\r\n")));
        if (lineEnd == "\n")
            first.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        QByteArray firstBytes = iconvFromUtf8(encoding.constData(), first);
        // glibc ends in ASCII; the cut comes before an escape, and may leave a kanji run open.
        if (encoding == "ISO-2022-JP" && firstBytes.endsWith("\x1b(B"))
            firstBytes.chop(3);
        QVERIFY2(bytes.startsWith(firstBytes), qPrintable(first.right(40)));
        QVERIFY(firstBytes.size() <= BackgroundLoad::kFirstScreenBytes);
        QVERIFY(firstBytes.size() > BackgroundLoad::kFirstScreenBytes - 300);

        QVERIFY(l.finish());
        QCOMPARE(l.outcome(), BackgroundLoad::Outcome::Loaded);
        QCOMPARE(l.finished.size(), 1);
        QCOMPARE(editor.TextLength(), opened.TextLength());
        QVERIFY(editor.Text() == opened.Text());
        QCOMPARE(editor.encoding(), opened.encoding());
        QCOMPARE(editor.lineEnd(), opened.lineEnd());
        QCOMPARE(l.h.window().windowTitle(), QStringLiteral("Vorni - ") + path);
        QVERIFY(!editor.isReadOnly());
        QVERIFY(!editor.isModifiedFlag());
        QVERIFY(!editor.CanUndo());
        QCOMPARE(editor.SelStart(), 0);
        QCOMPARE(editor.SelLength(), 0);
        QVERIFY(l.progress()->isHidden());
        QVERIFY(l.cancelButton()->isHidden());
        QCOMPARE(l.h.window().recentFiles(), QStringList{path});
        QVERIFY(l.h.fakes().messages->texts().isEmpty());
        // It stands for its file: a save writes the bytes it was read from.
        l.h.window().click(QStringLiteral("mnuSave"));
        QCOMPARE(l.h.readFile(QStringLiteral("big.htm")), bytes);
    }

    // The bar follows the bytes decoded, each report shown as it comes.
    void progressFollowsTheBytesDone()
    {
        Harness h;
        BackgroundLoad &load = h.window().backgroundLoad();
        load.setThreshold(1);
        QByteArray bytes;
        while (bytes.size() < 3 * 1024 * 1024)
            bytes += pageBytes("CP932", "\r\n", false);
        h.writeFile(QStringLiteral("big.htm"), bytes);
        // Held at the first report of some bytes and not all.
        std::atomic<qint64> held{-1};
        QSemaphore gate;
        const auto release = qScopeGuard([&gate] { gate.release(1000); });
        load.setPausePoint([&](BackgroundLoad::Step step, qint64 done, qint64 total) {
            if (step == BackgroundLoad::Step::Progress && done > 0 && done < total && held < 0) {
                held = done;
                gate.acquire();
            }
        });
        QSignalSpy finished(&load, &BackgroundLoad::finished);
        h.window().startup(h.path(QStringLiteral("big.htm")));
        QVERIFY(QTest::qWaitFor([&] { return held >= 0; }, kHang));
        QCoreApplication::processEvents();
        auto *bar = h.window().findChild<QProgressBar *>(QStringLiteral("staLoadProgress"));
        QCOMPARE(bar->maximum(), bytes.size());
        QCOMPARE(bar->value(), held.load());
        QCOMPARE(bar->format(), messages::loadProgress(held / 1048576, 3));
        QVERIFY(!bar->isHidden());
        gate.release(1000);
        QVERIFY(finished.wait(kHang));
        QVERIFY(bar->isHidden());
    }

    // While the rest comes in, nothing edits, saves or opens: keys, drops of text and
    // the commands that would are refused with no word, and nothing is written. The
    // commands that only look at the document run.
    void refusedWhileLoading_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("save") << "mnuSave";
        QTest::newRow("save as") << "mnuSaveAs";
        QTest::newRow("open") << "mnuOpen";
        QTest::newRow("new page") << "mnuNewHTML";
        QTest::newRow("new text") << "mnuNewTEXT";
        QTest::newRow("open again in an encoding") << "mnuReopenEncoding";
        QTest::newRow("change of encoding") << "mnuChangeEncoding";
        QTest::newRow("bold") << "mnuBold";
        QTest::newRow("paste") << "mnuPaste";
        QTest::newRow("delete") << "mnuDel";
        QTest::newRow("a phrase") << "mnuPiece(0)";
        QTest::newRow("a recent file") << "mnuRecent(0)";
        QTest::newRow("the find dialog") << "mnuFind";
        QTest::newRow("print") << "mnuPrint";
        QTest::newRow("keys") << "";
        QTest::newRow("another file opened") << "other";
    }
    void refusedWhileLoading()
    {
        QFETCH(QString, command);
        Loading l;
        const QByteArray bytes = pageBytes("CP932", "\r\n", false);
        l.h.writeFile(QStringLiteral("big.htm"), bytes);
        l.h.writeFile(QStringLiteral("other.htm"), "other\r\n");
        l.h.writeFile(QStringLiteral("VorniP.Dat"), "phrase\r\n");
        l.h.writeFile(QStringLiteral("VorniR.Dat"), l.h.path(QStringLiteral("other.htm")).toUtf8() + "\r\n");
        const QString path = l.h.path(QStringLiteral("big.htm"));
        QVERIFY(l.startAndShow(path));
        const QString first = l.h.editor().Text();
        const QMap<QString, QByteArray> before = folderState(l.h);
        l.h.fakes().pickers->files << l.h.path(QStringLiteral("saved.htm")) << l.h.path(QStringLiteral("other.htm"));
        l.h.fakes().clipboard->content = QStringLiteral("pasted");
        l.h.select(0, 6);

        if (command.isEmpty()) {
            QTest::keyClicks(&l.h.editor(), QStringLiteral("typed"));
            for (Qt::Key key : {Qt::Key_Return, Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Tab})
                QTest::keyClick(&l.h.editor(), key);
            QTest::keyClick(&l.h.editor(), Qt::Key_V, Qt::ControlModifier);
        } else if (command == QLatin1String("other")) {
            l.h.window().mainModule().OpenDocument(l.h.path(QStringLiteral("other.htm")));
        } else {
            l.h.window().click(command);
        }
        QCOMPARE(l.h.editor().Text(), first);
        QVERIFY(!l.h.editor().isModifiedFlag());
        QVERIFY(l.load.isLoading());
        QCOMPARE(l.h.window().mainModule().GetCurrentFileName(), path);
        QCOMPARE(l.h.fakes().pickers->calls.size(), 0);
        QCOMPARE(l.h.fakes().messages->texts(), QStringList());
        QCOMPARE(l.h.fakes().printer->printed, QStringList());
        QVERIFY(!l.h.window().dialogs().exists(DialogId::FindForm));
        QCOMPARE(folderState(l.h), before);

        // The whole file comes in as ever, and the commands run again.
        QVERIFY(l.finish());
        QCOMPARE(l.outcome(), BackgroundLoad::Outcome::Loaded);
        QCOMPARE(l.h.window().mainModule().GetCurrentFileName(), path);
        Document opened;
        opened.load(path);
        QVERIFY(l.h.editor().Text() == opened.Text());
        l.h.window().click(QStringLiteral("mnuNewTEXT"));
        QCOMPARE(l.h.window().windowTitle(), QStringLiteral("Vorni - NoName.txt"));
    }

    void lookingRunsWhileLoading()
    {
        Loading l;
        l.h.writeFile(QStringLiteral("big.htm"), pageBytes("CP932", "\r\n", false));
        QVERIFY(l.startAndShow(l.h.path(QStringLiteral("big.htm"))));
        l.h.select(0, 6);
        l.h.window().click(QStringLiteral("mnuCopy"));
        QCOMPARE(l.h.fakes().clipboard->content, std::optional<QString>(QStringLiteral("<html>")));
        const bool numbers = l.h.editor().lineNumbersShown();
        l.h.window().click(QStringLiteral("mnuLineNumbers"));
        QCOMPARE(l.h.editor().lineNumbersShown(), !numbers);
        QVERIFY(l.finish());
    }

    // A dialog left open would write into the first screen: it is disabled meanwhile.
    void openDialogsWaitForTheWholeText()
    {
        Loading l;
        l.h.writeFile(QStringLiteral("big.htm"), pageBytes("CP932", "\r\n", false));
        l.h.start();
        l.h.window().click(QStringLiteral("mnuFind"));
        auto *form = l.h.window().dialogs().find<FindForm>();
        QVERIFY(form && form->isVisible());
        l.h.window().mainModule().OpenDocument(l.h.path(QStringLiteral("big.htm")));
        QVERIFY(l.shown.wait(kHang));
        QVERIFY(!form->isEnabled());
        QVERIFY(l.finish());
        QVERIFY(form->isEnabled());
        l.h.window().dialogs().UnloadDialogs();
    }

    // 中止: a new untitled page from the template at once; the read stops, its result
    // never comes in, and nothing is written anywhere.
    void cancelGivesANewPage()
    {
        Loading l;
        const QByteArray bytes = pageBytes("CP932", "\r\n", false);
        l.h.writeFile(QStringLiteral("big.htm"), bytes);
        const QMap<QString, QByteArray> before = folderState(l.h);
        QVERIFY(l.startAndShow(l.h.path(QStringLiteral("big.htm"))));
        l.cancelButton()->click();
        QVERIFY(!l.load.isLoading());
        QCOMPARE(l.finished.size(), 1);
        QCOMPARE(l.h.window().windowTitle(), QStringLiteral("Vorni - NoName.htm"));
        QCOMPARE(l.h.editor().Text(), kTemplate);
        QVERIFY(!l.h.editor().isReadOnly());
        QVERIFY(!l.h.editor().isModifiedFlag());
        QVERIFY(l.progress()->isHidden());
        QVERIFY(l.cancelButton()->isHidden());

        QVERIFY(l.finish());
        QCOMPARE(l.outcome(), BackgroundLoad::Outcome::Stopped);
        QApplication::processEvents();
        QCOMPARE(l.h.editor().Text(), kTemplate);
        QCOMPARE(l.h.window().mainModule().GetCurrentFileName(), QStringLiteral("NoName.htm"));
        QCOMPARE(l.h.window().recentFiles(), QStringList());
        QCOMPARE(l.h.fakes().messages->texts(), QStringList());
        QCOMPARE(folderState(l.h), before);
    }

    // A file that fails after its first screen: the message opening it would have
    // given, and a new untitled page.
    void failureAfterTheFirstScreen_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("message"); // %1: the path
        QTest::newRow("bytes of no encoding further on") << "bad bytes" << messages::fileInNoEncoding(QStringLiteral("%1"));
        QTest::newRow("the file gone meanwhile") << "removed" << messages::fileMissing(QStringLiteral("%1"));
    }
    void failureAfterTheFirstScreen()
    {
        QFETCH(QString, how);
        QFETCH(QString, message);
        Loading l;
        QByteArray bytes = pageBytes("CP932", "\r\n", false);
        if (how == QLatin1String("bad bytes"))
            bytes.insert(bytes.size() - 100, "\xff\xfe\r\n");
        l.h.writeFile(QStringLiteral("big.htm"), bytes);
        const QString path = l.h.path(QStringLiteral("big.htm"));
        QVERIFY(l.startAndShow(path));
        QVERIFY(l.h.editor().TextLength() > 0);
        if (how == QLatin1String("removed"))
            QVERIFY(QFile::remove(path));
        QVERIFY(l.finish());
        QCOMPARE(l.outcome(), BackgroundLoad::Outcome::Failed);
        QCOMPARE(l.h.fakes().messages->texts(), QStringList{message.arg(path)});
        QCOMPARE(l.h.window().windowTitle(), QStringLiteral("Vorni - NoName.htm"));
        QCOMPARE(l.h.editor().Text(), kTemplate);
        QVERIFY(!l.h.editor().isReadOnly());
        QVERIFY(!l.h.editor().isModifiedFlag());
        QVERIFY(l.progress()->isHidden());
        QCOMPARE(l.h.window().recentFiles(), QStringList());
        if (how == QLatin1String("bad bytes"))
            QCOMPARE(l.h.readFile(QStringLiteral("big.htm")), bytes);
    }

    // Closing the window stops the read, which puts nothing in.
    void closingStopsTheRead()
    {
        Loading l;
        const QByteArray bytes = pageBytes("CP932", "\r\n", false);
        l.h.writeFile(QStringLiteral("big.htm"), bytes);
        QVERIFY(l.startAndShow(l.h.path(QStringLiteral("big.htm"))));
        const QString first = l.h.editor().Text();
        QVERIFY(l.h.window().close());
        QVERIFY(!l.load.isLoading());
        QVERIFY(l.finish());
        QCOMPARE(l.outcome(), BackgroundLoad::Outcome::Stopped);
        QApplication::processEvents();
        QCOMPARE(l.h.editor().Text(), first);
        QCOMPARE(l.h.fakes().messages->texts(), QStringList());
        QCOMPARE(l.h.window().recentFiles(), QStringList());
        QCOMPARE(l.h.readFile(QStringLiteral("big.htm")), bytes);
    }

    // Below the threshold a file opens at once, as ever; from it, in the background.
    void thresholdDecides_data()
    {
        QTest::addColumn<qint64>("margin"); // the threshold less the file's size
        QTest::newRow("a byte below") << qint64(1);
        QTest::newRow("at the threshold") << qint64(0);
    }
    void thresholdDecides()
    {
        QFETCH(qint64, margin);
        Harness h;
        h.writeFile(QStringLiteral("page.htm"), "<p>a</p>\r\n<p>b</p>\r\n");
        const QString path = h.path(QStringLiteral("page.htm"));
        BackgroundLoad &load = h.window().backgroundLoad();
        QCOMPARE(load.threshold(), BackgroundLoad::kDefaultThreshold);
        load.setThreshold(QFileInfo(path).size() + margin);
        QSignalSpy finished(&load, &BackgroundLoad::finished);
        h.window().mainModule().OpenDocument(path);
        QCOMPARE(load.isLoading(), margin == 0);
        if (margin == 0) {
            QCOMPARE(h.editor().TextLength(), 0);
            QVERIFY(finished.wait(kHang));
        }
        QCOMPARE(h.editor().Text(), QStringLiteral("<p>a</p>\r\n<p>b</p>\r\n"));
        QCOMPARE(h.window().windowTitle(), QStringLiteral("Vorni - ") + path);
    }

    // A selection asked for with the file (the command line's --select, a match of the
    // folder search) is made in the whole text, once it is in.
    void selectionWaitsForTheWholeText_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("command line") << "command line";
        QTest::newRow("opened at a match") << "at a match";
    }
    void selectionWaitsForTheWholeText()
    {
        QFETCH(QString, how);
        Loading l;
        const QByteArray bytes = pageBytes("CP932", "\r\n", false);
        l.h.writeFile(QStringLiteral("big.htm"), bytes);
        const QString path = l.h.path(QStringLiteral("big.htm"));
        Document opened;
        opened.load(path);
        const qsizetype start = opened.TextLength() - 40;
        if (how == QLatin1String("command line")) {
            startFromCommandLine(l.h.window(),
                                 parseCommandLine({QStringLiteral("vorni"), QStringLiteral("--select"),
                                                   QStringLiteral("%1,4").arg(start), path}));
        } else {
            l.h.start();
            QVERIFY(openDocumentAt(l.h.window(), path, start, 4));
        }
        QVERIFY(l.shown.wait(kHang));
        QVERIFY(l.h.editor().TextLength() < start);
        QVERIFY(l.finish());
        QCOMPARE(l.h.editor().SelStart(), start);
        QCOMPARE(l.h.editor().SelLength(), 4);
        QCOMPARE(l.h.editor().SelText(), opened.Text().mid(start, 4));
    }
};

QTEST_MAIN(BackgroundLoadTest)
#include "test_backgroundload.moc"
