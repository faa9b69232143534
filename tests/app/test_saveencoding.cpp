// Save As in another encoding: the bytes written, the page's charset declaration
// following the encoding in one undo step, and the refusals.

#include "harness.h"
#include "iconvtext.h"

#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QPushButton>
#include <QStatusBar>
#include <QtTest>


using namespace vorni;
using namespace vorni::test;

namespace {

QByteArray inEncoding(int choice, const QString &text)
{
    switch (choice) {
    case 0: return iconvFromUtf8("CP932", text);
    case 1: return text.toUtf8();
    case 2: return QByteArray("\xef\xbb\xbf") + text.toUtf8();
    case 3: return iconvFromUtf8("EUC-JP", text);
    case 4: return iconvFromUtf8("ISO-2022-JP", text);
    }
    return QByteArray();
}

QString page(const QString &meta)
{
    return QStringLiteral("<html>\r\n<head>\r\n") + meta + QStringLiteral("\r\n<title>新しいページ</title>\r\n</head>\r\n<body>\r\n<p>本文</p>\r\n</body>\r\n</html>\r\n");
}

QString httpEquiv(const QString &charset)
{
    return QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=%1\">").arg(charset);
}

QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

const QStringList kChoices{"Shift-JIS", "UTF-8", "UTF-8 (BOM付き)", "EUC-JP", "ISO-2022-JP"};

} // namespace

class SaveEncodingTest : public QObject
{
    Q_OBJECT
private slots:
    void saveAsInEncoding_data()
    {
        QTest::addColumn<int>("from");      // index in kChoices
        QTest::addColumn<QString>("text");  // the page as opened
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("after"); // the page as saved
        QTest::addColumn<QString>("status"); // "" when the declaration stays
        QTest::addColumn<QString>("suffix"); // of the file opened and of the one saved
        const QString htm = QStringLiteral("htm");

        const QString sjisPage = page(httpEquiv(QStringLiteral("Shift_JIS")));
        for (int to = 1; to < kChoices.size(); ++to) {
            const QString name = to == 3 ? QStringLiteral("EUC-JP") : to == 4 ? QStringLiteral("ISO-2022-JP") : QStringLiteral("UTF-8");
            QTest::addRow("Shift-JIS page to %s", qPrintable(kChoices[to]))
                << 0 << sjisPage << to << page(httpEquiv(name)) << QStringLiteral("文字コードの宣言を %1 に書き換えました").arg(name) << htm;
        }
        QTest::newRow("Shift-JIS page kept in Shift-JIS") << 0 << sjisPage << 0 << sjisPage << QString() << htm;
        QTest::newRow("wrong declaration put right") << 0 << page(httpEquiv(QStringLiteral("UTF-8"))) << 0 << sjisPage
                                                     << QStringLiteral("文字コードの宣言を Shift_JIS に書き換えました") << htm;
        QTest::newRow("meta charset, UTF-8 to Shift-JIS")
            << 1 << page(QStringLiteral("<META CHARSET='utf-8'>")) << 0 << page(QStringLiteral("<META CHARSET='Shift_JIS'>"))
            << QStringLiteral("文字コードの宣言を Shift_JIS に書き換えました") << htm;
        QTest::newRow("an alias, saved in UTF-8 with BOM")
            << 0 << page(httpEquiv(QStringLiteral("x-sjis"))) << 2 << page(httpEquiv(QStringLiteral("UTF-8")))
            << QStringLiteral("文字コードの宣言を UTF-8 に書き換えました") << htm;
        QTest::newRow("UTF-8 declared, saved with BOM") << 1 << page(httpEquiv(QStringLiteral("UTF-8"))) << 2
                                                        << page(httpEquiv(QStringLiteral("UTF-8"))) << QString() << htm;
        QTest::newRow("no declaration") << 0 << page(QStringLiteral("<meta name=\"author\" content=\"charset=none\">")) << 1
                                        << page(QStringLiteral("<meta name=\"author\" content=\"charset=none\">")) << QString() << htm;
        const QString inBody = QStringLiteral("<html><body><meta charset=\"Shift_JIS\"></body></html>\r\n");
        QTest::newRow("declaration outside the head") << 0 << inBody << 1 << inBody << QString() << htm;
        const QString inComment = QStringLiteral("<!-- <meta charset=\"EUC-JP\"> -->");
        QTest::newRow("a declaration in a comment is none") << 0 << page(inComment) << 1 << page(inComment) << QString() << htm;
        QTest::newRow("the declaration after a commented one")
            << 0 << page(inComment + QStringLiteral("\r\n") + httpEquiv(QStringLiteral("Shift_JIS"))) << 1
            << page(inComment + QStringLiteral("\r\n") + httpEquiv(QStringLiteral("UTF-8")))
            << QStringLiteral("文字コードの宣言を UTF-8 に書き換えました") << htm;
        QTest::newRow("a </head> in a comment ends nothing")
            << 0 << page(QStringLiteral("<!-- </head> -->\r\n") + httpEquiv(QStringLiteral("Shift_JIS"))) << 1
            << page(QStringLiteral("<!-- </head> -->\r\n") + httpEquiv(QStringLiteral("UTF-8")))
            << QStringLiteral("文字コードの宣言を UTF-8 に書き換えました") << htm;
        // Only a page is rewritten: a text file keeps what it says.
        QTest::newRow("text file keeps its declaration") << 0 << sjisPage << 1 << sjisPage << QString() << QStringLiteral("txt");
        QTest::newRow("text file in capitals") << 1 << page(httpEquiv(QStringLiteral("UTF-8"))) << 3
                                              << page(httpEquiv(QStringLiteral("UTF-8"))) << QString() << QStringLiteral("TXT");
        // Characters only CP932 has come through into UTF-8.
        QTest::newRow("NEC specials to UTF-8") << 0 << QStringLiteral("①㈱\r\n") << 1 << QStringLiteral("①㈱\r\n") << QString() << htm;
    }
    void saveAsInEncoding()
    {
        QFETCH(int, from);
        QFETCH(QString, text);
        QFETCH(int, to);
        QFETCH(QString, after);
        QFETCH(QString, status);
        QFETCH(QString, suffix);
        Harness h;
        const QString source = h.path(QStringLiteral("page.") + suffix);
        h.writeFile(QStringLiteral("page.") + suffix, inEncoding(from, text));
        h.start(source);
        QCOMPARE(h.editor().Text(), text);
        // Some text after the declaration is selected; the selection stays on it.
        const qsizetype title = text.indexOf(QStringLiteral("新しい"));
        if (title >= 0)
            h.select(title, 3);

        const QString target = h.path(QStringLiteral("saved.") + suffix);
        h.fakes().pickers->files << target;
        QString shownFirst;
        QStringList offered;
        h.fakes().modal->scripts << [&](QDialog &d) {
            auto *combo = d.findChild<QComboBox *>(QStringLiteral("Combo1"));
            QVERIFY(combo);
            shownFirst = combo->currentText();
            for (int i = 0; i < combo->count(); ++i)
                offered << combo->itemText(i);
            combo->setCurrentIndex(to);
            d.findChild<QPushButton *>(QStringLiteral("Command1(0)"))->click();
        };
        h.window().click(QStringLiteral("mnuSaveAs"));
        QCOMPARE(h.fakes().messages->texts(), QStringList());
        QCOMPARE(offered, kChoices);
        QCOMPARE(shownFirst, kChoices[from]);
        QCOMPARE(readBytes(target), inEncoding(to, after));
        QCOMPARE(h.editor().Text(), after);
        QVERIFY(!h.window().IsModified());
        QCOMPARE(h.window().mainModule().GetCurrentFileName(), target);
        QCOMPARE(h.editor().encoding(), TextEncoding(to == 0 ? 0 : to == 1 ? 1 : to == 2 ? 2 : to == 3 ? 3 : 4));
        if (title >= 0)
            QCOMPARE(h.editor().SelText(), QStringLiteral("新しい"));
        if (status.isEmpty()) {
            QVERIFY(!h.window().statusBar()->currentMessage().contains(QStringLiteral("宣言")));
            return;
        }
        QCOMPARE(h.window().statusBar()->currentMessage(), status);
        // The declaration changed in one undo step.
        h.editor().Undo();
        QCOMPARE(h.editor().Text(), text);
        // A later save keeps the encoding chosen.
        h.editor().Undo();
        h.window().click(QStringLiteral("mnuSave"));
        QCOMPARE(readBytes(target), inEncoding(to, text));
    }

