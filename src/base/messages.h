#pragma once

#include <QString>

// Every text the program says to the user in a message box, a prompt, the status line
// or a file error, as one template each, so a wording is checked and changed here only.
// Each function fills its template in one pass (QString::arg with all arguments at
// once), so a path holding "%1" or "%2" is shown as it is and never filled in again.
namespace vorni::messages {

// Reading a file.
inline QString fileMissing(const QString &path)
{
    return QStringLiteral("ファイル%1がありません").arg(path);
}
inline QString fileNotRegular(const QString &path)
{
    return QStringLiteral("ファイル%1は通常のファイルではないため、開けません").arg(path);
}
inline QString fileTooLarge(const QString &path, qint64 megabytes)
{
    return QStringLiteral("ファイル%1は大きすぎるため、開けません\r\n(%2 MB まで)").arg(path, QString::number(megabytes));
}
inline QString fileInNoEncoding(const QString &path)
{
    return QStringLiteral("ファイル%1は Shift-JIS、UTF-8、EUC-JP、ISO-2022-JP のどの文字コードでも読めない文字を含むため、開けません"
                          "\r\n内容を壊さないよう、読み込みを中止しました")
        .arg(path);
}
inline QString fileNotInEncoding(const QString &path, const QString &encoding)
{
    return QStringLiteral("ファイル%1は %2 として読めない文字を含むため、開けません\r\n内容を壊さないよう、読み込みを中止しました")
        .arg(path, encoding);
}
// code: the character's code point as four or more upper-case hex digits.
inline QString fileHasUneditableChar(const QString &path, const QString &code)
{
    return QStringLiteral("ファイル%1は、編集できない文字 U+%2を含むため、開けません\r\n内容を壊さないよう、読み込みを中止しました")
        .arg(path, code);
}

// Writing a file. reason is one of the reasons below, or a line of them.
inline QString cannotSave(const QString &path, const QString &reason)
{
    return QStringLiteral("ファイル%1に保存できません\r\n%2").arg(path, reason);
}
inline QString cannotHold(qint64 line, const QString &character)
{
    return QStringLiteral("%1 行目の文字 %2 は保存できません\r\n文字を置き換えてから保存してください。ファイルは書き込まれていません")
        .arg(QString::number(line), character);
}
inline QString cannotHoldIn(qint64 line, const QString &character, const QString &encoding)
{
    return QStringLiteral("%1 行目の文字 %2 は %3 で保存できません\r\n文字を置き換えてから保存してください。ファイルは書き込まれていません")
        .arg(QString::number(line), character, encoding);
}
inline QString noWritePermission(const QString &systemReason)
{
    return QStringLiteral("書き込む権限がありません (%1)").arg(systemReason);
}
inline QString readOnlyPlace()
{
    return QStringLiteral("読み取り専用の場所にあるため書き込めません");
}
inline QString diskFull()
{
    return QStringLiteral("ディスクの空き容量が足りないか、書き込みに失敗しました");
}
inline QString noTargetFolder()
{
    return QStringLiteral("保存先のフォルダーがありません");
}
inline QString writeFailed(const QString &systemReason)
{
    return QStringLiteral("書き込みに失敗しました (%1)").arg(systemReason);
}
inline QString fileReadOnly()
{
    return QStringLiteral("ファイルが読み取り専用です");
}
inline QString folderNotWritable(const QString &systemReason)
{
    return QStringLiteral("保存先のフォルダーに書き込めません (%1)").arg(systemReason);
}
// A reason followed by the system's own words for it.
inline QString withDetail(const QString &reason, const QString &detail)
{
    return QStringLiteral("%1 (%2)").arg(reason, detail);
}
inline QString targetNotRegular()
{
    return QStringLiteral("同じ名前のフォルダーか、通常のファイルでないものがあります");
}
inline QString noBackupMade(const QString &folder, const QString &reason)
{
    return QStringLiteral("書き込む前に元の内容の控えを %1 に作れませんでした: %2").arg(folder, reason);
}
inline QString backupKeptAt(const QString &reason, const QString &copy)
{
    return QStringLiteral("%1\r\n元の内容の控えが %2 にあります").arg(reason, copy);
}

// Putting back a save that was cut short.
// kept: where No leaves the copy of the content before the save.
inline QString interruptedSave(const QString &path, const QString &kept)
{
    return QStringLiteral("ファイル%1の保存が、前回の実行で途中で終わりました。\r\n保存する前の内容に戻しますか？"
                          "\r\n(いいえを選ぶと、保存前の内容の控えは %2 に残ります)")
        .arg(path, kept);
}
inline QString cannotRestore(const QString &path, const QString &reason)
{
    return QStringLiteral("ファイル%1を元に戻せません\r\n%2").arg(path, reason);
}
inline QString backupUnreadable(const QString &copy)
{
    return QStringLiteral("控え %1 が読めません").arg(copy);
}
inline QString backupLeftAt(const QString &reason, const QString &copy)
{
    return QStringLiteral("%1\r\n控えは %2 に残してあります").arg(reason, copy);
}
inline QString backupNotPutAt(const QString &place, const QString &reason)
{
    return QStringLiteral("保存前の内容の控えを %1 に置けませんでした: %2").arg(place, reason);
}

// The document.
inline QString changedOnDisk()
{
    return QStringLiteral("ファイルは他のプログラムによって変更されています。上書きしますか？");
}
inline QString saveChanges(const QString &name)
{
    return QStringLiteral("%1 は変更されています\r\n変更を保存しますか？").arg(name);
}
inline QString notSavedYet()
{
    return QStringLiteral("文書がまだファイルに保存されていないため、開き直せません");
}
inline QString noTemplate()
{
    return QStringLiteral("Autoload.htm ファイルがありません\r\nテンプレートが使用できません");
}
inline QString listsKeptForThisRun(const QString &error)
{
    return QStringLiteral("%1\r\n短文と最近使ったファイルの一覧は、この実行の間だけ保たれます").arg(error);
}

// The status line.
inline QString mixedLineEnds(const QString &lineEnd)
{
    return QStringLiteral("このファイルは改行の種類が混在しています。保存すると、すべての改行が最初の種類 (%1) になります").arg(lineEnd);
}
inline QString charsetRewritten(const QString &charset)
{
    return QStringLiteral("文字コードの宣言を %1 に書き換えました").arg(charset);
}
inline QString caretAt(qint64 line, qint64 column)
{
    return QStringLiteral("%1 行、%2 列").arg(QString::number(line), QString::number(column));
}
inline QString modified()
{
    return QStringLiteral("変更あり");
}
// The markup the page takes: HTML5 for a page that starts with the HTML5 doctype.
inline QString pageKindHtml5()
{
    return QStringLiteral("HTML5");
}
inline QString pageKindClassic()
{
    return QStringLiteral("従来のHTML");
}

// Find and replace.
inline QString searchFinished()
{
    return QStringLiteral("検索が終了しました");
}
inline QString replaced(qint64 count)
{
    return QStringLiteral("%1個を置換しました").arg(QString::number(count));
}
// A regular expression or its replacement refused, in either find. position: from 1,
// in the characters of the text typed.
inline QString badPattern(const QString &error, qint64 position)
{
    return QStringLiteral("正規表現に誤りがあります: %1 (%2 文字目)").arg(error, QString::number(position));
}
inline QString badReplacement(const QString &error, qint64 position)
{
    return QStringLiteral("置換後の文字列に誤りがあります: %1 (%2 文字目)").arg(error, QString::number(position));
}

// Find and replace in a folder.
inline QString siteReplaceAsk(qint64 files, qint64 places)
{
    return QStringLiteral("%1 個のファイルの %2 か所を置換します。よろしいですか？").arg(QString::number(files), QString::number(places));
}
inline QString siteReplaced(qint64 files, qint64 places)
{
    return QStringLiteral("%1 個のファイルの %2 か所を置換しました").arg(QString::number(files), QString::number(places));
}
inline QString siteNotReplaced(qint64 files)
{
    return QStringLiteral("%1 個のファイルは置換できず、元のままです (理由は一覧にあります)").arg(QString::number(files));
}
inline QString siteReplacedInEditor(qint64 places)
{
    return QStringLiteral("開いている文書は保存されていない変更があるため、エディタの中で %1 か所を置換しました (元に戻せます)")
        .arg(QString::number(places));
}
inline QString siteReplaceStopped()
{
    return QStringLiteral("置換を中止しました。残りのファイルは元のままです");
}
inline QString siteNothingToReplace()
{
    return QStringLiteral("置換するものが見つかりませんでした");
}
inline QString siteFolderMissing(const QString &path)
{
    return QStringLiteral("フォルダ%1がありません").arg(path);
}
inline QString siteBadPattern(const QString &error, qint64 position)
{
    return badPattern(error, position);
}
inline QString siteBadReplacement(const QString &error, qint64 position)
{
    return badReplacement(error, position);
}
// The results pane's line.
inline QString siteSearching(qint64 done, qint64 known)
{
    return QStringLiteral("検索中: %1 / %2 個のファイル").arg(QString::number(done), QString::number(known));
}
inline QString siteSearched(qint64 files)
{
    return QStringLiteral("%1 個のファイルを検索しました").arg(QString::number(files));
}
inline QString siteStopped(qint64 files)
{
    return QStringLiteral("中止しました (%1 個のファイルを検索)").arg(QString::number(files));
}
inline QString siteFound(qint64 files, qint64 places)
{
    return QStringLiteral("%1 個のファイルで %2 か所").arg(QString::number(files), QString::number(places));
}
inline QString siteSkippedCount(qint64 files)
{
    return QStringLiteral("%1 個をスキップ").arg(QString::number(files));
}
inline QString siteReplacing(qint64 done, qint64 total)
{
    return QStringLiteral("置換中: %1 / %2 個のファイル").arg(QString::number(done), QString::number(total));
}
inline QString siteRowsCut(qint64 rows)
{
    return QStringLiteral("(一覧には最初の %1 か所だけを表示しています)").arg(QString::number(rows));
}
// A row of the results: a file skipped, replaced or left whole.
inline QString siteSkipped(const QString &reason)
{
    return QStringLiteral("スキップ: %1").arg(reason);
}
inline QString siteFailed(const QString &reason)
{
    return QStringLiteral("置換できませんでした (元のままです): %1").arg(reason);
}
inline QString siteReplacedRow(qint64 places)
{
    return QStringLiteral("%1 か所を置換しました").arg(QString::number(places));
}
inline QString siteReplacedInEditorRow(qint64 places)
{
    return QStringLiteral("エディタの中で %1 か所を置換しました (未保存)").arg(QString::number(places));
}
// Why a file was skipped or left whole.
inline QString siteUnreadable(const QString &systemReason)
{
    return QStringLiteral("読めません (%1)").arg(systemReason);
}
inline QString siteNotRegular()
{
    return QStringLiteral("通常のファイルではありません");
}
inline QString siteTooLarge(qint64 megabytes)
{
    return QStringLiteral("大きすぎます (%1 MB まで)").arg(QString::number(megabytes));
}
inline QString siteNotText()
{
    return QStringLiteral("テキストではありません (どの文字コードでも読めないバイトがあります)");
}
inline QString siteBinary()
{
    return QStringLiteral("テキストではありません (NUL 文字があります)");
}
// code: the character's code point as four or more upper-case hex digits.
inline QString siteUneditableChar(const QString &code)
{
    return QStringLiteral("編集できない文字 U+%1 があります").arg(code);
}
inline QString siteSameFile(const QString &path)
{
    return QStringLiteral("%1 と同じファイルです").arg(path);
}
inline QString siteFolderLink(const QString &target)
{
    return QStringLiteral("フォルダ%1へのリンクです (リンクの先は検索しません)").arg(target);
}
inline QString siteBrokenLink()
{
    return QStringLiteral("リンク先がありません");
}
inline QString siteFolderUnreadable(const QString &systemReason)
{
    return QStringLiteral("フォルダを読めません (%1)").arg(systemReason);
}
inline QString siteChangedSinceSearch()
{
    return QStringLiteral("検索の後で、他のプログラムによって変更されています");
}
inline QString siteMixedLineEnds()
{
    return QStringLiteral("改行の種類が混在しているため、書き直すと変えていない行の改行まで変わります。開いて置換してください");
}

// Prompts.
inline QString askPageTitle()
{
    return QStringLiteral("ホームページのタイトルを入力してください。");
}
inline QString askJumpKeyword()
{
    return QStringLiteral("ジャンプ先のキーワードを入力してください。");
}

// Tables from CSV files.
inline QString tableNotMade(const QString &error)
{
    return QStringLiteral("%1\r\n表を作成できませんでした").arg(error);
}
inline QString tableNotMadeFrom(const QString &path)
{
    return QStringLiteral("ファイル%1から表を作成できませんでした").arg(path);
}

// Images.
inline QString imageLoading()
{
    return QStringLiteral("読み込み中…");
}
inline QString imageSize(qint64 width, qint64 height)
{
    return QStringLiteral("%1 × %2 ピクセル").arg(QString::number(width), QString::number(height));
}
inline QString imageSizeNotShown(qint64 width, qint64 height)
{
    return QStringLiteral("%1 × %2 ピクセル (表示できません)").arg(QString::number(width), QString::number(height));
}
inline QString imageUnreadable()
{
    return QStringLiteral("このファイルは読み込めません");
}

// The browser.
inline QString browserFileUnwritable(const QString &name, const QString &reason)
{
    return QStringLiteral("ブラウザに渡す一時ファイル %1 に書き込めません (%2)").arg(name, reason);
}
inline QString cannotCheckInBrowser(const QString &error)
{
    return QStringLiteral("ブラウザで確認できません\r\n%1").arg(error);
}
inline QString cannotStartBrowser(const QString &path)
{
    return QStringLiteral("ブラウザを起動できません\r\n%1").arg(path);
}

// The preview pane's one line.
inline QString previewOnlyOnUpdate()
{
    return QStringLiteral("2 MB を超える文書のため、プレビューは「プレビューの更新」(Ctrl+F5) でだけ更新されます。");
}
inline QString previewModuleMissing(const QString &error)
{
    return QStringLiteral("プレビューを表示できません: 表示エンジンの部品を読み込めません (%1)。qt6-webengine の導入が必要です。").arg(error);
}
inline QString previewSandboxOff()
{
    return QStringLiteral("root で実行しているため、表示エンジンのサンドボックスを無効にしています。");
}
inline QString previewProcessMissing(const QString &path)
{
    return QStringLiteral("プレビューを表示できません: 表示エンジンのプログラム %1 がありません (qt6-webengine の導入が必要です)。").arg(path);
}
inline QString previewResourcesMissing(const QString &path)
{
    return QStringLiteral("プレビューを表示できません: 表示エンジンの資源 %1 がありません。").arg(path);
}
inline QString previewEngineStopped(int exitCode)
{
    return QStringLiteral("プレビューの表示エンジンが止まりました (終了コード %1)。次の更新で起動し直します。").arg(exitCode);
}

} // namespace vorni::messages
