#include "harness.h"

#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <stdexcept>

namespace vorni::test {

Harness::Harness() : Harness(Options{}) {}

Harness::Harness(const Options &options)
{
    if (!m_dir.isValid())
        throw std::runtime_error("no temporary folder");
    // Settings (the preview's place, for one) go to a folder of this test run's own,
    // never the user's, nor one that tests running side by side share.
    static QTemporaryDir settingsDir;
    QStandardPaths::setTestModeEnabled(true);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    if (options.withTemplate)
        writeFile(QStringLiteral("Autoload.htm"), options.templateBytes);
    Platform platform;
    m_fakes = FakePlatform::make(platform);
    m_window = std::make_unique<Quon3>(std::move(platform), m_dir.path());
}

Harness::~Harness()
{
    m_window.reset();
}

void Harness::start(const QString &argumentText)
{
    m_window->startup(argumentText);
}

void Harness::writeFile(const QString &name, const QByteArray &bytes) const
{
    QFile f(m_dir.filePath(name));
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write test file");
}

QByteArray Harness::readFile(const QString &name) const
{
    QFile f(m_dir.filePath(name));
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

void Harness::setText(const QString &text)
{
    EditorControl &e = editor();
    e.ClearText();
    e.setSelText(text);
    e.setSelStart(0);
    e.clearModified();
}

void Harness::select(qsizetype start, qsizetype length)
{
    EditorControl &e = editor();
    e.setSelStart(start);
    e.setSelLength(length);
}

} // namespace vorni::test
