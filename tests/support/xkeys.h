#pragma once

// Keys and windows through a real X server, for the tests run under Xvfb with a window
// manager.
#include "harness.h"

#include <QProcess>
#include <QStringList>
#include <QtTest>
#include <stdexcept>

namespace vorni::test {

inline void xdotool(const QStringList &arguments)
{
    if (QProcess::execute(QStringLiteral("xdotool"), arguments) != 0)
        throw std::runtime_error("xdotool failed");
}

// Keys through the X server, as a keyboard types them (xdotool's key names, apart by
// spaces), delayMs apart.
inline void pressKeys(const QString &keys, int delayMs)
{
    xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QString::number(delayMs)}
            + keys.split(QLatin1Char(' ')));
}

// What xdotool prints (a window's id, a process's), or nothing when it did not end
// within ten seconds (a guard against a hang only).
inline QString xdotoolOutput(const QStringList &arguments)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), arguments);
    if (!p.waitForFinished(10000))
        return QString();
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

// Shows the harness's main window, waits until the window manager has made it active
// and gives the editing area the keyboard.
inline void showActive(Harness &h)
{
    h.window().show();
    h.window().activateWindow();
    if (!QTest::qWaitForWindowActive(&h.window()))
        throw std::runtime_error("the main window did not become active");
    h.editor().setFocus();
}

} // namespace vorni::test
