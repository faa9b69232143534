#include "app/install.h"
#include "app/quon3.h"
#include "base/logging.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

namespace vorni {

namespace {

// The local file that a drag carries, or "" when it carries none.
QString droppedFile(const QMimeData *data)
{
    if (!data || !data->hasUrls())
        return QString();
    for (const QUrl &url : data->urls()) {
        if (url.isLocalFile())
            return url.toLocalFile();
    }
    return QString();
}

void openDropped(Quon3 &w, const QString &path)
{
    try {
        if (!w.askSaveChanges())
            return;
        rememberDocumentFolder(path);
        w.mainModule().OpenDocument(path);
    } catch (const std::exception &e) {
        // As a menu command: whatever fails inside, the program goes on.
        qCWarning(lcCommand, "opening the dropped file %s failed: %s", qUtf8Printable(path), e.what());
    }
}

// Files dropped from a file manager, on the window or on the editor (which would take
// them as text), open as Open does, after the save-changes question. Other drops go
// on to the editor.
class FileDrops : public QObject
{
public:
    explicit FileDrops(Quon3 &w) : QObject(&w), m_window(w)
    {
        w.setAcceptDrops(true);
        w.installEventFilter(this);
        w.editor().viewport()->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto *drag = static_cast<QDragMoveEvent *>(event);
            if (droppedFile(drag->mimeData()).isEmpty())
                break;
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
            return true;
        }
        case QEvent::Drop: {
            auto *drop = static_cast<QDropEvent *>(event);
            const QString path = droppedFile(drop->mimeData());
            if (path.isEmpty())
                break;
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
            // The file manager waits for the drop to end: the question comes after it.
            QMetaObject::invokeMethod(this, [this, path] { openDropped(m_window, path); }, Qt::QueuedConnection);
            return true;
        }
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    Quon3 &m_window;
};

} // namespace

void installFileDrops(Quon3 &window)
{
    new FileDrops(window);
}

} // namespace vorni
