// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "callhost/ModemPool.h"
#include "callhost/SendOutcome.h"

#include <QString>
#include <functional>
#include <memory>

namespace kelvaro {

class Boxes;
class BoxJournal;
class CallView;
class Clock;
class Interruptions;
class RunPreparation;
class SettingsStore;
struct CallSettings;
struct RunOptions;
struct SharedState;

// What a front gives the headless host: its boxes, a view of the call's
// status texts on the clock the call runs on, what interrupts a real call
// (may be null), and where the modem pool's notices go as they happen (a
// busy device, the wait for one; may be empty).
struct HostFront
{
    Boxes& boxes;
    std::function<std::unique_ptr<CallView>(const Clock& clock, bool dryRun)> view;
    Interruptions* interruptions = nullptr;
    ModemPool::Notify notify;
};

// One run of the send call without a window, after the options were read:
// the store's preparation, --save, the send request's checks and the send
// call itself (or its dry run), all through the same code as tonsend. The
// settings given for this run are read on top of the store and never
// written to it; a real call keeps its recent list and send log, a dry
// run keeps nothing. It prints nothing: the outcome carries the record
// and the notes for the front to tell.
class HeadlessCall
{
public:
    HeadlessCall(const RunOptions& options, HostFront front);
    ~HeadlessCall();

    // Sends the message (as given: converted here unless --exact, then
    // fitted with --fit) to the destination number.
    SendOutcome send(const QString& destination, const QString& messageText);
    // --save without a message: stores the settings given and ends.
    SendOutcome saveOnly();

private:
    bool prepare(SendOutcome& outcome);
    void finish(SendOutcome& outcome, int exitStatus, const QString& outcomeName,
                const QString& error = QString());
    int centreIndex(const CallSettings& settings) const;
    QString explainMessageRefusal(const QString& given) const;
    void runDryCall(SendOutcome& outcome, SharedState& state, const CallSettings& settings);
    void runRealCall(SendOutcome& outcome, SharedState& state, const CallSettings& settings,
                     const QStringList& devices);

    const RunOptions& m_options;
    HostFront m_front;
    std::unique_ptr<BoxJournal> m_boxes;
    std::unique_ptr<SettingsStore> m_store; // the user's store
    std::unique_ptr<RunPreparation> m_preparation;
};

} // namespace kelvaro
