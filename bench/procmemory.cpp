/*
 * Reads memory figures from the text of Linux's /proc status files and resets the peak counter of
 * this process.
 */
#include "procmemory.h"

#include <QByteArray>
#include <QFile>
#include <malloc.h>

namespace vorni::bench {

qint64 statusKb(const char *field, qint64 pid)
{
    QFile status(pid ? QStringLiteral("/proc/%1/status").arg(pid) : QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // The colon makes the whole field name match. From "VmHWM:   5120 kB" the steps below leave
    // "5120 kB", then 5120, which statusMb() turns into 5.
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

double statusMb(const char *field, qint64 pid)
{
    const qint64 kb = statusKb(field, pid);
    return kb < 0 ? -1 : double(kb) / 1024;
}

bool resetPeak()
{
    malloc_trim(0);
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

} // namespace vorni::bench
