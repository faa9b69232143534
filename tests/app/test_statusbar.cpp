#include "app/statusline.h"
#include "harness.h"

#include <QApplication>
#include <QLabel>
#include <QStatusBar>
#include <QtTest>

using namespace vorni;
using namespace vorni::test;

namespace {

QString field(Quon3 &w, const char *name)
{
    QLabel *label = w.statusBar()->findChild<QLabel *>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("<no %1>").arg(QString::fromLatin1(name));
}

// The four fields as one line, once the last change is shown (within a frame).
QString fields(Quon3 &w)
{
    QCoreApplication::processEvents();
    const StatusLine *status = w.statusBar()->findChild<StatusLine *>();
    if (!status || !QTest::qWaitFor([status] { return !status->pending(); }, 1000))
        return QStringLiteral("<not shown>");
    return field(w, "staPosition") + QLatin1Char('|') + field(w, "staEncoding") + QLatin1Char('|')
           + field(w, "staLineEnd") + QLatin1Char('|') + field(w, "staModified");
}

} // namespace

class StatusBarTest : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { QCOMPARE(QApplication::topLevelWidgets().size(), 0); }

    // A document, a caret position in it (editor positions, CR LF two), and what the
    // fields say. "" as file: the template of a new HTML document.
    void fieldsFollowDocumentAndCaret_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<qsizetype>("caret");
        QTest::addColumn<QString>("expected");
        const QByteArray cp932 = "\x93\xfa\x96\x7b\r\nab"; // 日本 CR LF ab
        QTest::newRow("template, start") << QByteArray() << qsizetype(0) << "1 行、1 列|Shift-JIS|CR LF|";
        QTest::newRow("template, second line") << QByteArray() << qsizetype(8) << "2 行、1 列|Shift-JIS|CR LF|";
        QTest::newRow("template, inside a line") << QByteArray() << qsizetype(11) << "2 行、4 列|Shift-JIS|CR LF|";
        QTest::newRow("template, end after the last break") << QByteArray() << qsizetype(35)
                                                             << "5 行、1 列|Shift-JIS|CR LF|";
        QTest::newRow("CP932, after two kanji") << cp932 << qsizetype(2) << "1 行、3 列|Shift-JIS|CR LF|";
        QTest::newRow("CP932, last line") << cp932 << qsizetype(5) << "2 行、2 列|Shift-JIS|CR LF|";
        QTest::newRow("UTF-8, a pair counts one") << QByteArray("a\xF0\x9F\x98\x80" "b") << qsizetype(3)
                                                  << "1 行、3 列|UTF-8|CR LF|";
        QTest::newRow("UTF-8 with BOM") << QByteArray("\xEF\xBB\xBF\xE3\x81\x82x\r\ny") << qsizetype(2)
                                        << "1 行、3 列|UTF-8 (BOM付き)|CR LF|";
    }
    void fieldsFollowDocumentAndCaret()
    {
        QFETCH(QByteArray, file);
        QFETCH(qsizetype, caret);
        QFETCH(QString, expected);
        Harness h;
        if (file.isEmpty()) {
            h.start();
        } else {
            h.writeFile(QStringLiteral("doc.htm"), file);
            h.start(h.path(QStringLiteral("doc.htm")));
        }
        QCOMPARE(fields(h.window()).section(QLatin1Char('|'), 1), expected.section(QLatin1Char('|'), 1));
        h.editor().setSelStart(caret);
        QCOMPARE(fields(h.window()), expected);
        // The caret end of a selection is the one shown, whichever way it was made.
        QTextCursor c = h.editor().textCursor();
        c.setPosition(0);
        c.setPosition(h.editor().toQt(caret), QTextCursor::KeepAnchor);
        h.editor().setTextCursor(c);
        QCOMPARE(fields(h.window()), expected);
    }

    // 「変更あり」 stands exactly while the document has unsaved changes.
    void modifiedFollowsTheFlag()
    {
        Harness h;
        h.writeFile(QStringLiteral("doc.htm"), "abc\r\n");
        h.start(h.path(QStringLiteral("doc.htm")));
        Quon3 &w = h.window();
        QCOMPARE(fields(w), QStringLiteral("1 行、1 列|Shift-JIS|CR LF|"));
        h.editor().setSelStart(3);
        h.editor().setSelText(QStringLiteral("\r\nx"));
        QCOMPARE(fields(w), QStringLiteral("2 行、2 列|Shift-JIS|CR LF|変更あり"));
        w.click(QStringLiteral("mnuSave"));
        QCOMPARE(fields(w), QStringLiteral("2 行、2 列|Shift-JIS|CR LF|"));
        h.editor().setSelText(QStringLiteral("y"));
        QCOMPARE(fields(w).section(QLatin1Char('|'), 3), QStringLiteral("変更あり"));
        w.click(QStringLiteral("mnuUndo"));
        QCOMPARE(fields(w), QStringLiteral("2 行、2 列|Shift-JIS|CR LF|"));
        // A new text document: no changes, back at the start.
        w.click(QStringLiteral("mnuNewTEXT"));
        QCOMPARE(fields(w), QStringLiteral("1 行、1 列|Shift-JIS|CR LF|"));
    }

    // The window caption is not touched by the bar.
    void captionStaysAsItIs()
    {
        Harness h;
        h.start();
        h.editor().setSelText(QStringLiteral("x"));
        QCoreApplication::processEvents();
        QCOMPARE(h.window().windowTitle(), QStringLiteral("Vorni - NoName.htm"));
    }
};

QTEST_MAIN(StatusBarTest)
#include "test_statusbar.moc"
