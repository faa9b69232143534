// Unsaved work of a process killed with SIGKILL: a child process (this program) runs
// the real main window, types as it is told on its standard input, keeps a snapshot
// when told to and is killed; the next start offers the work back, and saving it
// writes what a save before the kill would have written. The child can stop itself
// inside a recovery write (it says where, then stops with SIGSTOP) to be killed
// there; and two children run at once.

#include "base/messages.h"
#include "file/textreader.h"
#include "file/textwriter.h"
#include "harness.h"
#include "recovery/recoverycontroller.h"
#include "recovery/recoveryfile.h"
#include "typing.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>

using namespace vorni;
using namespace vorni::test;

namespace {

const char kChildFlag[] = "--typing-child";
constexpr int kHour = 3600 * 1000;

void say(const QString &line)
{
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

QString wire(const QString &text)
{
    return QString::fromLatin1(text.toUtf8().toPercentEncoding());
}

QString unwire(const QString &text)
{
    return QString::fromUtf8(QByteArray::fromPercentEncoding(text.toLatin1()));
}

// The child: a window keeping its unsaved work in folder, answering the questions at
// start with answers ("yes,no,cancel" or "-"), with file open (or the template).
// Commands, one a line: "caret N", "type TEXT" (percent-encoded), "snapshot",
// "pause STEP" (the next write stops at STEP), "leftovers", "quit".
int typingChild(const QString &folder, const QString &answers, const QString &file)
{
    Harness h;
    h.window().keepUnsavedWork(folder);
    RecoveryController &control = *h.window().unsavedWork();
    // Only the commands below take snapshots.
    control.setDelays({kHour, kHour, kHour, kHour});
    control.setLauncher([](const QStringList &arguments) { say(QStringLiteral("launch ") + arguments.join(QLatin1Char(' '))); });
    for (const QString &a : answers.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (a != QLatin1String("-"))
            h.fakes().messages->answers << (a == QLatin1String("yes") ? MsgAnswer::Yes
                                            : a == QLatin1String("no") ? MsgAnswer::No
                                                                       : MsgAnswer::Cancel);
    }
    h.start(file);
    for (const QString &text : h.fakes().messages->texts())
        say(QStringLiteral("asked ") + wire(text));
    say(QStringLiteral("ready"));
    for (std::string raw; std::getline(std::cin, raw);) {
        const QString line = QString::fromStdString(raw);
        const QString command = line.section(QLatin1Char(' '), 0, 0);
        const QString argument = line.section(QLatin1Char(' '), 1);
        if (command == QLatin1String("caret")) {
            h.editor().setSelStart(argument.toLongLong());
        } else if (command == QLatin1String("type")) {
            typeText(h.editor(), unwire(argument));
        } else if (command == QLatin1String("snapshot")) {
            control.snapshotNow();
            control.waitForWrites();
            say(QStringLiteral("written"));
            continue;
        } else if (command == QLatin1String("pause")) {
            const QByteArray step = argument.toLatin1();
            control.store().setPausePoint([step](const char *now) {
                if (step == now) {
                    say(QStringLiteral("paused ") + QString::fromLatin1(now));
                    std::raise(SIGSTOP);
                }
            });
        } else if (command == QLatin1String("leftovers")) {
            for (const QString &id : control.store().candidates()) {
                if (control.store().take(id))
                    say(QStringLiteral("leftover ") + id);
            }
        } else if (command == QLatin1String("quit")) {
            h.window().close();
            say(QStringLiteral("closed"));
            return 0;
        }
        say(QStringLiteral("done"));
    }
    return 0;
}

// A child process and its lines.
class Child
{
public:
    Child(const QString &tmp, const QString &folder, const QString &answers, const QString &file)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // A killed child leaves its program folder behind: in here, not in /tmp.
        env.insert(QStringLiteral("TMPDIR"), tmp);
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QCoreApplication::applicationFilePath(),
                        {QString::fromLatin1(kChildFlag), folder, answers.isEmpty() ? QStringLiteral("-") : answers, file});
        m_started = m_process.waitForStarted();
    }
    ~Child()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    bool started() const { return m_started; }
    // The lines said up to and including one starting with last; empty when the child
    // ended first.
    QStringList until(const QString &last)
    {
        QStringList lines;
        for (;;) {
            while (m_process.canReadLine()) {
                const QString line = QString::fromUtf8(m_process.readLine()).chopped(1);
                lines << line;
                if (line.startsWith(last))
                    return lines;
            }
            if (!m_process.waitForReadyRead(120000))
                return {};
        }
    }
    QStringList tell(const QString &command, const QString &answer = QStringLiteral("done"))
    {
        m_process.write((command + QLatin1Char('\n')).toUtf8());
        m_process.waitForBytesWritten();
        return until(answer);
    }
    // SIGKILL: kill -9.
    void kill()
    {
        m_process.kill();
        m_process.waitForFinished();
    }
    QProcess &process() { return m_process; }

private:
    QProcess m_process;
    bool m_started = false;
};

