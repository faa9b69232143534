#pragma once

#include <QStringList>

class QLineEdit;
class QListWidget;

namespace vorni {

// The "add" of the dialogs that collect entries one by one: a non-empty entry field is
// appended to the list, emptied and given the focus; an empty one adds nothing.
void appendEntry(QLineEdit &entry, QListWidget &list);

// The list's entries in order.
QStringList entryTexts(const QListWidget &list);

} // namespace vorni
