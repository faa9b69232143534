#include "checker/referencecheck.h"

#include "file/charset.h"

#include "checker/pagescan.h"
#include "base/messages.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QUrl>

namespace vorni {

namespace {

bool isReferenceAttribute(QStringView name)
{
    return name.compare(u"src", Qt::CaseInsensitive) == 0 || name.compare(u"href", Qt::CaseInsensitive) == 0
        || name.compare(u"background", Qt::CaseInsensitive) == 0;
}

// RFC 3986: ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ) ":".
qsizetype schemeLength(QStringView v)
{
    if (v.isEmpty() || !((v[0] >= u'a' && v[0] <= u'z') || (v[0] >= u'A' && v[0] <= u'Z')))
        return 0;
    for (qsizetype i = 1; i < v.size(); ++i) {
        const QChar c = v[i];
        if (c == u':')
            return i;
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'+' && c != u'-' && c != u'.')
            return 0;
    }
    return 0;
}

QString localPathOf(const QString &written)
{
    // As a browser reads a URL: white space at its ends dropped, "\" as "/".
    QString v = attributeValue(written).trimmed();
    v.replace(u'\\', u'/');
    if (v.isEmpty() || v.startsWith(u'#') || v.startsWith(u'/'))
        return {};
    if (const qsizetype scheme = schemeLength(v)) {
        if (v.left(scheme).compare(u"file", Qt::CaseInsensitive) != 0)
            return {};
        const QUrl url(v);
        return url.isLocalFile() && url.host().isEmpty() ? url.toLocalFile() : QString();
    }
    for (qsizetype i = 0; i < v.size(); ++i) {
        if (v[i] == u'?' || v[i] == u'#') {
            v.truncate(i);
            break;
        }
    }
    return QUrl::fromPercentEncoding(v.toUtf8());
}

void addReference(QList<PageReference> &into, qsizetype position, QStringView written)
{
    PageReference r;
    qsizetype lead = 0;
    while (lead < written.size() && written[lead].isSpace())
        ++lead;
    r.position = position + lead;
    r.written = written.trimmed().toString();
    r.localPath = localPathOf(r.written);
    into << r;
}

// The url(...) references of a style attribute's value starting at position.
void addStyleReferences(QList<PageReference> &into, QStringView style, qsizetype position)
{
    qsizetype at = 0;
    while ((at = style.indexOf(QLatin1StringView("url("), at, Qt::CaseInsensitive)) >= 0) {
        qsizetype start = at + 4;
        while (start < style.size() && style[start].isSpace())
            ++start;
        qsizetype end;
        if (start < style.size() && (style[start] == u'"' || style[start] == u'\'')) {
            const qsizetype close = style.indexOf(style[start], start + 1);
            ++start;
            end = close < 0 ? style.size() : close;
        } else {
            const qsizetype close = style.indexOf(u')', start);
            end = close < 0 ? style.size() : close;
        }
        addReference(into, position + start, style.mid(start, end - start));
        at = end;
    }
}

bool namesBase(const StartTag &tag)
{
    if (tag.name.compare(u"base", Qt::CaseInsensitive) != 0)
        return false;
    for (const TagAttribute &a : tag.attributes) {
        if (a.name.compare(u"href", Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

namespace {

// The references of the page, and whether it names a <base href>, in one pass.
QList<PageReference> scanReferences(QStringView text, bool *based)
{
    QList<PageReference> all;
    forEachStartTag(text, [&](const StartTag &tag) {
        if (based && namesBase(tag))
            *based = true;
        for (const TagAttribute &a : tag.attributes) {
            if (a.valuePosition < 0)
                continue;
            if (isReferenceAttribute(a.name))
                addReference(all, a.valuePosition, a.value);
            else if (a.name.compare(u"style", Qt::CaseInsensitive) == 0)
                addStyleReferences(all, a.value, a.valuePosition);
        }
        return true;
    });
    return all;
}

} // namespace

QList<PageReference> pageReferences(QStringView text)
{
    return scanReferences(text, nullptr);
}

QList<Finding> checkLocalReferences(QStringView text, const QString &pageFolder, const std::atomic_bool *cancel)
{
    bool based = false;
    const QList<PageReference> references = scanReferences(text, &based);
    if (based)
        return {};
    const QDir folder(pageFolder);
    QHash<QString, bool> known;
    QList<Finding> missing;
    for (const PageReference &r : references) {
        if (cancel && cancel->load(std::memory_order_relaxed))
            break;
        if (r.localPath.isEmpty())
            continue;
        const QString path = QDir::cleanPath(folder.absoluteFilePath(r.localPath));
        auto it = known.find(path);
        if (it == known.end())
            it = known.insert(path, QFileInfo::exists(path));
        if (it.value())
            continue;
        Finding f;
        f.position = r.position;
        f.kind = FindingKind::Error;
        f.code = kMissingFileCode;
        f.message = messages::checkerMissingFile(r.written);
        missing << f;
    }
    return missing;
}

std::optional<Finding> checkCharsetDeclaration(QStringView text, TextEncoding encoding)
{
    const std::optional<CharsetDeclaration> declared = findCharsetDeclaration(text);
    if (!declared)
        return std::nullopt;
    const TextEncoding own = encoding == TextEncoding::Utf8Bom ? TextEncoding::Utf8 : encoding;
    const std::optional<TextEncoding> named = encodingOfCharset(declared->value);
    if (named && (*named == TextEncoding::Utf8Bom ? TextEncoding::Utf8 : *named) == own)
        return std::nullopt;
    Finding f;
    f.position = declared->position;
    f.kind = FindingKind::Error;
    f.code = kCharsetCode;
    f.message = messages::checkerCharsetMismatch(declared->value, encodingName(encoding));
    return f;
}

} // namespace vorni
