#include "previewfixture.h"

#include "codec/cp932.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QKeyEvent>
#include <QProcess>
#include <QtTest>

namespace vorni::test {

namespace {

// Until done() holds, or a limit that only stops a hang. Events are handled a few
// milliseconds at a time and done() asked between: QTest::qWaitFor, handling them for
// as long as the engine posts more, asked seconds late here.
template <typename Done>
bool waitUntil(Done done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return done();
        QTest::qWait(2);
    }
    return true;
}

} // namespace

QByteArray cp932(const QString &text)
{
    QByteArray bytes;
    Cp932::instance().encode(text, bytes, false);
    return bytes;
}

QSettings userSettings()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Vorni"), QStringLiteral("Vorni"));
}

Harness::Options PreviewFixture::optionsFor(const PreviewSetup &setup)
{
    Harness::Options o;
    o.settingsFolder = setup.settingsFolder;
    if (setup.paneShownAtStart) {
        if (o.settingsFolder.isEmpty())
            o.settingsFolder = ownSettings.path();
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, o.settingsFolder);
        userSettings().setValue(QStringLiteral("Preview/Shown"), true);
    }
    return o;
}

PreviewFixture::PreviewFixture(const QByteArray &page, const PreviewSetup &setup) : h(optionsFor(setup))
{
    QDir(sites.path()).mkpath(QStringLiteral("site/img"));
    writeSiteFile(QStringLiteral("index.htm"), page);
    // Nine phrases, so that Ctrl+F1 to Ctrl+F9 are live items.
    h.writeFile(QStringLiteral("VorniP.Dat"), "p1\r\np2\r\np3\r\np4\r\np5\r\np6\r\np7\r\np8\r\np9\r\n");
    controller = h.window().findChild<PreviewController *>();
    if (setup.beforeStart)
        setup.beforeStart(*this);
    h.start(sitePath(QStringLiteral("index.htm")));
    h.window().resize(1000, 700);
    h.window().show();
    if (!QTest::qWaitForWindowActive(&h.window()))
        qWarning("main window not active");
    h.editor().setFocus();
}

PreviewFixture::~PreviewFixture()
{
    h.window().hide();
}

QString PreviewFixture::sitePath(const QString &name) const
{
    return QDir::cleanPath(QDir(sites.path()).filePath(QStringLiteral("site/") + name));
}

void PreviewFixture::writeSiteFile(const QString &name, const QByteArray &bytes) const
{
    const QString path = sitePath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

bool PreviewFixture::waitRender(int before, int timeoutMs)
{
    return waitUntil([&] { return pane()->renderCount() > before; }, timeoutMs);
}

void PreviewFixture::showPane()
{
    h.window().click(QStringLiteral("mnuPreview"));
    QVERIFY(pane());
    QVERIFY2(pane()->isWorking(), qPrintable(pane()->note()));
    QVERIFY(waitRender(0));
}

QVariant PreviewFixture::js(const QString &script)
{
    bool done = false;
    QVariant value;
    pane()->runScript(script, [&](const QVariant &v) {
        value = v;
        done = true;
    });
    waitUntil([&] { return done; }, 10000);
    return value;
}

QString PreviewFixture::waitResult(int timeoutMs)
{
    QString result;
    waitUntil(
        [&] {
            const QVariant v = js(QStringLiteral("window.RESULT === undefined ? null : String(window.RESULT)"));
            if (!v.isValid() || v.isNull())
                return false;
            result = v.toString();
            return true;
        },
        timeoutMs);
    return result;
}

namespace {

// Counts the key releases the X server hands this program, once each, at the window
// they arrive at. A release is never taken for a shortcut, so it arrives whatever the
// press did; it comes after the press, which has had its effect by then.
class ReleaseCount : public QObject
{
public:
    int count = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyRelease && event->spontaneous() && watched->isWindowType()
            && !static_cast<QKeyEvent *>(event)->isAutoRepeat())
            ++count;
        return false;
    }
};

} // namespace

void pressKey(const char *key)
{
    ReleaseCount released;
    qApp->installEventFilter(&released);
    const int rc = QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QString::fromLatin1(key)});
    // One release for each key of the chord ("ctrl+F5": F5, then Ctrl).
    const int keys = int(QByteArray(key).count('+')) + 1;
    const bool arrived = waitUntil([&] { return released.count >= keys; }, 20000);
    qApp->removeEventFilter(&released);
    QVERIFY2(rc == 0, "xdotool failed");
    QVERIFY2(arrived, qPrintable(QStringLiteral("%1 of %2 key releases of %3 arrived").arg(released.count).arg(keys).arg(QLatin1String(key))));
}

void typeKeys(const QString &text)
{
    const int rc = QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("1"), text});
    QVERIFY2(rc == 0, "xdotool failed");
}

QList<qint64> renderProcesses()
{
    QHash<qint64, qint64> parents;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // "pid (name) state ppid ...": the name may hold spaces and parentheses.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1)
            parents.insert(pid, fields[1].toLongLong());
    }
    const qint64 self = QCoreApplication::applicationPid();
    QList<qint64> found;
    for (auto it = parents.cbegin(); it != parents.cend(); ++it) {
        qint64 up = it.value();
        for (int depth = 0; up > 1 && up != self && depth < 8; ++depth)
            up = parents.value(up, 0);
        if (up != self)
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(it.key()));
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains("--type=renderer"))
            found << it.key();
    }
    return found;
}

} // namespace vorni::test
