#include "app/backgroundload.h"
#include "app/commandline.h"
#include "harness.h"
#include "xkeys.h"
#include "launch.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QtTest>
#include <signal.h>

using namespace vorni;
using namespace vorni::test;

namespace {

// The windows on the display whose whole title is title, and the process of each.
QList<qint64> windowProcesses(const QString &title)
{
    QList<qint64> pids;
    const QString pattern = QLatin1Char('^') + QRegularExpression::escape(title) + QLatin1Char('$');
    const QStringList ids = xdotoolOutput({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), pattern})
                                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &id : ids)
        pids << xdotoolOutput({QStringLiteral("getwindowpid"), id}).toLongLong();
    return pids;
}

QList<qint64> waitForWindow(const QString &title, int count = 1)
{
    QList<qint64> pids;
    (void)QTest::qWaitFor([&] {
        pids = windowProcesses(title);
        return pids.size() >= count;
    }, 20000);
    return pids;
}

// The processes running program.
QList<qint64> processesOf(const QString &program)
{
    QList<qint64> pids;
    const QString wanted = QFileInfo(program).canonicalFilePath();
    for (const QString &name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = name.toLongLong(&number);
        if (number && QFileInfo(QStringLiteral("/proc/%1/exe").arg(name)).symLinkTarget() == wanted)
            pids << pid;
    }
    return pids;
}

// The program as the user starts it, ended with the processes it started.
struct Session
{
    Installed vorni;
    QProcess main;
    QList<qint64> others;

    void start(const QStringList &arguments, const QProcessEnvironment &more = {})
    {
        vorni.prepare(main, arguments);
        QProcessEnvironment env = main.processEnvironment();
        env.insert(more);
        main.setProcessEnvironment(env);
        main.start();
        if (!main.waitForStarted())
            throw std::runtime_error("the program did not start");
    }
    ~Session()
    {
        for (qint64 pid : others)
            ::kill(pid_t(pid), SIGTERM);
        main.kill();
        main.waitForFinished();
    }
};

// Reads the program's lines until one is line; false when it ended first.
bool waitForLine(QProcess &process, const QByteArray &line)
{
    while (process.canReadLine() || process.waitForReadyRead(60000)) {
        while (process.canReadLine()) {
            if (process.readLine().trimmed() == line)
                return true;
        }
    }
    return false;
}

// The window's picture as the X server has it now.
QImage grab(const QString &id)
{
    QProcess p;
    p.start(QStringLiteral("import"), {QStringLiteral("-window"), id, QStringLiteral("png:-")});
    if (!p.waitForFinished(20000))
        return QImage();
    return QImage::fromData(p.readAllStandardOutput(), "PNG").convertToFormat(QImage::Format_RGB32);
}

// Whether the picture's rows from top down hold more than one colour: something is
// drawn there, where a window that paints nothing shows its background only.
bool drawnBelow(const QImage &image, int top)
{
    if (image.isNull() || top >= image.height())
        return false;
    const QRgb first = image.pixel(0, image.height() - 1);
    for (int y = top; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != first)
                return true;
    return false;
}

} // namespace

class LaunchTest : public QObject
{
    Q_OBJECT
private slots:
    // The first file in this process's window, each further one in a process of its own.
    void furtherFilesOpenInProcessesOfTheirOwn()
    {
        Session s;
        for (const char *name : {"a.htm", "b.htm", "c.htm"})
            s.vorni.write(QString::fromLatin1(name), "x\r\n");
        s.start({QStringLiteral("a.htm"), QStringLiteral("b.htm"), QStringLiteral("c.htm")});
        const QList<qint64> a = waitForWindow(QStringLiteral("Vorni - a.htm"));
        const QList<qint64> b = waitForWindow(QStringLiteral("Vorni - b.htm"));
        const QList<qint64> c = waitForWindow(QStringLiteral("Vorni - c.htm"));
        s.others << b << c;
        QCOMPARE(a, QList<qint64>{s.main.processId()});
        QCOMPARE(b.size(), 1);
        QCOMPARE(c.size(), 1);
        QVERIFY(b[0] != s.main.processId() && c[0] != s.main.processId() && b[0] != c[0]);
        // The processes are the program's own, and no others run it.
        QList<qint64> running = processesOf(s.vorni.program());
        std::sort(running.begin(), running.end());
        QList<qint64> expected{s.main.processId(), b[0], c[0]};
        std::sort(expected.begin(), expected.end());
        QCOMPARE(running, expected);
    }

