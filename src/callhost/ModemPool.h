// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "boxes/Boxes.h"
#include "call/CallResult.h"
#include "callhost/PoolDevice.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>

namespace kelvaro {

class Clock;
class DeviceHealth;
class SendCall;

// One message on the first device of a list that can send it. The pool
// runs the send call once per device, in the order given but with resting
// devices last, and reads how each call ended:
// - a device that is busy, missing, denied or cannot be opened is left for
//   the next at once (the call's question whether to close a busy port is
//   answered "no" here, unasked);
// - a call that failed before the message was keyed moves on to the next;
// - once the message was keyed (CallResult::messageKeyed), the run ends as
//   it does with one device: a second modem never pages what may already
//   have arrived.
// With a port wait, a run whose devices were all busy (or missing) tries
// the busy ones again every half second until one frees or the time is up.
// A device that failed in a way that points at the modem (no answer to AT,
// ERROR, gone during the call) rests for the rest time. The call's own
// rules stay in SendCall: the pool only hands out the device the port
// opens next.
class ModemPool
{
public:
    // How the pool waits between two rounds over busy devices.
    class Wait
    {
    public:
        virtual ~Wait() = default;
        // Returns after the time, or at once after stop().
        virtual void pause(std::chrono::milliseconds length) = 0;
        virtual void stop() = 0;
    };
    // What the pool says while it runs, for the front to print at once.
    enum class Notice {
        Device,  // a busy or denied device, a stale lock passed over
        Waiting, // every device is busy, and the pool waits for one
    };
    using Notify = std::function<void(Notice, const QString&)>;

    struct Parts
    {
        Boxes& boxes; // the call's boxes go on to these
        const Clock& clock;
        Wait& wait;
        DeviceHealth* health = nullptr; // null: no resting
        Notify notify;
        // "COM1": the port the call was asked for, for the busy notice.
        std::function<QString()> portName;
        // The lock files of dead processes the last opening passed over.
        std::function<QList<StaleLock>()> staleLocks;
    };
    struct Options
    {
        QStringList devices;
        std::chrono::milliseconds portWait{0};
        std::chrono::milliseconds rest{0};
    };

    ModemPool(Options options, Parts parts);

    // The boxes to give the call.
    Boxes& callBoxes() { return m_callBoxes; }
    // The device the port is to open now.
    QString currentDevice() const { return m_current; }
    // The devices in the order they are tried: as given, resting ones last.
    QStringList order() const;

    struct Result
    {
        CallResult call; // the call that decides the run's end
        QList<PoolDevice> devices;
    };
    Result run(SendCall& call);
    // Ends the run: presses the call's abort, or ends the wait for a device.
    void interrupt();

    // How a call's end is told for its device ("busy", "gone", ...).
    static QString outcomeOf(const CallResult& result);
    // Why the device rests after such a call; "" when it does not.
    static QString restReason(const CallResult& result);

private:
    class CallBoxes : public Boxes
    {
    public:
        explicit CallBoxes(Boxes& inner) : m_inner(inner) {}
        qint16 show(const QString& title, const QString& text, BoxIcon icon,
                    BoxButtons buttons) override;

    private:
        Boxes& m_inner;
    };

    void notify(Notice notice, const QString& text) const;
    PoolDevice& entryOf(const QString& device);
    void noteAttempt(const QString& device, const CallResult& result);

    Options m_options;
    Parts m_parts;
    CallBoxes m_callBoxes;
    QString m_current;
    SendCall* m_call = nullptr; // while a call runs
    bool m_interrupted = false;
    QList<PoolDevice> m_devices;
    QSet<QString> m_told; // devices whose busy or denied line was said
};

} // namespace kelvaro
