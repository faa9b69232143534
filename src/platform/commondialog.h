#pragma once

#include "platform/platform.h"

#include <QList>
#include <QString>
#include <exception>

namespace vorni {

// Thrown by a Show... call that was cancelled while CancelError is on. It is the one
// way a caller learns of a cancel: hold a CancelErrorScope around the pick and let the
// throw end the command (Quon3::click takes it silently), or catch it where a cancel
// means something else. An empty FileName afterwards is no sign of a cancel.
class PickerCancelled : public std::exception
{
public:
    const char *what() const noexcept override { return "picker cancelled"; }
};

// CommonDialog1: the one shared file and colour picker. Its properties keep their
// values from one use to the next.
class CommonDialog
{
public:
    CommonDialog(PickerBackend &backend, QWidget *parent);

    QString FileName;
    QString FileTitle;
    // "desc|patterns|desc|patterns", patterns joined by ';'.
    QString Filter;
    // The folder a picker starts in when FileName is "" or names no folder.
    QString InitDir;
    qint32 Color = 0;
    // Off between commands: a stray cancel there returns and changes nothing.
    bool CancelError = false;

    // owner: the window the picker belongs to, the main window when none is given. A
    // topmost dialog that picks a file passes itself, so the picker is not hidden behind it.
    void ShowOpen(QWidget *owner = nullptr);
    void ShowSave();
    void ShowColor();

    // The "desc|patterns|..." string as the pickers' filters.
    static QList<FileFilter> parseFilter(const QString &filter);
    // The extension a save with this filter adds to a name typed without one: "htm"
    // for "*.htm;*.html", "" for "*.*".
    static QString defaultSuffix(const FileFilter &filter);
    // path with the filter's extension added when its file name has none.
    static QString withDefaultSuffix(const QString &path, const FileFilter &filter);
    // True when name matches one of the patterns, letter case ignored.
    static bool matchesPatterns(const QString &name, const QStringList &patterns);

private:
    void chosen(const std::optional<QString> &path);
    QString initialPath() const;

    PickerBackend &m_backend;
    QWidget *m_parent;
};

// Switches CancelError on for one command and off again on every way out of it.
class CancelErrorScope
{
public:
    explicit CancelErrorScope(CommonDialog &dialog) : m_dialog(dialog) { m_dialog.CancelError = true; }
    ~CancelErrorScope() { m_dialog.CancelError = false; }
    CancelErrorScope(const CancelErrorScope &) = delete;
    CancelErrorScope &operator=(const CancelErrorScope &) = delete;

private:
    CommonDialog &m_dialog;
};

} // namespace vorni
