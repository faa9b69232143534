#include "codec/cp932.h"

#include <QApplication>
#include <QFile>
#include <QMainWindow>
#include <QTimer>
#include <cstdio>
#include <functional>

// vorni-bench-floor PAGE: the floor of starting the program with a page, with plain Qt
// means. A bare main window is shown at once ("shown" at its first paint); then the
// page's bytes are read and decoded and kept ("ready"), the least a start with the page
// must do and hold. The lines are those of the program's watch (launchwatch.cpp).

namespace {

void say(const char *line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

struct FirstPaint : QObject
{
    QWidget *window = nullptr;
    bool painted = false;
    std::function<void()> then;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!painted && event->type() == QEvent::Paint && widget && widget->window() == window) {
            painted = true;
            say("shown");
            QTimer::singleShot(0, then);
        }
        return false;
    }
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const QString path = QString::fromLocal8Bit(argv[1]);
    QMainWindow window;
    window.resize(699, 489);
    QByteArray bytes;
    QString text;
    FirstPaint watch;
    watch.window = &window;
    watch.then = [&] {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return;
        bytes = file.readAll();
        if (vorni::Cp932::instance().decode(bytes, text, false) < 0)
            say("ready");
    };
    app.installEventFilter(&watch);
    window.show();
    return app.exec();
}
