#include "app/install.h"
#include "app/quon3.h"
#include "dialogs/basefontform.h"
#include "dialogs/fontsizeform.h"
#include "dialogs/hrform.h"
#include "dialogs/listform.h"
#include "dialogs/tableform.h"

namespace vorni {

namespace {

// The dialog writes its own markup on OK; the command only waits until it hides.
template <class Form>
void showModal(Quon3 &w)
{
    w.platform().modal->runModal(w.dialogs().ensure<Form>(w));
}

// The main window stays usable; OK acts on the selection of that moment.
template <class Form>
void showModeless(Quon3 &w)
{
    Form &form = w.dialogs().ensure<Form>(w);
    form.show();
    form.raise();
    form.activateWindow();
}

} // namespace

void installInsertionDialogs(Quon3 &w)
{
    w.setHandler(QStringLiteral("mnuHr"), [&w] { showModal<HrForm>(w); });
    w.setHandler(QStringLiteral("mnuList"), [&w] { showModal<ListForm>(w); });
    w.setHandler(QStringLiteral("mnuTableMake"), [&w] { showModal<TableForm>(w); });
    w.setHandler(QStringLiteral("mnuFontSize"), [&w] { showModeless<FontSizeForm>(w); });
    w.setHandler(QStringLiteral("mnuBaseFont"), [&w] { showModeless<BaseFontForm>(w); });
}

} // namespace vorni
