#pragma once

#include "checkertext.h"

#include <QList>
#include <QStringList>

namespace vorni::test {

inline QString s(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

struct PageRow
{
    const char *name;
    QString page;
    QStringList expected;
};

// One page for each finding of tidy's the checker words itself, and the findings
// it gives in full.
inline QList<PageRow> pageRows()
{
    return {
        {"unclosed element", html5(s("<div>a")), {s("3:1 警告 </div> がありません")}},
        {"unclosed on the last line, no line end", s("<!DOCTYPE html>\r\n<title>t</title>\r\n<p>x<div>last"),
         {s("3:1 警告 <body> が省略されています"), s("3:5 警告 </div> がありません")}},
        {"element closed by another", html5(s("<a href=\"x\"><a href=\"y\">z</a></a>")),
         {s("3:1 警告 <a> の前に </a> がありません"), s("3:30 警告 ここに置けない </a> があります")}},
        {"misnested end tag", html5(s("<b>a</i></b>")),
         {s("3:1 警告 終了タグ </i> が開いている要素と合っていません"), s("3:9 警告 ここに置けない </b> があります")}},
        {"stray end tag", html5(s("<p>x</b></p>")), {s("3:5 警告 ここに置けない </b> があります")}},
        {"form in a form", html5(s("<form><form></form></form>")),
         {s("3:1 警告 中身のない <form> があります"), s("3:7 警告 <form> を入れ子にしてはいけません"),
          s("3:7 警告 中身のない <form> があります")}},
        {"emphasis in itself", html5(s("<em><em>x</em></em>")), {s("3:1 警告 強調の <em> が二重になっています")}},
        {"paragraph in a table", html5(s("<table><tr><td>x</td></tr><p>y</p></table>")),
         {s("3:1 情報 <table> は前にも出てきています"), s("3:27 警告 <p> は <table> の中に置けません")}},
        {"optional end tag left out", html5(s("<ul><li>a<li>b</ul>")), {s("3:5 情報 省略できる終了タグ </li> が省略されています")}},
        {"cell without a row", html5(s("<table><td>x</td></table>")), {s("3:8 警告 <tr> がありません")}},
        {"start tag for an end tag", html5(s("<b>x<b>")), {s("3:1 警告 <b> は </b> の書き誤りのようです")}},
        {"unknown element", html5(s("<foo>x</foo>")),
         {s("3:1 エラー <foo> は知られていない要素です"), s("3:1 警告 ここに置けない <foo> があります"),
          s("3:7 警告 ここに置けない </foo> があります")}},
        {"unknown element with a hyphen", html5(s("<my-tag>x</my-tag>")),
         {s("3:1 エラー <my-tag> は知られていない要素です"), s("3:1 警告 ここに置けない <my-tag> があります"),
          s("3:10 警告 ここに置けない </my-tag> があります")}},
        {"element of one browser", html5(s("<blink>x</blink>")), {s("3:1 警告 <blink> は標準にない要素です")}},
        {"unknown attribute", html5(s("<p bogus=\"y\">x</p>")), {s("3:1 警告 <p> の属性 bogus は標準にない属性です")}},
        {"attribute gone from HTML5", html5(s("<p align=\"center\">x</p>")),
         {s("3:1 警告 <p> の属性 align は HTML5 では使えません")}},
        {"attribute value", html5(s("<input type=\"bogus\">")),
         {s("3:1 警告 <input> の属性 type の値 \"bogus\" は正しくありません")}},
        {"attribute twice", html5(s("<p class=\"a\" class=\"b\">x</p>")),
         {s("3:1 警告 <p> に属性 class が二度あります (値 \"a\" は使われません)")}},
        {"attribute without a value", html5(s("<img src=\"a.png\" alt=\"\" usemap>")),
         {s("3:1 警告 <img> の属性 usemap に値がありません")}},
        {"image without alt", html5(s("<img src=\"a.png\">")), {s("3:1 警告 <img> に alt 属性がありません")}},
        {"value without quotes", html5(s("<p title=a>x</p>")), {s("3:1 情報 属性 title の値が引用符で囲まれていません")}},
        {"equals sign without a name", html5(s("<p = \"a\">x</p>")),
         {s("3:1 警告 <p> に属性名のない = があります"), s("3:1 警告 <p> に余分な引用符があります"),
          s("3:1 警告 <p> の属性の値を閉じる引用符がありません")}},
        {"quote mark too many", html5(s("<p title=\"a\"\">x</p>")), {s("3:1 警告 <p> に余分な引用符があります")}},
        {"tag without its >", html5(s("<p title=\"a\"<b>x</b></p>")), {s("3:1 警告 <p> のタグを閉じる > がありません")}},
        {"value running to the end", html5(s("<p title=\"a b=c>x</p>\r\n<p>y</p>")),
         {s("6:1 警告 <p> の属性の途中でファイルが終わっています"), s("6:1 警告 属性の値を閉じる引用符がないようです")}},
        {"elements gone from HTML5", html5(s("<center>x</center><font>y</font>")),
         {s("3:1 警告 <center> は HTML5 で廃止された要素です"), s("3:19 警告 <font> は HTML5 で廃止された要素です")}},
        {"obsolete element", html5(s("<xmp>x</xmp>")), {s("3:1 警告 <xmp> は廃止された要素です (代わりは <pre>)")}},
        {"table summary", html5(s("<table summary=\"x\"><tr><td>a</td></tr></table>")),
         {s("3:1 警告 <table> の summary 属性は HTML5 で廃止されました")}},
        {"id twice", html5(s("<div id=\"a\"></div><div id=\"a\">x</div>")),
         {s("3:19 警告 <div> の id \"a\" はすでにほかの要素で使われています")}},
        {"bad character references", html5(s("<p>&foo; &copy x</p>")),
         {s("3:4 警告 &foo は知られていない文字参照か、&amp; と書くべき & です"), s("3:10 警告 文字参照 &copy が ; で終わっていません")}},
        {"&apos; in HTML 4.01", html401(s("<p>&apos;</p>")), {s("3:4 警告 &apos; は XML と XHTML でしか使えません")}},
        {"hyphens in a comment", html401(s("<!-- a -- b -->")), {s("3:8 情報 コメントの中に - が続いています")}},
        {"comment to the end", html5(s("<!-- a")),
         {s("3:1 エラー コメントが閉じられないままファイルが終わっています")}},
        {"no doctype", s("<html><head><title>t</title></head><body><p>x</p></body></html>"),
         {s("1:1 警告 <!DOCTYPE> 宣言がありません")}},
        {"no title", s("<!DOCTYPE html>\r\n<html><head></head><body><p>x</p></body></html>"),
         {s("2:7 警告 <title> 要素がありません")}},
        {"two titles", s("<!DOCTYPE html>\r\n<html><head><title>t</title><title>u</title></head><body>\r\n<p>x</p>\r\n</body></html>"),
         {s("2:7 警告 title 要素が多すぎます"), s("2:7 情報 <head> は前にも出てきています")}},
        {"content after the body", s("<!DOCTYPE html>\r\n<html><head><title>t</title></head><body>\r\n<p>x</p>\r\n</body></html>\r\n<p>y</p>\r\n"),
         {s("2:36 警告 </body> の後に内容があります")}},
        {"doctype after elements", s("<p>x</p>\r\n<!DOCTYPE html>\r\n<html><head><title>t</title></head><body><p>y</p></body></html>"),
         {s("1:1 警告 <!DOCTYPE> 宣言がありません"), s("1:1 警告 <body> が省略されています"),
          s("1:1 警告 <!DOCTYPE> が要素の後にあります"), s("1:1 情報 <body> は前にも出てきています"),
          s("1:1 情報 <body> は前にも出てきています"), s("1:1 情報 <body> は前にも出てきています"),
          s("3:1 警告 ここに置けない <html> があります"), s("3:7 警告 <head> は <body> の中に置けません"),
          s("3:13 警告 <title> は <body> の中に置けません"), s("3:29 警告 </head> は <body> の中に置けません"),
          s("3:36 警告 ここに置けない <body> があります")}},
        {"malformed doctype", s("<!DOCTYPE>\r\n<html><head><title>t</title></head><body><p>x</p></body></html>"),
         {s("1:1 警告 <!DOCTYPE> 宣言の書き方が正しくありません"), s("2:1 警告 ここに置けない <html> があります")}},
        // In tidy's words: the checker has none of its own for it.
        {"untranslated finding", html5(s("<p>&#xD800;</p>")),
         {s("3:4 警告 Leading (High) surrogate pair U+D800, with no trailing (Low) entity, replaced with U+FFFD.")}},
    };
}

} // namespace vorni::test
