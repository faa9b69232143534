#pragma once

#include "file/textreader.h"
#include "file/textwriter.h"
#include "file/safewrite.h"
#include "file/filestamp.h"
#include "sitesearch/sitematcher.h"

#include <QList>
#include <QString>

namespace vorni {

// One occurrence as the results list shows it.
struct MatchRow
{
    // From 1; the column counts characters, a pair of surrogates as one (as the
    // status bar does).
    qsizetype line = 1;
    qsizetype column = 1;
    // The occurrence in editor positions (a line break counts two), to select it once
    // the file is open.
    qsizetype start = 0;
    qsizetype length = 0;
    // The line, or a stretch of a long one, and where the occurrence stands in it
    // (to the end of the line, for one that goes on past it).
    QString excerpt;
    qsizetype markStart = 0;
    qsizetype markLength = 0;
};

// What became of one file: searched (count occurrences, rows), passed by (skipped says
// why), replaced (count) or left whole (skipped says why).
struct FileReport
{
    QString path;
    FileStamp stamp; // as the file was when read
    QString skipped;
    qsizetype count = 0;
    QList<MatchRow> rows;
    bool rowsCut = false; // more occurrences than rows
};

// Reads the file as Open does (readTextFile: its encoding found the same way) and
// finds every occurrence. A file that cannot be read, is not text (bytes of no
// encoding, or NUL characters) or holds a character the editor cannot hold is
// skipped, with the reason. Never blocks on a FIFO or device.
FileReport searchFile(const QString &path, const SiteMatcher &matcher);

// The rows of occurrences found in text, whose line breaks are as breaks says.
QList<MatchRow> matchRows(QStringView text, LineBreaks breaks, const QList<SiteMatcher::Occurrence> &found);

// A file to rewrite, as the search found it.
struct ReplaceTarget
{
    QString path;
    FileStamp stamp;
};

// Replaces every occurrence in the file and writes it as 上書き保存 does: in its
// encoding, with its line ends, every byte that was not replaced as it was read
// (encodeDocument), through writeFileAtomically (temporary file and rename, or the
// crash-safe write in place where a rename would change owner, group or links). The
// file is left whole, with the reason in skipped, when it changed since the search
// (its stamp), cannot be read, would change beyond the occurrences (mixed line ends,
// which a save makes all of the first kind), cannot hold a replacement, or cannot be written.
// Safe to run on several threads at once.
FileReport replaceInFile(const ReplaceTarget &target, const SiteMatcher &matcher);

} // namespace vorni
