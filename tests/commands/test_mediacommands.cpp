#include "commandchecks.h"

#include "dialogs/imageform.h"

#include <QApplication>
#include <QtTest>

using namespace vorni;
using namespace vorni::test;

namespace {

QString s(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

const QString imageFilter = QStringLiteral(
    "ｲﾒｰｼﾞﾌｧｲﾙ (*.gif;*.jpg;*.jpeg;*.png;*.webp;*.svg)|*.gif;*.jpg;*.jpeg;*.png;*.webp;*.svg"
    "|GIFﾌｧｲﾙ (*.gif)|*.gif|JPEGﾌｧｲﾙ (*.jpg;*.jpeg)|*.jpg;*.jpeg|PNGﾌｧｲﾙ (*.png)|*.png"
    "|WebPﾌｧｲﾙ (*.webp)|*.webp|SVGﾌｧｲﾙ (*.svg)|*.svg");
const QString soundFilter = QStringLiteral("MIDIﾌｧｲﾙ (*.mid)|*.mid");

} // namespace

class MediaCommandsTest : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { QCOMPARE(QApplication::topLevelWidgets().size(), 0); }

    void inserts_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("filter");

        QTest::newRow("background, folder not written")
            << s("mnuBGNormal") << s("/web/img/sky.gif") << QString() << 0 << 0
            << s("<body background = \"sky.gif\"></body>\r\n") << imageFilter;
        QTest::newRow("fixed background")
            << s("mnuBGFixed") << s("/web/img/sky.gif") << QString() << 0 << 0
            << s("<body background = \"sky.gif\" bgproperty = \"fixed\"></body>\r\n") << imageFilter;
        QTest::newRow("sound overwrites the selection")
            << s("mnuSound") << s("/music/tune.mid") << s("Hello") << 0 << 5
            << s("<bgsound src = \"tune.mid\" loop = INFINITE>\r\n") << soundFilter;
        QTest::newRow("existing body tag left alone, a second one added")
            << s("mnuBGNormal") << s("/w/空.jpg") << s("<html>\r\n<body>\r\n</body>\r\n") << 16 << 0
            << s("<html>\r\n<body>\r\n<body background = \"空.jpg\"></body>\r\n</body>\r\n") << imageFilter;
    }
    void inserts()
    {
        QFETCH(QString, item);
        QFETCH(QString, path);
        QFETCH(QString, text);
        QFETCH(int, start);
        QFETCH(int, length);
        QFETCH(QString, expected);
        QFETCH(QString, filter);
        Harness h;
        h.start();
        h.setText(text);
        h.select(start, length);
        CommonDialog &picker = h.window().commonDialog();
        picker.FileName = s("/docs/last.htm");
        h.fakes().pickers->files << path;
        h.window().click(item);

        QCOMPARE(h.fakes().pickers->calls.size(), 1);
        const FakePickers::Call &call = h.fakes().pickers->calls[0];
        QCOMPARE(call.kind, s("open"));
        QCOMPARE(call.initialPath, s("/docs/last.htm")); // not cleared before showing
        QCOMPARE(picker.Filter, filter);
        QCOMPARE(call.filters.size(), filter.count(QLatin1Char('|')) / 2 + 1);
        QCOMPARE(call.filters.first().description, filter.section(QLatin1Char('|'), 0, 0));
        QCOMPARE(call.filters.first().patterns, filter.section(QLatin1Char('|'), 1, 1).split(QLatin1Char(';')));
        QCOMPARE(picker.FileName, path);
        QVERIFY(!picker.CancelError);

        QCOMPARE(h.editor().Text(), expected);
        QCOMPARE(h.editor().SelStart(), start + expected.size() - text.size() + length);
        QCOMPARE(h.editor().SelLength(), 0);
        QVERIFY(h.window().IsModified());
        checkOneUndoStep(h, text);
    }

    // The background pickers offer the image dialog's types: all of them in the first
    // entry, each of them in an entry of its own, and nothing else.
    void backgroundPickersOfferTheImageTypes_data()
    {
        QTest::addColumn<QString>("item");
        QTest::newRow("mnuBGNormal") << s("mnuBGNormal");
        QTest::newRow("mnuBGFixed") << s("mnuBGFixed");
    }
    void backgroundPickersOfferTheImageTypes()
    {
        QFETCH(QString, item);
        Harness h;
        h.start();
        h.window().click(item);
        QCOMPARE(h.fakes().pickers->calls.size(), 1);
        const QList<FileFilter> filters = h.fakes().pickers->calls[0].filters;
        QVERIFY(filters.size() > 1);
        QCOMPARE(filters.first().patterns, kImagePatterns);
        QStringList each;
        for (const FileFilter &f : filters.mid(1))
            each << f.patterns;
        QCOMPARE(each, kImagePatterns);
        for (const QString &name : {s("a.PNG"), s("b.WebP"), s("c.svg"), s("d.JPEG"), s("e.Gif")})
            QVERIFY2(CommonDialog::matchesPatterns(name, filters.first().patterns), qPrintable(name));
        QVERIFY(!CommonDialog::matchesPatterns(s("f.bmp"), filters.first().patterns));
    }

    void cancelChangesNothing_data()
    {
        QTest::addColumn<QString>("item");
        for (const char *item : {"mnuBGNormal", "mnuBGFixed", "mnuSound"})
            QTest::newRow(item) << s(item);
    }
    void cancelChangesNothing()
    {
        QFETCH(QString, item);
        Harness h;
        h.start();
        const QString text = s("<html>\r\n<body>\r\nHello\r\n</body>\r\n");
        h.setText(text);
        h.select(16, 5);
        h.window().click(item);
        QCOMPARE(h.fakes().pickers->calls.size(), 1);
        QCOMPARE(h.editor().Text(), text);
        QCOMPARE(h.editor().SelStart(), 16);
        QCOMPARE(h.editor().SelLength(), 5);
        QVERIFY(!h.window().IsModified());
        QVERIFY(h.fakes().messages->shown.isEmpty());
        checkCancelledOpenDoesNothing(h);
    }

    // A choice without a file name (a folder) has nothing to insert: the selection is
    // kept rather than deleted.
    void choiceWithoutFileNameKeepsSelection()
    {
        Harness h;
        h.start();
        h.setText(s("Hello"));
        h.select(0, 5);
        h.fakes().pickers->files << s("/web/img/");
        h.window().click(s("mnuBGFixed"));
        QCOMPARE(h.editor().Text(), s("Hello"));
        QCOMPARE(h.editor().SelLength(), 5);
        QVERIFY(!h.window().IsModified());
    }
};

QTEST_MAIN(MediaCommandsTest)
#include "test_mediacommands.moc"
