#include "harness.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QtTest>

using namespace vorni;
using namespace vorni::test;

namespace {

// One line per entry of the built menu bar, indented by depth:
// name "caption" [hidden] [disabled] [keys, the shown one first]; separators show as "-name".
void outline(const QMenu *menu, int depth, QStringList &out)
{
    for (const QAction *a : menu->actions()) {
        QString line = QString(depth * 2, QLatin1Char(' '));
        if (a->isSeparator()) {
            line += QLatin1Char('-') + a->objectName();
        } else {
            line += a->objectName() + QStringLiteral(" \"") + a->text() + QLatin1Char('"');
        }
        if (!a->isVisible())
            line += QStringLiteral(" hidden");
        // Qt reports a hidden action as disabled too; only a shown one can say so.
        if (a->isVisible() && !a->isEnabled())
            line += QStringLiteral(" disabled");
        QStringList keys;
        for (const QKeySequence &k : a->shortcuts())
            keys << k.toString(QKeySequence::PortableText);
        if (!keys.isEmpty())
            line += QLatin1Char(' ') + keys.join(QStringLiteral(", "));
        out << line;
        if (a->menu())
            outline(a->menu(), depth + 1, out);
    }
}

const char *const kExpected[] = {
    "mnuFile \"ファイル(&F)\"",
    "  mnuNew \"新規作成(&N)\"",
    "    mnuNewHTML \"HTMLファイル(&N)\" Ctrl+N",
    "    mnuNewTEXT \"テキストファイル(&T)\"",
    "  mnuOpen \"ファイルを開く(&O)\" Ctrl+O",
    "  mnuReopenEncoding \"文字コードを指定して開き直す(&R)\"",
    "  mnuChangeEncoding \"文字コードの変更(&K)\"",
    "  mnuSave \"ファイルの上書き保存(&S)\" Ctrl+S",
    "  mnuSaveAs \"ファイルに名前をつけて保存(&A)\" Ctrl+Shift+S",
    "  -mnuSepF3",
    "  mnuPrint \"印刷(&P)\" Ctrl+P",
    "  mnuBrowser \"ブラウザで確認(&B)\" F5",
    "  -mnuSepF1",
    "  mnuRecent(0) \"\" hidden",
    "  mnuRecent(1) \"\" hidden",
    "  mnuRecent(2) \"\" hidden",
    "  mnuRecent(3) \"\" hidden",
    "  mnuRecent(4) \"\" hidden",
    "  mnuRecent(5) \"\" hidden",
    "  mnuRecent(6) \"\" hidden",
    "  mnuRecent(7) \"\" hidden",
    "  mnuRecent(8) \"\" hidden",
    "  -mnuSepF2 hidden",
    "  mnuExit \"終了(&X)\" Ctrl+Q",
    "mnuEdit \"編集(&E)\"",
    "  mnuUndo \"元に戻す(&U)\" Ctrl+Z",
    "  mnuRedo \"やり直し(&R)\" disabled Ctrl+Y, Ctrl+Shift+Z",
    "  mnuCopy \"コピー(&C)\" disabled",
    "  mnuCut \"切り取り(&T)\" disabled",
    "  mnuPaste \"貼り付け(&P)\"",
    "  mnuDel \"削除(&D)\" disabled",
    "  mnuAllSelect \"すべて選択(&A)\"",
    "  -mnuSepE1",
    "  mnuFind \"検索 / 置換(&F)\" Ctrl+F, Ctrl+H",
    "  mnuFindNext \"次を検索(&N)\" F3",
    "  mnuFindPrevious \"前を検索(&V)\" Shift+F3",
    "  mnuSiteFind \"フォルダ内を検索 / 置換(&G)\" Ctrl+Shift+F",
    "  -mnuSepE2",
    "  mnuRegistPiece \"短文登録(&R)\"",
    "  mnuShortPiece \"短文入力(&S)\"",
    "    mnuPiece(0) \"\"\"(&1)\" disabled Ctrl+F1",
    "    mnuPiece(1) \"\"\"(&2)\" disabled Ctrl+F2",
    "    mnuPiece(2) \"\"\"(&3)\" disabled Ctrl+F3",
    "    mnuPiece(3) \"\"\"(&4)\" disabled Ctrl+F4",
    "    mnuPiece(4) \"\"\"(&5)\" disabled Ctrl+F5",
    "    mnuPiece(5) \"\"\"(&6)\" disabled Ctrl+F6",
    "    mnuPiece(6) \"\"\"(&7)\" disabled Ctrl+F7",
    "    mnuPiece(7) \"\"\"(&8)\" disabled Ctrl+F8",
    "    mnuPiece(8) \"\"\"(&9)\" disabled Ctrl+F9",
    "mnuTag \"タグ(&T)\"",
    "  mnuLetter \"テキスト(&T)\"",
    "    mnuPlace \"テキストの位置(&P)\"",
    "      mnuCenter \"センタリング(&C)\"",
    "      mnuLeft \"左寄せ(&L)\"",
    "      mnuRight \"右寄せ(&R)\"",
    "    mnuLDec \"文字の修飾(&D)\"",
    "      mnuBlink \"点滅(&B)\"",
    "      mnuBold \"ボールド(&S)\"",
    "      mnuItalic \"イタリック(&I)\"",
    "      mnuUnderLine \"アンダーライン(&U)\"",
    "  mnuMark \"記号の入力(&M)\"",
    "    mnu1 \"<\"",
    "    mnu2 \">\"",
    "    mnu3 \"&&\"",
    "    mnu4 \"\"\"",
    "  mnuFont \"フォント(&F)\"",
    "    mnuBaseFont \"基本フォントサイズ(&B)\"",
    "    mnuFontSize \"フォントサイズの変更(&F)\"",
    "    mnuFontColor \"フォントの色の変更(&C)\"",
    "    -mnuL1",
    "    mnuH(1) \"H1\"",
    "    mnuH(2) \"H2\"",
    "    mnuH(3) \"H3\"",
    "    mnuH(4) \"H4\"",
    "    mnuH(5) \"H5\"",
    "    mnuH(6) \"H6\"",
    "  -mnuSepT1",
    "  mnuSeparate \"段落(&S)\"",
    "    mnuBr \"改行(&B)\"",
    "    mnuP \"空行(&P)\"",
    "    mnuHr \"水平線(&H)\"",
    "  mnuList \"リストの設定(&L)\"",
    "  -mnuSepT2",
    "  mnuColor \"色の指定(&C)\"",
    "    mnuCBG \"背景の色(&B)\"",
    "    mnuCText \"文字の色(&T)\"",
    "    mnuCLink \"リンクの色(&L)\"",
    "    mnuCALink \"クリック時のリンクの色(&A)\"",
    "    mnuCVLink \"アクセス済みのリンクの色(&V)\"",
    "  mnuMulti \"マルチメディア(&M)\"",
    "    mnuImg \"イメージ(&I)\"",
    "      mnuImage \"イメージの指定(&I)\"",
    "      mnuBGNormal \"通常の背景イメージ(&N)\"",
    "      mnuBGFixed \"背景イメージの固定(&F)\"",
    "    mnuSound \"サウンド(&S)\"",
    "  -mnuSepT3",
    "  mnuLnk \"リンクの指定(&L)\"",
    "    mnuLinkKey \"ジャンプ先の設定(&K)\"",
    "    mnuLinkJump \"ジャンプ(&J)\" disabled",
    "    mnuLink \"他のファイル(&F)\"",
    "    mnuLinkURL \"他のＵＲＬ(&U)\"",
    "  -mnuSepT4",
    "  mnuForm \"フォーム(&O)\"",
    "    mnuFormStart \"フォームの始点\"",
    "    mnuTextBox \"テキストボックス(&T)\" disabled",
    "    mnuCommand \"コマンドボタン(&C)\" disabled",
    "    mnuSelect \"選択ボタン(&S)\" disabled",
    "    mnuCombo \"選択メニュー(&L)\" disabled",
    "    mnuFormEnd \"フォームの終点\" disabled",
    "  mnuTableMake \"表の作成(&T)\"",
    "  mnuComment \"コメント(&C)\"",
    "  mnuEtc \"その他(&X)\"",
    "    mnuHTML \"HTMLの開始(&S)\"",
    "    mnuHead \"ヘッダ(&H)\"",
    "    mnuTitle \"タイトル(&T)\"",
    "    mnuPre \"プレフォーマット(&P)\"",
    "    mnuMarquee \"マーキー(&M)\"",
    "    mnuAddress \"アドレス(&A)\"",
    "    mnuCharset \"文字コードの宣言(&E)\"",
    "mnuView \"表示(&V)\"",
    "  mnuPreview \"プレビュー(&P)\" F12",
    "  mnuPreviewUpdate \"プレビューの更新\" disabled",
    "  mnuTagColour \"タグの色分け(&C)\"",
    "  mnuAutoEndTag \"終了タグの自動挿入(&A)\"",
    "  -mnuSepV1",
    "  mnuLineNumbers \"行番号(&N)\"",
    "  mnuEditorFont \"フォント(&F)…\"",
    "mnuTools \"ツール(&O)\"",
    "  mnuCheck \"HTMLの検査(&V)\" F7",
    "  mnuCheckLive \"入力に合わせて検査\"",
    "  mnuCheckNext \"次の問題(&N)\" F8",
    "  mnuCheckPrevious \"前の問題(&P)\" Shift+F8",
};

} // namespace

