/*
 * Holds the menu table and the window's handlers against each other in both directions. Each Item
 * row must have a handler, and a name that is not an Item row must be refused with a warning and
 * must leave nothing installed. LogCapture collects the warnings, so where it is created decides
 * which calls are judged: before the Harness to include the building of the window, after start()
 * to see only the calls under test. Warnings are compared as full text, so a change in their
 * wording has to be made in the data rows too.
 */
#include "app/menutable.h"
#include "harness.h"
#include "logcapture.h"

#include <QApplication>
#include <QtTest>

using namespace vorni;
using namespace vorni::test;

class MenuHandlersTest : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { QCOMPARE(QApplication::topLevelWidgets().size(), 0); }

    // Every clickable row of the table has its command: a row added without one, or an
    // installer that misspells the row's name, shows up here by name.
    void everyItemOfTheTableHasACommand()
    {
        Harness h;
        // Names are gathered first and reported together, so one run lists all the rows that lack
        // a command instead of stopping at the first.
        QStringList missing;
        int items = 0;
        for (const MenuEntry &e : menuTable()) {
            if (e.kind != MenuEntry::Item)
                continue;
            ++items;
            if (!h.window().hasHandler(e.name))
                missing << e.name;
        }
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("no command: ") + missing.join(QStringLiteral(", "))));
        // With no Item rows the loop would find nothing missing and pass without having checked
        // anything.
        QVERIFY(items > 0);
        // Menus and separators are not commands.
        QVERIFY(!h.window().hasHandler(QStringLiteral("mnuFile")));
        QVERIFY(!h.window().hasHandler(QStringLiteral("mnuSepF1")));
    }

    void installersUseOnlyNamesOfTheTable()
    {
        // Handlers are already present before start(), as the test above relies on, so they are
        // installed while the Harness is built. A capture created after it would miss the warnings
        // from that step.
        LogCapture log;
        Harness h;
        h.start();
        QVERIFY2(log.warnings().isEmpty(), qPrintable(log.warnings().join(QLatin1Char('\n'))));
    }

    void namesOutsideTheTableAreReported_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("warning");
        QTest::newRow("misspelt item") << "setHandler" << "mnuBlod"
                                       << "vorni.command: setHandler: \"mnuBlod\" is not a menu item";
        QTest::newRow("letter case") << "setHandler" << "mnubold"
                                     << "vorni.command: setHandler: \"mnubold\" is not a menu item";
        // The recent slots run from 0 to 8, so 9 is the first index outside the table.
        QTest::newRow("index out of range") << "setHandler" << "mnuRecent(9)"
                                            << "vorni.command: setHandler: \"mnuRecent(9)\" is not a menu item";
        QTest::newRow("submenu") << "setHandler" << "mnuColor"
                                 << "vorni.command: setHandler: \"mnuColor\" is not a menu item";
        QTest::newRow("separator") << "setHandler" << "mnuSepT1"
                                   << "vorni.command: setHandler: \"mnuSepT1\" is not a menu item";
        QTest::newRow("empty") << "setHandler" << ""
                               << "vorni.command: setHandler: \"\" is not a menu item";
        QTest::newRow("click, misspelt") << "click" << "mnuSaev" << "vorni.command: click: no command named \"mnuSaev\"";
        QTest::newRow("click, submenu") << "click" << "mnuTag" << "vorni.command: click: no command named \"mnuTag\"";
        // An empty warning marks a name that has to be accepted; the test then checks that
        // something ran instead of looking for a refusal.
        QTest::newRow("real item") << "setHandler" << "mnuBold" << "";
        QTest::newRow("click, real item") << "click" << "mnuBold" << "";
    }
    void namesOutsideTheTableAreReported()
    {
        QFETCH(QString, call);
        QFETCH(QString, name);
        QFETCH(QString, warning);
        Harness h;
        h.start();
        h.setText(QString());
        const QString before = h.editor().Text();
        int runs = 0;
        // Starting the capture here keeps anything logged during start() out of the exact
        // comparison below.
        LogCapture log;
        if (call == QLatin1String("setHandler"))
            h.window().setHandler(name, [&runs] { ++runs; });
        // The click runs in the setHandler rows as well, where it shows whether the handler was
        // really installed. For mnuBlod that makes two warnings, first the one from setHandler and
        // then the one from click; for mnuBold it makes none and runs becomes 1.
        h.window().click(name);
        QStringList expected;
        if (!warning.isEmpty()) {
            expected << warning;
            // A refused handler is not there to click either.
            if (call == QLatin1String("setHandler"))
                expected << QStringLiteral("vorni.command: click: no command named \"%1\"").arg(name);
        }
        // Comparing whole lists checks the number and the order of the warnings, so a warning
        // given twice fails too.
        QCOMPARE(log.warnings(), expected);
        if (warning.isEmpty()) {
            // The check lets real names through: the new handler, or the real command, ran.
            if (call == QLatin1String("setHandler"))
                QCOMPARE(runs, 1);
            else
                QCOMPARE(h.editor().Text(), QStringLiteral("<b></b>"));
        } else {
            // A refused name installs nothing, and an unknown click changes nothing.
            QVERIFY(!h.window().hasHandler(name));
            QCOMPARE(runs, 0);
            QCOMPARE(h.editor().Text(), before);
        }
    }
};

QTEST_MAIN(MenuHandlersTest)
#include "test_menuhandlers.moc"
