#include "benchregistry.h"
#include "benchwindow.h"
#include "procmemory.h"
#include "bigpage.h"
#include "ready.h"

#include "app/quon3.h"
#include "codec/cp932.h"
#include "highlight/tagcolouring.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

// The cases of a 200 MB page (one window for all of them, the page opened once where
// the case allows) and the opening of a 1 GB page. They reach the text through the
// editor contract, the open command and key events only, whatever holds the text.

namespace {

using namespace vorni;

using bench::NotedMessages;
using bench::PaintCounter;

double median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

double worst(const std::vector<double> &v)
{
    return v.empty() ? -1 : *std::max_element(v.begin(), v.end());
}

struct Fixture
{
    QTemporaryDir dir;
    QString small;
    NotedMessages *messages = nullptr;
    std::unique_ptr<Quon3> window;
    PaintCounter paints;
    const bench::BigPage *shown = nullptr;

    Fixture()
    {
        small = dir.filePath(QStringLiteral("small.htm"));
        bench::writeFile(small, "<html>\r\n<body>\r\n</body>\r\n</html>\r\n");
        bench::writeTemplate(dir.path());
        Platform platform = bench::notedPlatform(messages);
        window = std::make_unique<Quon3>(std::move(platform), dir.path());
        window->startup(QString());
        window->show();
        editor().viewport()->installEventFilter(&paints);
        QApplication::processEvents();
    }

    EditorControl &editor() { return window->editor(); }

    void colour(bool on)
    {
        editor().findChild<TagColouring *>(QStringLiteral("tagColouring"))->setEnabled(on);
        QApplication::processEvents();
    }

    // A small page in place of the big one, so that the next open does not wait for the
    // big text before to go.
    void openSmall()
    {
        window->mainModule().OpenDocument(small);
        bench::waitUntilLoaded(*window);
        QApplication::processEvents();
        shown = nullptr;
    }

    // Opens page from a small one: the milliseconds until ready, or -1 (a message
    // instead, printed, or no ready window).
    double open(const bench::BigPage &page, const char *name)
    {
        openSmall();
        messages->texts.clear();
        const double ms = bench::openUntilReady(*window, page.path, page.textLength,
                                                [&] { return !messages->texts.isEmpty(); });
        for (const QString &text : messages->texts)
            std::printf("%s: the window said %s\n", name, qPrintable(QString(text).replace(QLatin1String("\r\n"), QLatin1String(" "))));
        if (ms >= 0 && editor().encoding() != TextEncoding::Cp932) {
            std::printf("%s: the page was not read as CP932\n", name);
            return -1;
        }
        if (ms >= 0)
            shown = &page;
        return ms;
    }

