#pragma once

// Putting a file's new bytes on disk so that no failure or kill damages the old ones,
// and the copies an interrupted write leaves behind.

#include <QByteArray>
#include <QList>
#include <QString>

namespace vorni {

// Replaces the file at path with bytes so that a failed write (no access, disk full,
// a folder in the way) or a kill leaves the old file byte for byte. Through a
// temporary file and a rename where that keeps the file's owner, group, mode and
// links; otherwise into the file itself, after a complete copy of the old one in the
// recovery folder (removed when the write has been checked). Throws
// FileError(WriteFailed) or FileError(NotRegularFile); the message names the cause.
void writeFileAtomically(const QString &path, const QByteArray &bytes);

// True when writeFileAtomically would write into the file itself.
bool needsInPlaceWrite(const QString &path);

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
};
QList<RecoveryCopy> findRecoveryCopies();
// Puts the old content back into the target and removes the copy. Throws FileError.
void restoreRecoveryCopy(const RecoveryCopy &copy);
void discardRecoveryCopy(const RecoveryCopy &copy);

} // namespace vorni
