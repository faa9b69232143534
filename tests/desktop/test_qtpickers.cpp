#include "platform/commondialog.h"
#include "platform/platform.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace vorni;

namespace {

// Plays the user at the file picker once it is on the screen: waits for the window,
// types the keys, presses Enter.
struct PickerUser
{
    QProcess process;
    explicit PickerUser(const QString &typed)
    {
        const QString app = QCoreApplication::applicationName();
        // Typed once the X server gives the picker the keyboard, which the window
        // manager may do a moment after calling it active.
        QString script = QStringLiteral("id=$(xdotool search --sync --onlyvisible --class '%1' | head -n1) && "
                                        "xdotool windowactivate --sync \"$id\" && "
                                        "until [ \"$(xdotool getwindowfocus)\" = \"$id\" ]; do sleep 0.02; done && ")
                             .arg(app);
        if (!typed.isEmpty())
            script += QStringLiteral("xdotool key ctrl+a && xdotool type --delay 10 '%1' && ").arg(typed);
        script += QStringLiteral("xdotool key Return");
        process.start(QStringLiteral("bash"), {QStringLiteral("-c"), script});
    }
    ~PickerUser()
    {
        if (!process.waitForFinished(10000))
            process.kill();
    }
};

const QString kDocumentFilter = QStringLiteral(
    "HTMLﾌｧｲﾙ (*.htm;*.html)|*.htm;*.html|Textﾌｧｲﾙ (*.txt)|*.txt|すべてのﾌｧｲﾙ(*.*)|*.*");

} // namespace

class QtPickersTest : public QObject
{
    Q_OBJECT
private slots:
    // The system picker as the shared common dialog shows it: it starts in InitDir,
    // proposes FileName there, and a name typed without an extension gets the chosen
    // filter's.
    void pickerStartsInTheFolderAndCompletesTheName_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("fileName"); // FileName before showing
        QTest::addColumn<QString>("typed");    // "" accepts what the picker proposes
        QTest::addColumn<QString>("chosen");   // under the folder "sub"
        QTest::newRow("save: typed name gets .htm") << "save" << "" << "page" << "page.htm";
        QTest::newRow("save: the proposed name") << "save" << "proposed.htm" << "" << "proposed.htm";
        QTest::newRow("save: typed extension kept") << "save" << "" << "notes.html" << "notes.html";
        QTest::newRow("open: a name in the start folder") << "open" << "" << "a.htm" << "a.htm";
    }
    void pickerStartsInTheFolderAndCompletesTheName()
    {
        QFETCH(QString, kind);
        QFETCH(QString, fileName);
        QFETCH(QString, typed);
        QFETCH(QString, chosen);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("sub")));
        QFile a(dir.filePath(QStringLiteral("sub/a.htm")));
        QVERIFY(a.open(QIODevice::WriteOnly));
        a.close();
        Platform platform = makeQtPlatform();
        CommonDialog picker(*platform.pickers, nullptr);
        picker.Filter = kDocumentFilter;
        picker.InitDir = dir.filePath(QStringLiteral("sub"));
        picker.FileName = fileName;
        {
            PickerUser user(typed);
            if (kind == QLatin1String("save"))
                picker.ShowSave();
            else
                picker.ShowOpen();
        }
        QCOMPARE(picker.FileName, dir.filePath(QStringLiteral("sub/") + chosen));
        if (kind == QLatin1String("save"))
            QCOMPARE(platform.pickers->chosenFilter(), 0);
    }
};

QTEST_MAIN(QtPickersTest)
#include "test_qtpickers.moc"