QStringList asked(const QStringList &lines)
{
    QStringList texts;
    for (const QString &line : lines)
        if (line.startsWith(QLatin1String("asked ")))
            texts << unwire(line.mid(6));
    return texts;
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

// A window starting over the folder, answering はい to what it is offered.
struct Restart
{
    explicit Restart(const QString &folder, QList<MsgAnswer> answers = {MsgAnswer::Yes})
    {
        h.window().keepUnsavedWork(folder);
        h.window().unsavedWork()->setDelays({kHour, kHour, kHour, kHour});
        h.window().unsavedWork()->setLauncher([](const QStringList &) {});
        h.fakes().messages->answers = answers;
        h.start();
    }
    Harness h;
};

struct Folders
{
    QTemporaryDir dir;
    QString recovery = dir.filePath(QStringLiteral("recovery"));
    QString tmp = dir.filePath(QStringLiteral("tmp"));
    Folders() { QDir().mkpath(tmp); }
};

} // namespace

class KilledWorkTest : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { QCOMPARE(QApplication::topLevelWidgets().size(), 0); }

    // The file is its bytes before the caret and after it; what is typed there comes
    // back after the kill, and a save writes the bytes around it as they were.
    void killedWhileTyping_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<bool>("named");
        QTest::addColumn<TextEncoding>("encoding");
        QTest::addColumn<QByteArray>("lineEnd");
        QTest::addColumn<QString>("typed");
        // No markup: the typing help would add end tags of its own.
        const QString typed = QStringLiteral("追加した行\n新しい");
        QTest::newRow("named page") << encodeText(QStringLiteral("<p>名前のある"), TextEncoding::Cp932, false)
                                    << encodeText(QStringLiteral("ページ</p>\r\n<p>二行目</p>\r\n"), TextEncoding::Cp932, false)
                                    << true << TextEncoding::Cp932 << QByteArray("\r\n") << typed;
        // The window's template.
        QTest::newRow("unnamed page") << QByteArray("<html>\r\n<body>\r\n") << QByteArray("</body>\r\n</html>\r\n") << false
                                      << TextEncoding::Cp932 << QByteArray("\r\n") << typed;
        QTest::newRow("UTF-8, LF") << QStringLiteral("<p>ユニコードの").toUtf8() << QStringLiteral("ページ</p>\n<p>二行目</p>\n").toUtf8()
                                   << true << TextEncoding::Utf8 << QByteArray("\n") << typed;
        // ED 40 and FA 5C are one character, as are 87 90 and 81 E0; a fresh encoding
        // writes the second of each.
        QTest::newRow("CP932, duplicate codes") << QByteArray("<p>\xed\x40\x87\x90") << QByteArray("\xed\x40</p>\r\n<p>\x87\x90</p>\r\n")
                                                << true << TextEncoding::Cp932 << QByteArray("\r\n") << typed;
    }
    void killedWhileTyping()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        QFETCH(bool, named);
        QFETCH(TextEncoding, encoding);
        QFETCH(QByteArray, lineEnd);
        QFETCH(QString, typed);
        Folders f;
        const QString page = f.dir.filePath(QStringLiteral("page.htm"));
        if (named)
            QVERIFY(writeBytes(page, before + after));
        const DecodedText head = decodeTextAs(before, encoding, page, true);
        const qsizetype caret = head.text.size() + head.text.count(QLatin1Char('\n'));
        QString contractText;
        {
            Child child(f.tmp, f.recovery, QString(), named ? page : QString());
            QVERIFY(child.started());
            QCOMPARE(asked(child.until(QStringLiteral("ready"))), QStringList());
            child.tell(QStringLiteral("caret %1").arg(caret));
            child.tell(QStringLiteral("type ") + wire(typed));
            QVERIFY(!child.tell(QStringLiteral("snapshot"), QStringLiteral("written")).isEmpty());
            child.kill();
            QCOMPARE(child.process().exitStatus(), QProcess::CrashExit);
        }
        QCOMPARE(recoveryFiles(f.recovery).size(), 1);
        if (named)
            QCOMPARE(readBytes(page), before + after);

        Restart next(f.recovery);
        const QStringList shown = next.h.fakes().messages->texts();
        QCOMPARE(shown.size(), 1);
        const QString name = named ? page : MainModule::kUntitledHtml;
        QVERIFY2(shown[0].startsWith(name + QStringLiteral(" の保存されていない変更が残っています（")), qPrintable(shown[0]));
        EditorControl &e = next.h.editor();
        QString whole = decodeTextAs(before + after, encoding, page, true).text;
        whole.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
        QCOMPARE(e.Text(), typedInto(whole, caret, typed));
        QCOMPARE(e.SelStart(), caretAfter(caret, typed));
        QCOMPARE(e.encoding(), encoding);
        QVERIFY(e.isModifiedFlag());
        QCOMPARE(next.h.window().mainModule().GetCurrentFileName(), name);

        QString lines = typed;
        lines.replace(QLatin1Char('\n'), QString::fromLatin1(lineEnd));
        const QByteArray expected = before + encodeText(lines, encoding, false) + after;
        const QString target = named ? page : f.dir.filePath(QStringLiteral("saved.htm"));
        next.h.fakes().pickers->files << target;
        next.h.window().click(QStringLiteral("mnuSave"));
        QCOMPARE(next.h.fakes().messages->shown.size(), 1);
        QCOMPARE(readBytes(target), expected);
        QCOMPARE(recoveryFiles(f.recovery), QStringList());
    }

    // Killed at a step of the write of a second snapshot (or of the first): the start
    // after it offers the snapshot before or the new one, whole, and sweeps away the
    // temporary file.
    void killedInsideTheWrite_data()
    {
        QTest::addColumn<bool>("first");
        QTest::addColumn<QString>("step");
        QTest::addColumn<int>("offered"); // the snapshot offered: 0 none, 1 the one before, 2 the new one
        QTest::newRow("first write, part written") << true << QStringLiteral("partial") << 0;
        QTest::newRow("first write, renamed") << true << QStringLiteral("renamed") << 2;
        QTest::newRow("part written") << false << QStringLiteral("partial") << 1;
        QTest::newRow("whole, not yet renamed") << false << QStringLiteral("synced") << 1;
        QTest::newRow("renamed, folder not synced") << false << QStringLiteral("renamed") << 2;
    }
    void killedInsideTheWrite()
    {
        QFETCH(bool, first);
        QFETCH(QString, step);
        QFETCH(int, offered);
        Folders f;
        const QString page = f.dir.filePath(QStringLiteral("page.htm"));
        QVERIFY(writeBytes(page, "<p>text</p>\n"));
        {
            Child child(f.tmp, f.recovery, QString(), page);
            QVERIFY(child.started());
            child.until(QStringLiteral("ready"));
            child.tell(QStringLiteral("type one"));
            if (!first)
                QVERIFY(!child.tell(QStringLiteral("snapshot"), QStringLiteral("written")).isEmpty());
            child.tell(QStringLiteral("type two"));
            child.tell(QStringLiteral("pause ") + step);
            QVERIFY(!child.tell(QStringLiteral("snapshot"), QStringLiteral("paused ") + step).isEmpty());
            child.kill();
        }
        const bool torn = step != QLatin1String("renamed");
        QCOMPARE(QDir(f.recovery).entryList({QStringLiteral("*.tmp")}, QDir::Files).size(), torn ? 1 : 0);

        Restart next(f.recovery);
        QCOMPARE(next.h.fakes().messages->shown.size(), offered ? 1 : 0);
        const QString text = next.h.editor().Text();
        if (offered == 1)
            QCOMPARE(text, QStringLiteral("one<p>text</p>\r\n"));
        else if (offered == 2)
            QCOMPARE(text, QStringLiteral("onetwo<p>text</p>\r\n"));
        QCOMPARE(QDir(f.recovery).entryList({QStringLiteral("*.tmp")}, QDir::Files), QStringList());
        QCOMPARE(recoveryFiles(f.recovery).size(), offered ? 1 : 0);
        next.h.editor().clearModified();
    }

    // Two processes at once: neither offers the other's work while both run; once one
    // is killed, a new start offers its work only.
    void twoProcesses()
    {
        Folders f;
        const QString a = f.dir.filePath(QStringLiteral("a.htm"));
        const QString b = f.dir.filePath(QStringLiteral("b.htm"));
        QVERIFY(writeBytes(a, "<p>a</p>\r\n"));
        QVERIFY(writeBytes(b, "<p>b</p>\r\n"));
        Child first(f.tmp, f.recovery, QString(), a);
        QVERIFY(first.started());
        first.until(QStringLiteral("ready"));
        first.tell(QStringLiteral("type from-a"));
        first.tell(QStringLiteral("snapshot"), QStringLiteral("written"));

        Child second(f.tmp, f.recovery, QString(), b);
        QVERIFY(second.started());
        QCOMPARE(asked(second.until(QStringLiteral("ready"))), QStringList());
        second.tell(QStringLiteral("type from-b"));
        second.tell(QStringLiteral("snapshot"), QStringLiteral("written"));
        QCOMPARE(recoveryFiles(f.recovery).size(), 2);
        QCOMPARE(first.tell(QStringLiteral("leftovers")), QStringList{QStringLiteral("done")});
        QCOMPARE(second.tell(QStringLiteral("leftovers")), QStringList{QStringLiteral("done")});

        first.kill();
        {
            // キャンセル leaves it for later.
            Child third(f.tmp, f.recovery, QStringLiteral("cancel"), QString());
            QVERIFY(third.started());
            const QStringList shown = asked(third.until(QStringLiteral("ready")));
            QCOMPARE(shown.size(), 1);
            QVERIFY2(shown[0].startsWith(a + QStringLiteral(" の")), qPrintable(shown[0]));
            // The one still running is no leftover to it.
            QString idOfA;
            for (const QString &name : recoveryFiles(f.recovery)) {
                if (readRecoveryFile(f.recovery + QLatin1Char('/') + name)->name == a)
                    idOfA = QFileInfo(name).completeBaseName();
            }
            QCOMPARE(third.tell(QStringLiteral("leftovers")), (QStringList{QStringLiteral("leftover ") + idOfA, QStringLiteral("done")}));
            third.tell(QStringLiteral("quit"), QStringLiteral("closed"));
            QVERIFY(third.process().waitForFinished());
            QCOMPARE(third.process().exitCode(), 0);
        }
        // The one running still keeps its own.
        second.tell(QStringLiteral("type +"));
        second.tell(QStringLiteral("snapshot"), QStringLiteral("written"));
        second.kill();

        Restart last(f.recovery, {MsgAnswer::Cancel, MsgAnswer::Cancel});
        const QStringList shown = last.h.fakes().messages->texts();
        QCOMPARE(shown.size(), 2);
        QVERIFY2(shown.filter(b + QStringLiteral(" の")).size() == 1 && shown.filter(a + QStringLiteral(" の")).size() == 1,
                 qPrintable(shown.join(QLatin1Char('\n'))));
    }
};

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc == 5 && qstrcmp(argv[1], kChildFlag) == 0)
        return typingChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]));
    KilledWorkTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_killedwork.moc"
