#pragma once

#include "checker/checker.h"

#include <QString>
#include <QStringList>

namespace vorni::test {

// A finding as the pane's row reads: "3:1 警告 </div> がありません".
inline QString describe(const Finding &f)
{
    const QString kind = f.kind == FindingKind::Error ? QStringLiteral("エラー")
                         : f.kind == FindingKind::Warning ? QStringLiteral("警告")
                                                          : QStringLiteral("情報");
    return QStringLiteral("%1:%2 %3 %4").arg(QString::number(f.line), QString::number(f.column), kind, f.message);
}

inline QStringList describe(const QList<Finding> &findings)
{
    QStringList all;
    for (const Finding &f : findings)
        all << describe(f);
    return all;
}

// A page of each kind around body, which starts on line 3.
inline QString html5(const QString &body)
{
    return QStringLiteral("<!DOCTYPE html>\r\n<html><head><title>t</title></head><body>\r\n") + body
        + QStringLiteral("\r\n</body></html>\r\n");
}

inline QString html401(const QString &body)
{
    return QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\">\r\n<html><head><title>t</title></head><body>\r\n")
        + body + QStringLiteral("\r\n</body></html>\r\n");
}

} // namespace vorni::test
