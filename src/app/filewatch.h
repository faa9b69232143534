#pragma once

#include "file/filestamp.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>

class QFileSystemWatcher;
class QTimer;
class QWidget;

namespace vorni {

class Quon3;

// Watches the document's file for another program's changes: the file and its folder
// (a file replaced by a rename is another file under the same name), and a look when
// the window is activated. A change is asked about once: はい reads the file again
// (the caret keeps its line), いいえ keeps the document, and the save then asks before
// overwriting. A deleted file is said in the status line. Whether the file really
// changed is the Document's stamp's to tell, so the program's own saves, a touch or
// the same bytes written again ask nothing. Nothing is asked while a modal window is
// open: the look waits until it closes.
class FileWatch : public QObject
{
    Q_OBJECT
public:
    explicit FileWatch(Quon3 &window);
    static FileWatch *of(Quon3 &window);

    // Held, the document's file is the program's own to rewrite (a replace in its
    // folder, which reads it again afterwards): it is looked at again once let go.
    void hold(bool held);

    // The watcher itself, for tests that wait for its signals.
    QFileSystemWatcher &watcher() { return *m_watcher; }

signals:
    // A look at the file ended: it asked, found nothing to ask, or waits for a modal window.
    void checked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Watches the file the document now stands for, if any.
    void follow();
    void schedule(bool readBytes);
    void check();
    void waitFor(QWidget *modal);
    // Whether the file as it is now was asked about already and kept.
    bool declined(bool readBytes);
    void ask();
    void reload();

    Quon3 &m_window;
    QFileSystemWatcher *m_watcher = nullptr;
    QTimer *m_timer = nullptr;
    // The absolute path watched, "" for none, and the file's identity when watched.
    QString m_path;
    quint64 m_inode = 0;
    bool m_readBytes = false;
    bool m_asking = false;
    bool m_held = false;
    bool m_missingShown = false;
    QPointer<QWidget> m_modal;
    // The file as it was when いいえ was answered.
    struct Declined
    {
        FileStamp stamp;
        std::optional<ContentKey> key;
    };
    std::optional<Declined> m_declined;
};

} // namespace vorni
