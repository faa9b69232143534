#include "platform/keyfilter.h"

#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

namespace vorni {

namespace {

class KeyFilter : public QObject
{
public:
    KeyFilter(QWidget &widget, std::function<bool(QKeyEvent &)> handler)
        : QObject(&widget), m_handler(std::move(handler))
    {
        widget.installEventFilter(this);
    }

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        return m_handler(*static_cast<QKeyEvent *>(event));
    }

private:
    std::function<bool(QKeyEvent &)> m_handler;
};

} // namespace

void installKeyFilter(QWidget &widget, std::function<bool(QKeyEvent &)> handler)
{
    new KeyFilter(widget, std::move(handler));
}

bool isEnterKey(const QKeyEvent &event)
{
    return event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter;
}

void onEnter(QWidget &widget, std::function<void()> action)
{
    installKeyFilter(widget, [action = std::move(action)](QKeyEvent &event) {
        if (!isEnterKey(event))
            return false;
        action();
        return true;
    });
}

} // namespace vorni
