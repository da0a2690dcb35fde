// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "send/SendOptions.h"
#include "send/SendRecord.h"

#include <QString>
#include <memory>

class QTemporaryDir;
class QTextStream;

namespace kelvaro {

class ConsoleBoxes;
class SettingsStore;
struct SharedState;

// How a run ended: the exit status, the record, and the signal the
// process must die by when one ended the call.
struct SendOutcome
{
    int exitStatus = 0;
    int signal = 0;
    SendRecord record;
};

// One run of kelvaro-send after its options were read: the store's first
// run preparation, --save, the send request's checks and the send call
// itself (or its dry run), all through the same code as tonsend. The
// settings given for this run go into a copy of the store, so the store
// itself is never changed by them; the recent list is written to the
// store itself once the message was sent.
class SendCommand
{
public:
    // Status texts and boxes go to err; the dry run's listing to out.
    SendCommand(const SendOptions& options, QTextStream& out, QTextStream& err);
    ~SendCommand();

    // Sends the message (as given: converted here unless --exact) to the
    // destination number.
    SendOutcome send(const QString& destination, const QString& messageText);
    // --save without a message: stores the settings given and ends.
    SendOutcome saveOnly();

private:
    bool prepareStores(SendOutcome& outcome);
    bool saveOptions(SendOutcome& outcome);
    bool writeRunOptions(const QString& copy, SendOutcome& outcome);
    void finish(SendOutcome& outcome, int exitStatus, const QString& outcomeName,
                const QString& error = QString());
    void note(const QString& line);
    int centreIndex(const SettingsStore& store) const;
    void explainMessageRefusal(SendOutcome& outcome, const QString& given);
    void runDryCall(SendOutcome& outcome, SharedState& state);
    void runRealCall(SendOutcome& outcome, SharedState& state);
    void listDryRun(const SendRecord& record);

    const SendOptions& m_options;
    QTextStream& m_out;
    QTextStream& m_err;
    std::unique_ptr<ConsoleBoxes> m_boxes;
    std::unique_ptr<SettingsStore> m_store;   // the user's store
    std::unique_ptr<QTemporaryDir> m_scratch; // the copy of it and the dry run's log
    std::unique_ptr<SettingsStore> m_runStore;
};

} // namespace kelvaro
