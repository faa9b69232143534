#include "harness.h"

#include "file/safewrite.h"

#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <stdexcept>

namespace vorni::test {

Harness::Harness() : Harness(Options{}) {}

Harness::Harness(const Options &options)
{
    if (!m_dir.isValid() || !m_cache.isValid())
        throw std::runtime_error("no temporary folder");
    setRecoveryFolder(recoveryFolder());
    // The window reads and writes its settings here, never the user's own, nor a
    // folder that tests running side by side share (the preview's place, for one).
    QStandardPaths::setTestModeEnabled(true);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       options.settingsFolder.isEmpty() ? m_settings.path() : options.settingsFolder);
    if (options.withTemplate)
        writeFile(QStringLiteral("Autoload.htm"), options.templateBytes);
    Platform platform;
    m_fakes = FakePlatform::make(platform);
    if (options.realMessages) {
        Platform qt = makeQtPlatform();
        platform.messages = std::move(qt.messages);
        platform.prompt = std::move(qt.prompt);
        m_fakes.messages = nullptr;
        m_fakes.prompt = nullptr;
    }
    if (options.realPickers) {
        platform.pickers = makeQtPlatform().pickers;
        m_fakes.pickers = nullptr;
    }
    m_window = std::make_unique<Quon3>(std::move(platform), m_dir.path());
}

Harness::~Harness()
{
    m_window.reset();
}

void Harness::start(const QString &argumentText)
{
    m_window->startup(argumentText);
    // A guard against a hang only: a read ends, or the test fails on what it finds.
    (void)QTest::qWaitFor([this] { return !m_window->isLoading(); }, 120000);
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
