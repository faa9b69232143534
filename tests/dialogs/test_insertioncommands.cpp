#include "dialogs/basefontform.h"
#include "dialogs/fontsizeform.h"
#include "dialogs/hrform.h"
#include "dialogs/listform.h"
#include "dialogs/tableform.h"

#include "dialogtest.h"
#include "harness.h"

#include <QAction>
#include <QApplication>
#include <QtTest>

using namespace vorni;
using namespace vorni::test;

class InsertionCommandsTest : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { QCOMPARE(QApplication::topLevelWidgets().size(), 0); }

    // The menu items run the commands; modal ones through the runner, each dialog a
    // topmost tool window of its own kind.
    void menuItemsOpenTheirDialogs_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<bool>("modal");
        QTest::newRow("rule") << QStringLiteral("mnuHr") << QStringLiteral("HrForm") << true;
        QTest::newRow("list") << QStringLiteral("mnuList") << QStringLiteral("ListForm") << true;
        QTest::newRow("table") << QStringLiteral("mnuTableMake") << QStringLiteral("TableForm") << true;
        QTest::newRow("font size") << QStringLiteral("mnuFontSize") << QStringLiteral("FontSizeForm") << false;
        QTest::newRow("base font") << QStringLiteral("mnuBaseFont") << QStringLiteral("BaseFontForm") << false;
    }
    void menuItemsOpenTheirDialogs()
    {
        QFETCH(QString, item);
        QFETCH(QString, dialog);
        QFETCH(bool, modal);
        Harness h;
        h.start();
        QString shown;
        h.fakes().modal->scripts << [&](QDialog &d) {
            shown = d.objectName();
            d.hide();
        };
        h.window().action(item)->trigger();
        QCOMPARE(h.fakes().modal->runs, modal ? 1 : 0);
        QDialog *d = h.window().findChild<QDialog *>(dialog);
        QVERIFY(d);
        if (modal)
            QCOMPARE(shown, dialog);
        else
            QVERIFY(d->isVisible());
        QVERIFY(d->windowFlags() & Qt::WindowStaysOnTopHint);
        QCOMPARE(d->windowType(), Qt::Tool);
        QVERIFY(!(d->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    }

    void closingTheMainWindowDestroysEveryDialog()
    {
        Harness h;
        h.start();
        for (const char *item : {"mnuHr", "mnuList", "mnuTableMake", "mnuFontSize", "mnuBaseFont"})
            h.window().click(QString::fromLatin1(item));
        DialogRegistry &r = h.window().dialogs();
        QVERIFY(r.find<HrForm>() && r.find<ListForm>() && r.find<TableForm>() && r.find<FontSizeForm>()
                && r.find<BaseFontForm>());
        QVERIFY(h.window().close());
        QVERIFY(!r.find<HrForm>() && !r.find<ListForm>() && !r.find<TableForm>() && !r.find<FontSizeForm>()
                && !r.find<BaseFontForm>());
        QVERIFY(h.window().findChildren<QDialog *>().isEmpty());
    }
};

QTEST_MAIN(InsertionCommandsTest)
#include "test_insertioncommands.moc"
