// SPDX-License-Identifier: GPL-3.0-or-later
// The entry point of kelvaro-send's device-check module: DeviceDiagnosis
// behind a name without C++ mangling.

#include "port/DeviceCheckFindings.h"
#include "port/DeviceDiagnosis.h"

#include <cerrno>
#include <unistd.h>

// Runs the device diagnosis on one path and reduces it to text and flags for a caller that knows
// only this plain name. Both pointers must be valid, and the findings stay the caller's. The busy
// flag is only ever raised here, so it has to come in as false. A lock or holder counts only when
// it belongs to another process.
extern "C" Q_DECL_EXPORT void kelvaroDiagnoseDevice(const QString* path, int modemNumber,
                                                    kelvaro::DeviceCheckFindings* findings)
{
    kelvaro::DeviceDiagnosis::Options options;
    options.modemNumber = modemNumber;
    const kelvaro::DeviceDiagnosis d = kelvaro::DeviceDiagnosis::of(*path, options);
    findings->lines = d.text();
    // ENOTDIR means that a part of the path before the last is no folder, so the device cannot
    // exist there either.
    findings->missing = d.access.error == ENOENT || d.access.error == ENOTDIR;
    // Refused either on the way to the file, or by the device itself once it was found.
    findings->denied = d.access.error == EACCES ||
                       (d.access.error == 0 && d.access.characterDevice && !d.access.mayOpen);
    const qint64 me = ::getpid();
    for (const kelvaro::UucpLockInfo& lock : d.locks)
        if (lock.alive && lock.pid != me)
            findings->busy = true;
    if (d.holder && d.holder->pid != me)
        findings->busy = true;
}
