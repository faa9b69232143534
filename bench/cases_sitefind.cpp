#include "benchregistry.h"
#include "benchwindow.h"

#include "app/quon3.h"
#include "codec/cp932.h"
#include "base/messages.h"
#include "sitesearchui/sitefind.h"
#include "sitesearchui/sitefindpane.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <QEventLoop>
#include <QTemporaryDir>

namespace {

using namespace vorni;

// The site's pages: a hundred lines of about a hundred bytes in each block, one of them
// holding the word; pages alternate CP932 and UTF-8, CR LF.
const QString kWord = QStringLiteral("target-link");
const QString kOther = QStringLiteral("moved-link!");

QByteArray makePage(int blocks, bool utf8)
{
    const QString plain = QStringLiteral("<p>ホームページの本文 %1 です。全角と半角の文字が混ざっている行です。abcdef</p>\r\n");
    const QString marked = QStringLiteral("<p>リンク <a href=\"") + kWord + QStringLiteral(".htm\">こちら</a> %1 の行</p>\r\n");
    QString text;
    for (int b = 0; b < blocks; ++b)
        for (int i = 0; i < 100; ++i)
            text += (i == 50 ? marked : plain).arg(b * 100 + i, 6, 10, QLatin1Char('0'));
    if (utf8)
        return text.toUtf8();
    QByteArray bytes;
    Cp932::instance().encode(text, bytes, false);
    return bytes;
}

// pages files in twenty folders of a temporary folder.
struct Site
{
    QTemporaryDir dir;
    qint64 bytes = 0;
    Site(int pages, int blocks)
    {
        const QByteArray pageBytes[2] = {makePage(blocks, false), makePage(blocks, true)};
        for (int i = 0; i < pages; ++i) {
            const QString folder = dir.filePath(QStringLiteral("part%1").arg(i % 20, 2, 10, QLatin1Char('0')));
            QDir().mkpath(folder);
            QFile f(QDir(folder).filePath(QStringLiteral("page%1.htm").arg(i, 4, 10, QLatin1Char('0'))));
            f.open(QIODevice::WriteOnly);
            f.write(pageBytes[i % 2]);
            bytes += pageBytes[i % 2].size();
        }
    }
    QStringList files() const
    {
        QStringList all;
        for (const QString &part : QDir(dir.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
            for (const QString &name : QDir(dir.filePath(part)).entryList(QDir::Files, QDir::Name))
                all << dir.filePath(part + QLatin1Char('/') + name);
        return all;
    }
};

// Questions are answered yes, reports noted: a real box would wait for a click.
struct YesMessages : MessageBoxes
{
    QStringList texts;
    MsgAnswer show(QWidget *, const QString &text, MsgIcon, MsgButtons buttons) override
    {
        texts << text;
        return buttons == MsgButtons::Ok ? MsgAnswer::Ok : MsgAnswer::Yes;
    }
};

struct Window
{
    QTemporaryDir program;
    YesMessages *messages = nullptr;
    std::unique_ptr<Quon3> window;
    Window()
    {
        bench::writeTemplate(program.path());
        Platform platform = makeQtPlatform();
        auto m = std::make_unique<YesMessages>();
        messages = m.get();
        platform.messages = std::move(m);
        window = std::make_unique<Quon3>(std::move(platform), program.path());
        window->startup(QString());
        window->show();
        QApplication::processEvents();
    }
    SiteFindPane &pane() { return SiteFind::of(*window)->pane(); }
    // Runs what go starts until its jobs have ended.
    void wait(int jobs, const std::function<void()> &go)
    {
        QEventLoop loop;
        int ended = 0;
        const auto c = QObject::connect(&pane().job(), &SiteJob::finished, &loop, [&] {
            if (++ended == jobs)
                loop.quit();
        });
        go();
        if (ended < jobs)
            loop.exec();
        QObject::disconnect(c);
    }
};

SiteScope scopeOf(const Site &site)
{
    return {site.dir.path(), {QStringLiteral("*.htm")}, true};
}

// Rows the pane shows.
qsizetype shownRows(SiteFindPane &pane)
{
    return pane.results().size();
}

// 2,000 pages, 200 MB; time until the pane shows the last row, against grep counting the
// same lines of the same files.
bench::Result findInFolder()
{
    Site site(2000, 10);
    Window w;
    SiteQuery q;
    q.text = kWord;
    q.matchCase = true;
    qsizetype rows = 0;
    QByteArray grepOut;
    bench::Result r = bench::bestOf(3, [&] {
        w.wait(1, [&] { w.pane().search(q, scopeOf(site)); });
        QApplication::processEvents();
        rows = shownRows(w.pane());
    }, [&] {
        QProcess grep;
        grep.start(QStringLiteral("grep"), {QStringLiteral("-r"), QStringLiteral("-c"), QStringLiteral("-F"), kWord, site.dir.path()});
        grep.waitForFinished(-1);
        grepOut = grep.readAllStandardOutput();
    });
    qsizetype grepped = 0;
    for (const QByteArray &line : grepOut.split('\n'))
        if (!line.isEmpty())
            grepped += line.mid(line.lastIndexOf(':') + 1).toLongLong();
    if (rows != 2000 * 10 || grepped != rows)
        r.ms = -1; // a wrong count: say so rather than print a flattering figure
    std::fprintf(stderr, "find-in-folder-200mb: %.0f MB, %lld rows, %d threads\n", double(site.bytes) / 1e6,
                 qlonglong(rows), SiteJob::threadCount());
    return r;
}

// Replace all in 2,000 pages of 20 KB, each rewritten by the safe save, against reading
// and writing each plainly: read, replace the bytes, write over it.
bench::Result replaceInFolder()
{
    Site site(2000, 2);
    Window w;
    const QStringList files = site.files();
    bool forward = true;
    bool right = true;
    bench::Result r{1e300, 1e300};
    for (int run = 0; run < 3; ++run) {
        const QByteArray from = (forward ? kWord : kOther).toLatin1();
        const QByteArray to = (forward ? kOther : kWord).toLatin1();
        r.floorMs = std::min(r.floorMs, bench::timeMs([&] {
            for (const QString &path : files) {
                QFile f(path);
                f.open(QIODevice::ReadWrite);
                QByteArray bytes = f.readAll();
                bytes.replace(from, to);
                f.seek(0);
                f.write(bytes);
                f.resize(bytes.size());
            }
        }));
        // Back again, as the program: the search first, untimed, since the replace is
        // what the user waits for after saying yes.
        SiteQuery q;
        q.text = QString::fromLatin1(to);
        q.replacement = QString::fromLatin1(from);
        q.matchCase = true;
        w.wait(1, [&] { w.pane().search(q, scopeOf(site)); });
        w.messages->texts.clear();
        r.ms = std::min(r.ms, bench::timeMs([&] { w.wait(1, [&] { w.pane().replaceAll(q, scopeOf(site)); }); }));
        right = right && w.messages->texts.value(1) == messages::siteReplaced(2000, 4000);
    }
    if (!right)
        r.ms = -1;
    return r;
}

bench::Register find("find-in-folder-200mb", findInFolder);
bench::Register replace("replace-in-folder-2000", replaceInFolder);

} // namespace
