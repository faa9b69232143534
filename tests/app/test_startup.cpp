#include "harness.h"

#include <QAction>
#include <QApplication>
#include <QtTest>

using namespace vorni;
using namespace vorni::test;

class StartupTest : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { QCOMPARE(QApplication::topLevelWidgets().size(), 0); }

    void templateBecomesUntitledHtml()
    {
        Harness h;
        h.start();
        QCOMPARE(h.window().windowTitle(), QStringLiteral("Vorni - NoName.htm"));
        QCOMPARE(h.window().mainModule().GetCurrentFileName(), QStringLiteral("NoName.htm"));
        QCOMPARE(h.editor().Text(), QStringLiteral("<html>\r\n<body>\r\n</body>\r\n</html>\r\n"));
        QVERIFY(!h.window().IsModified());
        QVERIFY(h.fakes().messages->shown.isEmpty());
    }

    void missingTemplateShowsMessageThenEmptyUntitled()
    {
        Harness::Options o;
        o.withTemplate = false;
        Harness h(o);
        h.start();
        QCOMPARE(h.fakes().messages->texts(),
                 QStringList{QStringLiteral("Autoload.htm ファイルがありません\r\nテンプレートが使用できません")});
        QCOMPARE(h.fakes().messages->shown.first().icon, MsgIcon::Exclamation);
        QCOMPARE(h.window().windowTitle(), QStringLiteral("Vorni - NoName.htm"));
        QCOMPARE(h.editor().Text(), QString());
    }

    void unloadablePathLeavesNoName_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::newRow("missing") << QStringLiteral("/no/such/file.htm");
        QTest::newRow("quoted path keeps its quotes") << QStringLiteral("\"%1\"");
    }
    void unloadablePathLeavesNoName()
    {
        QFETCH(QString, argument);
        Harness h;
        h.writeFile(QStringLiteral("page.htm"), "x");
        const QString arg = argument.contains(QLatin1String("%1")) ? argument.arg(h.path(QStringLiteral("page.htm"))) : argument;
        h.start(arg);
        QCOMPARE(h.fakes().messages->texts(), QStringList{QStringLiteral("ファイル") + arg + QStringLiteral("がありません")});
        QCOMPARE(h.window().windowTitle(), QStringLiteral("Quon3"));
        QCOMPARE(h.window().mainModule().GetCurrentFileName(), QString());
    }
};

QTEST_MAIN(StartupTest)
#include "test_startup.moc"
