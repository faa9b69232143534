#include "dialogkit/entrylist.h"

#include <QLineEdit>
#include <QListWidget>

namespace vorni {

void appendEntry(QLineEdit &entry, QListWidget &list)
{
    if (entry.text().isEmpty())
        return;
    list.addItem(entry.text());
    entry.clear();
    entry.setFocus();
}

QStringList entryTexts(const QListWidget &list)
{
    QStringList texts;
    for (int i = 0; i < list.count(); ++i)
        texts << list.item(i)->text();
    return texts;
}

} // namespace vorni
