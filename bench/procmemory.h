#pragma once

#include <QtGlobal>

namespace vorni::bench {

// A field of a process's /proc status (VmRSS, VmHWM...) in kB, or -1 where it cannot
// be read; pid 0 is this process.
qint64 statusKb(const char *field, qint64 pid = 0);
// The same in MB.
double statusMb(const char *field, qint64 pid = 0);

// From here on this process's peak (VmHWM) counts from what is resident now, the
// memory freed by the cases before given back first, so that what is measured next
// cannot reuse it unseen. False where the kernel cannot reset it (before Linux 4.0).
bool resetPeak();

} // namespace vorni::bench
