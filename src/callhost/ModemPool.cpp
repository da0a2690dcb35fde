// SPDX-License-Identifier: GPL-3.0-or-later
#include "callhost/ModemPool.h"

#include "call/Clock.h"
#include "call/PortErrorCodes.h"
#include "call/SendCall.h"
#include "callhost/DeviceHealth.h"
#include "callhost/SendRecord.h"

#include <algorithm>

namespace kelvaro {

namespace {

using std::chrono::milliseconds;

// Runs one send call over a list of devices until an end settles the run. run() takes the order
// from order(), sets m_current for the port to open and starts the call; noteAttempt() then
// records the result, tells the front and stores or clears a rest, while kindOf() decides whether
// to go on. Devices that were busy are collected for another round after a pause. interrupt() can
// arrive during a call or a pause, so m_interrupted is looked at after both.
constexpr milliseconds kBusyRetry{500};

// What a call's end means for the rest of the run.
enum class Kind {
    Sent,
    Stop,        // the run ends here: keyed, interrupted, or nothing a device can mend
    Failed,      // the call failed before the message was keyed: the next device
    Busy,        // held by another program: the next, and again while waiting
    Unavailable, // missing, denied, cannot be opened: the next
};

// Sorts an end by whether another device may still be tried. messageKeyed is the dividing line:
// before it a failure can move on, after it the run has to end, or the message could go out twice.
Kind kindOf(const CallResult& result)
{
    switch (result.end) {
    case CallResult::End::Completed:
        return Kind::Sent;
    case CallResult::End::Declined:
        return Kind::Busy;
    case CallResult::End::PortFailure:
        // Asked before the error code, because a port that fails after keying looks the same by
        // its code as one that fails earlier.
        if (result.messageKeyed)
            return Kind::Stop;
        switch (portFailureKind(result.errorCode)) {
        case PortFailureKind::CannotBeUsed:
            return Kind::Unavailable;
        case PortFailureKind::FailedInUse:
            return Kind::Failed;
        case PortFailureKind::InUse: // a held port ends the call as declined
        case PortFailureKind::NotAPortCode:
            // A stored number out of range, a fault of the program.
            return Kind::Stop;
        }
        return Kind::Stop;
    case CallResult::End::StepFailed:
        // Missing message data would be missing on the next device too, so it ends the run even
        // though nothing was keyed.
        if (result.messageKeyed || result.failure == CallResult::Failure::NoMessageData)
            return Kind::Stop;
        return Kind::Failed;
    case CallResult::End::NotRun:
    case CallResult::End::SettingRefused:
    case CallResult::End::Aborted:
        break;
    }
    return Kind::Stop;
}

// Which of two ends tells more of the run: a call that ran over a busy
// device over one that could not be used; the later of two alike.
int weightOf(Kind kind)
{
    // With one device missing (0), one failed (2) and one busy (1), the run reports the failed
    // call, whatever the order they came in.
    switch (kind) {
    case Kind::Unavailable:
        return 0;
    case Kind::Busy:
        return 1;
    case Kind::Failed:
        return 2;
    case Kind::Sent:
    case Kind::Stop:
        break;
    }
    return 3;
}

} // namespace

// Yes/No boxes are answered here without reaching the front; other boxes go on to it, and its
// answer is returned unchanged.
qint16 ModemPool::CallBoxes::show(const QString& title, const QString& text, BoxIcon icon,
                                  BoxButtons buttons)
{
    // The call's one question: close the port another program holds? The
    // pool never takes a port from another program; it moves on.
    if (buttons == BoxButtons::YesNo)
        return kAnswerNo;
    return m_inner.show(title, text, icon, buttons);
}

ModemPool::ModemPool(Options options, Parts parts)
    : m_options(std::move(options)), m_parts(std::move(parts)), m_callBoxes(m_parts.boxes)
{
    // An empty list would let run() end without making a call. One empty name gives one ordinary
    // call, and noteAttempt() keeps no rest for it.
    if (m_options.devices.isEmpty())
        m_options.devices << QString(); // the port's own device
}

QStringList ModemPool::order() const
{
    QStringList devices = m_options.devices;
    if (!m_parts.health || m_options.rest <= milliseconds::zero())
        return devices;
    const auto resting = m_parts.health->resting(m_parts.clock.now().toUTC());
    // The stable partition keeps the given order within both groups: A, B, C with A resting
    // becomes B, C, A. A resting device is moved back, not dropped, so it is still tried when the
    // others cannot send.
    std::stable_partition(devices.begin(), devices.end(),
                          [&resting](const QString& device) { return !resting.contains(device); });
    return devices;
}

void ModemPool::notify(Notice notice, const QString& text) const
{
    if (m_parts.notify)
        m_parts.notify(notice, text);
}

PoolDevice& ModemPool::entryOf(const QString& device)
{
    // A device tried again in a later round finds its first entry, so the result holds one entry
    // for a name. The reference returned holds only until the next append to m_devices.
    for (PoolDevice& entry : m_devices)
        if (entry.device == device)
            return entry;
    m_devices.append(PoolDevice{device, {}, {}, {}, {}, {}});
    return m_devices.last();
}

QString ModemPool::outcomeOf(const CallResult& result)
{
    switch (result.end) {
    case CallResult::End::Completed:
        return QStringLiteral("sent");
    case CallResult::End::Declined:
        return QStringLiteral("busy");
    case CallResult::End::PortFailure:
        // The exact codes are asked for before the broader CannotBeUsed group, so that a missing
        // or denied device keeps its own word.
        if (result.errorCode == kPortInvalid)
            return QStringLiteral("missing");
        if (result.errorCode == kPortNoAccess)
            return QStringLiteral("denied");
        if (portFailureKind(result.errorCode) == PortFailureKind::CannotBeUsed)
            return QStringLiteral("unusable");
        if (result.errorCode == kPortDeviceLost)
            return QStringLiteral("gone");
        return QStringLiteral("port-failure");
    case CallResult::End::StepFailed:
        return SendRecord::failureName(result.failure);
    case CallResult::End::SettingRefused:
        return QStringLiteral("refused");
    case CallResult::End::Aborted:
        return QStringLiteral("aborted");
    case CallResult::End::NotRun:
        break;
    }
    return QStringLiteral("not-run");
}

QString ModemPool::restReason(const CallResult& result)
{
    // Carries its own separator, so a reason without a detail does not end in a stray colon.
    const QString detail =
        result.errorDetail.isEmpty() ? QString() : QStringLiteral(": ") + result.errorDetail;
    switch (result.end) {
    case CallResult::End::Completed:
        // Lost in the last wait: the message went, the device did not stay.
        return result.hangUpConfirmed ? QString()
                                      : QStringLiteral("gone before the hang-up") + detail;
    case CallResult::End::StepFailed:
        if (result.failure == CallResult::Failure::NoAnswer)
            return result.step == CallResult::Step::ModemTest
                       ? QStringLiteral("no answer to AT")
                       : QStringLiteral("no OK to an additional command");
        if (result.failure == CallResult::Failure::Error)
            return QStringLiteral("ERROR to ") + SendRecord::stepPhrase(result.step);
        // NO CARRIER and a time-out point at the line or the centre.
        return QString();
    case CallResult::End::PortFailure:
        switch (result.errorCode) {
        case kPortDeviceLost:
            return QStringLiteral("gone during the call") + detail;
        case kPortWriteFailed:
        case kPortReadFailed:
            return QString::fromLatin1(portErrorMeaning(result.errorCode)) +
                   QStringLiteral(" during the call") + detail;
        // A port that is missing or denied gives no reason here, so it gets no rest and keeps its
        // place in the order.
        default:
            return QString();
        }
    case CallResult::End::NotRun:
    case CallResult::End::Declined:
    case CallResult::End::SettingRefused:
    case CallResult::End::Aborted:
        break;
    }
    return QString();
}

void ModemPool::noteAttempt(const QString& device, const CallResult& result)
{
    // Outcome and detail are overwritten on a retry, so the entry tells of the last attempt; its
    // stale locks add up over the rounds.
    PoolDevice& entry = entryOf(device);
    entry.outcome = outcomeOf(result);
    entry.detail = result.errorDetail;
    if (m_parts.staleLocks) {
        for (const StaleLock& lock : m_parts.staleLocks()) {
            // A busy device is opened again in each round and the same lock file may be reported
            // again; comparing by file name tells it once.
            const bool known =
                std::any_of(entry.staleLocks.begin(), entry.staleLocks.end(),
                            [&lock](const StaleLock& seen) { return seen.file == lock.file; });
            if (known)
                continue;
            entry.staleLocks << lock;
            notify(Notice::Device,
                   QStringLiteral("%1: a lock file of %2, which is gone, was passed over%3")
                       .arg(lock.file,
                            lock.pid > 0 ? QStringLiteral("process %1").arg(lock.pid)
                                         : QStringLiteral("no process"),
                            lock.removed ? QStringLiteral(" and removed")
                                         : QStringLiteral(" (it may not be removed)")));
        }
    }

    const QString name = m_parts.portName ? m_parts.portName() : QString();
    // Read once for both notices below, which share m_told: a device gets one busy or denied line
    // in a run. Without it, a wait with a retry every half second would repeat the line each time.
    const bool firstWord = !m_told.contains(device);
    if (result.end == CallResult::End::Declined && firstWord) {
        m_told.insert(device);
        notify(Notice::Device,
               QStringLiteral("%1 is busy: %2")
                   .arg(name.isEmpty() ? QStringLiteral("the port") : name,
                        result.errorDetail.isEmpty() ? device : result.errorDetail));
    }
    if (result.end == CallResult::End::PortFailure && result.errorCode == kPortNoAccess &&
        !result.errorHint.isEmpty() && firstWord) {
        m_told.insert(device);
        notify(Notice::Device, QStringLiteral("%1: %2").arg(device, result.errorHint));
    }

    // The empty name stands for the port's own device, which has no name to keep a rest under.
    if (!m_parts.health || m_options.rest <= milliseconds::zero() || device.isEmpty())
        return;
    const QDateTime now = m_parts.clock.now().toUTC();
    const QString reason = restReason(result);
    // Three ways from here. A reason sets a rest, so with ten minutes a failure at 12:00 rests the
    // device until 12:10. A completed call without a reason passes an empty rest, which clears an
    // earlier one. Another end without a reason returns and leaves the stored state as it was.
    std::optional<DeviceHealth::Rest> rest;
    if (!reason.isEmpty())
        rest = DeviceHealth::Rest{now.addMSecs(m_options.rest.count()), reason};
    else if (result.end != CallResult::End::Completed)
        return;
    // Without a rest, a completed call: it works again, no longer last.
    if (!m_parts.health->update(device, rest, now)) {
        notify(Notice::Device, QStringLiteral("the modem pool's state cannot be kept: ") +
                                   m_parts.health->lastError());
        return;
    }
    // Reached only after the update succeeded, so the entry does not report a rest that was not
    // kept.
    if (rest) {
        entry.restingUntil = rest->until;
        entry.restReason = reason;
    }
}

ModemPool::Result ModemPool::run(SendCall& call)
{
    Result run;
    m_devices.clear();
    m_told.clear();
    m_interrupted = false;
    QStringList pending = order();
    // Below the lowest weight, so the first call made always fills run.call.
    int decidingWeight = -1;
    bool waiting = false;
    QDateTime deadline;

    for (;;) {
        QStringList busy;
        for (const QString& device : pending) {
            if (m_interrupted)
                break;
            // Has to be set before the call starts, since the port asks currentDevice() for what
            // to open.
            m_current = device;
            // Set only while the call runs: interrupt() uses it to choose between aborting the
            // call and ending the pause.
            m_call = &call;
            call.RunSendCall();
            m_call = nullptr;
            const CallResult& result = call.result();
            noteAttempt(device, result);
            const Kind kind = kindOf(result);
            // An equal weight replaces the earlier result, so of two busy devices the later is
            // reported; a missing device after a busy one changes nothing.
            if (weightOf(kind) >= decidingWeight) {
                decidingWeight = weightOf(kind);
                run.call = result;
            }
            // The flag counts here as well, because an interrupted call may still end as Failed or
            // Busy, which would otherwise lead to the next device.
            if (kind == Kind::Sent || kind == Kind::Stop || m_interrupted) {
                run.devices = m_devices;
                return run;
            }
            if (kind == Kind::Busy)
                busy << device;
        }
        if (busy.isEmpty() || m_options.portWait <= milliseconds::zero() || m_interrupted)
            break;
        const QDateTime now = m_parts.clock.now();
        // The deadline is set once, after the first full round, and later rounds share it; the
        // time of that first round is not counted.
        if (!waiting) {
            waiting = true;
            deadline = now.addMSecs(m_options.portWait.count());
            notify(Notice::Waiting,
                   QStringLiteral("%1; trying again every %2 s for up to %3 s")
                       .arg(m_options.devices.size() > 1 ? QStringLiteral("no device is free")
                                                         : QStringLiteral("the port is busy"))
                       .arg(kBusyRetry.count() / 1000.0)
                       .arg(m_options.portWait.count() / 1000.0));
        }
        // With a port wait of 1200 ms and calls that take no time, the pauses are 500, 500 and 200
        // ms. A last round follows at the deadline, then nothing remains and the loop ends.
        const qint64 remaining = now.msecsTo(deadline);
        if (remaining <= 0)
            break;
        m_parts.wait.pause(std::min(kBusyRetry, milliseconds(remaining)));
        if (m_interrupted)
            break;
        // Only the busy devices are tried again; those that failed or could not be used are out
        // for this run.
        pending = busy;
    }
    run.devices = m_devices;
    return run;
}

void ModemPool::interrupt()
{
    // Set before the abort is pressed, so run() sees it however the call then ends.
    m_interrupted = true;
    if (m_call)
        m_call->Command2_Click();
    else
        m_parts.wait.stop();
}

} // namespace kelvaro
