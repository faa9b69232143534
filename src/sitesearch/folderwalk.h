#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <functional>

namespace vorni {

// Which files of a folder a search looks at.
struct SiteScope
{
    QString folder;
    // Wildcards on file names ("*.htm"), letter case ignored; none: every file.
    QStringList patterns;
    bool subfolders = true;
};

// The patterns typed in one field: separated by ';', ',' or blanks.
QStringList splitPatterns(const QString &text);

// One place the walk came to: a file to search, or something it passes by with the
// reason (skipped is then set).
struct WalkEntry
{
    QString path;
    QString skipped;
};

// Walks scope.folder: in each folder first its files in name order, then its
// subfolders (when asked), following links. Visits every file whose name matches, and
// once each: a file (or folder) already visited by another path (a link, a hard link)
// is passed by with its reason, so a link pointing back up ends there instead of
// going round. A folder that cannot be read, and a link to nothing whose name
// matches, are passed by with their reason. Never opens a file. Stops as soon as
// visit returns false.
void walkFolder(const SiteScope &scope, const std::function<bool(const WalkEntry &)> &visit);

} // namespace vorni