    // The 200 MB page, opened unless it is already.
    bool big(const char *name)
    {
        const bench::BigPage &page = bench::bigPage(200);
        return shown == &page || open(page, name) >= 0;
    }
};

Fixture &fixture()
{
    return bench::lasting<Fixture>();
}

// What the user waits for after a key: the key handled and its screen painted.
double timedKey(EditorControl &e, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                const QString &text = QString())
{
    return bench::timeMs([&] {
        bench::sendKey(&e, key, modifiers, text);
        QApplication::processEvents();
    });
}

// Shows the caret where the contract put it, as a key that moves it would.
void showCaret(EditorControl &e)
{
    bench::sendKey(&e, Qt::Key_Left);
    bench::sendKey(&e, Qt::Key_Right);
    QApplication::processEvents();
}

// The bytes read and decoded as the open path must at least: the floor of opening.
double readAndDecode(const bench::BigPage &page, bool *right)
{
    return bench::timeMs([&] {
        QFile file(page.path);
        file.open(QIODevice::ReadOnly);
        const QByteArray bytes = file.readAll();
        QString text;
        *right = Cp932::instance().decode(bytes, text, false) < 0 && text.size() == page.textLength;
    });
}

bench::Result openCase(int megabytes, const char *name, int runs)
{
    Fixture &f = fixture();
    const bench::BigPage &page = bench::bigPage(megabytes);
    std::vector<double> own;
    std::vector<double> floor;
    bool right = true;
    for (int i = 0; i < runs && right; ++i) {
        f.openSmall();
        bool decoded = false;
        floor.push_back(readAndDecode(page, &decoded));
        bench::resetPeak();
        const double before = bench::statusMb("VmRSS");
        const double ms = f.open(page, name);
        right = decoded && ms >= 0;
        own.push_back(ms);
        if (i == 0 && right)
            std::printf("%s: resident memory %+.0f MB at the peak of the open, %+.0f MB once ready, in a window "
                        "shown before the page\n",
                        name, bench::statusMb("VmHWM") - before, bench::statusMb("VmRSS") - before);
    }
    std::printf("%s: %.1f MB, %lld lines; ready after", name, page.bytes / 1048576.0, qlonglong(page.lines));
    for (double ms : own)
        std::printf(" %.0f", ms);
    std::printf(" ms, reading and decoding alone");
    for (double ms : floor)
        std::printf(" %.0f", ms);
    std::printf(" ms%s\n", megabytes == 200 ? "; Kate opened a 200 MB CP932 page in 1.70 s on this machine" : "");
    return {right ? median(own) : -1, median(floor)};
}

bench::Result open1gbCase()
{
    Fixture &f = fixture();
    bench::Result r = openCase(1024, "open-1gb", 1);
    if (r.ms < 0) {
        f.openSmall();
        return r;
    }
    // One character typed in the middle, the page saved: every other byte as it was.
    const bench::BigPage &page = bench::bigPage(1024);
    EditorControl &e = f.editor();
    e.setSelStart(page.middleLine);
    e.setSelText(QStringLiteral("x"));
    const QString target = QDir(bench::bigFolder()).filePath(QStringLiteral("saved-1gb.htm"));
    const double saveMs = bench::timeMs([&] { f.window->SaveDocument(target); });
    QFile a(page.path), b(target);
    bool same = a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly) && b.size() == a.size() + 1;
    constexpr qint64 kBlock = 16 << 20;
    for (qint64 at = 0; same && at < a.size(); at += kBlock) {
        QByteArray before = a.read(kBlock);
        QByteArray after = b.read(kBlock);
        if (at <= page.middleLineByte && page.middleLineByte < at + kBlock) {
            const qsizetype i = page.middleLineByte - at;
            same = after.size() > i && after[i] == 'x';
            after.remove(i, 1);
            after += b.read(1);
        }
        same = same && before == after;
    }
    b.close();
    QFile::remove(target);
    std::printf("open-1gb: one character typed and saved in %.0f ms, the file otherwise %s\n", saveMs,
                same ? "byte for byte as read" : "CHANGED");
    if (!same)
        r.ms = -1;
    f.openSmall();
    return r;
}

// Keys typed at where, one run after another in the same place, the colouring off for
// the floor and on for the case; the figure is the middle key of all runs.
bench::Result typeCase(bool atEnd)
{
    constexpr int kKeys = 100;
    constexpr int kRuns = 5;
    const char *name = atEnd ? "type-end-200mb" : "type-middle-200mb";
    Fixture &f = fixture();
    if (!f.big(name))
        return {-1, 0};
    EditorControl &e = f.editor();
    const qsizetype where = atEnd ? e.TextLength() : f.shown->middleLine;
    const QString typed(kKeys, QLatin1Char('a'));
    std::vector<double> own;
    std::vector<double> floor;
    bool right = true;
    for (int i = 0; i < 2 * kRuns; ++i) {
        const bool on = i % 2;
        f.colour(on);
        e.setSelStart(where);
        showCaret(e);
        const int paintsBefore = f.paints.paints;
        for (int k = 0; k < kKeys; ++k)
            (on ? own : floor).push_back(timedKey(e, Qt::Key_A, Qt::NoModifier, QStringLiteral("a")));
        right = right && f.paints.paints - paintsBefore >= kKeys && e.textRange(where, where + kKeys) == typed
                && e.SelStart() == where + kKeys;
        e.setSelStart(where);
        e.setSelLength(kKeys);
        e.setSelText(QString());
    }
    f.colour(true);
    e.clearModified();
    right = right && e.TextLength() == f.shown->textLength;
    std::printf("%s: %.3f ms a key, the slowest %.2f ms (uncoloured %.3f, the slowest %.2f)\n", name, median(own),
                worst(own), median(floor), worst(floor));
    return {right ? median(own) : -1, median(floor)};
}

