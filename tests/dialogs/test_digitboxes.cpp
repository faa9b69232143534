#include "app/menutable.h"
#include "dialogkit/keyfilter.h"
#include "dialogtest.h"
#include "harness.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QInputMethodQueryEvent>
#include <QLineEdit>
#include <QtTest>

using namespace vorni;
using namespace vorni::test;

namespace {

struct DigitBox
{
    const char *command;
    const char *box;
};

// Every box of every dialog that takes digits only, by the command that shows it.
const DigitBox kBoxes[] = {
    {"mnuHr", "Text1(0)"},
    {"mnuHr", "Text1(1)"},
    {"mnuList", "Text2"},
    {"mnuTextBox", "Text1(1)"},
    {"mnuTextBox", "Text1(2)"},
};

// Opens the dialog of command through the real main window and runs check on it.
void withDialog(Harness &h, const QString &command, const std::function<void(QDialog &)> &check)
{
    if (command == QLatin1String("mnuTextBox")) {
        // The text box lies inside a form.
        h.fakes().modal->scripts << [](QDialog &d) { press(d, QStringLiteral("Command1(0)")); };
        h.window().click(QStringLiteral("mnuFormStart"));
    }
    h.fakes().modal->scripts << [&](QDialog &d) {
        if (command == QLatin1String("mnuList"))
            press(d, QStringLiteral("Option1(1)"));
        check(d);
        d.hide();
    };
    h.window().click(command);
}

void commit(QLineEdit &box, const QString &text)
{
    QInputMethodEvent preedit(text, {});
    QApplication::sendEvent(&box, &preedit);
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(&box, &event);
}

} // namespace

class DigitBoxesTest : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { QCOMPARE(QApplication::topLevelWidgets().size(), 0); }

    // The input method is told to stay out, and what it commits anyway goes through
    // the box's digit rule.
    void inputMethodStaysOut_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("committed");
        QTest::addColumn<QString>("after");
        for (const DigitBox &b : kBoxes) {
            const QString name = QStringLiteral("%1 %2").arg(QLatin1String(b.command), QLatin1String(b.box));
            auto row = [&](const char *what) {
                return &QTest::newRow(qPrintable(name + QLatin1String(": ") + QLatin1String(what)));
            };
            *row("full-width digit and kana") << b.command << b.box << "" << "５か" << "";
            *row("kana after a digit") << b.command << b.box << "5" << "か" << "5";
            *row("ASCII digits") << b.command << b.box << "" << "12" << "12";
            *row("digits among letters") << b.command << b.box << "" << "1a2" << "12";
        }
        QTest::newRow("mnuHr Text1(0): a full box takes no digit") << "mnuHr" << "Text1(0)" << "100" << "5" << "100";
        QTest::newRow("mnuHr Text1(1): digits stop when the box is full") << "mnuHr" << "Text1(1)" << "" << "1005" << "100";
    }
    void inputMethodStaysOut()
    {
        QFETCH(QString, command);
        QFETCH(QString, box);
        QFETCH(QString, before);
        QFETCH(QString, committed);
        QFETCH(QString, after);
        Harness h;
        h.start();
        bool ran = false;
        QVariant enabled;
        QString text;
        withDialog(h, command, [&](QDialog &d) {
            QLineEdit &field = control<QLineEdit>(d, box);
            QInputMethodQueryEvent query(Qt::ImEnabled);
            QApplication::sendEvent(&field, &query);
            enabled = query.value(Qt::ImEnabled);
            field.setText(before);
            field.end(false);
            commit(field, committed);
            text = field.text();
            ran = true;
        });
        QVERIFY(ran);
        QCOMPARE(text, after);
        QCOMPARE(enabled, QVariant(false));
    }

    // The table is every digit box: each command of the menu bar is run, and the boxes
    // of the dialogs it shows that keep the input method out are exactly the table's.
    void tableHoldsEveryDigitBox()
    {
        Harness h;
        h.start();
        QString command;
        QStringList found;
        const auto look = [&](QWidget &dialog) {
            for (const QLineEdit *box : dialog.findChildren<QLineEdit *>()) {
                if (box->property(kDigitsOnly).toBool())
                    found << command + QLatin1Char(' ') + box->objectName();
            }
            dialog.hide();
        };
        for (const MenuEntry &e : menuTable()) {
            // The preview pane's commands show no dialog, and its browser engine needs a
            // real display (tests/preview).
            if (e.kind != MenuEntry::Item || e.name.startsWith(QLatin1String("mnuPreview")))
                continue;
            command = e.name;
            // Modal dialogs are looked at while they are open, the others after the command.
            h.fakes().modal->scripts.clear();
            for (int i = 0; i < 4; ++i)
                h.fakes().modal->scripts << [&](QDialog &d) { look(d); };
            h.window().click(command);
            for (QWidget *top : QApplication::topLevelWidgets()) {
                if (top != &h.window() && top->isVisible())
                    look(*top);
            }
        }
        h.fakes().modal->scripts.clear();
        QStringList rows;
        for (const DigitBox &b : kBoxes)
            rows << QLatin1String(b.command) + QLatin1Char(' ') + QLatin1String(b.box);
        QStringList unlisted;
        for (const QString &box : std::as_const(found)) {
            if (!rows.contains(box) && !unlisted.contains(box))
                unlisted << box;
        }
        QStringList absent;
        for (const QString &row : std::as_const(rows)) {
            if (!found.contains(row))
                absent << row;
        }
        QVERIFY2(unlisted.isEmpty(), qPrintable(QStringLiteral("digit boxes with no row: ") + unlisted.join(QStringLiteral(", "))));
        QVERIFY2(absent.isEmpty(), qPrintable(QStringLiteral("rows with no such digit box: ") + absent.join(QStringLiteral(", "))));
    }

    // The page gets what the box shows.
    void listStartNumberFromInputMethod()
    {
        Harness h;
        h.start();
        h.setText(QString());
        withDialog(h, QStringLiteral("mnuList"), [](QDialog &d) {
            QLineEdit &start = control<QLineEdit>(d, QStringLiteral("Text2"));
            commit(start, QStringLiteral("5"));
            commit(start, QStringLiteral("か"));
            commit(start, QStringLiteral("５"));
            press(d, QStringLiteral("Command2(0)"));
        });
        QCOMPARE(h.editor().Text(), QStringLiteral("<ol>\r\n<li value = 5>\r\n</ol>\r\n"));
    }
};

QTEST_MAIN(DigitBoxesTest)
#include "test_digitboxes.moc"
