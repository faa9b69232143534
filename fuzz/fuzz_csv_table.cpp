// CsvTextToTable against the plain reading of the table rules, and CsvFileToTable over
// real files: the same table as decoding the bytes and converting the text, or the
// same refusal.

#include "csvreference.h"
#include "file/textformat.h"
#include "file/textreader.h"
#include "fuzztext.h"
#include "markup/markupmodule.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace vorni;
using namespace vorni::fuzz;

namespace {

QString scratchFolder()
{
    // A RAM-backed folder keeps the per-input write cheap.
    static QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/vorni-fuzz-XXXXXX")
                                                                       : QDir::tempPath() + QStringLiteral("/vorni-fuzz-XXXXXX"));
    if (!dir.isValid())
        std::abort();
    return dir.path();
}

void checkFile(const QByteArray &bytes, const QString &attributes, const QString &caption, const QString &alignment)
{
    const QString path = scratchFolder() + QStringLiteral("/table.csv");
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
            std::abort();
    }
    const QString story = QStringLiteral("bytes: ") + QString::fromLatin1(bytes.toHex(' '));
    std::optional<QString> expected;
    int expectedKind = -1;
    try {
        expected = MarkupModule::CsvTextToTable(decodeText(bytes, path, false).text, attributes, caption, alignment);
    } catch (const FileError &e) {
        expectedKind = e.kind();
    }
    try {
        const QString table = MarkupModule::CsvFileToTable(path, attributes, caption, alignment);
        FUZZ_CHECK(expected.has_value(), story + QStringLiteral("\nconverted bytes that do not decode"));
        FUZZ_CHECK(table == *expected, story + QStringLiteral("\ntable: ") + visible(table));
    } catch (const FileError &e) {
        FUZZ_CHECK(e.kind() == expectedKind, story + QStringLiteral("\nrefused with kind %1").arg(e.kind()));
        FUZZ_CHECK(!e.message().isEmpty(), story);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const uint8_t mode = in.ConsumeIntegral<uint8_t>();
    const QString attributes = (mode & 2) ? consumeText(in, 8) : QString();
    const QString caption = (mode & 4) ? consumeText(in, 8) : QString();
    const QString alignment = (mode & 8) ? consumeText(in, 8) : QString();
    if (mode & 1) {
        const std::vector<uint8_t> rest = in.ConsumeRemainingBytes<uint8_t>();
        checkFile(QByteArray(reinterpret_cast<const char *>(rest.data()), qsizetype(rest.size())), attributes, caption,
                  alignment);
        return 0;
    }
    const QString text = consumeText(in, 8192);
    const QString table = MarkupModule::CsvTextToTable(text, attributes, caption, alignment);
    const QString expected = referenceTable(text, attributes, caption, alignment);
    FUZZ_CHECK(table == expected, QStringLiteral("text: ") + visible(text) + QStringLiteral("\ntable: ") + visible(table)
                                      + QStringLiteral("\nexpected: ") + visible(expected));
    return 0;
}
