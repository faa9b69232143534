#include "app/menutable.h"

namespace vorni {

namespace {

using K = MenuEntry;

MenuEntry menu(const char *name, const char *parent, const char *caption)
{
    return {QString::fromLatin1(name), QString::fromLatin1(parent), QString::fromUtf8(caption), K::Menu};
}

MenuEntry item(const char *name, const char *parent, const char *caption, bool disabled = false)
{
    return {QString::fromLatin1(name), QString::fromLatin1(parent), QString::fromUtf8(caption), K::Item, false, disabled};
}

// An item with its keys.
MenuEntry keyed(const char *name, const char *parent, const char *caption, const char *keys)
{
    MenuEntry e = item(name, parent, caption);
    e.shortcut = QString::fromLatin1(keys);
    return e;
}

MenuEntry separator(const char *name, const char *parent, bool hidden = false)
{
    return {QString::fromLatin1(name), QString::fromLatin1(parent), QString(), K::Separator, hidden};
}

QList<MenuEntry> build()
{
    QList<MenuEntry> t;
    t << menu("mnuFile", "", "ファイル(&F)")
      << menu("mnuNew", "mnuFile", "新規作成(&N)")
      << keyed("mnuNewHTML", "mnuNew", "HTMLファイル(&N)", "Ctrl+N")
      << item("mnuNewTEXT", "mnuNew", "テキストファイル(&T)")
      << keyed("mnuOpen", "mnuFile", "ファイルを開く(&O)", "Ctrl+O")
      << item("mnuReopenEncoding", "mnuFile", "文字コードを指定して開き直す(&R)")
      << item("mnuChangeEncoding", "mnuFile", "文字コードの変更(&K)")
      << keyed("mnuSave", "mnuFile", "ファイルの上書き保存(&S)", "Ctrl+S")
      << keyed("mnuSaveAs", "mnuFile", "ファイルに名前をつけて保存(&A)", "Ctrl+Shift+S")
      << separator("mnuSepF3", "mnuFile")
      << keyed("mnuPrint", "mnuFile", "印刷(&P)", "Ctrl+P")
      << keyed("mnuBrowser", "mnuFile", "ブラウザで確認(&B)", "F5")
      << separator("mnuSepF1", "mnuFile");
    for (int i = 0; i < 9; ++i) {
        MenuEntry e = item("", "mnuFile", "");
        e.name = QStringLiteral("mnuRecent(%1)").arg(i);
        e.hidden = true;
        t << e;
    }
    t << separator("mnuSepF2", "mnuFile", true)
      << keyed("mnuExit", "mnuFile", "終了(&X)", "Ctrl+Q");

    t << menu("mnuEdit", "", "編集(&E)")
      << keyed("mnuUndo", "mnuEdit", "元に戻す(&U)", "Ctrl+Z")
      << keyed("mnuRedo", "mnuEdit", "やり直し(&R)", "Ctrl+Y;Ctrl+Shift+Z")
      << item("mnuCopy", "mnuEdit", "コピー(&C)", true)
      << item("mnuCut", "mnuEdit", "切り取り(&T)", true)
      << item("mnuPaste", "mnuEdit", "貼り付け(&P)")
      << item("mnuDel", "mnuEdit", "削除(&D)", true)
      << item("mnuAllSelect", "mnuEdit", "すべて選択(&A)")
      << separator("mnuSepE1", "mnuEdit")
      << keyed("mnuFind", "mnuEdit", "検索 / 置換(&F)", "Ctrl+F;Ctrl+H")
      << keyed("mnuFindNext", "mnuEdit", "次を検索(&N)", "F3")
      << keyed("mnuFindPrevious", "mnuEdit", "前を検索(&V)", "Shift+F3")
      << keyed("mnuSiteFind", "mnuEdit", "フォルダ内を検索 / 置換(&G)", "Ctrl+Shift+F")
      << separator("mnuSepE2", "mnuEdit")
      << item("mnuRegistPiece", "mnuEdit", "短文登録(&R)")
      << menu("mnuShortPiece", "mnuEdit", "短文入力(&S)");
    for (int i = 0; i < 9; ++i) {
        MenuEntry e = item("", "mnuShortPiece", "", true);
        e.name = QStringLiteral("mnuPiece(%1)").arg(i);
        e.caption = QStringLiteral("\"\"(&%1)").arg(i + 1);
        e.ctrlF = i + 1;
        t << e;
    }

    t << menu("mnuTag", "", "タグ(&T)")
      << menu("mnuLetter", "mnuTag", "テキスト(&T)")
      << menu("mnuPlace", "mnuLetter", "テキストの位置(&P)")
      << item("mnuCenter", "mnuPlace", "センタリング(&C)")
      << item("mnuLeft", "mnuPlace", "左寄せ(&L)")
      << item("mnuRight", "mnuPlace", "右寄せ(&R)")
      << menu("mnuLDec", "mnuLetter", "文字の修飾(&D)")
      << item("mnuBlink", "mnuLDec", "点滅(&B)")
      << item("mnuBold", "mnuLDec", "ボールド(&S)")
      << item("mnuItalic", "mnuLDec", "イタリック(&I)")
      << item("mnuUnderLine", "mnuLDec", "アンダーライン(&U)")
      << menu("mnuMark", "mnuTag", "記号の入力(&M)")
      << item("mnu1", "mnuMark", "<")
      << item("mnu2", "mnuMark", ">")
      << item("mnu3", "mnuMark", "&&")
      << item("mnu4", "mnuMark", "\"")
      << menu("mnuFont", "mnuTag", "フォント(&F)")
      << item("mnuBaseFont", "mnuFont", "基本フォントサイズ(&B)")
      << item("mnuFontSize", "mnuFont", "フォントサイズの変更(&F)")
      << item("mnuFontColor", "mnuFont", "フォントの色の変更(&C)")
      << separator("mnuL1", "mnuFont");
    for (int level = 1; level <= 6; ++level) {
        MenuEntry e = item("", "mnuFont", "");
        e.name = QStringLiteral("mnuH(%1)").arg(level);
        e.caption = QStringLiteral("H%1").arg(level);
        t << e;
    }
    t << separator("mnuSepT1", "mnuTag")
      << menu("mnuSeparate", "mnuTag", "段落(&S)")
      << item("mnuBr", "mnuSeparate", "改行(&B)")
      << item("mnuP", "mnuSeparate", "空行(&P)")
      << item("mnuHr", "mnuSeparate", "水平線(&H)")
      << item("mnuList", "mnuTag", "リストの設定(&L)")
      << separator("mnuSepT2", "mnuTag")
      << menu("mnuColor", "mnuTag", "色の指定(&C)")
      << item("mnuCBG", "mnuColor", "背景の色(&B)")
      << item("mnuCText", "mnuColor", "文字の色(&T)")
      << item("mnuCLink", "mnuColor", "リンクの色(&L)")
      << item("mnuCALink", "mnuColor", "クリック時のリンクの色(&A)")
      << item("mnuCVLink", "mnuColor", "アクセス済みのリンクの色(&V)")
      << menu("mnuMulti", "mnuTag", "マルチメディア(&M)")
      << menu("mnuImg", "mnuMulti", "イメージ(&I)")
      << item("mnuImage", "mnuImg", "イメージの指定(&I)")
      << item("mnuBGNormal", "mnuImg", "通常の背景イメージ(&N)")
      << item("mnuBGFixed", "mnuImg", "背景イメージの固定(&F)")
      << item("mnuSound", "mnuMulti", "サウンド(&S)")
      << separator("mnuSepT3", "mnuTag")
      << menu("mnuLnk", "mnuTag", "リンクの指定(&L)")
      << item("mnuLinkKey", "mnuLnk", "ジャンプ先の設定(&K)")
      << item("mnuLinkJump", "mnuLnk", "ジャンプ(&J)", true)
      << item("mnuLink", "mnuLnk", "他のファイル(&F)")
      << item("mnuLinkURL", "mnuLnk", "他のＵＲＬ(&U)")
      << separator("mnuSepT4", "mnuTag")
      << menu("mnuForm", "mnuTag", "フォーム(&O)")
      << item("mnuFormStart", "mnuForm", "フォームの始点")
      << item("mnuTextBox", "mnuForm", "テキストボックス(&T)", true)
      << item("mnuCommand", "mnuForm", "コマンドボタン(&C)", true)
      << item("mnuSelect", "mnuForm", "選択ボタン(&S)", true)
      << item("mnuCombo", "mnuForm", "選択メニュー(&L)", true)
      << item("mnuFormEnd", "mnuForm", "フォームの終点", true)
      << item("mnuTableMake", "mnuTag", "表の作成(&T)")
      << item("mnuComment", "mnuTag", "コメント(&C)")
      << menu("mnuEtc", "mnuTag", "その他(&X)")
      << item("mnuHTML", "mnuEtc", "HTMLの開始(&S)")
      << item("mnuHead", "mnuEtc", "ヘッダ(&H)")
      << item("mnuTitle", "mnuEtc", "タイトル(&T)")
      << item("mnuPre", "mnuEtc", "プレフォーマット(&P)")
      << item("mnuMarquee", "mnuEtc", "マーキー(&M)")
      << item("mnuAddress", "mnuEtc", "アドレス(&A)")
      << item("mnuCharset", "mnuEtc", "文字コードの宣言(&E)");

    t << menu("mnuView", "", "表示(&V)")
      << keyed("mnuPreview", "mnuView", "プレビュー(&P)", "F12")
      // Takes phrase 5's Ctrl+F5 while the pane shows a page too large to follow the
      // typing (the preview controller hands it over); no key otherwise.
      << item("mnuPreviewUpdate", "mnuView", "プレビューの更新")
      << item("mnuTagColour", "mnuView", "タグの色分け(&C)")
      << item("mnuAutoEndTag", "mnuView", "終了タグの自動挿入(&A)")
      << separator("mnuSepV1", "mnuView")
      << item("mnuLineNumbers", "mnuView", "行番号(&N)")
      << item("mnuEditorFont", "mnuView", "フォント(&F)…");

    t << menu("mnuTools", "", "ツール(&O)")
      << keyed("mnuCheck", "mnuTools", "HTMLの検査(&V)", "F7")
      << item("mnuCheckLive", "mnuTools", "入力に合わせて検査")
      << keyed("mnuCheckNext", "mnuTools", "次の問題(&N)", "F8")
      << keyed("mnuCheckPrevious", "mnuTools", "前の問題(&P)", "Shift+F8");
    return t;
}

} // namespace

QList<QKeySequence> shortcuts(const MenuEntry &entry)
{
    QList<QKeySequence> keys;
    if (entry.ctrlF > 0)
        keys << QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_F1 + entry.ctrlF - 1));
    for (const QString &k : entry.shortcut.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        keys << QKeySequence(k, QKeySequence::PortableText);
    return keys;
}

const QList<MenuEntry> &menuTable()
{
    static const QList<MenuEntry> table = build();
    return table;
}

} // namespace vorni
