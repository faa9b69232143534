#include "sitefixture.h"

#include "base/messages.h"
#include "sitesearch/sitejob.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QSignalSpy>
#include <QtTest>

using namespace vorni;
using namespace vorni::test;

namespace {

struct Run
{
    QList<FileReport> reports;
    bool stopped = false;
};

// Runs the job to its end on this thread's event loop.
Run finish(SiteJob &job)
{
    Run run;
    QObject::connect(&job, &SiteJob::reported, [&run](const QList<FileReport> &batch) { run.reports += batch; });
    QSignalSpy finished(&job, &SiteJob::finished);
    if (!finished.wait(60000))
        qFatal("the job did not end");
    run.stopped = finished.first().first().toBool();
    return run;
}

QString relative(const SiteFolder &site, const QString &path)
{
    return QDir(site.folder()).relativeFilePath(path);
}

SiteQuery replacing(const QString &text, const QString &replacement)
{
    SiteQuery q;
    q.text = text;
    q.replacement = replacement;
    return q;
}

} // namespace

// The search and replace over a folder, without a window: the walk, each file in its
// own encoding, what is skipped and why, the rewrite byte for byte, the files left
// whole, and Stop.
class FolderSearchTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        SiteFolder site;
        QFile secret(site.path(QStringLiteral("secret.htm")));
        QVERIFY2(!secret.open(QIODevice::ReadOnly), "a file of mode 000 must be unreadable for this test");
        QFile readOnly(site.path(QStringLiteral("readonly.htm")));
        QVERIFY2(!readOnly.open(QIODevice::Append), "a file of mode 444 must be read-only for this test");
    }

    void searchListsEveryPageOnce()
    {
        SiteFolder site;
        SiteJob job;
        job.startSearch(replacing(SiteFolder::kOld, QString()),
                        {site.folder(), splitPatterns(QStringLiteral("*.htm;*.html;*.shtml;*.css;*.js;*.txt")), true});
        QVERIFY(job.isRunning());
        const Run run = finish(job);
        QVERIFY(!run.stopped);
        QVERIFY(!job.isRunning());

        QMap<QString, int> found;
        QMap<QString, QString> skipped;
        QStringList order;
        for (const FileReport &r : run.reports) {
            const QString name = relative(site, r.path);
            QVERIFY2(!order.contains(name), qPrintable(name + " listed twice"));
            order << name;
            if (!r.skipped.isEmpty()) {
                skipped.insert(name, r.skipped);
                continue;
            }
            QCOMPARE(r.rows.size(), r.count);
            found.insert(name, int(r.count));
        }
        QCOMPARE(found, SiteFolder::pages());
        const QMap<QString, QString> expectedSkips{
            {"data.txt", messages::siteBinary()},
            {"fifo.htm", messages::siteNotRegular()},
            {"secret.htm", messages::siteUnreadable(QString::fromLocal8Bit(strerror(EACCES)))},
            {"link.htm", messages::siteSameFile(site.path(QStringLiteral("sjis.htm")))},
            {"loop", messages::siteFolderLink(QFileInfo(site.folder()).canonicalFilePath())},
            {"sub/up", messages::siteFolderLink(QFileInfo(site.folder()).canonicalFilePath())},
        };
        QCOMPARE(skipped, expectedSkips);
        // In the order of the walk: a folder's files by name, links after, then its subfolders.
        QCOMPARE(order, (QStringList{"bom.css", "data.txt", "dual.htm", "euc.shtml", "fifo.htm", "jis.txt", "mac.js",
                                     "mixed.htm", "mixedutf8.html", "readonly.htm", "secret.htm", "sjis.htm",
                                     "utf8.html", "link.htm", "loop", "sub/page.htm", "sub/up", "sub/deep/last.htm"}));
    }

    // Each file's rows in its own encoding and line ends: line, column, editor position.
    void rowsInEachEncoding_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("rows"); // line:column:start:excerpt
        QTest::newRow("CP932, CR LF") << "sjis.htm" << QStringList{"1:4:3:<p>旧住所: 東京都</p>", "2:7:23:<p>電話と旧住所</p>"};
        QTest::newRow("UTF-8 with BOM") << "bom.css" << QStringList{"1:4:3:/* 旧住所 */"};
        QTest::newRow("EUC-JP, LF") << "euc.shtml" << QStringList{"1:7:6:<p>ここは旧住所です</p>"};
        QTest::newRow("ISO-2022-JP") << "jis.txt" << QStringList{"1:1:0:旧住所"};
        QTest::newRow("CR") << "mac.js" << QStringList{"1:4:3:// 旧住所"};
        QTest::newRow("kept bytes") << "dual.htm" << QStringList{"1:6:5:<p>∵ 旧住所</p>"};
        QTest::newRow("mixed line ends") << "mixed.htm" << QStringList{"2:1:5:旧住所"};
        QTest::newRow("subfolder, twice in a line") << "sub/page.htm"
                                                    << QStringList{"1:4:3:<a>旧住所</a>", "2:4:15:<b>旧住所旧住所</b>",
                                                                   "2:7:18:<b>旧住所旧住所</b>"};
    }
    void rowsInEachEncoding()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, rows);
        SiteFolder site;
        const FileReport r = searchFile(site.path(name), SiteMatcher(replacing(SiteFolder::kOld, QString())));
        QCOMPARE(r.skipped, QString());
        QStringList got;
        for (const MatchRow &m : r.rows) {
            QCOMPARE(m.excerpt.mid(m.markStart, m.markLength), SiteFolder::kOld);
            got << QStringLiteral("%1:%2:%3:%4").arg(m.line).arg(m.column).arg(m.start).arg(m.excerpt);
        }
        QCOMPARE(got, rows);
    }

    void patternsAndSubfolders()
    {
        SiteFolder site;
        SiteJob job;
        job.startSearch(replacing(SiteFolder::kOld, QString()), {site.folder(), {QStringLiteral("*.HTM")}, false});
        QStringList names;
        for (const FileReport &r : finish(job).reports)
            names << relative(site, r.path);
        QCOMPARE(names, (QStringList{"dual.htm", "fifo.htm", "mixed.htm", "readonly.htm", "secret.htm", "sjis.htm",
                                     "link.htm"}));
    }

    // Every page rewritten with its encoding, line ends and the bytes it was read with;
    // the read-only page, those whose mixed line ends a save would change and the one changed
    // since the search left whole, with the reason; the others done all the same.
    void replaceKeepsBytesAndLeavesFailuresWhole()
    {
        SiteFolder site;
        const SiteQuery q = replacing(SiteFolder::kOld, SiteFolder::kNew);
        const SiteScope scope{site.folder(), splitPatterns(QStringLiteral("*.htm;*.html;*.shtml;*.css;*.js;*.txt")), true};
        SiteJob search;
        search.startSearch(q, scope);
        QList<ReplaceTarget> targets;
        for (const FileReport &r : finish(search).reports)
            if (r.skipped.isEmpty())
                targets.append({r.path, r.stamp});
        QCOMPARE(targets.size(), SiteFolder::pages().size());
        // Another program changes a page between the search and the replace.
        QFile changed(site.path(QStringLiteral("utf8.html")));
        QVERIFY(changed.open(QIODevice::Append));
        changed.write("<p>旧住所 again</p>\n");
        changed.close();
        const QByteArray changedBytes = site.bytes(QStringLiteral("utf8.html"));

        SiteJob replace;
        replace.startReplace(q, targets);
        const Run run = finish(replace);
        QVERIFY(!run.stopped);
        QMap<QString, QString> failures;
        QMap<QString, qsizetype> replaced;
        for (const FileReport &r : run.reports) {
            if (r.skipped.isEmpty())
                replaced.insert(relative(site, r.path), r.count);
            else
                failures.insert(relative(site, r.path), r.skipped);
        }
        const QMap<QString, QString> expectedFailures{
            {"readonly.htm", messages::cannotSave(site.path(QStringLiteral("readonly.htm")), messages::fileReadOnly())
                                 .replace(QLatin1String("\r\n"), QLatin1String(" "))},
            {"mixedutf8.html", messages::siteMixedLineEnds()},
            {"mixed.htm", messages::siteMixedLineEnds()},
            {"utf8.html", messages::siteChangedSinceSearch()},
        };
        QCOMPARE(failures, expectedFailures);
        QCOMPARE(replaced.size(), SiteFolder::pages().size() - 4);
        for (auto it = replaced.cbegin(); it != replaced.cend(); ++it)
            QCOMPARE(it.value(), qsizetype(SiteFolder::pages().value(it.key())));

        for (auto it = site.original().cbegin(); it != site.original().cend(); ++it) {
            const QString &name = it.key();
            QByteArray expected = site.expected(name);
            if (failures.contains(name))
                expected = name == QLatin1String("utf8.html") ? changedBytes : it.value();
            QVERIFY2(site.bytes(name) == expected,
                     qPrintable(name + ": " + site.bytes(name).toHex(' ') + " instead of " + expected.toHex(' ')));
        }
        QVERIFY(QFileInfo(site.path(QStringLiteral("readonly.htm"))).permissions() & QFile::ReadOwner);
        QVERIFY(!(QFileInfo(site.path(QStringLiteral("readonly.htm"))).permissions() & QFile::WriteOwner));
        // A rewrite through a rename keeps the mode.
        QCOMPARE(QFileInfo(site.path(QStringLiteral("sjis.htm"))).permissions(),
                 QFileInfo(site.path(QStringLiteral("image.png"))).permissions());
    }

    // A regular expression with groups, across line ends, in several encodings.
    void replaceWithRegex()
    {
        SiteFolder site;
        SiteQuery q;
        q.regex = true;
        q.text = QStringLiteral("<p>(.*)旧住所(.*)</p>\\R");
        q.replacement = QStringLiteral("<div>\\2|\\1</div>\\n");
        for (const char *name : {"sjis.htm", "euc.shtml", "mac.js"}) {
            const FileReport found = searchFile(site.path(QString::fromLatin1(name)), SiteMatcher(q));
            const FileReport done = replaceInFile({found.path, found.stamp}, SiteMatcher(q));
            QCOMPARE(done.skipped, QString());
            QCOMPARE(done.count, found.count);
        }
        QCOMPARE(site.bytes(QStringLiteral("sjis.htm")),
                 iconvFromUtf8("CP932", QStringLiteral("<div>: 東京都|</div>\r\n<div>|電話と</div>\r\n")));
        QCOMPARE(site.bytes(QStringLiteral("euc.shtml")), iconvFromUtf8("EUC-JP", QStringLiteral("<div>です|ここは</div>\n")));
        QCOMPARE(site.bytes(QStringLiteral("mac.js")), site.original().value(QStringLiteral("mac.js")));
    }

    // Stop while a file is being worked on: nothing after it is begun or reported.
    void stopMidway()
    {
        SiteFolder site;
        SiteJob job;
        QSemaphore reached;
        QSemaphore go;
        QAtomicInt after{0};
        QAtomicInt paused{0};
        constexpr qsizetype kPauseAt = 3;
        job.setBeforeFile([&](qsizetype index, const QString &) {
            if (paused.loadAcquire())
                after.fetchAndAddOrdered(1);
            if (index == kPauseAt) {
                reached.release();
                go.acquire();
            }
        });
        job.startSearch(replacing(SiteFolder::kOld, QString()), {site.folder(), {}, true});
        reached.acquire();
        job.stop();
        paused.storeRelease(1);
        go.release();
        const Run run = finish(job);
        QVERIFY(run.stopped);
        QVERIFY(!job.isRunning());
        // Nothing that was waiting for the owner's turn is handed back after Stop.
        QCOMPARE(run.reports.size(), 0);
        // No file is taken up after Stop: at most one a thread had in hand.
        QVERIFY(after.loadAcquire() < SiteJob::threadCount());
    }
};

int main(int argc, char *argv[])
{
    if (!vorni::test::obeyFileModes()) {
        std::fprintf(stderr, "cannot give up the capabilities that override file modes\n");
        return 1;
    }
    QCoreApplication app(argc, argv);
    FolderSearchTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_foldersearch.moc"
