#include "benchregistry.h"
#include "benchwindow.h"
#include "procmemory.h"
#include "ready.h"

#include "app/quon3.h"
#include "codec/cp932.h"
#include "document/document.h"
#include "file/textreader.h"

#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextDocument>
#include <cstdio>
#include <string>

namespace {

using namespace vorni;

constexpr int kLines = 200000;

// A 20 MB page of ~200,000 lines, Japanese and ASCII mixed, as CP932 with CR LF.
// With spelled, every line also holds ≒ in its NEC row 13 spelling 87 90, which
// a fresh encoding writes 81 E0: the file's own bytes are then kept beside the text.
QByteArray makePage(bool spelled = false)
{
    QString line = QStringLiteral("<p>ホームページの本文です。Vorni で書いた行 %1 、全角と半角の文字が混ざっています。</p>");
    QString text;
    text.reserve(21 * 1024 * 1024);
    for (int i = 0; i < kLines; ++i) {
        text += line.arg(i, 6, 10, QLatin1Char('0'));
        text += QLatin1String("\r\n");
    }
    QByteArray bytes;
    Cp932::instance().encode(text, bytes, false);
    if (spelled)
        bytes.replace("<p>", "<p>\x87\x90");
    return bytes;
}

struct Fixture
{
    QTemporaryDir dir;
    QString source;
    QString spelled;
    QString target;
    qsizetype sourceLength = 0; // editor positions
    std::unique_ptr<Quon3> window;

