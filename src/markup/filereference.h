#pragma once

#include <QString>

namespace vorni {

// How a page refers to a file it shows or links to (an image, a background, a sound,
// another page). pageFile is the page's own path, or "" for a page that has no file yet.
// - A page with a file: the file's path from the page's folder ("a.png", "img/a.png",
//   "../b.gif"), '/' between folders; a file on another volume than the page's, which no
//   path from the page's folder would reach once the site moves, by its file URL.
// - A page without a file: the file's name alone, there being no folder to go from.
// Either way the reference is written as a URL path holds it (urlPath). A path that
// names no file (a folder's, ending in '/') gives "".
QString fileReference(const QString &pageFile, const QString &file);
// The same with the volumes compared by the caller.
QString fileReference(const QString &pageFile, const QString &file, bool sameVolume);

// path with every character that a URL path may not hold bare, or that would end the
// path or a quoted attribute early ('%', '#', '?', '&', spaces, quotes, controls, ...),
// written as %XX of its UTF-8 bytes. Letters outside ASCII stay as they are: pages
// and browsers take them in paths, and the path stays readable.
QString urlPath(const QString &path);

} // namespace vorni
