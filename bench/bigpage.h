#pragma once

#include <QString>

namespace vorni::bench {

// A large HTML page as CP932 with CR LF: markup and Japanese text mixed, lines of 60 to
// 120 bytes, made the same way on every machine. Written once a run into a temporary
// folder, or, where VORNI_BENCH_BIG names a folder, kept there between runs.
struct BigPage
{
    QString path;
    qint64 bytes = 0;
    // The text's length in the editor's positions (CR LF counts two) and its lines.
    qsizetype textLength = 0;
    qsizetype lines = 0;
    // The start of the first line past the middle of the bytes, as an editor position
    // and as an offset into the file.
    qsizetype middleLine = 0;
    qint64 middleLineByte = 0;
};

// The page of at most megabytes MiB, ending with whole lines. Generated on the first
// call of a run (a few seconds for 200 MiB).
const BigPage &bigPage(int megabytes);

// Where the pages are.
QString bigFolder();

} // namespace vorni::bench
