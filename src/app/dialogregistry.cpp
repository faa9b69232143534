#include "app/dialogregistry.h"

namespace vorni {

void DialogRegistry::adopt(DialogId id, VorniDialog *dialog)
{
    m_slots[index(id)] = dialog;
    QObject::connect(dialog, &VorniDialog::closedByCloseBox, dialog, [this, id] { destroy(id); });
}

void DialogRegistry::destroy(DialogId id)
{
    QPointer<VorniDialog> &slot = m_slots[index(id)];
    if (VorniDialog *dialog = slot.data()) {
        slot.clear();
        dialog->hide();
        // It may be inside its own event handler (the close box): delete it once that returns.
        dialog->deleteLater();
    }
}

void DialogRegistry::UnloadDialogs()
{
    for (std::size_t i = 0; i < m_slots.size(); ++i) {
        if (VorniDialog *dialog = m_slots[i].data()) {
            m_slots[i].clear();
            delete dialog;
        }
    }
}

} // namespace vorni
