#pragma once

#include "checker/finding.h"
#include "file/textformat.h"

#include <QList>
#include <QString>
#include <QStringView>
#include <atomic>
#include <optional>

namespace vorni {

// A page's reference to another file: a src, href or background attribute, or a
// url(...) in a style attribute.
struct PageReference
{
    qsizetype position = 0; // where the reference starts in the text
    QString written;        // as the page has it
    // The file it names, relative to the page's folder or absolute, its character
    // references and %-escapes read, its query and fragment gone; empty when it
    // names no local file (another scheme as http:, a fragment alone, a path from a
    // site's root, a network path).
    QString localPath;
};

// Every reference of the page, in text order.
QList<PageReference> pageReferences(QStringView text);

// An error for each reference to a local file that is not in pageFolder (a folder
// counts as there). Nothing when the page names a <base href>: its references are
// then not the page folder's. Positions only: see TextLines::placeAll.
QList<Finding> checkLocalReferences(QStringView text, const QString &pageFolder, const std::atomic_bool *cancel = nullptr);

// An error when the page's charset declaration names another encoding than the
// document's own (UTF-8 with or without a BOM are one); nothing without one.
std::optional<Finding> checkCharsetDeclaration(QStringView text, TextEncoding encoding);

} // namespace vorni
