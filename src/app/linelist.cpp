#include "app/linelist.h"

#include "platform/textfile.h"

#include <QFile>
#include <QFileInfo>

namespace vorni {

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
        list.append(splitLineList(readTextFile(path, false).text));
    } catch (const FileError &) {
        // A list that cannot be read starts empty; nothing is reported.
    }
}

void SaveLineList(const QString &path, const QStringList &list)
{
    QString text;
    for (const QString &entry : list) {
        text += entry;
        text += QLatin1String("\r\n");
    }
    QByteArray bytes;
    try {
        bytes = encodeText(text, TextEncoding::Cp932, false);
    } catch (const FileError &) {
        // A path or phrase that Shift-JIS cannot hold (common in file names here) is
        // kept whole in UTF-8; the BOM tells the reader, which takes both.
        bytes = encodeText(text, TextEncoding::Utf8Bom, false);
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
