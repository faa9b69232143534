#include "file/textwriter.h"
#include "harness.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>

using namespace vorni;
using namespace vorni::test;

// Runs in a desktop session of its own (Xvfb with openbox, tests/support/xsession.sh):
// a real key press, and the desktop's own way of opening a browser.
namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool showActive(QWidget &w)
{
    w.show();
    w.activateWindow();
    return QTest::qWaitForWindowActive(&w);
}

} // namespace

class BrowserDesktopTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb")); }
    void cleanup() { QCOMPARE(QApplication::topLevelWidgets().size(), 0); }

    // F5 pressed on the keyboard, wherever the focus is in the main window.
    void f5ShowsThePage_data()
    {
        QTest::addColumn<bool>("focusInEditor");
        QTest::newRow("in the editor") << true;
        QTest::newRow("elsewhere in the window") << false;
    }
    void f5ShowsThePage()
    {
        QFETCH(bool, focusInEditor);
        Harness h;
        h.start();
        Quon3 &w = h.window();
        QVERIFY(showActive(w));
        if (focusInEditor) {
            w.editor().SetFocus();
            QTRY_VERIFY(w.editor().hasFocus());
        } else {
            w.editor().clearFocus();
            w.setFocus();
        }
        const QString before = w.editor().Text();
        QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("F5")}), 0);
        QTRY_COMPARE(h.fakes().urls->opened.size(), 1);
        QCOMPARE(*h.fakes().urls->opened[0].bytes, QByteArray("<html>\r\n<body>\r\n</body>\r\n</html>\r\n"));
        QCOMPARE(w.editor().Text(), before);
        QVERIFY(!w.IsModified());
    }

    // The program's own opener hands the address to xdg-open, the desktop's way of
    // showing a file in the default browser; a stand-in on PATH notes what it got.
    void realOpenerRunsXdgOpen()
    {
        QTemporaryDir bin;
        const QString log = bin.filePath(QStringLiteral("opened.txt"));
        const QString seen = bin.filePath(QStringLiteral("seen.htm"));
        QFile script(bin.filePath(QStringLiteral("xdg-open")));
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\ncp \"${1#file://}\" '%1'\nprintf '%s\\n' \"$@\" > '%2.part'\nmv '%2.part' '%2'\n")
                         .arg(seen, log)
                         .toUtf8());
        script.close();
        QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QByteArray oldPath = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(bin.path()) + ':' + oldPath);

        Harness h;
        h.start();
        h.window().platform().urls = makeQtPlatform().urls;
        h.editor().setSelText(QStringLiteral("<p>確認</p>"));
        h.window().click(QStringLiteral("mnuBrowser"));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(log), 10000);
        qputenv("PATH", oldPath);
        QVERIFY(h.fakes().messages->shown.isEmpty());
        const QString url = QString::fromUtf8(readAll(log)).trimmed();
        const QString expectedStart = QStringLiteral("file://") + QFileInfo(QDir::tempPath()).absoluteFilePath() + QStringLiteral("/vorni-");
        QVERIFY2(url.startsWith(expectedStart), qPrintable(url));
        QVERIFY2(url.endsWith(QStringLiteral(".htm")), qPrintable(url));
        QCOMPARE(readAll(seen), encodeText(QStringLiteral("<p>確認</p><html>\r\n<body>\r\n</body>\r\n</html>\r\n"),
                                           TextEncoding::Cp932, false));
    }
};

QTEST_MAIN(BrowserDesktopTest)
#include "test_browser_desktop.moc"
