#pragma once

#include "app/dialogregistry.h"

class QComboBox;
class QPushButton;

namespace vorni {

class Quon3;

// AddressForm: asks for one address (a URL, a form's mail address, an address
// element's text). It never touches the document: its callers read text() once it
// has hidden itself.
class AddressForm : public VorniDialog
{
    Q_OBJECT
public:
    static constexpr DialogId kId = DialogId::AddressForm;

    explicit AddressForm(Quon3 &window);

    QString text() const;
    // Puts the list's first entry (the empty text) into the field, as the URL link
    // does before each showing.
    void resetToFirstEntry();

public slots:
    void ok();

protected:
    void onCancel() override;

private:
    void setFieldText(const QString &text);

    QComboBox *m_combo = nullptr;
    QPushButton *m_ok = nullptr;
    // The list entry last picked, while the field has not been edited since; -1 if none.
    // Cancel falls back to it.
    int m_chosen = -1;
};

} // namespace vorni
