// The program as the user starts it, run as a process: what a start maps before the
// preview is shown, and the pane shown afterwards.
#include "xkeys.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The shown window whose whole title is title, or "".
QString windowNamed(const QString &title)
{
    const QString pattern = QLatin1Char('^') + QRegularExpression::escape(title) + QLatin1Char('$');
    return vorni::test::xdotoolOutput({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), pattern})
        .section(QLatin1Char('\n'), 0, 0);
}

// The files of a GL driver mapped into the process: Mesa's (software or not) with the
// LLVM it compiles with, and the vendors' own. The dispatch libraries Qt links (libGL,
// libGLX, libEGL, libGLdispatch) load no driver by themselves.
QStringList glDriverFiles(qint64 pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly))
        return {QStringLiteral("(no maps)")};
    static const QRegularExpression driver(QStringLiteral("(_dri\\.so|libgallium|libLLVM|libGLX_mesa|libEGL_mesa|libnvidia-gl)"));
    QStringList files;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const QString path = QString::fromLocal8Bit(line).section(QLatin1Char(' '), -1);
        if (driver.match(path).hasMatch() && !files.contains(path))
            files << path;
    }
    return files;
}

// Pixels of colour on the screen, every fourth one each way.
int samplesOnScreen(const QColor &colour)
{
    const QImage shown = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    int like = 0;
    for (int y = 0; y < shown.height(); y += 4)
        for (int x = 0; x < shown.width(); x += 4)
            like += shown.pixelColor(x, y) == colour;
    return like;
}

} // namespace

class PreviewStartTest : public QObject
{
    Q_OBJECT
private slots:
    void theGlDriverWaitsForThePane_data()
    {
        QTest::addColumn<QString>("loggingRules");
        QTest::newRow("as started from the menu") << QString();
        // The engine's own report of its start, as a user looking into the pane asks Qt for it.
        QTest::newRow("with the engine's start-up report asked for") << QStringLiteral("qt.webenginecontext.info=true");
    }

    // A start that never shows the pane maps no GL driver (under software GL that is Mesa
    // and LLVM, half the program's memory); shown afterwards, the pane draws the page.
    void theGlDriverWaitsForThePane()
    {
        QFETCH(QString, loggingRules);
        // The program beside its module and template, with settings and recovery files
        // of this run's own.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QDir root(dir.path());
        for (const char *folder : {"bin", "config", "data", "runtime"})
            QVERIFY(root.mkpath(QString::fromLatin1(folder)));
        QVERIFY(QFile::setPermissions(root.filePath(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QVERIFY(QFile::copy(QStringLiteral(VORNI_BINARY), root.filePath(QStringLiteral("bin/vorni"))));
        QVERIFY(QFile::copy(QStringLiteral(VORNI_PREVIEW_MODULE), root.filePath(QStringLiteral("bin/libvorni-preview.so"))));
        QVERIFY(QFile::copy(QStringLiteral(VORNI_TEMPLATE), root.filePath(QStringLiteral("bin/Autoload.htm"))));
        const QString page = root.filePath(QStringLiteral("page.htm"));
        {
            QFile f(page);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("<html><body style=\"background:#00ff00\">x</body></html>\r\n");
        }

        QProcess vorni;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), root.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.filePath(QStringLiteral("runtime")));
        env.remove(QStringLiteral("QT_LOGGING_RULES"));
        if (!loggingRules.isEmpty())
            env.insert(QStringLiteral("QT_LOGGING_RULES"), loggingRules);
        vorni.setProcessEnvironment(env);
        vorni.setWorkingDirectory(dir.path());
        vorni.setProcessChannelMode(QProcess::ForwardedChannels);
        vorni.start(root.filePath(QStringLiteral("bin/vorni")), {page});
        QVERIFY(vorni.waitForStarted());
        const auto cleanup = qScopeGuard([&] {
            vorni.terminate();
            if (!vorni.waitForFinished(10000))
                vorni.kill();
            vorni.waitForFinished();
        });
        const QColor green(0, 255, 0);
        QCOMPARE(samplesOnScreen(green), 0);

        // The window is up: the application object, where Qt makes a shared GL context
        // when asked to, is long made.
        QString window;
        QVERIFY(QTest::qWaitFor([&] {
            window = windowNamed(QStringLiteral("Vorni - ") + page);
            return !window.isEmpty() || vorni.state() != QProcess::Running;
        }, 20000));
        QVERIFY(!window.isEmpty());
        const QStringList drivers = glDriverFiles(vorni.processId());
        QVERIFY2(drivers.isEmpty(), qPrintable(drivers.join(QStringLiteral(", "))));

        QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), window}), 0);
        QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("F12")}), 0);
        // The page's green fills the pane: a good part of the window, nothing else.
        QVERIFY(QTest::qWaitFor([&] { return samplesOnScreen(green) > 2000 || vorni.state() != QProcess::Running; }, 30000));
        QCOMPARE(vorni.state(), QProcess::Running);
        QVERIFY2(samplesOnScreen(green) > 2000, qPrintable(QString::number(samplesOnScreen(green))));
    }
};

QTEST_MAIN(PreviewStartTest)
#include "test_preview_start.moc"
