#include "dialogs/jumpform.h"
#include "harness.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace vorni;
using namespace vorni::test;

namespace {

enum class Confirm { Click, Enter };

// Plays the user of an address or jump dialog: types into the field, which has the
// keyboard, then confirms with a click on OK or with Enter. Notes what the dialog
// held when it went, and whether it went.
struct TypeAndConfirm
{
    QString typed;
    Confirm confirm;
    bool *closed = nullptr;

    void operator()(QDialog &d) const
    {
        QApplication::setActiveWindow(&d);
        if (!QTest::qWaitForWindowActive(&d))
            return;
        auto *combo = d.findChild<QComboBox *>(QStringLiteral("Combo1"));
        auto *ok = d.findChild<QPushButton *>(QStringLiteral("Command1(0)"));
        if (!combo || !ok)
            return;
        QLineEdit *field = combo->lineEdit();
        field->setFocus();
        QTest::keyClicks(field, typed);
        if (confirm == Confirm::Enter)
            QTest::keyClick(field, Qt::Key_Return);
        else
            QTest::mouseClick(ok, Qt::LeftButton);
        if (closed)
            *closed = !d.isVisible();
    }
};

} // namespace

class TypedAddressesTest : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { QCOMPARE(QApplication::topLevelWidgets().size(), 0); }

    // The jump link writes the keyword typed, letter for letter, whatever the list holds.
    void jumpKeywordAsTyped_data()
    {
        QTest::addColumn<QStringList>("earlier");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("confirm");
        QTest::addColumn<QStringList>("listAfter");
        const QStringList top{"top"};
        for (const auto &[how, confirm] : {std::pair{"click", Confirm::Click}, std::pair{"Enter", Confirm::Enter}}) {
            const int c = int(confirm);
            QTest::addRow("Top after top, %s", how) << top << "Top" << c << QStringList{"top", "Top"};
            QTest::addRow("TOP after top, %s", how) << top << "TOP" << c << QStringList{"top", "TOP"};
            QTest::addRow("a prefix of a listed keyword, %s", how) << top << "to" << c << QStringList{"top", "to"};
            QTest::addRow("top after Top, %s", how) << QStringList{"Top"} << "top" << c << QStringList{"Top", "top"};
            QTest::addRow("the listed keyword itself, %s", how) << top << "top" << c << top;
        }
    }
    void jumpKeywordAsTyped()
    {
        QFETCH(QStringList, earlier);
        QFETCH(QString, typed);
        QFETCH(int, confirm);
        QFETCH(QStringList, listAfter);
        Harness h;
        h.start();
        h.setText(QString());
        h.fakes().prompt->answers << QStringLiteral("k");
        h.window().click(QStringLiteral("mnuLinkKey"));
        for (const QString &keyword : earlier) {
            h.fakes().modal->scripts << TypeAndConfirm{keyword, Confirm::Enter};
            h.window().click(QStringLiteral("mnuLinkJump"));
        }
        h.setText(QString());
        bool closed = false;
        h.fakes().modal->scripts << TypeAndConfirm{typed, Confirm(confirm), &closed};
        h.window().click(QStringLiteral("mnuLinkJump"));
        QVERIFY(closed);
        QCOMPARE(h.editor().Text(), QStringLiteral("<a href = \"#") + typed + QStringLiteral("\"></a>\r\n"));
        auto *combo = h.window().dialogs().find<JumpForm>()->findChild<QComboBox *>(QStringLiteral("Combo1"));
        QStringList listed;
        for (int i = 0; i < combo->count(); ++i)
            listed << combo->itemText(i);
        QCOMPARE(listed, listAfter);
    }

    // The URL link writes the address typed; the fixed entries complete nothing.
    void urlAsTyped_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("confirm");
        for (const auto &[how, confirm] : {std::pair{"click", Confirm::Click}, std::pair{"Enter", Confirm::Enter}}) {
            const int c = int(confirm);
            QTest::addRow("a name beginning with h, %s", how) << "h" << c;
            QTest::addRow("a name beginning with f, %s", how) << "ft" << c;
            QTest::addRow("scheme in capitals, %s", how) << "HTTP://Example.jp/" << c;
            QTest::addRow("scheme capitalised, %s", how) << "Ftp://files.example.jp" << c;
        }
    }
    void urlAsTyped()
    {
        QFETCH(QString, typed);
        QFETCH(int, confirm);
        Harness h;
        h.start();
        h.setText(QStringLiteral("site"));
        h.select(0, 4);
        bool closed = false;
        h.fakes().modal->scripts << TypeAndConfirm{typed, Confirm(confirm), &closed};
        h.window().click(QStringLiteral("mnuLinkURL"));
        QVERIFY(closed);
        QCOMPARE(h.editor().Text(), QStringLiteral("<a href = \"") + typed + QStringLiteral("\">site</a>\r\n"));
    }

    // The form start adds the mail scheme only where the address lacks it.
    void formStartMailScheme_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("action");
        QTest::newRow("mailto: typed") << "mailto:taro@example.jp" << "mailto:taro@example.jp";
        QTest::newRow("MAILTO: typed") << "MAILTO:taro@example.jp" << "MAILTO:taro@example.jp";
        QTest::newRow("Mailto: typed") << "Mailto:taro@example.jp" << "Mailto:taro@example.jp";
        QTest::newRow("mailto: alone") << "mailto:" << "mailto:";
        QTest::newRow("a bare address") << "taro@example.jp" << "Mailto:taro@example.jp";
        QTest::newRow("mailto without its colon") << "mailto" << "Mailto:mailto";
        QTest::newRow("mailto: after a blank") << " mailto:taro@example.jp" << "Mailto: mailto:taro@example.jp";
        QTest::newRow("mailto: later in the text") << "x mailto:a" << "Mailto:x mailto:a";
    }
    void formStartMailScheme()
    {
        QFETCH(QString, typed);
        QFETCH(QString, action);
        Harness h;
        h.start();
        h.setText(QString());
        bool closed = false;
        h.fakes().modal->scripts << TypeAndConfirm{typed, Confirm::Enter, &closed};
        h.window().click(QStringLiteral("mnuFormStart"));
        QVERIFY(closed);
        QCOMPARE(h.editor().Text(), QStringLiteral("<form action = \"") + action + QStringLiteral("\" Method = \"Post\">\r\n"));
    }
};

QTEST_MAIN(TypedAddressesTest)
#include "test_typedaddresses.moc"
