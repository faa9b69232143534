#include "dialogkit/keyfilter.h"

#include <QEvent>
#include <QInputMethodEvent>
#include <QInputMethodQueryEvent>
#include <QKeyEvent>
#include <QLineEdit>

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

// Qt 6.4's line edit answers Qt::ImEnabled true whatever WA_InputMethodEnabled says,
// so the query is answered here, each other query as the box itself answers it.
class InputMethodGate : public QObject
{
public:
    InputMethodGate(QLineEdit &box, std::function<bool(QChar)> takes)
        : QObject(&box), m_box(box), m_takes(std::move(takes))
    {
        box.setAttribute(Qt::WA_InputMethodEnabled, false);
        box.installEventFilter(this);
    }

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::InputMethodQuery) {
            auto *query = static_cast<QInputMethodQueryEvent *>(event);
            for (int bit = 0; bit < 32; ++bit) {
                const auto q = Qt::InputMethodQuery(query->queries().toInt() & (1u << bit));
                if (q)
                    query->setValue(q, q == Qt::ImEnabled ? QVariant(false) : m_box.inputMethodQuery(q));
            }
            query->accept();
            return true;
        }
        if (event->type() == QEvent::InputMethod) {
            // A composition is never shown; only what is committed counts.
            const QString committed = static_cast<QInputMethodEvent *>(event)->commitString();
            for (QChar c : committed) {
                if (m_takes(c))
                    m_box.insert(QString(c));
            }
            event->accept();
            return true;
        }
        return false;
    }

private:
    QLineEdit &m_box;
    std::function<bool(QChar)> m_takes;
};

constexpr char kComposing[] = "vorniComposing";

class CompositionFollower : public QObject
{
public:
    explicit CompositionFollower(QWidget &widget) : QObject(&widget)
    {
        setObjectName(QString::fromLatin1(kComposing));
        widget.installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::InputMethod)
            watched->setProperty(kComposing, !static_cast<QInputMethodEvent *>(event)->preeditString().isEmpty());
        return false;
    }
};

} // namespace

void followComposition(QWidget &widget)
{
    if (!widget.findChild<CompositionFollower *>(QString::fromLatin1(kComposing), Qt::FindDirectChildrenOnly))
        new CompositionFollower(widget);
}

bool isComposing(const QWidget &widget)
{
    return widget.property(kComposing).toBool();
}

void closeToInputMethod(QLineEdit &box, std::function<bool(QChar)> takes)
{
    box.setProperty(kDigitsOnly, true);
    new InputMethodGate(box, std::move(takes));
}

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
    installKeyFilter(widget, [&widget, action = std::move(action)](QKeyEvent &event) {
        if (!isEnterKey(event) || isComposing(widget))
            return false;
        action();
        return true;
    });
}

} // namespace vorni