    // Shift-JIS cannot hold every character: the first one is named with its line,
    // nothing is written, and the document keeps its encoding and its declaration.
    // A line long enough to be held in pieces is still one line.
    void refusedIntoShiftJis_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("line");
        QTest::newRow("short lines") << QString() << 10;
        QTest::newRow("after a long line")
            << QStringLiteral("<!-- ") + QString(20000, QLatin1Char('x')) + QStringLiteral(" -->\r\n") << 11;
    }

    void refusedIntoShiftJis()
    {
        QFETCH(QString, before);
        QFETCH(int, line);
        Harness h;
        const QString text = page(QStringLiteral("<meta charset=\"UTF-8\">")) + before + QStringLiteral("😀 and é\r\n");
        h.writeFile(QStringLiteral("page.htm"), text.toUtf8());
        h.start(h.path(QStringLiteral("page.htm")));
        const QString target = h.path(QStringLiteral("saved.htm"));
        h.fakes().pickers->files << target;
        h.fakes().modal->scripts << [](QDialog &d) {
            d.findChild<QComboBox *>(QStringLiteral("Combo1"))->setCurrentIndex(0);
            d.findChild<QPushButton *>(QStringLiteral("Command1(0)"))->click();
        };
        h.window().click(QStringLiteral("mnuSaveAs"));
        const QStringList shown = h.fakes().messages->texts();
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown[0].contains(QStringLiteral("%1 行目の文字 「😀」(U+1F600) は Shift-JIS で保存できません").arg(line)), qPrintable(shown[0]));
        QVERIFY(!QFile::exists(target));
        QCOMPARE(h.editor().Text(), text);
        QCOMPARE(h.editor().encoding(), TextEncoding::Utf8);
        QVERIFY(!h.editor().CanUndo());
        QCOMPARE(h.window().mainModule().GetCurrentFileName(), h.path(QStringLiteral("page.htm")));
    }

    // Cancel in the encoding dialog saves nothing.
    void encodingCancelled()
    {
        Harness h;
        h.start();
        const QString target = h.path(QStringLiteral("saved.htm"));
        h.fakes().pickers->files << target;
        h.fakes().modal->scripts << [](QDialog &d) { d.findChild<QPushButton *>(QStringLiteral("Command1(1)"))->click(); };
        h.window().click(QStringLiteral("mnuSaveAs"));
        QVERIFY(!QFile::exists(target));
        QCOMPARE(h.window().mainModule().GetCurrentFileName(), QStringLiteral("NoName.htm"));
        QCOMPARE(h.fakes().messages->texts(), QStringList());
    }
};

QTEST_MAIN(SaveEncodingTest)
#include "test_saveencoding.moc"