    Fixture()
    {
        source = dir.filePath(QStringLiteral("big.htm"));
        target = dir.filePath(QStringLiteral("saved.htm"));
        QFile f(source);
        f.open(QIODevice::WriteOnly);
        const QByteArray page = makePage();
        f.write(page);
        f.close();
        QString text;
        Cp932::instance().decode(page, text, false);
        sourceLength = text.size();
        spelled = dir.filePath(QStringLiteral("spelled.htm"));
        QFile s(spelled);
        s.open(QIODevice::WriteOnly);
        s.write(makePage(true));
        s.close();
        bench::writeTemplate(dir.path());
        window = std::make_unique<Quon3>(makeQtPlatform(), dir.path());
        window->startup(QString());
        window->show();
        QApplication::processEvents();
    }
};

Fixture &fixture()
{
    return bench::lasting<Fixture>();
}

// Until the page is ready (ready.h): its whole text in, a key taken and painted.
bench::Result openCase()
{
    Fixture &f = fixture();
    // Floor: read and decode the bytes, then hand the text to a bare editor of the same size.
    QPlainTextEdit bare;
    bare.resize(f.window->editor().size());
    bare.show();
    QApplication::processEvents();
    bench::Result r{1e300, 1e300};
    for (int i = 0; i < 3; ++i) {
        r.floorMs = std::min(r.floorMs, bench::timeMs([&] {
            QFile file(f.source);
            file.open(QIODevice::ReadOnly);
            const QByteArray bytes = file.readAll();
            QString text;
            Cp932::instance().decode(bytes, text, true);
            bare.setPlainText(text);
            QApplication::processEvents();
        }));
        const double ms = bench::openUntilReady(*f.window, f.source, f.sourceLength);
        // An open that failed or never got ready says so rather than print a flattering figure.
        r.ms = ms < 0 ? -1 : std::min(r.ms, ms);
        if (ms < 0)
            break;
    }
    bare.hide();
    return r;
}

// From the second run on, the save first checks that the file is still the one last
// written: with size, time and identity unchanged it reads the 20 MB back and hashes
// them, which costs 1.3 to 2.4 ms here (AMD EPYC, the file in the page cache), against
// about 9 ms when read whole into one buffer.
bench::Result saveCase()
{
    Fixture &f = fixture();
    if (f.window->mainModule().GetCurrentFileName() != f.source) {
        f.window->mainModule().OpenDocument(f.source);
        bench::waitUntilLoaded(*f.window);
    }
    const QString floorTarget = f.dir.filePath(QStringLiteral("floor.htm"));
    // The floor takes the text out of Qt's own document, as the program once did.
    QTextDocument bare;
    bare.setPlainText(f.window->editor().textDocument().flatText());
    bench::Result r = bench::bestOf(3, [&] { f.window->SaveDocument(f.target); }, [&] {
        QByteArray bytes;
        Cp932::instance().encode(bare.toRawText(), bytes, true);
        QFile file(floorTarget);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        file.flush();
        file.close();
    });
    // Named as what it wrote, as ファイル名を付けて保存 leaves it: the window's watch on its
    // file must not ask about the opened one in the cases that follow.
    f.window->mainModule().SetCurrentFileName(f.target);
    QFile a(f.target), b(f.source);
    a.open(QIODevice::ReadOnly);
    b.open(QIODevice::ReadOnly);
    if (a.readAll() != b.readAll())
        r.ms = -1; // the saved file differs from what was opened
    return r;
}

// One character typed into the middle of a page whose own spellings are kept: the
// save writes the kept bytes around it. The floor encodes and writes the text afresh.
bench::Result saveEditedCase()
{
    Fixture &f = fixture();
    f.window->mainModule().OpenDocument(f.spelled);
    bench::waitUntilLoaded(*f.window);
    EditorControl &e = f.window->editor();
    const QByteArray before = makePage(true);
    const qsizetype lineBytes = before.indexOf("\r\n") + 2;
    const qsizetype lineChars = e.Text().indexOf(QLatin1String("\r\n")) + 2;
    // After "<p>≒" of the middle line.
    e.setSelStart(lineChars * (kLines / 2) + 4);
    e.setSelText(QStringLiteral("x"));
    const QString floorTarget = f.dir.filePath(QStringLiteral("floor.htm"));
    QTextDocument bare;
    bare.setPlainText(e.textDocument().flatText());
    bench::Result r = bench::bestOf(3, [&] { f.window->SaveDocument(f.target); }, [&] {
        QByteArray bytes;
        Cp932::instance().encode(bare.toRawText(), bytes, true);
        QFile file(floorTarget);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        file.flush();
        file.close();
    });
    f.window->mainModule().SetCurrentFileName(f.target); // as above
    QFile a(f.target);
    a.open(QIODevice::ReadOnly);
    const qsizetype at = lineBytes * (kLines / 2) + 5;
    if (a.readAll() != before.left(at) + "x" + before.mid(at))
        r.ms = -1; // the saved file is not the opened one with the one character typed
    return r;
}

using bench::resetPeak;
using bench::statusKb;

// A 200 MB page (makePage's lines, 2,400,000 of them) opened into a Document alone, no
// view: the time, and the growth of the process's peak memory over what it held before,
// per MB of file, which must stay within 3 (the cases run before in this process hold
// what they hold). The floor reads and decodes the same bytes into one string
// (readTextFile), the least any open does; its growth is printed beside.
bench::Result open200Case()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("200mb.htm"));
    qint64 fileBytes = 0;
    {
        const QByteArray part = makePage();
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        while (fileBytes < 200 * 1024 * 1024)
            fileBytes += f.write(part);
    }
    const double fileMb = double(fileBytes) / (1024 * 1024);
    const qint64 baseKb = statusKb("VmRSS");
    qint64 ownPeakKb = 0;
    qint64 floorPeakKb = 0;
    qsizetype loadedLength = -1;
    qsizetype floorLength = -2;
    bench::Result r{1e300, 1e300};
    for (int run = 0; run < 3; ++run) {
        {
            resetPeak();
            const qint64 heldKb = statusKb("VmRSS");
            DecodedText decoded;
            r.floorMs = std::min(r.floorMs, bench::timeMs([&] { decoded = readTextFile(path, true); }));
            floorPeakKb = std::max(floorPeakKb, statusKb("VmHWM") - heldKb);
            floorLength = decoded.text.size();
        }
        {
            resetPeak();
            const qint64 heldKb = statusKb("VmRSS");
            Document d;
            r.ms = std::min(r.ms, bench::timeMs([&] { d.load(path); }));
            ownPeakKb = std::max(ownPeakKb, statusKb("VmHWM") - heldKb);
            loadedLength = d.buffer().length();
        }
    }
    const double perMb = double(ownPeakKb) / 1024 / fileMb;
    std::printf("open-200mb-document: %.0f MB file, peak growth %.0f MB (%.2f MB per MB of file), the floor's %.0f MB (%.2f), "
                "%.0f MB held before\n",
                fileMb, double(ownPeakKb) / 1024, perMb, double(floorPeakKb) / 1024, double(floorPeakKb) / 1024 / fileMb,
                double(baseKb) / 1024);
    if (loadedLength != floorLength || perMb > 3.0)
        r.ms = -1; // another text, or over the memory allowed
    return r;
}

bench::Register openReg("open-20mb", openCase);
bench::Register open200Reg("open-200mb-document", open200Case);
bench::Register saveEditedReg("save-20mb-edited", saveEditedCase);
bench::Register saveReg("save-20mb", saveCase);

} // namespace