    // The old rule first: the words joined by blanks name a file, which opens alone.
    void wordsThatNameAFileOpenIt()
    {
        Session s;
        s.vorni.write(QStringLiteral("my page.htm"), "x\r\n");
        s.vorni.write(QStringLiteral("page.htm"), "x\r\n");
        s.start({QStringLiteral("my"), QStringLiteral("page.htm")});
        QCOMPARE(waitForWindow(QStringLiteral("Vorni - my page.htm")), QList<qint64>{s.main.processId()});
        // No second process: the program starts the others before it makes its window,
        // and each has the program running by the time it is started.
        s.others << processesOf(s.vorni.program());
        s.others.removeAll(s.main.processId());
        QCOMPARE(s.others, QList<qint64>());
    }

    // A file to be created, in a folder that exists: an empty document under its name,
    // and the first save (Ctrl+S) creates the file.
    void aNewFileIsCreatedOnTheFirstSave()
    {
        Session s;
        const QString path = s.vorni.path(QStringLiteral("new.htm"));
        s.start({path});
        const QString title = QStringLiteral("Vorni - ") + path;
        QCOMPARE(waitForWindow(title), QList<qint64>{s.main.processId()});
        QVERIFY(!QFileInfo::exists(path));
        const QString id = xdotoolOutput({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                                         QLatin1Char('^') + QRegularExpression::escape(title) + QLatin1Char('$')});
        QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), id}), 0);
        QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+s")}), 0);
        QVERIFY(QTest::qWaitFor([&] { return QFileInfo::exists(path); }, 10000));
        QCOMPARE(QFileInfo(path).size(), 0);
        // It is listed as a recent file once it exists.
        QVERIFY(QTest::qWaitFor([&] { return QFileInfo::exists(s.vorni.path(QStringLiteral("bin/VorniR.Dat"))); }, 5000));
    }

    // --select: the program started with it selects in the file it opened, so that a
    // key typed replaces the occurrence.
    void selectsWhatItIsAsked()
    {
        Session s;
        s.vorni.write(QStringLiteral("page.htm"), QStringLiteral("<p>a</p>\r\n<p>旧住所</p>\r\n").toUtf8());
        const QString path = s.vorni.path(QStringLiteral("page.htm"));
        s.start({QStringLiteral("--select"), QStringLiteral("13,3"), path});
        const QString title = QStringLiteral("Vorni - ") + path;
        QCOMPARE(waitForWindow(title), QList<qint64>{s.main.processId()});
        const QString id = xdotoolOutput({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                                         QLatin1Char('^') + QRegularExpression::escape(title) + QLatin1Char('$')});
        QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), id}), 0);
        QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("x"), QStringLiteral("ctrl+s")}), 0);
        const auto saved = [&path] {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        QVERIFY(QTest::qWaitFor([&] { return saved() != QStringLiteral("<p>a</p>\r\n<p>旧住所</p>\r\n").toUtf8(); }, 10000));
        QCOMPARE(saved(), QByteArray("<p>a</p>\r\n<p>x</p>\r\n"));
    }

    // A large file: the window is there, under the file's name, and answers (it
    // repaints when made larger, its menus open) while the reading is held after the
    // first screen; let go, the whole file comes in and takes keys.
    void aLargeFileComesInBehindAShownWindow()
    {
        Session s;
        const QByteArray line = QByteArray("<p>\x91\xe5\x82\xab\x82\xc8\x83\x79\x81\x5b\x83\x57</p>\r\n"); // 大きなページ in CP932
        QByteArray bytes = "<html><body>\r\n";
        while (bytes.size() < 2 * BackgroundLoad::kDefaultThreshold)
            bytes += line;
        s.vorni.write(QStringLiteral("big.htm"), bytes);
        const QString path = s.vorni.path(QStringLiteral("big.htm"));
        QProcessEnvironment pause;
        pause.insert(QStringLiteral("VORNI_TEST_LOAD_PAUSE"), QStringLiteral("1"));
        s.start({path}, pause);
        QVERIFY(waitForLine(s.main, "load paused"));

        const QString title = QStringLiteral("Vorni - ") + path;
        QCOMPARE(waitForWindow(title), QList<qint64>{s.main.processId()});
        const QString id = xdotoolOutput({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                                         QLatin1Char('^') + QRegularExpression::escape(title) + QLatin1Char('$')});
        const int height = grab(id).height();
        QVERIFY(height > 0);
        QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("windowsize"), QStringLiteral("--sync"), id,
                                                               QStringLiteral("900"), QString::number(height + 200)}),
                 0);
        // The status bar comes to the new bottom: drawn by the program, not the server.
        QVERIFY(QTest::qWaitFor([&] { return drawnBelow(grab(id), height + 150); }, 20000));

        const auto visibleWindows = [&] {
            return xdotoolOutput({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                                   QString::number(s.main.processId())})
                .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                .size();
        };
        const int windows = visibleWindows();
        QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), id}), 0);
        QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("alt+f")}), 0);
        QVERIFY(QTest::qWaitFor([&] { return visibleWindows() > windows; }, 20000));
        // The menu closed, and the menu bar let go of the keys.
        QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")}), 0);
        QVERIFY(QTest::qWaitFor([&] { return visibleWindows() == windows; }, 20000));
        QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")}), 0);

        s.main.write("go\n");
        QVERIFY(waitForLine(s.main, "load ended"));
        QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), id}), 0);
        QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("x"), QStringLiteral("ctrl+s")}), 0);
        const auto saved = [&path] {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        QVERIFY2(QTest::qWaitFor([&] { return saved().size() == bytes.size() + 1; }, 20000),
                 qPrintable(QStringLiteral("%1 bytes, starting %2").arg(saved().size()).arg(QString::fromLatin1(saved().left(20)))));
        QVERIFY(saved() == "x" + bytes);
    }

    // Paths that cannot be opened keep today's message and the window without a name.
    void otherPathsKeepTheMessage_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message"); // %1: the path
        QTest::newRow("a folder") << "sub" << "ファイル%1は通常のファイルではないため、開けません";
        QTest::newRow("in a missing folder") << "nowhere/new.htm" << "ファイル%1がありません";
        QTest::newRow("bytes of no encoding") << "bad.htm"
                                              << "ファイル%1は Shift-JIS、UTF-8、EUC-JP、ISO-2022-JP のどの文字コードでも読めない文字を含むため、開けません\r\n"
                                                 "内容を壊さないよう、読み込みを中止しました";
        QTest::newRow("a link to nothing") << "link.htm" << "ファイル%1がありません";
    }
    void otherPathsKeepTheMessage()
    {
        QFETCH(QString, name);
        QFETCH(QString, message);
        Session s;
        QVERIFY(QDir(s.vorni.work()).mkpath(QStringLiteral("sub")));
        s.vorni.write(QStringLiteral("bad.htm"), "ok \x82\xa0 then \xff\xfe\r\n");
        QVERIFY(QFile::link(s.vorni.path(QStringLiteral("gone.htm")), s.vorni.path(QStringLiteral("link.htm"))));
        const QString path = s.vorni.path(name);
        s.start({path});
        // The window shows first, the message over it.
        QCOMPARE(waitForWindow(QStringLiteral("Quon3")), QList<qint64>{s.main.processId()});
        QCOMPARE(waitForWindow(QStringLiteral("Vorni")), QList<qint64>{s.main.processId()});
        QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")}), 0);
        QCOMPARE(waitForWindow(QStringLiteral("Quon3")), QList<qint64>{s.main.processId()});
        QVERIFY(!QFileInfo::exists(s.vorni.path(QStringLiteral("nowhere"))));

        // Qt's box shows its text to no other process on X11: the same arguments go the
        // same way through a window over the fakes, which note what it says.
        Harness h;
        startFromCommandLine(h.window(), parseCommandLine({s.vorni.program(), path}));
        QCOMPARE(h.fakes().messages->texts(), QStringList{message.arg(path)});
        QCOMPARE(h.window().windowTitle(), QStringLiteral("Quon3"));
        QCOMPARE(h.window().mainModule().GetCurrentFileName(), QString());
    }
};

QTEST_MAIN(LaunchTest)
#include "test_launch.moc"
