// SPDX-License-Identifier: GPL-3.0-or-later
#include "port/DeviceDiagnosis.h"

#include "port/UdevRule.h"

#include <QFileInfo>
#include <sys/sysmacros.h>

namespace kelvaro {

// Collects what can be learned of a serial device without opening it, then words it as report
// lines. of() goes from the path to access rights, lock files, holder, udev and ModemManager, and
// the holder and udev lookups depend on DeviceAccess having found a character device. text() words
// the stored results in a fixed order and leaves out or replaces the lines whose lookup gave
// nothing. A lock's process name is the exception: lockLine() gets it through
// PortHolder::fromLock(), which reads /proc when text() is called.
DeviceDiagnosis DeviceDiagnosis::of(const QString& path, const Options& options)
{
    DeviceDiagnosis d;
    d.path = path;
    const QFileInfo info(path);
    if (info.isSymLink()) {
        const QString real = info.canonicalFilePath();
        // canonicalFilePath() is empty for a dangling link; the link's own target then still shows
        // where it was meant to lead.
        d.target = real.isEmpty() ? info.symLinkTarget() : real;
    }
    d.access = DeviceAccess::of(path);
    d.lockFilesLookedAt = UucpLock::lockPathsFor(path, options.lockFolders);
    // Paths that yield no lock are skipped here but stay in lockFilesLookedAt, which text() prints
    // when no lock is found.
    for (const QString& lock : d.lockFilesLookedAt)
        if (const std::optional<UucpLockInfo> found = UucpLock::read(lock))
            d.locks << *found;
    // Device numbers identify a udev device only for a character device; otherwise holder, udev
    // and the rule stay empty.
    if (d.access.error == 0 && d.access.characterDevice) {
        d.holder = PortHolder::find(path);
        d.udev = UdevDevice::of(::makedev(d.access.major, d.access.minor));
    }
    if (d.udev)
        d.udevRule = UdevRule::linesFor(d.udev->properties, options.modemNumber);
    // Left empty when not asked, so text() prints no ModemManager line rather than "not running".
    if (options.askModemManager)
        d.modemManager = ModemManagerPresence::look(options.systemBusAddress);
    return d;
}

namespace {

// Words one lock file. With pid 4242 alive, running as minicom and the file owned by me, the part
// after the path is "process 4242 (minicom), alive".
QString lockLine(const UucpLockInfo& lock, const QString& me)
{
    QString said;
    if (lock.pid > 0)
        said = PortHolder::fromLock(lock).processText() +
               (lock.alive ? QStringLiteral(", alive") : QStringLiteral(", stale (it is gone)"));
    else
        said = lock.alive ? QStringLiteral("names no process yet (being written)")
                          : QStringLiteral("names no process, stale");
    const QString owner = DeviceAccess::userName(lock.owner);
    // The owner is named only when it is not the user running the check.
    if (owner != me)
        said += QStringLiteral(", left by ") + owner;
    // Both values go into one arg() call, so a "%2" inside the path is not taken for a
    // placeholder.
    return QStringLiteral("lock: %1: %2").arg(lock.path, said);
}

} // namespace

QStringList DeviceDiagnosis::text() const
{
    QStringList lines;
    QString device = QStringLiteral("device: ") + path;
    if (!target.isEmpty())
        device += QStringLiteral(" -> ") + target;
    if (access.error != 0)
        device += QStringLiteral(": ") + qt_error_string(access.error);
    else if (!access.characterDevice)
        device += QStringLiteral(": not a character device");
    else
        device += QStringLiteral(" (character device %1,%2)").arg(access.major).arg(access.minor);
    lines << device;

    if (access.error == 0) {
        lines << QStringLiteral("permissions: ") + access.permissionsText();
        if (access.mayOpen) {
            lines << QStringLiteral("access: %1 may open it").arg(access.user);
        } else {
            const QString hint = access.hint();
            lines << QStringLiteral("access: %1 may not open it").arg(access.user) +
                         (hint.isEmpty() ? QString() : QStringLiteral("; ") + hint);
        }
    }

    if (locks.isEmpty())
        lines << QStringLiteral("lock: none (") + lockFilesLookedAt.join(QStringLiteral(", ")) +
                     u')';
    for (const UucpLockInfo& lock : locks)
        lines << lockLine(lock, access.user);
    // PortHolder::find() tries flock() before open descriptors, and both get this wording.
    if (holder)
        lines << QStringLiteral("holder: ") + holder->processText() +
                     QStringLiteral(" has it open");

    if (modemManager) {
        QString said;
        // None also covers a bus that gave no valid reply.
        switch (modemManager->bus) {
        case ModemManagerPresence::Bus::None:
            said = QStringLiteral("no system bus");
            break;
        case ModemManagerPresence::Bus::Registered:
            said = QStringLiteral("running");
            break;
        case ModemManagerPresence::Bus::Absent:
            said = QStringLiteral("not running");
            break;
        }
        // The pid comes from /proc, not the bus, so "no system bus (process 812)" is possible, and
        // running() is then true.
        if (modemManager->pid > 0)
            said += QStringLiteral(" (process %1)").arg(modemManager->pid);
        if (modemManager->running()) {
            if (!udev)
                said += QStringLiteral("; it does not see this device");
            else if (udev->ignoredByModemManager)
                said += QStringLiteral("; it ignores this device (ID_MM_DEVICE_IGNORE)");
            else
                said += QStringLiteral("; it may probe this device");
        }
        lines << QStringLiteral("ModemManager: ") + said;
    }

    // Everything below dereferences udev, so this return has to stay ahead of it.
    if (!udev) {
        lines << QStringLiteral("udev: not a udev device");
        return lines;
    }
    QStringList found;
    // Empty values are dropped: with no vendor, model X and serial 12 the line reads "udev: model
    // X, serial 12".
    for (const auto& [label, value] :
         {std::pair{QStringLiteral("vendor"), udev->vendor()},
          std::pair{QStringLiteral("model"), udev->model()},
          std::pair{QStringLiteral("serial"), udev->property(QStringLiteral("ID_SERIAL_SHORT"))}})
        if (!value.isEmpty())
            found << label + u' ' + value;
    lines << QStringLiteral("udev: ") + (found.isEmpty()
                                             ? QStringLiteral("no vendor, model or serial known")
                                             : found.join(QStringLiteral(", ")));
    const QString byId = udev->byIdLink();
    lines << QStringLiteral("udev: by-id ") + (byId.isEmpty() ? QStringLiteral("none") : byId);
    for (const QString& line : udevRule)
        lines << QStringLiteral("udev rule: ") + line;
    return lines;
}

} // namespace kelvaro
