#include "harness.h"

#include "dialogs/addressform.h"
#include "dialogs/jumpform.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QtTest>

using namespace vorni;
using namespace vorni::test;

namespace {

template <class T>
T *child(QDialog &d, const char *name)
{
    return d.findChild<T *>(QLatin1String(name));
}

QComboBox *combo(QDialog &d) { return child<QComboBox>(d, "Combo1"); }
void clickOk(QDialog &d) { child<QPushButton>(d, "Command1(0)")->click(); }
void clickCancel(QDialog &d) { child<QPushButton>(d, "Command1(1)")->click(); }

// Picks a list entry the way the user does: drop the list down, move to it, Enter.
void pickEntry(QComboBox *box, int index)
{
    box->showPopup();
    QAbstractItemView *view = box->view();
    view->setCurrentIndex(view->model()->index(index, 0));
    QTest::keyClick(view, Qt::Key_Return);
}

void type(QComboBox *box, const QString &text) { QTest::keyClicks(box, text); }

} // namespace

class LinksTest : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { QCOMPARE(QApplication::topLevelWidgets().size(), 0); }

    void jumpTarget_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("jumpEnabled");
        QTest::newRow("keyword") << "top" << "<a name = \"top\">Top</a>\r\n!" << true;
        QTest::newRow("cancelled prompt") << "" << "Top!" << false;
    }
    void jumpTarget()
    {
        QFETCH(QString, answer);
        QFETCH(QString, expected);
        QFETCH(bool, jumpEnabled);
        Harness h;
        h.start();
        h.setText(QStringLiteral("Top!"));
        h.select(0, 3);
        h.fakes().prompt->answers << answer;
        h.window().click(QStringLiteral("mnuLinkKey"));
        QCOMPARE(h.editor().Text(), expected);
        QCOMPARE(h.window().action(QStringLiteral("mnuLinkJump"))->isEnabled(), jumpEnabled);
        QCOMPARE(h.fakes().prompt->asked.size(), 1);
        QCOMPARE(h.fakes().prompt->asked[0].message, QStringLiteral("ジャンプ先のキーワードを入力してください。"));
        QCOMPARE(h.fakes().prompt->asked[0].title, QStringLiteral("Vorni"));
        QCOMPARE(h.fakes().prompt->asked[0].defaultAnswer, QString());
        // The keyword is not offered by the jump dialog.
        QVERIFY(!h.window().dialogs().exists(DialogId::JumpForm));
    }

    void jumpStaysEnabledAcrossDocuments()
    {
        Harness h;
        h.start();
        h.fakes().prompt->answers << "top" << "";
        h.window().click(QStringLiteral("mnuLinkKey"));
        h.fakes().messages->answers << MsgAnswer::No;
        h.window().click(QStringLiteral("mnuNewTEXT"));
        QCOMPARE(h.editor().Text(), QString());
        h.window().click(QStringLiteral("mnuLinkKey"));
        QVERIFY(h.window().action(QStringLiteral("mnuLinkJump"))->isEnabled());
    }

    void jumpLink_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("selLength");
        QTest::addColumn<QString>("how"); // "ok", "enter", "cancel", "closebox"
        QTest::addColumn<QString>("expected");
        QTest::newRow("ok") << "back" << 4 << "ok" << "<a href = \"#top\">back</a>\r\n";
        QTest::newRow("enter") << "back" << 4 << "enter" << "<a href = \"#top\">back</a>\r\n";
        QTest::newRow("at the caret") << "back" << 0 << "ok" << "<a href = \"#top\"></a>\r\nback";
        QTest::newRow("cancel links to #") << "back" << 4 << "cancel" << "<a href = \"#\">back</a>\r\n";
        QTest::newRow("close box links to #") << "back" << 4 << "closebox" << "<a href = \"#\">back</a>\r\n";
    }
    void jumpLink()
    {
        QFETCH(QString, text);
        QFETCH(int, selLength);
        QFETCH(QString, how);
        QFETCH(QString, expected);
        Harness h;
        h.start();
        h.setText(text);
        h.select(0, selLength);
        h.fakes().modal->scripts << [how](QDialog &d) {
            type(combo(d), QStringLiteral("top"));
            if (how == QLatin1String("ok"))
                clickOk(d);
            else if (how == QLatin1String("enter"))
                QTest::keyClick(combo(d), Qt::Key_Return);
            else if (how == QLatin1String("cancel"))
                clickCancel(d);
            else
                d.close();
        };
        h.window().click(QStringLiteral("mnuLinkJump"));
        QVERIFY(!h.fakes().modal->leftOpen);
        QCOMPARE(h.editor().Text(), expected);
        const bool confirmed = how == QLatin1String("ok") || how == QLatin1String("enter");
        QCOMPARE(h.window().dialogs().ensure<JumpForm>(h.window()).keywords(),
                 confirmed ? QStringList{QStringLiteral("top")} : QStringList{});
    }

    void jumpKeywordList()
    {
        Harness h;
        h.start();
        QStringList shownWith;
        auto confirm = [&shownWith](const QString &keyword) {
            return [&shownWith, keyword](QDialog &d) {
                shownWith << combo(d)->currentText();
                combo(d)->setEditText(QString());
                type(combo(d), keyword);
                clickOk(d);
            };
        };
        FakeModal &modal = *h.fakes().modal;
        modal.scripts << confirm(QStringLiteral("top")) << confirm(QStringLiteral("top")) << confirm(QStringLiteral("Top"));
        // Cancel empties the field but keeps the list.
        modal.scripts << [&shownWith](QDialog &d) {
            shownWith << combo(d)->currentText();
            clickCancel(d);
        };
        modal.scripts << confirm(QString());
        for (int i = 0; i < 5; ++i)
            h.window().click(QStringLiteral("mnuLinkJump"));
        JumpForm &form = h.window().dialogs().ensure<JumpForm>(h.window());
        QCOMPARE(form.keywords(), (QStringList{QStringLiteral("top"), QStringLiteral("Top"), QString()}));
        QCOMPARE(shownWith, (QStringList{QString(), QStringLiteral("top"), QStringLiteral("top"), QStringLiteral("Top"), QString()}));
        QCOMPARE(form.text(), QString());
        QCOMPARE(h.editor().Text().count(QStringLiteral("<a href = \"#\">")), 2);
        QCOMPARE(h.editor().Text().count(QStringLiteral("<a href = \"#top\">")), 2);

        // Its close box forgets the keywords.
        modal.scripts << [](QDialog &d) { d.close(); };
        h.window().click(QStringLiteral("mnuLinkJump"));
        QCOMPARE(h.window().dialogs().ensure<JumpForm>(h.window()).keywords(), QStringList{});
    }

    // Each row plays the address dialog during one URL link.
    void urlLink_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("dialogText");
        const QString untouched = QStringLiteral("site");
        QTest::newRow("picked http then typed") << "pick1 type:abc ok" << "<a href = \"http://abc\">site</a>\r\n" << "http://abc";
        QTest::newRow("typed address, Enter") << "type:http://x.jp enter" << "<a href = \"http://x.jp\">site</a>\r\n" << "http://x.jp";
        QTest::newRow("empty OK") << "ok" << untouched << "";
        QTest::newRow("picked ftp, cancel") << "pick2 cancel" << untouched << "ftp://";
        QTest::newRow("picked http, cancel") << "pick1 cancel" << untouched << "http://";
        QTest::newRow("typed without picking, cancel") << "type:abc cancel" << untouched << "";
        QTest::newRow("edited after picking, cancel") << "pick1 type:abc cancel" << untouched << "";
        QTest::newRow("typed bare ftp, OK refused") << "type:ftp:// ok" << untouched << "ftp://";
        QTest::newRow("close box") << "type:http://x.jp closebox" << untouched << "";
    }
    void urlLink()
    {
        QFETCH(QString, script);
        QFETCH(QString, expected);
        QFETCH(QString, dialogText);
        Harness h;
        h.start();
        h.setText(QStringLiteral("site"));
        h.select(0, 4);
        h.fakes().modal->scripts << [script](QDialog &d) {
            for (const QString &step : script.split(QLatin1Char(' '))) {
                if (step.startsWith(QLatin1String("pick")))
                    pickEntry(combo(d), step.mid(4).toInt());
                else if (step.startsWith(QLatin1String("type:")))
                    type(combo(d), step.mid(5));
                else if (step == QLatin1String("ok"))
                    clickOk(d);
                else if (step == QLatin1String("enter"))
                    QTest::keyClick(combo(d), Qt::Key_Return);
                else if (step == QLatin1String("cancel"))
                    clickCancel(d);
                else
                    d.close();
            }
        };
        h.window().click(QStringLiteral("mnuLinkURL"));
        QCOMPARE(h.editor().Text(), expected);
        QCOMPARE(h.window().dialogs().ensure<AddressForm>(h.window()).text(), dialogText);
        // The fixed list never grows.
        QCOMPARE(combo(h.window().dialogs().ensure<AddressForm>(h.window()))->count(), 3);
        // Nothing written: the selection is still there.
        if (expected == QLatin1String("site"))
            QCOMPARE(h.editor().SelText(), QStringLiteral("site"));
    }

    void bareSchemeKeepsDialogOpen()
    {
        Harness h;
        h.start();
        bool openAfterPick = false;
        h.fakes().modal->scripts << [&openAfterPick](QDialog &d) {
            pickEntry(combo(d), 1);
            QCOMPARE(combo(d)->currentText(), QStringLiteral("http://"));
            clickOk(d);
            openAfterPick = d.isVisible();
            type(combo(d), QStringLiteral("abc"));
            clickOk(d);
        };
        h.setText(QStringLiteral("site"));
        h.select(0, 4);
        h.window().click(QStringLiteral("mnuLinkURL"));
        QVERIFY(openAfterPick);
        QCOMPARE(h.editor().Text(), QStringLiteral("<a href = \"http://abc\">site</a>\r\n"));
    }

    void urlLinkStartsEmptyAddressKeepsText()
    {
        Harness h;
        h.start();
        QStringList shownWith;
        auto typeOk = [&shownWith](const QString &text) {
            return [&shownWith, text](QDialog &d) {
                shownWith << combo(d)->currentText();
                type(combo(d), text);
                clickOk(d);
            };
        };
        auto justOk = [&shownWith](QDialog &d) {
            shownWith << combo(d)->currentText();
            clickOk(d);
        };
        h.fakes().modal->scripts << typeOk(QStringLiteral("Kobe 1-2")) << justOk << justOk;
        h.setText(QStringLiteral("old"));
        h.select(0, 3);
        h.window().click(QStringLiteral("mnuAddress"));
        QCOMPARE(h.editor().Text(), QStringLiteral("<address>Kobe 1-2</address>\r\n"));
        // The address element shows what was left; the URL link starts from the empty entry.
        h.window().click(QStringLiteral("mnuAddress"));
        h.window().click(QStringLiteral("mnuLinkURL"));
        QCOMPARE(shownWith, (QStringList{QString(), QStringLiteral("Kobe 1-2"), QString()}));
        QCOMPARE(h.editor().Text(), QStringLiteral("<address>Kobe 1-2</address>\r\n<address>Kobe 1-2</address>\r\n"));
    }

    void addressElementWritesNothingForBareTexts_data()
    {
        QTest::addColumn<int>("entry");
        QTest::newRow("empty") << 0;
        QTest::newRow("http://") << 1;
        QTest::newRow("ftp://") << 2;
    }
    void addressElementWritesNothingForBareTexts()
    {
        QFETCH(int, entry);
        Harness h;
        h.start();
        h.setText(QStringLiteral("keep"));
        h.select(0, 4);
        h.fakes().modal->scripts << [entry](QDialog &d) {
            pickEntry(combo(d), entry);
            clickCancel(d);
        };
        h.window().click(QStringLiteral("mnuAddress"));
        QCOMPARE(h.editor().Text(), QStringLiteral("keep"));
        QCOMPARE(h.editor().SelText(), QStringLiteral("keep"));
    }

    void fileLink_data()
    {
        QTest::addColumn<std::optional<QString>>("picked");
        QTest::addColumn<QString>("expected");
        QTest::newRow("other folder, bare name") << std::optional<QString>(QStringLiteral("/elsewhere/deep/index.html"))
                                                 << "<a href = \"index.html\">home</a>\r\n";
        QTest::newRow("cancelled") << std::optional<QString>() << "home";
    }
    void fileLink()
    {
        QFETCH(std::optional<QString>, picked);
        QFETCH(QString, expected);
        Harness h;
        h.start();
        h.setText(QStringLiteral("home"));
        h.select(0, 4);
        CommonDialog &picker = h.window().commonDialog();
        picker.FileName = QStringLiteral("/last/chosen.htm");
        h.fakes().pickers->files << picked;
        h.window().click(QStringLiteral("mnuLink"));
        QCOMPARE(h.editor().Text(), expected);
        QVERIFY(h.fakes().messages->shown.isEmpty());
        QVERIFY(!picker.CancelError);
        QCOMPARE(picker.Filter, documentFilter());
        QCOMPARE(h.fakes().pickers->calls.size(), 1);
        QCOMPARE(h.fakes().pickers->calls[0].kind, QStringLiteral("open"));
        // The picker opens on the name chosen last; the command does not clear it.
        QCOMPARE(h.fakes().pickers->calls[0].initialPath, QStringLiteral("/last/chosen.htm"));
    }
};

QTEST_MAIN(LinksTest)
#include "test_links.moc"
