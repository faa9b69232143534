#include "ready.h"

#include "app/quon3.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <memory>

// Built into a copy of the program, beside its own main, for the benchmarks that run it
// as a process. With VORNI_BENCH_READY_LENGTH set it prints "shown" at the first paint
// of the main window and "ready" once the document of that length (editor positions) is
// in and takes keys (ready.h), each on a line of its own; the program goes on as ever,
// or, with VORNI_BENCH_QUIT_WHEN_READY set, ends then as if its window was closed
// unchanged (for a profiler, which wants a whole run).

namespace {

void say(const char *line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

class Watch : public QObject
{
public:
    explicit Watch(qsizetype length) : m_length(length) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || m_probe)
            return false;
        auto *widget = qobject_cast<QWidget *>(watched);
        auto *window = widget ? qobject_cast<vorni::Quon3 *>(widget->window()) : nullptr;
        if (!window)
            return false;
        say("shown");
        m_probe = std::make_unique<vorni::bench::ReadyProbe>(window->editor(), m_length);
        connect(&m_tick, &QTimer::timeout, this, [this] {
            if (!m_probe->poll())
                return;
            m_tick.stop();
            say("ready");
            m_probe->finish();
            if (qEnvironmentVariableIsSet("VORNI_BENCH_QUIT_WHEN_READY"))
                QCoreApplication::exit(0);
        });
        m_tick.start(2);
        return false;
    }

private:
    qsizetype m_length;
    std::unique_ptr<vorni::bench::ReadyProbe> m_probe;
    QTimer m_tick;
};

void watch()
{
    bool given = false;
    const qsizetype length = qgetenv("VORNI_BENCH_READY_LENGTH").toLongLong(&given);
    // The application object of --help and --version has no windows to watch.
    if (given && qobject_cast<QApplication *>(QCoreApplication::instance()))
        QCoreApplication::instance()->installEventFilter(new Watch(length));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(watch)
