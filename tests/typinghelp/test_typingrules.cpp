// The typing help's rules without a window: the table of names, the walk over the
// text before the caret and the places it finds.
#include "highlight/tagscanner.h"
#include "typinghelp/htmlnames.h"
#include "typinghelp/markupcontext.h"
#include "typinghelp/typingrules.h"

#include <QFile>
#include <QRandomGenerator>
#include <QtTest>

using namespace vorni;

namespace {

const char *placeName(MarkupPlace p)
{
    switch (p) {
    case MarkupPlace::Text: return "Text";
    case MarkupPlace::ElementName: return "ElementName";
    case MarkupPlace::EndTagName: return "EndTagName";
    case MarkupPlace::EndTag: return "EndTag";
    case MarkupPlace::Attributes: return "Attributes";
    case MarkupPlace::AttributeName: return "AttributeName";
    case MarkupPlace::AttributeValue: return "AttributeValue";
    case MarkupPlace::Comment: return "Comment";
    case MarkupPlace::Declaration: return "Declaration";
    case MarkupPlace::RawText: return "RawText";
    case MarkupPlace::PlainText: return "PlainText";
    }
    return "?";
}

// The context in one line: place element attribute quote prefix [present] open.
QString describe(const MarkupContext &c)
{
    QStringList parts{QString::fromLatin1(placeName(c.place))};
    if (!c.element.isEmpty())
        parts << QStringLiteral("element=") + c.element;
    if (!c.attribute.isEmpty())
        parts << QStringLiteral("attribute=") + c.attribute;
    if (!c.quote.isNull())
        parts << QStringLiteral("quote=") + c.quote;
    if (!c.prefix.isEmpty())
        parts << QStringLiteral("prefix=") + c.prefix;
    if (!c.attributes.isEmpty())
        parts << QStringLiteral("present=") + c.attributes.join(QLatin1Char(','));
    if (!c.open.isEmpty())
        parts << QStringLiteral("open=") + c.open.join(QLatin1Char(','));
    if (!c.endedTag.isEmpty())
        parts << QStringLiteral("ended=") + c.endedTag + (c.endedSelfClosing ? QStringLiteral("/") : QString());
    return parts.join(QLatin1Char(' '));
}

QString builtInTable()
{
    QFile f(QStringLiteral(":/typinghelp/htmlnames.txt"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

} // namespace

class TypingRulesTest : public QObject
{
    Q_OBJECT
private slots:
    // The built-in table reads without a fault, and each of its values and boolean
    // lines names an attribute some element has; a line it cannot read is named.
    void tableIsWhole()
    {
        const QString text = builtInTable();
        QVERIFY(!text.isEmpty());
        QStringList errors;
        const HtmlNames names = HtmlNames::parse(text, &errors);
        QCOMPARE(errors, QStringList());
        QStringList every = names.attributes(u"", DocumentKind::Classic);
        for (const QString &e : names.elements(DocumentKind::Classic))
            every << names.attributes(e, DocumentKind::Classic);
        for (const QString &line : text.split(QLatin1Char('\n'))) {
            const QStringList words = line.section(QLatin1Char(':'), 0, 0).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (words.value(0) == QLatin1String("values")) {
                QVERIFY2(words[1] == QLatin1String("*") || names.knows(words[1]), qPrintable(line));
                QVERIFY2(every.contains(words[2]), qPrintable(line));
                const QString element = words[1] == QLatin1String("*") ? QString() : words[1];
                if (!element.isEmpty())
                    QVERIFY2(names.attributes(element, DocumentKind::Classic).contains(words[2]), qPrintable(line));
            }
            if (words.value(0) == QLatin1String("boolean")) {
                for (const QString &a : line.section(QLatin1Char(':'), 1).split(QLatin1Char(' '), Qt::SkipEmptyParts))
                    QVERIFY2(every.contains(a), qPrintable(a));
            }
        }
        HtmlNames::parse(QStringLiteral("element a : href\nelement\nvalues a : x\nelement b odd :\nnonsense\n"), &errors);
        QCOMPARE(errors, (QStringList{QStringLiteral("line 2: no ':'"), QStringLiteral("line 3: cannot read \"values a\""),
                                      QStringLiteral("line 4: unknown flag odd"), QStringLiteral("line 5: no ':'")}));
    }

    void names_data()
    {
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("html5");
        QTest::addColumn<QString>("classic");
        QTest::newRow("elements from fo") << "elements fo" << "footer,form" << "font,footer,form";
        QTest::newRow("elements from ce") << "elements ce" << "" << "center";
        QTest::newRow("img attributes from al") << "attributes img al" << "alt" << "align,alt";
        QTest::newRow("a classic element's attributes") << "attributes font c" << "class,contenteditable"
                                                        << "color,class,contenteditable";
        QTest::newRow("own before global") << "attributes a h" << "href,hreflang,hidden" << "href,hreflang,hidden";
        QTest::newRow("input types from r") << "values input type r" << "radio,range,reset" << "radio,range,reset";
        QTest::newRow("target of any element") << "values base target" << "_blank,_parent,_self,_top"
                                               << "_blank,_parent,_self,_top";
        QTest::newRow("align, classic only") << "values p align" << "" << "center,justify,left,right";
        QTest::newRow("img's own align values") << "values IMG Align t" << "" << "texttop,top";
        QTest::newRow("no values for an attribute the element lacks") << "values div target" << "" << "";
        QTest::newRow("free values") << "values a href" << "" << "";
    }
    void names()
    {
        QFETCH(QString, question);
        QFETCH(QString, html5);
        QFETCH(QString, classic);
        const HtmlNames &names = HtmlNames::instance();
        const QStringList q = question.split(QLatin1Char(' '));
        for (const DocumentKind kind : {DocumentKind::Html5, DocumentKind::Classic}) {
            QStringList all;
            if (q[0] == QLatin1String("elements"))
                all = names.elements(kind);
            else if (q[0] == QLatin1String("attributes"))
                all = names.attributes(q[1], kind);
            else
                all = names.values(q[1], q[2], kind);
            const QString prefix = q.size() > (q[0] == QLatin1String("elements") ? 1 : q[0] == QLatin1String("attributes") ? 2 : 3)
                                       ? q.last()
                                       : QString();
            QStringList begun;
            for (const QString &n : all) {
                if (n.startsWith(prefix, Qt::CaseInsensitive))
                    begun << n;
            }
            QCOMPARE(begun.join(QLatin1Char(',')), kind == DocumentKind::Html5 ? html5 : classic);
        }
    }

    void voidAndRawElements()
    {
        const HtmlNames &names = HtmlNames::instance();
        for (const char *e : {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "source",
                              "track", "wbr", "BR", "basefont", "frame", "param"})
            QVERIFY2(names.isVoid(QString::fromLatin1(e)), e);
        for (const char *e : {"p", "li", "div", "script", "x-widget"})
            QVERIFY2(!names.isVoid(QString::fromLatin1(e)), e);
        QVERIFY(names.isRaw(u"script") && names.isRaw(u"STYLE") && !names.isRaw(u"title"));
        QVERIFY(names.isText(u"title") && names.isText(u"textarea") && !names.isText(u"p"));
        QVERIFY(names.isBoolean(u"checked") && names.isBoolean(u"NOSHADE") && !names.isBoolean(u"href"));
    }

    // The walk ends in the state the tag colouring's scanner gives for the same text,
    // on texts of the characters that matter to both, with no raw text element in them.
    void walkAgreesWithTheScanner_data()
    {
        QTest::addColumn<QString>("text");
        for (const char *t : {"", "<", "</", "<a", "</a", "<a ", "<a b", "<a b ", "<a b=", "<a b=\"", "<a b='x",
                              "<a b=x", "<a b=x ", "<a b=\"x\"", "<a/", "<a />", "<!", "<!-", "<!--", "<!---",
                              "<!----", "<!-- x -", "<!-- x --", "<!-- x --x-", "<!-->", "<!--->", "<!---->",
                              "<!DOCTYPE", "<?xml", "a < b", "</ a", "<a\r\nb\r\n=\r\n\"x\r\n", "<a b=\"x>y\"",
                              "<3", "<a b c=d e", "<a =x", "<a b=>", "<a b = 'c' d"})
            QTest::newRow(QByteArray(t).replace("\r\n", "\\n").constData()) << QString::fromLatin1(t);
        // Texts of those characters, the same every run.
        QRandomGenerator random(31);
        const QString alphabet = QStringLiteral("<<<>>/!-\"'= ab?\n");
        for (int i = 0; i < 3000; ++i) {
            QString t;
            const int length = int(random.bounded(1, 24));
            for (int j = 0; j < length; ++j)
                t += alphabet.at(int(random.bounded(alphabet.size())));
            QTest::addRow("random %d", i) << t;
        }
    }
    void walkAgreesWithTheScanner()
    {
        QFETCH(QString, text);
        const MarkupContext c = walkMarkup(text, [](const TagEvent &) { return true; });
        QCOMPARE(int(c.state), int(scanTags(text, TagScanState::Text, false)));
    }

    void context_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("nothing") << "" << "Text";
        QTest::newRow("after <") << "<" << "ElementName";
        QTest::newRow("element name") << "<p>x<di" << "ElementName element=di prefix=di open=p";
        QTest::newRow("after </") << "<p>x</" << "EndTagName open=p";
        QTest::newRow("end tag name") << "<p>x</p" << "EndTagName prefix=p open=p";
        QTest::newRow("nested") << "<div><p>a" << "Text open=div,p";
        QTest::newRow("inner closed") << "<div><p>a</p>" << "Text open=div";
        QTest::newRow("letter case") << "<DIV><P>x</p>" << "Text open=DIV";
        QTest::newRow("stray end tag") << "<div></span>" << "Text open=div";
        QTest::newRow("end tag closes what it holds") << "<div><b><i>x</div>" << "Text";
        QTest::newRow("void and self-closed") << "<p><br><img src=x><input/><x-y/>" << "Text open=p ended=x-y/";
        QTest::newRow("li closes li") << "<ul><li>a<li>b" << "Text open=ul,li";
        QTest::newRow("li of an inner list") << "<ul><li>a<ul><li>b" << "Text open=ul,li,ul,li";
        QTest::newRow("dd closes dt") << "<dl><dt>a<dd>b" << "Text open=dl,dd";
        QTest::newRow("cells and rows") << "<table><tr><td>a<td>b<tr><th>c" << "Text open=table,tr,th";
        QTest::newRow("option closes option") << "<select><option>a<option>b" << "Text open=select,option";
        QTest::newRow("a block closes p") << "<p>a<div>" << "Text open=div ended=div";
        QTest::newRow("through phrasing") << "<p><b>a<table>" << "Text open=table ended=table";
        QTest::newRow("not through a block") << "<p><div>a<ul>" << "Text open=div,ul ended=ul";
        QTest::newRow("attributes") << "<a href=\"x\" " << "Attributes element=a present=href";
        QTest::newRow("attribute name") << "<input type=text ch" << "AttributeName element=input prefix=ch present=type";
        QTest::newRow("after =") << "<a target=" << "AttributeValue element=a attribute=target present=target";
        QTest::newRow("in a quoted value") << "<a target=\"_b" << "AttributeValue element=a attribute=target quote=\" prefix=_b present=target";
        QTest::newRow("single quotes") << "<a target='" << "AttributeValue element=a attribute=target quote=' present=target";
        QTest::newRow("a value's last word") << "<a rel=\"noopener nor" << "AttributeValue element=a attribute=rel quote=\" prefix=nor present=rel";
        QTest::newRow("bare value") << "<td align=ce" << "AttributeValue element=td attribute=align prefix=ce present=align";
        QTest::newRow("> in a quoted value") << "<p><a title=\"a>b\">x" << "Text open=p,a";
        QTest::newRow("> in a value, open") << "<a title=\"a>" << "AttributeValue element=a attribute=title quote=\" prefix=a> present=title";
        QTest::newRow("tag over lines") << "<a\r\nhref=\"x\"\r\n" << "Attributes element=a present=href";
        QTest::newRow("ended by >") << "<ul>\r\n<li>" << "Text open=ul,li ended=li";
        QTest::newRow("ended by />") << "<div/>" << "Text ended=div/";
        QTest::newRow("comment") << "<p><!-- <b" << "Comment open=p";
        QTest::newRow("comment closed") << "<div><!-- <p> -->" << "Text open=div";
        QTest::newRow("declaration") << "<!DOCTYPE html" << "Declaration";
        QTest::newRow("script") << "<div><script>if (a<b) {" << "RawText element=script open=div,script";
        QTest::newRow("script ended") << "<script>x</script><p>" << "Text open=p ended=p";
        QTest::newRow("script's end tag not yet written") << "<script>x</scr" << "RawText element=script open=script";
        QTest::newRow("end of a script begun above") << "<b>x</script><i>" << "Text open=i ended=i";
        QTest::newRow("title") << "<head><title>Top" << "PlainText element=title open=head,title";
        QTest::newRow("title's markup is text") << "<title><b>x</" << "PlainText element=title open=title";
    }
    void context()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(describe(markupContext(text)), expected);
    }

    void lookBack_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<bool>("cut");
        QTest::addColumn<QString>("expected");
        QTest::newRow("whole") << "ab\r\n<p>" << false << "ab\r\n<p>";
        QTest::newRow("cut: from the next line") << "ab\r\n<p>" << true << "<p>";
        QTest::newRow("cut: one line") << "ab<p>" << true << "ab<p>";
        QTest::newRow("cut inside a comment") << "x\r\n<p> a --> <b>" << true << " <b>";
        QTest::newRow("a comment of its own") << "x\r\n<!-- a --> <b>" << true << "<!-- a --> <b>";
        QTest::newRow("whole: a stray --> is text") << "a --> <b>" << false << "a --> <b>";
    }
    void lookBack()
    {
        QFETCH(QString, before);
        QFETCH(bool, cut);
        QFETCH(QString, expected);
        QCOMPARE(typinghelp::lookBack(before, cut).toString(), expected);
    }

    void endTagAhead_data()
    {
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("element");
        QTest::addColumn<bool>("expected");
        QTest::newRow("directly") << "</b>" << "b" << true;
        QTest::newRow("after text, other letter case") << "text</B>" << "b" << true;
        QTest::newRow("an inner one first") << "<b>x</b>y</b>" << "b" << true;
        QTest::newRow("only an inner one") << "<p>x</p></div>" << "p" << false;
        QTest::newRow("an enclosing one ends first") << "x</td>" << "b" << false;
        QTest::newRow("implied ends") << "<p>a</div>" << "div" << true;
        QTest::newRow("in a comment") << "<!-- </b> -->" << "b" << false;
        QTest::newRow("nothing") << "" << "b" << false;
        QTest::newRow("script") << "if (a</b) x();</script>" << "script" << true;
        QTest::newRow("script, none") << "if (a</b) x();" << "script" << false;
    }
    void endTagAhead()
    {
        QFETCH(QString, after);
        QFETCH(QString, element);
        QFETCH(bool, expected);
        QCOMPARE(typinghelp::endTagAhead(after, element), expected);
    }
};

QTEST_GUILESS_MAIN(TypingRulesTest)
#include "test_typingrules.moc"
