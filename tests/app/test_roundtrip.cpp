// Real files opened in the main window, touched (or not) as a user would, saved, and
// the bytes on disk compared: an unchanged save writes back what was read, an edit
// changes only what was edited.

#include "editing/findform.h"
#include "harness.h"
#include "iconvtext.h"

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

        // The rows where the window adds nothing are the document's own: tests/document.
        QTest::newRow("duplicate code, Replace All around it")
            << QByteArray("a\xed\x40" "a\r\n") << QStringLiteral("all:a:bc") << QByteArray("bc\xed\x40" "bc\r\n") << TextEncoding::Cp932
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
