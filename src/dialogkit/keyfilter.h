#pragma once

#include <QObject>
#include <functional>

class QChar;
class QKeyEvent;
class QLineEdit;
class QWidget;

namespace vorni {

// Watches the key presses that reach one widget. The handler returns true to swallow
// the key. The filter lives as long as the widget.
void installKeyFilter(QWidget &widget, std::function<bool(QKeyEvent &)> handler);

// Enter (either key) typed into the widget runs action and goes no further; while an
// input method composes there it is left alone.
void onEnter(QWidget &widget, std::function<void()> action);

// A box that takes digits only keeps the input method out: it answers Qt::ImEnabled
// false, so keys reach it as plain ASCII digits. Text that an input method commits
// all the same is typed character by character, each kept only when takes() accepts
// it with the box as it stands then, the rule the box applies to keys. The box carries
// the dynamic property kDigitsOnly (true), so that every such box can be found.
void closeToInputMethod(QLineEdit &box, std::function<bool(QChar)> takes);
inline constexpr char kDigitsOnly[] = "digitsOnly";

// True for Return and the keypad's Enter.
bool isEnterKey(const QKeyEvent &event);

// Follows what an input method shows in the widget, for isComposing. Dialogs follow
// every control of theirs once shown.
void followComposition(QWidget &widget);
// True while the widget shows text that an input method has not committed yet: a
// Return then belongs to the input method, never to a button.
bool isComposing(const QWidget &widget);

} // namespace vorni
