#pragma once

// What the cases that drive a window set it up and watch it with.
#include "benchregistry.h"
#include "platform/platform.h"

#include <QByteArray>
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

// Writes bytes as the whole file at path.
void writeFile(const QString &path, const QByteArray &bytes);
// The program's template in folder (the smallest page unless told), so that a window
// made over folder starts on it.
void writeTemplate(const QString &folder, const QByteArray &page = "<html>\r\n</html>\r\n");
// The real pickers, printer and boxes, but the message boxes noted in noted.
Platform notedPlatform(NotedMessages *&noted);

// The one F of the run, made when first asked and released before the application
// object goes.
template <typename F>
F &lasting()
{
    static F *made = nullptr;
    if (!made) {
        made = new F;
        atExit([] {
            delete made;
            made = nullptr;
        });
    }
    return *made;
}

} // namespace vorni::bench