// Pages down from the middle, each run through lines no run went through before.
bench::Result pageDownCase()
{
    constexpr int kPages = 40;
    constexpr int kRuns = 3;
    constexpr qsizetype kApart = 400000; // editor positions, some 6,000 lines
    const char *name = "page-down-200mb";
    Fixture &f = fixture();
    if (!f.big(name))
        return {-1, 0};
    EditorControl &e = f.editor();
    std::vector<double> own;
    std::vector<double> floor;
    bool right = true;
    for (int i = 0; i < 2 * kRuns; ++i) {
        const bool on = i % 2;
        f.colour(on);
        const qsizetype near = f.shown->middleLine + i * kApart;
        const qsizetype start = near + e.textRange(near, near + 1000).indexOf(QLatin1String("\r\n")) + 2;
        e.setSelStart(start);
        showCaret(e);
        const int paintsBefore = f.paints.paints;
        for (int k = 0; k < kPages; ++k)
            (on ? own : floor).push_back(timedKey(e, Qt::Key_PageDown));
        right = right && f.paints.paints - paintsBefore >= kPages && e.SelStart() > start + 20 * kPages
                && e.SelStart() < start + kApart;
    }
    f.colour(true);
    std::printf("%s: %.3f ms a page, the slowest %.2f ms (uncoloured %.3f, the slowest %.2f)\n", name, median(own),
                worst(own), median(floor), worst(floor));
    return {right ? median(own) : -1, median(floor)};
}

// The first Ctrl+End after opening, until its screen is painted: the page is opened
// anew before each run, so that nothing below the first screen is known.
bench::Result ctrlEndCase()
{
    constexpr int kRuns = 3;
    const char *name = "ctrl-end-200mb";
    Fixture &f = fixture();
    const bench::BigPage &page = bench::bigPage(200);
    EditorControl &e = f.editor();
    std::vector<double> own;
    std::vector<double> floor;
    bool right = true;
    for (int i = 0; i < 2 * kRuns && right; ++i) {
        const bool on = i % 2;
        f.colour(on);
        if (f.open(page, name) < 0)
            return {-1, 0};
        const int paintsBefore = f.paints.paints;
        QElapsedTimer t;
        t.start();
        bench::sendKey(&e, Qt::Key_End, Qt::ControlModifier);
        right = bench::waitFor([&] { return f.paints.paints > paintsBefore; }, 60000);
        (on ? own : floor).push_back(double(t.nsecsElapsed()) / 1e6);
        right = right && e.SelStart() == e.TextLength();
    }
    f.colour(true);
    std::printf("%s: first screen", name);
    for (double ms : own)
        std::printf(" %.1f", ms);
    std::printf(" ms (uncoloured");
    for (double ms : floor)
        std::printf(" %.1f", ms);
    std::printf(" ms)\n");
    return {right ? median(own) : -1, median(floor)};
}

bench::Register open200Reg("open-200mb", [] { return openCase(200, "open-200mb", 3); });
// About 4 GB of memory and 2 GB of disk: run only when named.
bench::Register open1gReg("open-1gb", open1gbCase, bench::Register::WhenNamed);
bench::Register typeMiddleReg("type-middle-200mb", [] { return typeCase(false); });
bench::Register typeEndReg("type-end-200mb", [] { return typeCase(true); });
bench::Register pageDownReg("page-down-200mb", pageDownCase);
bench::Register ctrlEndReg("ctrl-end-200mb", ctrlEndCase);

} // namespace
