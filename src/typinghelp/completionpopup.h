#pragma once

#include <QListWidget>
#include <QStringList>

namespace vorni {

// The list of names offered at the caret: a window of its own that never takes the
// focus or the keyboard, so the editing area keeps both, and an input method keeps
// talking to the editing area. Its owner hands it the keys it is to act on.
class CompletionPopup : public QListWidget
{
    Q_OBJECT
public:
    explicit CompletionPopup(QWidget *owner);

    // Shows entries, the first one current, below the caret's rectangle (global
    // coordinates), or above it where the screen ends below.
    void offer(const QStringList &entries, const QRect &caret);
    // Moves the current entry by rows, staying within the list.
    void step(int rows);
    // Rows shown at once.
    int pageRows() const;
    QStringList entries() const;
    QString currentEntry() const;

signals:
    // An entry was clicked.
    void chosen(const QString &entry);
};

} // namespace vorni
