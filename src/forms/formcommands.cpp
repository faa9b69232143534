#include "app/install.h"
#include "app/quon3.h"
#include "dialogs/addressform.h"
#include "forms/commandform.h"
#include "forms/radioform.h"
#include "forms/selectform.h"
#include "forms/textform.h"

#include <QAction>

namespace vorni {

namespace {

// Whether the document is inside a form lives only in these items' enabled states.
void setInsideForm(Quon3 &w, bool inside)
{
    w.action(QStringLiteral("mnuFormStart"))->setEnabled(!inside);
    for (const char *name : {"mnuTextBox", "mnuCommand", "mnuSelect", "mnuCombo", "mnuFormEnd"})
        w.action(QLatin1String(name))->setEnabled(inside);
}

void formStart(Quon3 &w)
{
    w.platform().modal->runModal(w.dialogs().ensure<AddressForm>(w));
    // Written however the dialog closed: after Cancel the address is one of its entries.
    const QString address = w.dialogs().ensure<AddressForm>(w).text();
    // An address that carries the mail scheme already is written as typed.
    const QString scheme = address.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive) ? QString() : QStringLiteral("Mailto:");
    w.editor().setSelText(QStringLiteral("<form action = \"") + scheme + address + QStringLiteral("\" Method = \"Post\">\r\n"));
    setInsideForm(w, true);
}

void formEnd(Quon3 &w)
{
    w.editor().setSelText(QStringLiteral("</Form>\r\n"));
    setInsideForm(w, false);
}

template <class Form>
void showForm(Quon3 &w)
{
    // The dialog writes its own markup on OK.
    w.platform().modal->runModal(w.dialogs().ensure<Form>(w));
}

} // namespace

void installFormCommands(Quon3 &w)
{
    w.setHandler(QStringLiteral("mnuFormStart"), [&w] { formStart(w); });
    w.setHandler(QStringLiteral("mnuFormEnd"), [&w] { formEnd(w); });
    w.setHandler(QStringLiteral("mnuTextBox"), [&w] { showForm<TextForm>(w); });
    w.setHandler(QStringLiteral("mnuCommand"), [&w] { showForm<CommandForm>(w); });
    w.setHandler(QStringLiteral("mnuSelect"), [&w] { showForm<RadioForm>(w); });
    w.setHandler(QStringLiteral("mnuCombo"), [&w] { showForm<SelectForm>(w); });
}

} // namespace vorni
