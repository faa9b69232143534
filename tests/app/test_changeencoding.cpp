// The document's encoding changed in place (File menu, or a click on the status bar's
// encoding field): the page's charset declaration following in the same undo step, the
// refusals, and Save As writing the encoding the document has, with no second dialog.

#include "app/statusline.h"
#include "base/messages.h"
#include "harness.h"
#include "iconvtext.h"

#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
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
const QList<TextEncoding> kEncodings{TextEncoding::Cp932, TextEncoding::Utf8, TextEncoding::Utf8Bom, TextEncoding::EucJp,
                                     TextEncoding::Iso2022Jp};

// Picks choice in the encoding dialog and presses OK.
FakeModal::Script choose(int choice)
{
    return [choice](QDialog &d) {
        d.findChild<QComboBox *>(QStringLiteral("Combo1"))->setCurrentIndex(choice);
        d.findChild<QPushButton *>(QStringLiteral("Command1(0)"))->click();
    };
}

QLabel *encodingField(Quon3 &w)
{
    return w.statusBar()->findChild<QLabel *>(QStringLiteral("staEncoding"));
}

// The encoding field once the last change is shown.
QString shownEncoding(Quon3 &w)
{
    const StatusLine *status = w.statusBar()->findChild<StatusLine *>();
    QCoreApplication::processEvents();
    while (status->pending())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return encodingField(w)->text();
}

// The window shown (the status bar keeps its fields up to date only then) with the file open.
void startShown(Harness &h, const QString &name, const QByteArray &bytes)
{
    h.writeFile(name, bytes);
    h.start(h.path(name));
    h.window().show();
    QVERIFY(QTest::qWaitForWindowExposed(&h.window()));
}

} // namespace

