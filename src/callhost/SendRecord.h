// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "call/CallResult.h"
#include "callhost/BoxJournal.h"
#include "callhost/PoolDevice.h"
#include "callhost/RecordingPort.h"
#include "message/TextFitting.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace kelvaro {

// What one run of kelvaro-send did, for --json: printed as one object on
// standard output when the run ends, whichever way it ends.
struct SendRecord
{
    bool dryRun = false;
    QString destination;
    int centreIndex = -1; // -1: no centre
    QString centreEntry;  // "北海道(030-77-161)"
    QString centreNumber; // "030-77-161"
    QString messageGiven; // as the command line or standard input gave it
    QString messageSent;  // after conversion (and fitting): what the call keys and logs
    // What fitting changed, when the text was fitted and not a page already.
    std::optional<TextFitting::Result> fitting;
    QString mode;      // "CHR" or "NUM" once the message was accepted
    QStringList codes; // the dial strings and the end marker

    QDateTime start; // invalid: no call was made
    QList<RecordingPort::Line> lines;
    QList<ShownBox> boxes;
    std::optional<ShownBox> box; // the box that told the end

    QString outcome; // "sent", "refused", "port-busy", "step-failed", ...
    QString refusal; // which check refused, for "refused"
    QString error;   // kelvaro-send's own explanation, when it has one
    int exitStatus = 0;
    int signal = 0;  // the call was ended by this signal
    CallResult call; // the call that decided the run's end
    // Every device tried, in the order tried, with what it came to.
    QList<PoolDevice> devices;
    bool hangUpKnown = false;
    qint64 hangUpMs = 0; // dry run: when the port would be closed

    QJsonObject toJson() const;

    // The step and failure names the record uses.
    static QString stepName(CallResult::Step step);
    static QString failureName(CallResult::Failure failure);
    // The step in words: "the modem test (AT)", "the end code", ...
    static QString stepPhrase(CallResult::Step step);
};

} // namespace kelvaro
