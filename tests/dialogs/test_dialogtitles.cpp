#include "harness.h"

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QtTest>

using namespace vorni;
using namespace vorni::test;

// A window manager writes a title in about the application's font, often bold, and
// many centre it between the buttons at either side (three a side is common): a dialog
// narrower than that shows its title cut.
static int titleBarWidth(const QString &title)
{
    QFont font = QApplication::font();
    font.setBold(true);
    const QFontMetrics metrics(font);
    return metrics.horizontalAdvance(title) + 6 * metrics.height();
}

class DialogTitlesTest : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { QCOMPARE(QApplication::topLevelWidgets().size(), 0); }

    // Each dialog, as its command shows it, is wide enough for its whole title.
    void everyTitleFits_data()
    {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("title");
        QTest::newRow("rule") << "mnuHr" << "罫線の設定";
        QTest::newRow("list") << "mnuList" << "リストの作成";
        QTest::newRow("table") << "mnuTableMake" << "表の作成";
        QTest::newRow("font size") << "mnuFontSize" << "フォントサイズの変更";
        QTest::newRow("base font") << "mnuBaseFont" << "ベースフォントの変更";
        QTest::newRow("address") << "mnuLinkURL" << "アドレスの設定";
        QTest::newRow("jump target") << "mnuLinkJump" << "ジャンプ先の設定";
        QTest::newRow("image") << "mnuImage" << "イメージの設定";
        QTest::newRow("text box") << "mnuTextBox" << "テキストボックスの設定";
        QTest::newRow("command button") << "mnuCommand" << "コマンドボタンの設定";
        QTest::newRow("radio buttons") << "mnuSelect" << "ラジオボタン / チェックボックスの設定";
        QTest::newRow("select box") << "mnuCombo" << "選択メニューの追加";
        QTest::newRow("phrases") << "mnuRegistPiece" << "短文の登録";
        QTest::newRow("reopen in an encoding") << "mnuReopenEncoding" << "文字コードを指定して開き直す";
        QTest::newRow("change the encoding") << "mnuChangeEncoding" << "文字コードの変更";
        QTest::newRow("find") << "mnuFind" << "検索 / 置換";
    }
    void everyTitleFits()
    {
        QFETCH(QString, menu);
        QFETCH(QString, title);
        Harness h;
        h.writeFile(QStringLiteral("doc.htm"), "<p>a</p>\r\n");
        h.start(h.path(QStringLiteral("doc.htm")));
        h.fakes().pickers->files << h.path(QStringLiteral("copy.htm"));
        QString seen;
        int width = 0;
        const auto measure = [&](QDialog &d) {
            seen = d.windowTitle();
            width = d.frameGeometry().width();
        };
        h.fakes().modal->scripts << measure;
        h.window().show();
        h.window().click(menu);
        for (QDialog *d : h.window().findChildren<QDialog *>()) {
            if (d->isVisible()) {
                measure(*d);
                d->hide();
            }
        }
        h.window().hide();
        QCOMPARE(seen, title);
        QVERIFY2(width >= titleBarWidth(title), qPrintable(QStringLiteral("%1 < %2").arg(width).arg(titleBarWidth(title))));
    }
};

QTEST_MAIN(DialogTitlesTest)
#include "test_dialogtitles.moc"
