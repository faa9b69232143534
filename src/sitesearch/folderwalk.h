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

// Walks scope.folder: in each folder first its files in name order (links after the
// others), then its subfolders (when asked). Visits every file whose name matches,
// once each: a file already visited by another path (a link, a hard link) is passed
// by with its reason. A link to a folder is passed by unfollowed, with its reason: it
// would lead round a loop or out of the folder chosen. A folder that cannot be read,
// and a link to nothing whose name matches, are passed by with their reason. Never
// opens a file. Stops as soon as visit returns false.
void walkFolder(const SiteScope &scope, const std::function<bool(const WalkEntry &)> &visit);

} // namespace vorni
