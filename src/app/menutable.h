#pragma once

#include <QList>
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
};

const QList<MenuEntry> &menuTable();

} // namespace vorni
