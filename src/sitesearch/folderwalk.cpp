#include "sitesearch/folderwalk.h"

#include "base/messages.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace vorni {

QStringList splitPatterns(const QString &text)
{
    static const QRegularExpression separators(QStringLiteral("[;,\\s]+"));
    return text.split(separators, Qt::SkipEmptyParts);
}

namespace {

struct Identity
{
    quint64 device = 0;
    quint64 inode = 0;
    bool operator==(const Identity &) const = default;
};

size_t qHash(const Identity &id, size_t seed = 0)
{
    return qHashMulti(seed, id.device, id.inode);
}

class Walk
{
public:
    Walk(const SiteScope &scope, const std::function<bool(const WalkEntry &)> &visit) : m_scope(scope), m_visit(visit)
    {
        for (const QString &p : scope.patterns)
            m_patterns.append(QRegularExpression::fromWildcard(p, Qt::CaseInsensitive));
    }

    void run()
    {
        QString root = m_scope.folder;
        while (root.size() > 1 && root.endsWith(QLatin1Char('/')))
            root.chop(1);
        struct stat st {};
        if (stat(QFile::encodeName(root).constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            m_visit({root, messages::siteFolderUnreadable(QString::fromLocal8Bit(std::strerror(errno ? errno : ENOTDIR)))});
            return;
        }
        m_folders.insert({quint64(st.st_dev), quint64(st.st_ino)}, root);
        folder(root);
    }

private:
    bool matches(const QString &name) const
    {
        if (m_patterns.isEmpty())
            return true;
        return std::any_of(m_patterns.cbegin(), m_patterns.cend(),
                           [&](const QRegularExpression &p) { return p.match(name).hasMatch(); });
    }

    // False once the visitor has asked to stop.
    bool folder(const QString &path)
    {
        DIR *dir = opendir(QFile::encodeName(path).constData());
        if (!dir)
            return m_visit({path, messages::siteFolderUnreadable(QString::fromLocal8Bit(std::strerror(errno)))});
        const int fd = dirfd(dir);
        struct Entry
        {
            QString name;
            QByteArray native;
            bool link = false;
        };
        QList<Entry> entries;
        while (const dirent *e = readdir(dir)) {
            if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
                continue;
            struct stat own {};
            const bool link = fstatat(dirfd(dir), e->d_name, &own, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(own.st_mode);
            entries.append({QFile::decodeName(e->d_name), QByteArray(e->d_name), link});
        }
        // Links after the real entries, so that a file or folder is named by its own
        // path and a link to it is the one passed by.
        std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
            return a.link != b.link ? b.link : a.name < b.name;
        });
        const QString prefix = path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
        struct Sub
        {
            QString path;
            Identity id;
        };
        QList<Sub> subfolders;
        bool goOn = true;
        for (const Entry &e : std::as_const(entries)) {
            const QString full = prefix + e.name;
            struct stat st {};
            if (fstatat(fd, e.native.constData(), &st, 0) != 0) {
                // A link to nothing (or a name gone meanwhile).
                if (matches(e.name))
                    goOn = m_visit({full, messages::siteBrokenLink()});
            } else if (S_ISDIR(st.st_mode)) {
                // A link to a folder is not followed: it leads back up the tree (and
                // round for ever) or out of the folder the user chose.
                if (m_scope.subfolders && e.link)
                    goOn = m_visit({full, messages::siteFolderLink(QFileInfo(full).canonicalFilePath())});
                else if (m_scope.subfolders)
                    subfolders.append({full, {quint64(st.st_dev), quint64(st.st_ino)}});
            } else if (matches(e.name)) {
                goOn = file(full, st);
            }
            if (!goOn)
                break;
        }
        closedir(dir);
        for (const Sub &s : std::as_const(subfolders)) {
            if (!goOn)
                break;
            // A folder mounted a second time inside the tree.
            if (m_folders.contains(s.id))
                continue;
            m_folders.insert(s.id, s.path);
            goOn = folder(s.path);
        }
        return goOn;
    }

    bool file(const QString &path, const struct stat &st)
    {
        // Anything but a regular file goes to the reader, which refuses it unopened.
        if (!S_ISREG(st.st_mode))
            return m_visit({path, QString()});
        const Identity id{quint64(st.st_dev), quint64(st.st_ino)};
        const auto seen = m_files.constFind(id);
        if (seen != m_files.constEnd())
            return m_visit({path, messages::siteSameFile(*seen)});
        m_files.insert(id, path);
        return m_visit({path, QString()});
    }

    const SiteScope &m_scope;
    const std::function<bool(const WalkEntry &)> &m_visit;
    QList<QRegularExpression> m_patterns;
    QHash<Identity, QString> m_folders;
    QHash<Identity, QString> m_files;
};

} // namespace

void walkFolder(const SiteScope &scope, const std::function<bool(const WalkEntry &)> &visit)
{
    Walk(scope, visit).run();
}

} // namespace vorni
