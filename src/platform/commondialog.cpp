#include "platform/commondialog.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace vorni {

CommonDialog::CommonDialog(PickerBackend &backend, QWidget *parent) : m_backend(backend), m_parent(parent) {}

QList<FileFilter> CommonDialog::parseFilter(const QString &filter)
{
    QList<FileFilter> result;
    const QStringList parts = filter.split(QLatin1Char('|'));
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        result.append({parts[i], parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)});
    return result;
}

bool CommonDialog::matchesPatterns(const QString &name, const QStringList &patterns)
{
    for (const QString &pattern : patterns) {
        // "*.*" is the pickers' "all files", names without a dot included.
        if (pattern == QLatin1String("*.*") || pattern == QLatin1String("*"))
            return true;
        const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(pattern, QRegularExpression::UnanchoredWildcardConversion).prepend(QLatin1Char('^')).append(QLatin1Char('$')),
                                    QRegularExpression::CaseInsensitiveOption);
        if (re.match(name).hasMatch())
            return true;
    }
    return false;
}

QString CommonDialog::defaultSuffix(const FileFilter &filter)
{
    if (filter.patterns.isEmpty())
        return QString();
    const QString &first = filter.patterns.constFirst();
    if (!first.startsWith(QLatin1String("*.")))
        return QString();
    const QString suffix = first.mid(2);
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_]+$"));
    return plain.match(suffix).hasMatch() ? suffix : QString();
}

QString CommonDialog::withDefaultSuffix(const QString &path, const FileFilter &filter)
{
    const QString suffix = defaultSuffix(filter);
    const QString name = QFileInfo(path).fileName();
    if (suffix.isEmpty() || name.isEmpty() || name.contains(QLatin1Char('.')))
        return path;
    return path + QLatin1Char('.') + suffix;
}

QString CommonDialog::initialPath() const
{
    if (InitDir.isEmpty() || QFileInfo(FileName).isAbsolute())
        return FileName;
    if (FileName.isEmpty())
        return InitDir;
    return QDir(InitDir).filePath(FileName);
}

void CommonDialog::chosen(const std::optional<QString> &path)
{
    if (!path) {
        if (CancelError)
            throw PickerCancelled();
        return;
    }
    FileName = *path;
    FileTitle = QFileInfo(*path).fileName();
}

void CommonDialog::ShowOpen(QWidget *owner)
{
    chosen(m_backend.openFile(owner ? owner : m_parent, parseFilter(Filter), initialPath()));
}

void CommonDialog::ShowSave()
{
    const QList<FileFilter> filters = parseFilter(Filter);
    std::optional<QString> path = m_backend.saveFile(m_parent, filters, initialPath());
    const int index = m_backend.chosenFilter();
    if (path && index >= 0 && index < filters.size())
        path = withDefaultSuffix(*path, filters[index]);
    chosen(path);
}

void CommonDialog::ShowColor()
{
    const std::optional<qint32> c = m_backend.color(m_parent, Color);
    if (!c) {
        if (CancelError)
            throw PickerCancelled();
        return;
    }
    Color = *c;
}

} // namespace vorni
