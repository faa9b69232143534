#pragma once

#include <QList>
#include <QString>

namespace vorni {

// How bad a finding is: the page is wrong, probably wrong, or merely noted.
enum class FindingKind { Error, Warning, Info };

// One fault of a page, found in its text.
struct Finding
{
    // Where it points, as the editor counts (CR LF two characters); always inside the
    // text checked, never between a CR and its LF or inside a surrogate pair.
    qsizetype position = 0;
    // Line and column of position, both from 1, as the status line counts them.
    qsizetype line = 1;
    qsizetype column = 1;
    FindingKind kind = FindingKind::Warning;
    QString message;
    // What found it: tidy's message key ("MISSING_ENDTAG_FOR") or one of the checker's
    // own (kMissingFileCode, kCharsetCode, kCheckFailedCode).
    QString code;
    bool operator==(const Finding &) const = default;
};

inline const QString kMissingFileCode = QStringLiteral("vorni:missing-file");
inline const QString kCharsetCode = QStringLiteral("vorni:charset");
inline const QString kCheckFailedCode = QStringLiteral("vorni:check-failed");

} // namespace vorni
