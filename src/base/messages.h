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
// The document's file changed by another program while open; the second also when
// the document has changes of its own, which a reload throws away.
inline QString changedOutside(const QString &name)
{
    return QStringLiteral("%1 は他のプログラムによって変更されました。読み込み直しますか？").arg(name);
}
inline QString changedOutsideLosingEdits(const QString &name)
{
    return QStringLiteral("%1 は他のプログラムによって変更されました。読み込み直しますか？\r\n"
                          "読み込み直すと、このウィンドウでの変更は失われます")
        .arg(name);
}
// reason: why the text cannot be held (cannotHold, cannotHoldIn).
inline QString cannotChangeEncoding(const QString &encoding, const QString &reason)
{
    return QStringLiteral("文字コードを %1 に変更できません\r\n%2").arg(encoding, reason);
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

// The command line. value: as given after --select.
inline QString badSelection(const QString &value)
{
    return QStringLiteral("--select の値 '%1' が正しくありません。開始位置,長さ の形で 0 以上の数を指定してください。").arg(value);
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
inline QString fileDeleted()
{
    return QStringLiteral("ファイルが削除されました");
}
inline QString encodingFieldTip()
{
    return QStringLiteral("クリックすると文字コードを変更します");
}
inline QString caretAt(qint64 line, qint64 column)
{
    return QStringLiteral("%1 行、%2 列").arg(QString::number(line), QString::number(column));
}
inline QString modified()
{
    return QStringLiteral("変更あり");
}
// A large file read in the background: the megabytes done of its size, and the button
// that stops the read.
inline QString loadProgress(qint64 doneMegabytes, qint64 totalMegabytes)
{
    return QStringLiteral("%1 / %2 MB").arg(QString::number(doneMegabytes), QString::number(totalMegabytes));
}
inline QString loadCancel()
{
    return QStringLiteral("中止");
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

// The HTML checker's pane and its findings.
inline QString checkerTitle()
{
    return QStringLiteral("HTMLの検査");
}
// rules: the markup the page was checked as ("HTML5", "HTML 4.01 Transitional").
inline QString checkerTitleWithCounts(const QString &rules, qsizetype errors, qsizetype warnings, qsizetype notes)
{
    return QStringLiteral("HTMLの検査 (%1 の規則): エラー %2、警告 %3、情報 %4")
        .arg(rules, QString::number(errors), QString::number(warnings), QString::number(notes));
}
inline QString checkerRulesOfDoctype()
{
    return QStringLiteral("文書の DOCTYPE");
}
inline QString checkerNothingFound()
{
    return QStringLiteral("問題は見つかりませんでした");
}
inline QString checkerRunning()
{
    return QStringLiteral("検査しています…");
}
inline QString checkerLiveOnlyOnRequest()
{
    return QStringLiteral("2 MB を超える文書のため、入力に合わせた検査はしません。「HTMLの検査」(F7) で検査してください。");
}
inline QString checkerError()
{
    return QStringLiteral("エラー");
}
inline QString checkerWarning()
{
    return QStringLiteral("警告");
}
inline QString checkerInfo()
{
    return QStringLiteral("情報");
}
inline QString checkerMissingFile(const QString &reference)
{
    return QStringLiteral("参照先のファイルがありません: %1").arg(reference);
}
// declared: the charset the page names; encoding: the document's, as encodingName gives it.
inline QString checkerCharsetMismatch(const QString &declared, const QString &encoding)
{
    return QStringLiteral("文字コードの宣言 %1 がファイルの文字コード %2 と違います").arg(declared, encoding);
}
inline QString checkerFailed(const QString &reason)
{
    return QStringLiteral("HTMLを検査できませんでした (%1)").arg(reason);
}
// A finding of tidy's whose key is here is shown in these words, the first arguments
// of tidy's filled in as %1, %2, %3 in tidy's order (tidy gives some with their angle
// brackets, "<img>", and some without, "b"; some it gives twice over, and only the
// first is used); any other in tidy's own words.
struct TidyFindingText
{
    const char *key;
    int arguments;
    const char16_t *text;
};
inline constexpr TidyFindingText kTidyFindingTexts[] = {
    {"MISSING_DOCTYPE", 0, u"<!DOCTYPE> 宣言がありません"},
    {"MISSING_TITLE_ELEMENT", 0, u"<title> 要素がありません"},
    {"MISSING_ENDTAG_FOR", 1, u"</%1> がありません"},
    {"MISSING_ENDTAG_BEFORE", 2, u"%2 の前に </%1> がありません"},
    {"MISSING_ENDTAG_OPTIONAL", 1, u"省略できる終了タグ </%1> が省略されています"},
    {"MISSING_STARTTAG", 1, u"<%1> がありません"},
    {"NON_MATCHING_ENDTAG", 1, u"終了タグ </%1> が開いている要素と合っていません"},
    {"DISCARDING_UNEXPECTED", 1, u"ここに置けない %1 があります"},
    {"ILLEGAL_NESTING", 1, u"%1 を入れ子にしてはいけません"},
    {"NESTED_EMPHASIS", 1, u"強調の %1 が二重になっています"},
    {"INSERTING_TAG", 1, u"<%1> が省略されています"},
    {"TAG_NOT_ALLOWED_IN", 2, u"%1 は <%2> の中に置けません"},
    {"TOO_MANY_ELEMENTS_IN", 1, u"%1 要素が多すぎます"},
    {"COERCE_TO_ENDTAG", 2, u"<%1> は </%2> の書き誤りのようです"},
    {"CONTENT_AFTER_BODY", 0, u"</body> の後に内容があります"},
    {"DOCTYPE_AFTER_TAGS", 0, u"<!DOCTYPE> が要素の後にあります"},
    {"MALFORMED_DOCTYPE", 0, u"<!DOCTYPE> 宣言の書き方が正しくありません"},
    {"TRIM_EMPTY_ELEMENT", 1, u"中身のない %1 があります"},
    {"PREVIOUS_LOCATION", 1, u"<%1> は前にも出てきています"},
    {"UNKNOWN_ELEMENT", 1, u"%1 は知られていない要素です"},
    {"UNKNOWN_ELEMENT_LOOKS_CUSTOM", 1, u"%1 は知られていない要素です"},
    {"PROPRIETARY_ELEMENT", 1, u"%1 は標準にない要素です"},
    {"PROPRIETARY_ATTRIBUTE", 2, u"%1 の属性 %2 は標準にない属性です"},
    {"MISMATCHED_ATTRIBUTE_WARN", 3, u"%1 の属性 %2 は %3 では使えません"},
    {"BAD_ATTRIBUTE_VALUE", 3, u"%1 の属性 %2 の値 \"%3\" は正しくありません"},
    {"REPEATED_ATTRIBUTE", 3, u"%1 に属性 %3 が二度あります (値 \"%2\" は使われません)"},
    {"MISSING_ATTR_VALUE", 2, u"%1 の属性 %2 に値がありません"},
    {"MISSING_ATTRIBUTE", 2, u"%1 に %2 属性がありません"},
    {"MISSING_QUOTEMARK_OPEN", 1, u"属性 %1 の値が引用符で囲まれていません"},
    {"MISSING_QUOTEMARK", 1, u"%1 の属性の値を閉じる引用符がありません"},
    {"SUSPECTED_MISSING_QUOTE", 0, u"属性の値を閉じる引用符がないようです"},
    {"UNEXPECTED_QUOTEMARK", 1, u"%1 に余分な引用符があります"},
    {"UNEXPECTED_EQUALSIGN", 1, u"%1 に属性名のない = があります"},
    {"UNEXPECTED_GT", 1, u"%1 のタグを閉じる > がありません"},
    {"UNEXPECTED_END_OF_FILE_ATTR", 1, u"%1 の属性の途中でファイルが終わっています"},
    {"REMOVED_HTML5", 1, u"%1 は HTML5 で廃止された要素です"},
    {"OBSOLETE_ELEMENT", 2, u"%1 は廃止された要素です (代わりは %2)"},
    {"BAD_SUMMARY_HTML5", 1, u"%1 の summary 属性は HTML5 で廃止されました"},
    {"ANCHOR_NOT_UNIQUE", 2, u"%1 の id \"%2\" はすでにほかの要素で使われています"},
    {"UNKNOWN_ENTITY", 1, u"%1 は知られていない文字参照か、&amp; と書くべき & です"},
    {"MISSING_SEMICOLON", 1, u"文字参照 %1 が ; で終わっていません"},
    {"APOS_UNDEFINED", 0, u"&apos; は XML と XHTML でしか使えません"},
    {"MALFORMED_COMMENT", 0, u"コメントの中に - が続いています"},
    {"MALFORMED_COMMENT_EOS", 0, u"コメントが閉じられないままファイルが終わっています"},
};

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

// Unsaved changes kept apart from the file, in a recovery file. time: when it was
// last written.
inline QString unsavedWorkLeft(const QString &name, const QString &time)
{
    return QStringLiteral("%1 の保存されていない変更が残っています（%2）。復元しますか？").arg(name, time);
}
inline QString discardUnsavedWork(const QString &name)
{
    return QStringLiteral("%1 の保存されていない変更を削除します。削除した変更は元に戻せません。よろしいですか？").arg(name);
}
// reason: one of the reasons a write fails, above.
inline QString unsavedWorkNotKept(const QString &reason)
{
    return QStringLiteral("保存されていない変更の控えを書き込めません: %1（控えの書き込みは続けて試みます）").arg(reason);
}

} // namespace vorni::messages
