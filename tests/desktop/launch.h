#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <stdexcept>

namespace vorni::test {

// The built program copied into a folder of its own with its template, so that what it
// writes beside itself (the recent files) stays there; it runs with its settings there
// too and that folder as its working folder.
class Installed
{
public:
    Installed()
    {
        if (!m_dir.isValid() || !QDir(m_dir.path()).mkpath(QStringLiteral("bin")) || !QDir(m_dir.path()).mkpath(QStringLiteral("config"))
            || !QDir(m_dir.path()).mkpath(QStringLiteral("runtime"))
            || !QFile::setPermissions(m_dir.filePath(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
            throw std::runtime_error("no temporary folder");
        if (!QFile::copy(QStringLiteral(VORNI_BINARY), program())
            || !QFile::copy(QStringLiteral(VORNI_TEMPLATE), m_dir.filePath(QStringLiteral("bin/Autoload.htm"))))
            throw std::runtime_error("cannot copy the program");
    }

    QString program() const { return m_dir.filePath(QStringLiteral("bin/vorni")); }
    QString work() const { return m_dir.path(); }
    QString path(const QString &name) const { return m_dir.filePath(name); }

    void write(const QString &name, const QByteArray &bytes) const
    {
        QFile f(path(name));
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            throw std::runtime_error("cannot write test file");
    }

    // A process of the program, not yet started. platform "" keeps the environment's.
    void prepare(QProcess &process, const QStringList &arguments, const QString &platform = QString()) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
        // Recovery files of its own: a process the test ends must leave none for the user.
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.filePath(QStringLiteral("runtime")));
        if (!platform.isEmpty())
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(m_dir.path());
        process.setProgram(program());
        process.setArguments(arguments);
    }

private:
    QTemporaryDir m_dir;
};

} // namespace vorni::test
