#pragma once

#include "dialogkit/vornidialog.h"

#include <QPointer>
#include <array>

namespace vorni {

// The fourteen dialogs, in the order in which UnloadDialogs destroys them.
enum class DialogId {
    FindForm,
    FontSizeForm,
    BaseFontForm,
    HrForm,
    ListForm,
    AddressForm,
    TextForm,
    CommandForm,
    RadioForm,
    ImageForm,
    SelectForm,
    TableForm,
    JumpForm,
    PieceForm,
    Count
};

// Holds each dialog from its first use until its close box or the end of the program.
// A dialog class names its slot with `static constexpr DialogId kId`.
class DialogRegistry
{
public:
    DialogRegistry() = default;
    DialogRegistry(const DialogRegistry &) = delete;
    DialogRegistry &operator=(const DialogRegistry &) = delete;
    ~DialogRegistry() { UnloadDialogs(); }

    // The dialog if it exists now, else nullptr.
    template <class T>
    T *find() const
    {
        return static_cast<T *>(m_slots[index(T::kId)].data());
    }

    // The dialog, created (with args) when it does not exist yet.
    template <class T, class... Args>
    T &ensure(Args &&...args)
    {
        if (T *existing = find<T>())
            return *existing;
        T *created = new T(std::forward<Args>(args)...);
        adopt(T::kId, created);
        return *created;
    }

    bool exists(DialogId id) const { return !m_slots[index(id)].isNull(); }

    // Destroys one dialog now (its close box); the next use creates it anew.
    void destroy(DialogId id);
    // Destroys every dialog that exists, in the order of DialogId.
    void UnloadDialogs();

private:
    static std::size_t index(DialogId id) { return static_cast<std::size_t>(id); }
    void adopt(DialogId id, VorniDialog *dialog);

    std::array<QPointer<VorniDialog>, static_cast<std::size_t>(DialogId::Count)> m_slots;
};

} // namespace vorni
