#pragma once

// Putting a file's new bytes on disk so that no failure or kill damages the old ones,
// and the copies an interrupted write leaves behind.

#include "file/filestamp.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace vorni {

// Replaces the file at path with bytes so that a failed write (no access, disk full,
// a folder in the way) or a kill leaves the old file byte for byte. Through a
// temporary file and a rename where that keeps the file's owner, group, mode, links,
// extended attributes and ACL; otherwise into the file itself, after a complete copy
// of the old one in the recovery folder (removed when the write has been checked).
// Throws FileError(WriteFailed) or FileError(NotRegularFile); the message names the
// cause.
void writeFileAtomically(const QString &path, const QByteArray &bytes);

// True when the file's owner, group, links or folder make writeFileAtomically write
// into the file itself (it does too where a new file cannot be given an extended
// attribute of the old one, which shows only on trying).
bool needsInPlaceWrite(const QString &path);

// The moments of writeFileAtomically at which a test stops a child process, to kill it
// there rather than at a time it would have to guess.
enum class WritePoint {
    // In place: the copy of the old bytes and its record are made, no byte is written.
    CopyKept,
    // Some of the new bytes are written: into the file, or into the temporary file.
    Midway,
    // In place: all new bytes are written and read back; the copy is still there.
    Written,
    // Through a temporary file: it is whole, and not yet renamed over the file.
    TempWritten,
    // Through a temporary file: it has been renamed over the file.
    Replaced,
};
// Called at each of those points of every write from now on (none when hook is empty);
// Midway comes after midwayAt of the new bytes, half of them when negative.
void setWritePointHook(std::function<void(WritePoint)> hook, qint64 midwayAt = -1);

// Where the copies of files being written in place are kept: the user's cache folder
// unless set (tests point it at a folder of their own).
QString recoveryFolder();
void setRecoveryFolder(const QString &folder);

// The copy left by an in-place write that did not end.
struct RecoveryCopy
{
    QString target;   // the file that was being written
    QString copy;     // its complete old content
    QString record;   // names the target
    // The old bytes (the copy's) and the new ones that were being written; unknown in
    // the records of earlier versions, which name the target alone.
    std::optional<ContentKey> oldBytes;
    std::optional<ContentKey> newBytes;
};
QList<RecoveryCopy> findRecoveryCopies();

// What the target of a copy holds now: the old bytes (no byte was written), the new
// ones (the write ended, only the copy was left), or neither.
enum class RecoveryState { Untouched, Finished, Torn };
RecoveryState recoveryStateOf(const RecoveryCopy &copy);
// Puts the old content back into the target and removes the copy. Throws FileError;
// a copy that is not the old bytes recorded is never written.
void restoreRecoveryCopy(const RecoveryCopy &copy);
// Where keepRecoveryCopy puts the copy: beside the target, as its name with ".bak"
// (".bak2", ... where taken), when its folder takes a new file; else where it is.
QString keptCopyPlace(const RecoveryCopy &copy);
// Leaves the target as it is, puts the copy at place (never over another file) and
// forgets the record. Throws FileError; the copy and record then stay as they were.
void keepRecoveryCopy(const RecoveryCopy &copy, const QString &place);
void discardRecoveryCopy(const RecoveryCopy &copy);

} // namespace vorni
