#pragma once

// What the cases that drive a window watch it with.
#include "platform/platform.h"

#include <QEvent>
#include <QObject>
#include <QStringList>

namespace vorni::bench {

// The window's messages are noted, not shown: a real box would wait for a click.
struct NotedMessages : MessageBoxes
{
    QStringList texts;
    MsgAnswer show(QWidget *, const QString &text, MsgIcon, MsgButtons) override
    {
        texts << text;
        return MsgAnswer::Ok;
    }
};

// Counts a widget's paints, so that a figure is known to include painting.
struct PaintCounter : QObject
{
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

} // namespace vorni::bench
