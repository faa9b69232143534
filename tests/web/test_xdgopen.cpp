#include "harness.h"
#include "iconvtext.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace vorni;
using namespace vorni::test;

// Runs in a desktop session of its own (Xvfb with openbox, tests/support/xsession.sh):
// the system's xdg-open, found on PATH as it is, opening the page with the desktop's
// default browser.
namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Sets an environment variable for one test and puts the old value back.
class EnvScope
{
public:
    EnvScope(const char *name, const QByteArray &value) : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~EnvScope()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

} // namespace

class XdgOpenTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb")); }
    void cleanup() { QCOMPARE(QApplication::topLevelWidgets().size(), 0); }

    // The default browser is a stand-in desktop entry whose program notes the file it
    // is given and keeps a copy of it.
    void defaultBrowserGetsTheCopy()
    {
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty(),
                 "xdg-open is missing (scripts/deps.sh installs it)");
        // The default is set in the session's own settings, never in the user's.
        const QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
        QVERIFY2(!configHome.isEmpty() && QFileInfo(configHome).absoluteFilePath().startsWith(QDir::tempPath() + QLatin1Char('/')),
                 "run under tests/support/xsession.sh, which gives the session settings of its own");
        const QString mimeapps = QDir(configHome).filePath(QStringLiteral("mimeapps.list"));
        QVERIFY(!QFile::exists(mimeapps));

        QTemporaryDir data;
        QVERIFY(data.isValid());
        const QString log = data.filePath(QStringLiteral("opened.txt"));
        const QString seen = data.filePath(QStringLiteral("seen.htm"));
        const QString program = data.filePath(QStringLiteral("browser"));
        QVERIFY(writeFile(program, QStringLiteral("#!/bin/sh\ncp \"$1\" '%1'\nprintf '%s\\n' \"$1\" > '%2.part'\nmv '%2.part' '%2'\n")
                                       .arg(seen, log)
                                       .toUtf8()));
        QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QVERIFY(QDir(data.path()).mkpath(QStringLiteral("applications")));
        QVERIFY(writeFile(data.filePath(QStringLiteral("applications/vorni-standin.desktop")),
                          "[Desktop Entry]\nType=Application\nName=Stand-in browser\nNoDisplay=true\n"
                          "MimeType=text/html;x-scheme-handler/file;\nExec="
                              + QFile::encodeName(program) + " %u\n"));
        // Whichever way xdg-open looks the file up, by its type or by its address, it
        // ends at the stand-in and never at a real browser.
        QVERIFY(writeFile(mimeapps, "[Default Applications]\ntext/html=vorni-standin.desktop\n"
                                    "x-scheme-handler/file=vorni-standin.desktop\n"));
        const EnvScope dataHome("XDG_DATA_HOME", QFile::encodeName(data.path()));
        // xdg-open's own lookup, not that of a desktop the tests were started from.
        const EnvScope desktop("XDG_CURRENT_DESKTOP", "X-Generic");

        Harness h;
        h.start();
        h.window().platform().urls = makeQtPlatform().urls;
        h.editor().setSelText(QStringLiteral("<p>確認</p>"));
        h.window().click(QStringLiteral("mnuBrowser"));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(log), 20000);
        QFile::remove(mimeapps);
        QVERIFY(h.fakes().messages->shown.isEmpty());
        // The default browser is given the copy's path; a document never saved has no
        // folder to point a base at, so the copy holds the text alone.
        const QString path = QString::fromUtf8(readAll(log)).trimmed();
        QVERIFY2(path.startsWith(QFileInfo(QDir::tempPath()).absoluteFilePath() + QStringLiteral("/vorni-")), qPrintable(path));
        QVERIFY2(path.endsWith(QStringLiteral(".htm")), qPrintable(path));
        QVERIFY(QFileInfo(path).isFile());
        const QByteArray expected = iconvFromUtf8("CP932", QStringLiteral("<p>確認</p><html>\r\n<body>\r\n</body>\r\n</html>\r\n"));
        QCOMPARE(readAll(seen), expected);
        QCOMPARE(readAll(path), expected);
    }
};

QTEST_MAIN(XdgOpenTest)
#include "test_xdgopen.moc"
