/*
 * Sets up what a window case needs on disk and a platform whose messages can be read afterwards.
 */
#include "benchwindow.h"

#include <QDir>
#include <QFile>

namespace vorni::bench {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
}

void writeTemplate(const QString &folder, const QByteArray &page)
{
    writeFile(QDir(folder).filePath(QStringLiteral("Autoload.htm")), page);
}

Platform notedPlatform(NotedMessages *&noted)
{
    Platform platform = makeQtPlatform();
    auto messages = std::make_unique<NotedMessages>();
    // Taken before the move empties messages; noted points into platform.messages and must not be
    // used after it goes.
    noted = messages.get();
    platform.messages = std::move(messages);
    return platform;
}

} // namespace vorni::bench
