#include "base/messages.h"

#include <QRegularExpression>
#include <QTest>

using namespace vorni;

// Every template is filled with markers that themselves look like placeholders, as a
// path may: each marker must come out exactly once and no placeholder may be left, so
// a template that lost a placeholder, or one filled twice over, shows here.
class MessagesTest : public QObject
{
    Q_OBJECT

private slots:
    void filled_data();
    void filled();
};

namespace {

const QString kA = QStringLiteral("/tmp/a%2b");
const QString kB = QStringLiteral("x%1y");
const QString kC = QStringLiteral("%3z%1");

} // namespace

void MessagesTest::filled_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("markers");

    const QStringList one{kA};
    const QStringList two{kA, kB};
    const QStringList numbers{QStringLiteral("73019"), QStringLiteral("84127")};

    QTest::newRow("fileMissing") << messages::fileMissing(kA) << one;
    QTest::newRow("fileNotRegular") << messages::fileNotRegular(kA) << one;
    QTest::newRow("fileTooLarge") << messages::fileTooLarge(kA, 73019) << QStringList{kA, QStringLiteral("73019")};
    QTest::newRow("fileInNoEncoding") << messages::fileInNoEncoding(kA) << one;
    QTest::newRow("fileNotInEncoding") << messages::fileNotInEncoding(kA, kB) << two;
    QTest::newRow("fileHasUneditableChar") << messages::fileHasUneditableChar(kA, kB) << two;
    QTest::newRow("cannotSave") << messages::cannotSave(kA, kB) << two;
    QTest::newRow("cannotHold") << messages::cannotHold(73019, kA) << QStringList{QStringLiteral("73019"), kA};
    QTest::newRow("cannotHoldIn") << messages::cannotHoldIn(73019, kA, kB)
                                  << QStringList{QStringLiteral("73019"), kA, kB};
    QTest::newRow("noWritePermission") << messages::noWritePermission(kA) << one;
    QTest::newRow("writeFailed") << messages::writeFailed(kA) << one;
    QTest::newRow("folderNotWritable") << messages::folderNotWritable(kA) << one;
    QTest::newRow("withDetail") << messages::withDetail(kA, kB) << two;
    QTest::newRow("noBackupMade") << messages::noBackupMade(kA, kB) << two;
    QTest::newRow("backupKeptAt") << messages::backupKeptAt(kA, kB) << two;
    QTest::newRow("interruptedSave") << messages::interruptedSave(kA, kB) << two;
    QTest::newRow("cannotRestore") << messages::cannotRestore(kA, kB) << two;
    QTest::newRow("backupUnreadable") << messages::backupUnreadable(kA) << one;
    QTest::newRow("backupLeftAt") << messages::backupLeftAt(kA, kB) << two;
    QTest::newRow("backupNotPutAt") << messages::backupNotPutAt(kA, kB) << two;
    QTest::newRow("saveChanges") << messages::saveChanges(kA) << one;
    QTest::newRow("listsKeptForThisRun") << messages::listsKeptForThisRun(kA) << one;
    QTest::newRow("mixedLineEnds") << messages::mixedLineEnds(kA) << one;
    QTest::newRow("charsetRewritten") << messages::charsetRewritten(kA) << one;
    QTest::newRow("caretAt") << messages::caretAt(73019, 84127) << numbers;
    QTest::newRow("loadProgress") << messages::loadProgress(73019, 84127) << numbers;
    QTest::newRow("replaced") << messages::replaced(73019) << QStringList{QStringLiteral("73019")};
    QTest::newRow("tableNotMade") << messages::tableNotMade(kA) << one;
    QTest::newRow("tableNotMadeFrom") << messages::tableNotMadeFrom(kA) << one;
    QTest::newRow("imageSize") << messages::imageSize(73019, 84127) << numbers;
    QTest::newRow("imageSizeNotShown") << messages::imageSizeNotShown(73019, 84127) << numbers;
    QTest::newRow("browserFileUnwritable") << messages::browserFileUnwritable(kA, kB) << two;
    QTest::newRow("cannotCheckInBrowser") << messages::cannotCheckInBrowser(kA) << one;
    QTest::newRow("cannotStartBrowser") << messages::cannotStartBrowser(kA) << one;
    // Three text arguments side by side, each looking like another's placeholder.
    QTest::newRow("cannotHoldIn three") << messages::cannotHoldIn(84127, kC, kA)
                                        << QStringList{QStringLiteral("84127"), kC, kA};
}

void MessagesTest::filled()
{
    QFETCH(QString, text);
    QFETCH(QStringList, markers);
    QString rest = text;
    qsizetype last = -1;
    for (const QString &marker : markers) {
        QCOMPARE(text.count(marker), 1);
        // Every template names its arguments in the order they are given.
        const qsizetype at = text.indexOf(marker);
        QVERIFY2(at > last, qPrintable(marker));
        last = at;
        rest.replace(marker, QStringLiteral("_"));
    }
    QVERIFY2(!rest.contains(QRegularExpression(QStringLiteral("%\\d"))), qPrintable(rest));
}

QTEST_APPLESS_MAIN(MessagesTest)
#include "test_messages.moc"
