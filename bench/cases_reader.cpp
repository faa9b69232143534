#include "benchregistry.h"
#include "procmemory.h"

#include "codec/cp932.h"
#include "file/textreader.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <string>

namespace {

using namespace vorni;

constexpr qsizetype kPageBytes = 200 * 1024 * 1024;

// A 200 MB page of short lines, Japanese and ASCII mixed, as CP932 with CR LF. With
// spelled, every line also holds ≒ in its NEC row 13 spelling 87 90, which a fresh
// encoding writes 81 E0: the reader then keeps the file's bytes beside the text.
QByteArray makePage(bool spelled)
{
    const QString line = QStringLiteral("<p>ホームページの本文です。Vorni で書いた行 %1 、全角と半角の文字が混ざっています。</p>\r\n");
    QByteArray bytes;
    bytes.reserve(kPageBytes + 4096);
    QString chunk;
    QByteArray encoded;
    for (int i = 0; bytes.size() < kPageBytes;) {
        chunk.clear();
        for (int j = 0; j < 1000; ++j, ++i)
            chunk += line.arg(i, 8, 10, QLatin1Char('0'));
        encoded.clear();
        Cp932::instance().encode(chunk, encoded, false);
        if (spelled)
            encoded.replace("<p>", "<p>\x87\x90");
        bytes += encoded;
    }
    return bytes;
}

using bench::resetPeak;
using bench::statusKb;

// What the user waits for is the file in lines. The floor reads the bytes and decodes
// them on one thread, line ends normalised: the least any reader does.
bench::Result readCase(const char *name, bool spelled)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.htm"));
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(makePage(spelled));
    }
    // Peak memory of one read with nothing else held, against what its result holds;
    // first, before the runs below leave freed memory in the heap.
    if (resetPeak()) {
        const qint64 before = statusKb("VmRSS");
        qint64 peakKb = 0;
        qint64 heldKb = 0;
        bool kept = false;
        {
            const BufferedText text = readTextFileInto(path, std::nullopt);
            peakKb = statusKb("VmHWM") - before;
            heldKb = statusKb("VmRSS") - before;
            kept = bool(text.original);
        }
        const double fileMb = double(QFileInfo(path).size()) / (1024 * 1024);
        std::printf("%s memory: peak growth %lld MB (%.2f MB per MB of file), %lld MB held after%s\n", name, peakKb / 1024,
                    double(peakKb) / 1024 / fileMb, heldKb / 1024, kept ? ", the bytes as read kept" : "");
    } else {
        std::printf("%s memory: not measured (VmHWM cannot be reset here)\n", name);
    }
    qsizetype floorLength = 0;
    qsizetype length = 0;
    const bench::Result r = bench::bestOf(3, [&] {
        length = readTextFileInto(path, std::nullopt).buffer.length();
    }, [&] {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        QString text;
        Cp932::instance().decode(file.readAll(), text, true);
        floorLength = text.size();
    });

    if (length != floorLength)
        return bench::Result{-1, r.floorMs}; // the read went wrong: say so rather than print a figure
    return r;
}

bench::Register readReg("read-200mb", [] { return readCase("read-200mb", false); });
bench::Register readKeptReg("read-200mb-kept", [] { return readCase("read-200mb-kept", true); });

} // namespace
