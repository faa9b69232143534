#include "file/linelist.h"

#include "base/logging.h"
#include "file/safewrite.h"
#include "file/textformat.h"
#include "file/textreader.h"
#include "file/textwriter.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace vorni {

namespace {

// A noncharacter that no decoded line can start with marks the bytes kept as they were.
constexpr char16_t kUndecoded = 0xFDD0;

} // namespace

QString undecodedLine(const QByteArray &bytes)
{
    return QChar(kUndecoded) + QString::fromLatin1(bytes);
}

bool isUndecodedLine(const QString &entry)
{
    return entry.startsWith(QChar(kUndecoded));
}

bool isEmptySlot(const QString &entry)
{
    return entry.isEmpty() || entry == QLatin1String(" ") || isUndecodedLine(entry);
}

QStringList decodeLineList(const QByteArray &bytes)
{
    static const QByteArray bom("\xEF\xBB\xBF", 3);
    const bool hasBom = bytes.startsWith(bom);
    // A file that decodes whole takes one encoding for all its lines: UTF-8 after a
    // BOM, else CP932, else UTF-8 (an older way of writing such a file).
    for (TextEncoding e : {hasBom ? TextEncoding::Utf8Bom : TextEncoding::Cp932, TextEncoding::Utf8}) {
        try {
            const QStringList lines = splitLineList(decodeTextAs(bytes, e, QString(), false).text);
            // A line that starts with the mark is kept as bytes, so it cannot pass for one.
            if (std::none_of(lines.cbegin(), lines.cend(), isUndecodedLine))
                return lines;
            break;
        } catch (const FileError &) {
            // Not in this encoding: the next one is tried, then line by line.
        }
    }
    const QByteArray body = hasBom ? bytes.sliced(3) : bytes;
    const TextEncoding first = hasBom ? TextEncoding::Utf8 : TextEncoding::Cp932;
    const TextEncoding second = hasBom ? TextEncoding::Cp932 : TextEncoding::Utf8;
    QStringList lines;
    qsizetype begin = 0;
    const qsizetype n = body.size();
    for (qsizetype i = 0; i <= n; ++i) {
        if (i < n && body[i] != '\r')
            continue;
        if (i > begin) {
            const QByteArray line = body.mid(begin, i - begin);
            QString entry;
            for (TextEncoding e : {first, second}) {
                try {
                    entry = decodeTextAs(line, e, QString(), false).text;
                    if (isUndecodedLine(entry))
                        entry = undecodedLine(line);
                    break;
                } catch (const FileError &) {
                    entry = undecodedLine(line);
                }
            }
            lines.append(entry);
        }
        if (i + 1 < n && body[i] == '\r' && body[i + 1] == '\n')
            ++i;
        begin = i + 1;
    }
    return lines;
}

QStringList splitLineList(const QString &text)
{
    QStringList lines;
    qsizetype begin = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i <= n; ++i) {
        if (i < n && text[i] != QLatin1Char('\r'))
            continue;
        if (i > begin)
            lines.append(text.mid(begin, i - begin));
        if (i + 1 < n && text[i] == QLatin1Char('\r') && text[i + 1] == QLatin1Char('\n'))
            ++i;
        begin = i + 1;
    }
    return lines;
}

void LoadLineList(const QString &path, QStringList &list)
{
    if (!FileExists(path))
        return;
    try {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxTextFileBytes)
            return;
        list.append(decodeLineList(file.readAll()));
    } catch (const FileError &e) {
        // A list that cannot be read starts empty; nothing is shown.
        qCWarning(lcFile, "%s not read, the list starts empty: %s", qUtf8Printable(path), qUtf8Printable(e.message()));
    }
}

void SaveLineList(const QString &path, const QStringList &list)
{
    auto encodeAll = [&list](TextEncoding encoding) {
        QByteArray bytes;
        if (encoding == TextEncoding::Utf8Bom)
            bytes = QByteArray("\xEF\xBB\xBF", 3);
        for (const QString &entry : list) {
            if (isUndecodedLine(entry))
                bytes += entry.mid(1).toLatin1();
            else
                bytes += encodeText(entry, encoding == TextEncoding::Utf8Bom ? TextEncoding::Utf8 : encoding, false);
            bytes += "\r\n";
        }
        return bytes;
    };
    QByteArray bytes;
    try {
        bytes = encodeAll(TextEncoding::Cp932);
    } catch (const FileError &) {
        // A path or phrase that Shift-JIS cannot hold (common in file names here) is
        // kept whole in UTF-8; the BOM tells the reader, which takes both.
        bytes = encodeAll(TextEncoding::Utf8Bom);
    }
    writeFileAtomically(path, bytes);
}

bool FileExists(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return false;
    QFile file(path);
    return file.open(QIODevice::ReadOnly);
}

} // namespace vorni
