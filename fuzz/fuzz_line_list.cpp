// The line-list reader against a plain reading of its rules, and entries written with
// SaveLineList coming back whole through LoadLineList (or the write refused with the
// old file left as it was).

#include "codec/cp932.h"
#include "file/linelist.h"
#include "file/textformat.h"
#include "fuzztext.h"

#include <QDir>
#include <algorithm>
#include <QFile>
#include <QTemporaryDir>

using namespace vorni;
using namespace vorni::fuzz;

namespace {

// A line ends at CR LF or a lone CR; a lone LF stays in the entry; empty lines go.
QStringList referenceSplit(const QString &text)
{
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\r"));
    QStringList lines;
    for (const QString &line : t.split(QLatin1Char('\r')))
        if (!line.isEmpty())
            lines << line;
    return lines;
}

QString scratchFolder()
{
    static QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/vorni-fuzz-XXXXXX")
                                                                       : QDir::tempPath() + QStringLiteral("/vorni-fuzz-XXXXXX"));
    if (!dir.isValid())
        std::abort();
    return dir.path();
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool encodable(const QStringList &entries)
{
    for (const QString &e : entries)
        for (QChar c : e)
            if (Cp932::instance().codeOf(c.unicode()) < 0)
                return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const uint8_t mode = in.ConsumeIntegral<uint8_t>();
    if (mode & 1) {
        const QString text = consumeText(in, 4096);
        const QStringList lines = splitLineList(text);
        FUZZ_CHECK(lines == referenceSplit(text), QStringLiteral("text: ") + visible(text) + QStringLiteral("\nlines: ")
                                                      + visible(lines.join(QStringLiteral("|"))));
        return 0;
    }

    // Entries as a list can hold them: no CR, not empty.
    QStringList entries;
    const size_t count = in.ConsumeIntegralInRange<size_t>(0, 12);
    for (size_t i = 0; i < count; ++i) {
        QString entry = consumeText(in, 40);
        entry.remove(QLatin1Char('\r'));
        // U+FDD0 in front marks a line the reader kept as bytes, not an entry.
        while (entry.startsWith(QChar(0xFDD0)))
            entry.remove(0, 1);
        if (!entry.isEmpty())
            entries << entry;
    }
    QString text;
    for (const QString &e : entries)
        text += e + QStringLiteral("\r\n");
    const QString story = QStringLiteral("entries: ") + visible(entries.join(QStringLiteral("|")));
    FUZZ_CHECK(splitLineList(text) == entries, story);

    const QString path = scratchFolder() + QStringLiteral("/list.dat");
    const QByteArray old("old\r\n");
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(old) != old.size())
            std::abort();
    }
    // Entries Shift-JIS cannot hold make the list UTF-8 with a BOM; lone surrogates,
    // which no encoding holds, are refused with the old list left as it was.
    const bool utf16Clean = std::all_of(entries.cbegin(), entries.cend(), [](const QString &e) { return e.isValidUtf16(); });
    try {
        SaveLineList(path, entries);
    } catch (const FileError &e) {
        FUZZ_CHECK(e.kind() == FileError::Unencodable && !utf16Clean, story + QStringLiteral("\n") + e.message());
        FUZZ_CHECK(readAll(path) == old, story + QStringLiteral("\nthe old list was touched by a refused write"));
        return 0;
    }
    FUZZ_CHECK(utf16Clean, story + QStringLiteral("\nwrote entries that no encoding holds"));
    FUZZ_CHECK(readAll(path).startsWith("\xEF\xBB\xBF") == !encodable(entries), story + QStringLiteral("\nthe wrong encoding"));
    QStringList loaded{QStringLiteral("kept")};
    LoadLineList(path, loaded);
    FUZZ_CHECK(loaded == QStringList{QStringLiteral("kept")} + entries,
               story + QStringLiteral("\nloaded: ") + visible(loaded.join(QStringLiteral("|"))));
    return 0;
}
