#include "markup/filereference.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

namespace vorni {

namespace {

bool needsEscape(char16_t c)
{
    if (c < 0x20 || c == 0x7F)
        return true;
    switch (c) {
    case u' ': case u'"': case u'#': case u'%': case u'&': case u'<': case u'>': case u'?':
    case u'[': case u'\\': case u']': case u'^': case u'`': case u'{': case u'|': case u'}':
        return true;
    default:
        return false;
    }
}

QString volumeOf(const QString &path)
{
    const QStorageInfo volume(path);
    return volume.isValid() ? volume.rootPath() : QString();
}

} // namespace

QString urlPath(const QString &path)
{
    QString out;
    out.reserve(path.size());
    for (QChar c : path) {
        if (!needsEscape(c.unicode())) {
            out += c;
            continue;
        }
        for (char byte : QString(c).toUtf8())
            out += QStringLiteral("%%1").arg(uchar(byte), 2, 16, QLatin1Char('0')).toUpper();
    }
    return out;
}

QString fileReference(const QString &pageFile, const QString &file, bool sameVolume)
{
    if (QFileInfo(file).fileName().isEmpty())
        return QString();
    const QString target = QDir::cleanPath(QFileInfo(file).absoluteFilePath());
    if (pageFile.isEmpty())
        return urlPath(QFileInfo(target).fileName());
    if (!sameVolume)
        return QStringLiteral("file://") + urlPath(target);
    const QString folder = QDir::cleanPath(QFileInfo(pageFile).absolutePath());
    return urlPath(QDir(folder).relativeFilePath(target));
}

QString fileReference(const QString &pageFile, const QString &file)
{
    if (pageFile.isEmpty())
        return fileReference(pageFile, file, true);
    // A volume that cannot be told (a folder not made yet) counts as the page's.
    const QString pageVolume = volumeOf(QFileInfo(pageFile).absolutePath());
    const QString fileVolume = volumeOf(file);
    return fileReference(pageFile, file, pageVolume.isEmpty() || fileVolume.isEmpty() || pageVolume == fileVolume);
}

} // namespace vorni
