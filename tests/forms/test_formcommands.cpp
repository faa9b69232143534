#include "harness.h"

#include "dialogs/addressform.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QtTest>

using namespace vorni;
using namespace vorni::test;

namespace {

const QStringList kFieldItems{"mnuTextBox", "mnuCommand", "mnuSelect", "mnuCombo", "mnuFormEnd"};

QComboBox *combo(QDialog &d) { return d.findChild<QComboBox *>(QStringLiteral("Combo1")); }
void clickOk(QDialog &d) { d.findChild<QPushButton *>(QStringLiteral("Command1(0)"))->click(); }
void clickCancel(QDialog &d) { d.findChild<QPushButton *>(QStringLiteral("Command1(1)"))->click(); }

void pickEntry(QComboBox *box, int index)
{
    box->showPopup();
    QAbstractItemView *view = box->view();
    view->setCurrentIndex(view->model()->index(index, 0));
    QTest::keyClick(view, Qt::Key_Return);
}

// True when the menu says "inside a form".
void verifyInside(Quon3 &w, bool inside)
{
    QCOMPARE(w.action(QStringLiteral("mnuFormStart"))->isEnabled(), !inside);
    for (const QString &name : kFieldItems)
        QVERIFY2(w.action(name)->isEnabled() == inside, qPrintable(name));
}

} // namespace

class FormCommandsTest : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { QCOMPARE(QApplication::topLevelWidgets().size(), 0); }

    void startsOutsideAForm()
    {
        Harness h;
        h.start();
        verifyInside(h.window(), false);
    }

    void formStart_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("address");
        QTest::newRow("address confirmed") << "type:abc ok" << "abc";
        QTest::newRow("cancelled, no entry chosen") << "type:abc cancel" << "";
        QTest::newRow("cancelled with ftp chosen") << "pick2 cancel" << "ftp://";
        QTest::newRow("closed by its close box") << "type:abc closebox" << "";
    }
    void formStart()
    {
        QFETCH(QString, script);
        QFETCH(QString, address);
        Harness h;
        h.start();
        h.setText(QStringLiteral("sel"));
        h.select(0, 3);
        h.fakes().modal->scripts << [script](QDialog &d) {
            for (const QString &step : script.split(QLatin1Char(' '))) {
                if (step.startsWith(QLatin1String("pick")))
                    pickEntry(combo(d), step.mid(4).toInt());
                else if (step.startsWith(QLatin1String("type:")))
                    QTest::keyClicks(combo(d), step.mid(5));
                else if (step == QLatin1String("ok"))
                    clickOk(d);
                else if (step == QLatin1String("cancel"))
                    clickCancel(d);
                else
                    d.close();
            }
        };
        h.window().click(QStringLiteral("mnuFormStart"));
        QCOMPARE(h.editor().Text(), QStringLiteral("<form action = \"Mailto:") + address + QStringLiteral("\" Method = \"Post\">\r\n"));
        verifyInside(h.window(), true);
    }

    void formEndAndStateAcrossDocuments()
    {
        Harness h;
        h.start();
        h.fakes().modal->scripts << [](QDialog &d) { clickOk(d); };
        h.window().click(QStringLiteral("mnuFormStart"));
        h.fakes().messages->answers << MsgAnswer::No;
        h.window().click(QStringLiteral("mnuNewTEXT"));
        QCOMPARE(h.window().windowTitle(), QStringLiteral("Vorni - NoName.txt"));
        verifyInside(h.window(), true);

        h.setText(QStringLiteral("axyzb"));
        h.select(1, 3);
        h.window().click(QStringLiteral("mnuFormEnd"));
        QCOMPARE(h.editor().Text(), QStringLiteral("a</Form>\r\nb"));
        verifyInside(h.window(), false);
        h.window().click(QStringLiteral("mnuNewHTML"));
        verifyInside(h.window(), false);
    }

    void secondStartShowsFirstAddress()
    {
        Harness h;
        h.start();
        h.setText(QString());
        QString shownWith;
        h.fakes().modal->scripts << [](QDialog &d) {
            QTest::keyClicks(combo(d), QStringLiteral("me@example.jp"));
            QTest::keyClick(combo(d), Qt::Key_Return);
        };
        h.fakes().modal->scripts << [&shownWith](QDialog &d) {
            shownWith = combo(d)->currentText();
            clickOk(d);
        };
        h.window().click(QStringLiteral("mnuFormStart"));
        h.window().click(QStringLiteral("mnuFormEnd"));
        h.window().click(QStringLiteral("mnuFormStart"));
        QCOMPARE(shownWith, QStringLiteral("me@example.jp"));
        QCOMPARE(h.editor().Text(), QStringLiteral("<form action = \"Mailto:me@example.jp\" Method = \"Post\">\r\n</Form>\r\n"
                                                   "<form action = \"Mailto:me@example.jp\" Method = \"Post\">\r\n"));
    }
};

QTEST_MAIN(FormCommandsTest)
#include "test_formcommands.moc"
