#pragma once

#include <QObject>
#include <functional>

class QKeyEvent;
class QWidget;

namespace vorni {

// Watches the key presses that reach one widget. The handler returns true to swallow
// the key. The filter lives as long as the widget.
void installKeyFilter(QWidget &widget, std::function<bool(QKeyEvent &)> handler);

// Enter (either key) typed into the widget runs action and goes no further.
void onEnter(QWidget &widget, std::function<void()> action);

// True for Return and the keypad's Enter.
bool isEnterKey(const QKeyEvent &event);

} // namespace vorni