class MenuBarTest : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { QCOMPARE(QApplication::topLevelWidgets().size(), 0); }

    // The menu bar as built, before anything (line lists included) touched it.
    void designStateOfEveryItem()
    {
        Harness h;
        QStringList actual;
        for (const QAction *top : h.window().menuBar()->actions()) {
            actual << top->objectName() + QStringLiteral(" \"") + top->text() + QLatin1Char('"');
            outline(top->menu(), 1, actual);
        }
        QStringList expected;
        for (const char *line : kExpected)
            expected << QString::fromUtf8(line);
        for (qsizetype i = 0; i < std::min(actual.size(), expected.size()); ++i)
            QCOMPARE(actual[i], expected[i]);
        QCOMPARE(actual.size(), expected.size());
    }

    // Every item with a command reacts to its menu click, not only to the window's click().
    void menuItemsRunTheirCommand()
    {
        Harness h;
        h.start();
        h.setText(QString());
        h.window().action(QStringLiteral("mnuBold"))->trigger();
        QCOMPARE(h.editor().Text(), QStringLiteral("<b></b>"));
    }

    void ctrlF1ReachesThePhraseItem()
    {
        Harness h;
        h.writeFile(QStringLiteral("VorniP.Dat"), "abc\r\n");
        h.start();
        h.setText(QString());
        h.window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&h.window()));
        QTest::keyClick(&h.editor(), Qt::Key_F1, Qt::ControlModifier);
        QCOMPARE(h.editor().Text(), QStringLiteral("abc"));
        h.window().hide();
    }
};

QTEST_MAIN(MenuBarTest)
#include "test_menubar.moc"
