#pragma once

#include <QDialog>
#include <functional>

class QHBoxLayout;

namespace vorni {

// The frame every dialog of the program shares: a small fixed-size tool window with a
// close box but no minimise or maximise button and no taskbar entry, kept above other
// windows. OK and Cancel only hide a dialog so that it keeps its values; its close box
// destroys it (closed() tells the registry to drop it at once).
// Keys: Return presses the dialog's main button (the one made default, OK unless the
// dialog says otherwise) from every control that has no Return of its own; a focused
// button presses itself; Escape runs Cancel. A Return while an input method composes
// in a field is the input method's and presses nothing.
// Puts a window above all windows that are not topmost, without moving, resizing or
// activating it.
void MakeTopmost(QWidget &form);

class VorniDialog : public QDialog
{
    Q_OBJECT
public:
    explicit VorniDialog(QWidget *parent);

signals:
    // The user closed the dialog with its title-bar close box.
    void closedByCloseBox();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    // Escape runs the dialog's own Cancel.
    void reject() override;
    // The dialog's Cancel; by default it just hides.
    virtual void onCancel() { hide(); }
    // Call at the end of the constructor, once the layout holds every control.
    void fixSize();
    // OK at the left and Cancel at the right, named arrayName + "(0)" and "(1)"; OK is
    // the main button.
    QHBoxLayout *okCancelRow(const QString &arrayName, const std::function<void()> &ok);
};

} // namespace vorni
