// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace kelvaro {

// How a send call ended, for a host that has more to say than the boxes:
// a command's exit status, a machine-readable record. The boxes the call
// shows are the same whatever the host.
struct CallResult
{
    enum class End {
        NotRun,         // RunSendCall() has not returned yet
        Completed,      // the message was keyed and the line hung up
        Declined,       // the port was held and the user chose not to close it
        SettingRefused, // a stored text for a command line was refused; no port opened
        PortFailure,    // a port operation or a stored number failed: errorCode
        StepFailed,     // a step's reply, time-out or missing data: step, failure
        Aborted,        // the abort button (or what stands for it)
    };
    enum class Step {
        None,
        ModemTest,         // dial step 1, "AT"
        AdditionalCommand, // dial step 2
        DialCentre,        // dial step 3
        Destination,       // connect step 1
        Setup,             // connect step 2
        Message,           // connect step 3
        LastStep,          // the end code
    };
    enum class Failure { None, NoAnswer, NoCarrier, Error, TimedOut, NoMessageData };

    End end = End::NotRun;
    Step step = Step::None;
    Failure failure = Failure::None;
    int errorCode = 0; // PortFailure: the code the box shows
    // PortFailure, Declined (who holds the port), or Completed without a
    // confirmed hang-up: the device and the system's reason, when known.
    QString errorDetail;
    QString errorHint; // PortFailure: what would let the user in (the group to join)

    // Every code of the message has been keyed and answered "OK": the
    // message centre may hold the message even if the call fails later.
    bool messageKeyed = false;
    // Completed: false when the device went away in the wait before the
    // hang-up, after the end code was answered; the line was not seen to drop.
    bool hangUpConfirmed = true;
    QString connectTime; // Completed: "mm:ss"
    // Completed: the bookkeeping after the hang-up.
    QString logPath;
    bool logWritten = false;
    bool recentWritten = false;
    // The recent list was written without its lock: another program held
    // it for the whole wait (SettingsStore::kUpdateLockWait).
    bool recentUnlocked = false;
    QString recentLockHeld; // recentUnlocked: the lock file that was held
};

} // namespace kelvaro
