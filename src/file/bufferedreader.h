#pragma once

// readTextFileInto with the size of its parts given: the tests cut small files into
// many parts to put a cut where they want it, the benchmarks try sizes.

#include "file/textreader.h"

namespace vorni {

struct ReadTuning
{
    // A part is about this many bytes (it ends at the last line end in it, or another
    // byte that may end one, so it can be longer where none comes).
    qsizetype partBytes = 1024 * 1024;
};

BufferedText readTextFileInto(const QString &path, std::optional<TextEncoding> encoding,
                              const std::function<bool(qint64 done, qint64 total)> &progress, const ReadTuning &tuning);

} // namespace vorni