class ChangeEncodingTest : public QObject
{
    Q_OBJECT
private slots:
    void changeEncoding_data()
    {
        QTest::addColumn<int>("from");      // index in kChoices
        QTest::addColumn<QString>("text");  // the page as opened
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("after"); // the page as changed and saved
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
        QTest::newRow("an alias, to UTF-8 with BOM")
            << 0 << page(httpEquiv(QStringLiteral("x-sjis"))) << 2 << page(httpEquiv(QStringLiteral("UTF-8")))
            << QStringLiteral("文字コードの宣言を UTF-8 に書き換えました") << htm;
        QTest::newRow("UTF-8 declared, to UTF-8 with BOM") << 1 << page(httpEquiv(QStringLiteral("UTF-8"))) << 2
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
    void changeEncoding()
    {
        QFETCH(int, from);
        QFETCH(QString, text);
        QFETCH(int, to);
        QFETCH(QString, after);
        QFETCH(QString, status);
        QFETCH(QString, suffix);
        Harness h;
        Quon3 &w = h.window();
        startShown(h, QStringLiteral("page.") + suffix, inEncoding(from, text));
        QCOMPARE(h.editor().Text(), text);
        // Some text after the declaration is selected; the selection stays on it.
        const qsizetype title = text.indexOf(QStringLiteral("新しい"));
        if (title >= 0)
            h.select(title, 3);

        QString shownFirst;
        QStringList offered;
        QString caption;
        h.fakes().modal->scripts << [&](QDialog &d) {
            caption = d.windowTitle();
            auto *combo = d.findChild<QComboBox *>(QStringLiteral("Combo1"));
            QVERIFY(combo);
            shownFirst = combo->currentText();
            for (int i = 0; i < combo->count(); ++i)
                offered << combo->itemText(i);
            choose(to)(d);
        };
        w.click(QStringLiteral("mnuChangeEncoding"));
        QCOMPARE(h.fakes().messages->texts(), QStringList());
        QCOMPARE(caption, QStringLiteral("文字コードの変更"));
        QCOMPARE(offered, kChoices);
        QCOMPARE(shownFirst, kChoices[from]);
        QCOMPARE(h.editor().Text(), after);
        QCOMPARE(h.editor().encoding(), kEncodings[to]);
        QCOMPARE(shownEncoding(w), kChoices[to]);
        // Nothing is written yet; the document has changed unless nothing did.
        QCOMPARE(readBytes(h.path(QStringLiteral("page.") + suffix)), inEncoding(from, text));
        const bool changed = to != from || after != text;
        QCOMPARE(w.IsModified(), changed);
        if (title >= 0)
            QCOMPARE(h.editor().SelText(), QStringLiteral("新しい"));
        if (status.isEmpty())
            QVERIFY(!w.statusBar()->currentMessage().contains(QStringLiteral("宣言")));
        else
            QCOMPARE(w.statusBar()->currentMessage(), status);

        if (changed) {
            // One undo step takes the declaration and the encoding back, and the flag.
            QVERIFY(h.editor().CanUndo());
            w.click(QStringLiteral("mnuUndo"));
            QCOMPARE(h.editor().Text(), text);
            QCOMPARE(h.editor().encoding(), kEncodings[from]);
            QVERIFY(!w.IsModified());
            QVERIFY(!h.editor().CanUndo());
            QCOMPARE(shownEncoding(w), kChoices[from]);
            w.click(QStringLiteral("mnuRedo"));
            QCOMPARE(h.editor().Text(), after);
            QCOMPARE(h.editor().encoding(), kEncodings[to]);
            QVERIFY(w.IsModified());
            QCOMPARE(shownEncoding(w), kChoices[to]);
        } else {
            QVERIFY(!h.editor().CanUndo());
        }

        // Save As is the picker alone, and writes the document's encoding.
        const QString target = h.path(QStringLiteral("saved.") + suffix);
        h.fakes().pickers->files << target;
        w.click(QStringLiteral("mnuSaveAs"));
        QCOMPARE(h.fakes().modal->runs, 1);
        QCOMPARE(h.fakes().messages->texts(), QStringList());
        QCOMPARE(readBytes(target), inEncoding(to, after));
        QVERIFY(!w.IsModified());
        QCOMPARE(w.mainModule().GetCurrentFileName(), target);
        // A later save keeps the encoding.
        h.editor().setSelStart(h.editor().TextLength());
        h.editor().setSelText(QStringLiteral("x"));
        w.click(QStringLiteral("mnuSave"));
        QCOMPARE(readBytes(target), inEncoding(to, after + QStringLiteral("x")));
        w.close();
    }

    // Shift-JIS cannot hold every character: the first one is named with its line,
    // and the document keeps its encoding, its declaration and its flag.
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
        startShown(h, QStringLiteral("page.htm"), text.toUtf8());
        h.fakes().modal->scripts << choose(0);
        h.window().click(QStringLiteral("mnuChangeEncoding"));
        const QStringList shown = h.fakes().messages->texts();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0], messages::cannotChangeEncoding(QStringLiteral("Shift-JIS"),
                                                          messages::cannotHoldIn(line, QStringLiteral("「😀」(U+1F600)"),
                                                                                 QStringLiteral("Shift-JIS"))));
        QVERIFY2(shown[0].contains(QStringLiteral("%1 行目の文字 「😀」(U+1F600) は Shift-JIS で保存できません").arg(line)), qPrintable(shown[0]));
        QCOMPARE(h.editor().Text(), text);
        QCOMPARE(h.editor().encoding(), TextEncoding::Utf8);
        QCOMPARE(shownEncoding(h.window()), QStringLiteral("UTF-8"));
        QVERIFY(!h.editor().CanUndo());
        QVERIFY(!h.window().IsModified());
        h.window().close();
    }

    // Cancel in the encoding dialog changes nothing.
    void encodingCancelled()
    {
        Harness h;
        startShown(h, QStringLiteral("page.htm"), "<p>a</p>\r\n");
        h.fakes().modal->scripts << [](QDialog &d) { d.findChild<QPushButton *>(QStringLiteral("Command1(1)"))->click(); };
        h.window().click(QStringLiteral("mnuChangeEncoding"));
        QCOMPARE(h.fakes().modal->runs, 1);
        QCOMPARE(h.editor().encoding(), TextEncoding::Cp932);
        QVERIFY(!h.window().IsModified());
        QVERIFY(!h.editor().CanUndo());
        QCOMPARE(h.fakes().messages->texts(), QStringList());
        h.window().close();
    }

    // Undone, the change leaves the document as it was before it, changes of its own
    // included, and with the bytes kept as read; typing after it is a step of its own,
    // which leaves the new encoding.
    void undoGoesBackToBefore_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("modifiedBefore");
        QTest::addColumn<QString>("after");
        // The file spells ∵ with the NEC code, which a fresh write would not.
        const QString nec = QStringLiteral("<p>∵</p>\r\n");
        const QString sjisPage = page(httpEquiv(QStringLiteral("Shift_JIS"))) + nec;
        const QString eucPage = page(httpEquiv(QStringLiteral("EUC-JP"))) + nec;
        QTest::newRow("page, unmodified") << sjisPage << false << eucPage;
        QTest::newRow("page, modified before") << sjisPage << true << eucPage;
        QTest::newRow("no declaration, unmodified") << nec << false << nec;
        QTest::newRow("no declaration, modified before") << nec << true << nec;
    }
    void undoGoesBackToBefore()
    {
        QFETCH(QString, text);
        QFETCH(bool, modifiedBefore);
        QFETCH(QString, after);
        Harness h;
        Quon3 &w = h.window();
        const QByteArray bytes = inEncoding(0, text).replace("\x81\xe6", "\x87\x9a");
        startShown(h, QStringLiteral("page.htm"), bytes);
        QCOMPARE(h.editor().Text(), text);
        h.select(text.size(), 0);
        if (modifiedBefore)
            QTest::keyClicks(&h.editor(), QStringLiteral("ab"));
        const QString tail = modifiedBefore ? QStringLiteral("ab") : QString();
        h.fakes().modal->scripts << choose(3);
        w.click(QStringLiteral("mnuChangeEncoding"));
        QCOMPARE(h.editor().Text(), after + tail);
        QCOMPARE(h.editor().encoding(), TextEncoding::EucJp);
        QVERIFY(w.IsModified());

        QTest::keyClicks(&h.editor(), QStringLiteral("z"));
        w.click(QStringLiteral("mnuUndo"));
        QCOMPARE(h.editor().Text(), after + tail);
        QCOMPARE(h.editor().encoding(), TextEncoding::EucJp);
        QCOMPARE(shownEncoding(w), QStringLiteral("EUC-JP"));

        w.click(QStringLiteral("mnuUndo"));
        QCOMPARE(h.editor().Text(), text + tail);
        QCOMPARE(h.editor().encoding(), TextEncoding::Cp932);
        QCOMPARE(w.IsModified(), modifiedBefore);
        QCOMPARE(shownEncoding(w), QStringLiteral("Shift-JIS"));
        QCOMPARE(h.editor().CanUndo(), modifiedBefore);
        w.click(QStringLiteral("mnuSave"));
        QCOMPARE(readBytes(h.path(QStringLiteral("page.htm"))), bytes + tail.toLatin1());
        w.close();
    }

    // A click on the status bar's encoding field runs the command; a click on
    // another field does not.
    void clickOnTheEncodingField()
    {
        Harness h;
        Quon3 &w = h.window();
        startShown(h, QStringLiteral("page.htm"), inEncoding(0, page(httpEquiv(QStringLiteral("Shift_JIS")))));
        QLabel *lineEnd = w.statusBar()->findChild<QLabel *>(QStringLiteral("staLineEnd"));
        QTest::mouseClick(lineEnd, Qt::LeftButton);
        QCOMPARE(h.fakes().modal->runs, 0);

        h.fakes().modal->scripts << choose(1);
        QTest::mouseClick(encodingField(w), Qt::LeftButton);
        QCOMPARE(h.fakes().modal->runs, 1);
        QCOMPARE(h.editor().encoding(), TextEncoding::Utf8);
        QCOMPARE(h.editor().Text(), page(httpEquiv(QStringLiteral("UTF-8"))));
        QCOMPARE(shownEncoding(w), QStringLiteral("UTF-8"));
        QCOMPARE(w.statusBar()->currentMessage(), messages::charsetRewritten(QStringLiteral("UTF-8")));
        QVERIFY(w.IsModified());
        w.close();
    }
};

QTEST_MAIN(ChangeEncodingTest)
#include "test_changeencoding.moc"
