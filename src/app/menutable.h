#pragma once

#include <QList>
#include <QKeySequence>
#include <QString>

namespace vorni {

// One row of the menu bar: every menu, item and separator of the main window, in order.
struct MenuEntry
{
    enum Kind { Menu, Item, Separator };
    QString name;    // object name: "mnuBold", "mnuRecent(3)", "mnuSepF1"
    QString parent;  // the menu it sits in; "" for the menu bar
    QString caption; // with '&' access keys, "&&" for one ampersand
    Kind kind = Item;
    bool hidden = false;
    bool disabled = false;
    int ctrlF = 0;   // 1..9: the shortcut Ctrl+F1..Ctrl+F9
    // Further keys in QKeySequence's portable text, ';' between alternatives:
    // "Ctrl+Y;Ctrl+Shift+Z". The first is the one the menu shows.
    QString shortcut = QString();
};

const QList<MenuEntry> &menuTable();

// The entry's keys, the one shown first.
QList<QKeySequence> shortcuts(const MenuEntry &entry);

} // namespace vorni
