#include "sitesearch/filesearch.h"

#include "base/messages.h"

#include <QFile>
#include <QMutex>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace vorni {

namespace {

// Rows of a long line show this much of it around the occurrence.
constexpr qsizetype kExcerpt = 160;
constexpr qsizetype kBefore = 40;

QString oneLine(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

QString systemReason(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return QString::fromLocal8Bit(std::strerror(EIO));
    }
    return QString::fromLocal8Bit(std::strerror(errno));
}

QString reasonFor(const FileError &e, const QString &path)
{
    switch (e.kind()) {
    case FileError::Unreadable:
        return messages::siteUnreadable(systemReason(path));
    case FileError::NotRegularFile:
        return messages::siteNotRegular();
    case FileError::TooLarge:
        return messages::siteTooLarge(kMaxTextFileBytes / (1024 * 1024));
    case FileError::BadBytes:
        return messages::siteNotText();
    default:
        return oneLine(e.message());
    }
}

bool isLowSurrogateAt(QStringView text, qsizetype i)
{
    return i > 0 && i < text.size() && text[i].isLowSurrogate();
}

// Reads as Open does; an empty reason means text came in.
QString readAsOpenDoes(const QString &path, DecodedText &out)
{
    try {
        out = readTextFile(path, true);
    } catch (const FileError &e) {
        return reasonFor(e, path);
    }
    // One pass for both: a NUL means no text; the editor cannot hold U+2029, U+FDD0
    // and U+FDD1 as characters (Open refuses them too).
    const char16_t *p = reinterpret_cast<const char16_t *>(out.text.constData());
    const char16_t *const end = p + out.text.size();
    char16_t uneditable = 0;
    for (; p != end; ++p) {
        const char16_t c = *p;
        if (c == 0)
            return messages::siteBinary();
        if (c >= 0x2029 && (c == 0x2029 || c == 0xFDD0 || c == 0xFDD1) && !uneditable)
            uneditable = c;
    }
    if (uneditable)
        return messages::siteUneditableChar(QStringLiteral("%1").arg(uneditable, 4, 16, QLatin1Char('0')).toUpper());
    return QString();
}

// writeFileAtomically's copy for an in-place write is named by the time and a counter
// of its own: two at once could take the same name, so they take turns.
QMutex g_inPlace;

void write(const QString &path, const QByteArray &bytes)
{
    if (needsInPlaceWrite(path)) {
        QMutexLocker lock(&g_inPlace);
        writeFileAtomically(path, bytes);
    } else {
        writeFileAtomically(path, bytes);
    }
}

} // namespace

QList<MatchRow> matchRows(QStringView text, LineBreaks breaks, const QList<SiteMatcher::Occurrence> &found)
{
    QList<MatchRow> rows;
    rows.reserve(found.size());
    qsizetype line = 1;
    qsizetype lineStart = 0;
    qsizetype counted = 0; // line breaks before this position are in line
    qsizetype lineEnd = -1; // of the line at lineStart, once looked for
    qsizetype columnAt = 0; // characters before columnAt in this line: column - 1
    qsizetype column = 1;
    for (const SiteMatcher::Occurrence &o : found) {
        for (qsizetype i = text.indexOf(QLatin1Char('\n'), counted); i >= 0 && i < o.start;
             i = text.indexOf(QLatin1Char('\n'), i + 1)) {
            ++line;
            lineStart = i + 1;
            lineEnd = -1;
            columnAt = lineStart;
            column = 1;
        }
        counted = o.start;
        if (lineEnd < 0) {
            lineEnd = text.indexOf(QLatin1Char('\n'), lineStart);
            if (lineEnd < 0)
                lineEnd = text.size();
            if (breaks == LineBreaks::CrLf && lineEnd > lineStart && text[lineEnd - 1] == QLatin1Char('\r'))
                --lineEnd;
        }
        for (; columnAt < o.start; ++columnAt)
            if (!text[columnAt].isLowSurrogate() || columnAt == lineStart)
                ++column;
        MatchRow row;
        row.line = line;
        row.column = column;
        if (breaks == LineBreaks::CrLf) {
            row.start = o.start;
            row.length = o.length;
        } else {
            row.start = o.start + (line - 1);
            row.length = o.length + text.sliced(o.start, o.length).count(QLatin1Char('\n'));
        }
        const qsizetype markEnd = std::min(o.start + o.length, lineEnd);
        qsizetype from = lineStart;
        qsizetype to = lineEnd;
        if (to - from > kExcerpt) {
            from = std::max(lineStart, o.start - kBefore);
            to = std::min(lineEnd, std::max(from + kExcerpt, std::min(markEnd, from + 2 * kExcerpt)));
            if (isLowSurrogateAt(text, from))
                --from;
            if (isLowSurrogateAt(text, to))
                ++to;
        }
        QString excerpt = text.sliced(from, to - from).toString();
        excerpt.replace(QLatin1Char('\t'), QLatin1Char(' '));
        row.markStart = o.start - from;
        row.markLength = std::max<qsizetype>(0, std::min(markEnd, to) - o.start);
        if (from > lineStart) {
            excerpt.prepend(QChar(0x2026));
            ++row.markStart;
        }
        if (to < lineEnd)
            excerpt.append(QChar(0x2026));
        row.excerpt = std::move(excerpt);
        rows.append(std::move(row));
    }
    return rows;
}

FileReport searchFile(const QString &path, const SiteMatcher &matcher)
{
    FileReport report;
    report.path = path;
    report.stamp = stampOf(path);
    DecodedText decoded;
    report.skipped = readAsOpenDoes(path, decoded);
    if (!report.skipped.isEmpty())
        return report;
    const LineBreaks breaks = matcher.wantedBreaks();
    const QString text = breaks == LineBreaks::CrLf ? withCrLf(decoded.text) : std::move(decoded.text);
    const QList<SiteMatcher::Occurrence> found = matcher.find(text, breaks);
    report.count = found.size();
    report.rows = matchRows(text, breaks, found);
    return report;
}

FileReport replaceInFile(const ReplaceTarget &target, const SiteMatcher &matcher)
{
    FileReport report;
    report.path = target.path;
    const FileStamp before = stampOf(target.path);
    report.stamp = before;
    if (!sameStamp(before, target.stamp)) {
        report.skipped = messages::siteChangedSinceSearch();
        return report;
    }
    DecodedText decoded;
    report.skipped = readAsOpenDoes(target.path, decoded);
    if (!report.skipped.isEmpty())
        return report;
    // Saving writes every line end as the first kind: the lines not replaced would
    // change too.
    if (decoded.mixedLineEnds) {
        report.skipped = messages::siteMixedLineEnds();
        return report;
    }
    const LineBreaks breaks = matcher.wantedBreaks();
    const QString text = breaks == LineBreaks::CrLf ? withCrLf(decoded.text) : std::move(decoded.text);
    qsizetype count = 0;
    const QString changed = matcher.replaced(text, breaks, count);
    if (count == 0)
        return report;
    try {
        const QByteArray bytes = encodeDocument(changed, decoded.encoding, decoded.lineEnd, decoded.original.get());
        // The outside-change check of 上書き保存, as late as it can be made.
        if (!sameStamp(stampOf(target.path), before)) {
            report.skipped = messages::siteChangedSinceSearch();
            return report;
        }
        write(target.path, bytes);
    } catch (const FileError &e) {
        report.skipped = oneLine(e.message());
        return report;
    }
    report.stamp = stampOf(target.path);
    report.count = count;
    return report;
}

} // namespace vorni
