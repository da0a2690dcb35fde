// SPDX-License-Identifier: GPL-3.0-or-later
#include "callhost/SendRecord.h"

#include "call/CallResult.h"
#include "core/EscapedText.h"

#include <QJsonArray>
#include <csignal>

namespace kelvaro {

namespace {

// Turns the record of a run into one JSON object and gives the fixed words for the call's steps
// and failures. toJson() passes the fields through small helpers: empty text becomes null,
// milliseconds become seconds, a box becomes an object of its own. It only reads the record, so it
// works for a run that ended at any point; what never happened shows as null, an empty list or the
// field's starting value.
QJsonValue textOrNull(const QString& text)
{
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

// Divides as a double to keep the fraction: 1500 ms gives 1.5, where an integer division would
// give 1.
double seconds(qint64 ms)
{
    return static_cast<double>(ms) / 1000.0;
}

QJsonObject boxObject(const ShownBox& box)
{
    // A box quotes a refused character as it was; its line breaks stay CR.
    return {{QStringLiteral("title"), escapedText(box.title)},
            {QStringLiteral("text"), escapedText(box.text, QChar(u'\r'))}};
}

// A signal without a name here is written as its digits, so the text is not empty for any number.
QString signalName(int number)
{
    switch (number) {
    case SIGINT:
        return QStringLiteral("SIGINT");
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    case SIGHUP:
        return QStringLiteral("SIGHUP");
    default:
        return QString::number(number);
    }
}

} // namespace

// These words go into the JSON record, where a script may compare them, so changing one changes
// the output format. None leaves the switch and gives an empty string, which toJson() turns into
// null.
QString SendRecord::stepName(CallResult::Step step)
{
    switch (step) {
    case CallResult::Step::None:
        break;
    case CallResult::Step::ModemTest:
        return QStringLiteral("modem-test");
    case CallResult::Step::AdditionalCommand:
        return QStringLiteral("additional-command");
    case CallResult::Step::DialCentre:
        return QStringLiteral("dial-centre");
    case CallResult::Step::Destination:
        return QStringLiteral("destination");
    case CallResult::Step::Setup:
        return QStringLiteral("setup");
    case CallResult::Step::Message:
        return QStringLiteral("message");
    case CallResult::Step::LastStep:
        return QStringLiteral("last-step");
    }
    // With no default label above, a compiler can warn when a new step is not handled.
    return QString();
}

// Words for use inside a sentence, not for the record. None gives a general phrase instead of an
// empty string, so that the sentence around it still reads whole.
QString SendRecord::stepPhrase(CallResult::Step step)
{
    switch (step) {
    case CallResult::Step::ModemTest:
        return QStringLiteral("the modem test (AT)");
    case CallResult::Step::AdditionalCommand:
        return QStringLiteral("an additional command");
    case CallResult::Step::DialCentre:
        return QStringLiteral("the dial of the message centre");
    case CallResult::Step::Destination:
        return QStringLiteral("the destination number");
    case CallResult::Step::Setup:
        return QStringLiteral("the setup codes");
    case CallResult::Step::Message:
        return QStringLiteral("the message codes");
    case CallResult::Step::LastStep:
        return QStringLiteral("the end code");
    case CallResult::Step::None:
        break;
    }
    return QStringLiteral("a step of the call");
}

// As with stepName(), None gives an empty string and so null in the record.
QString SendRecord::failureName(CallResult::Failure failure)
{
    switch (failure) {
    case CallResult::Failure::None:
        break;
    case CallResult::Failure::NoAnswer:
        return QStringLiteral("no-answer");
    case CallResult::Failure::NoCarrier:
        return QStringLiteral("no-carrier");
    case CallResult::Failure::Error:
        return QStringLiteral("error");
    case CallResult::Failure::TimedOut:
        return QStringLiteral("timed-out");
    case CallResult::Failure::NoMessageData:
        return QStringLiteral("no-message-data");
    }
    return QString();
}

// Each key but hangUpAt is set on every run, with null where a value does not apply, so a reader
// can count on finding it. QJsonObject sorts its keys, so the order of these assignments does not
// show in the output.
QJsonObject SendRecord::toJson() const
{
    QJsonObject o;
    o[QStringLiteral("dryRun")] = dryRun;
    // A value that came from outside, or quotes it (the number, the message,
    // a reason, a path) holds the escape, not the control character,
    // whatever prints it later.
    o[QStringLiteral("destination")] = escapedText(destination);
    // Index 0 is a centre like the others, so the test is for a negative index and not for zero.
    // Without a centre the whole object is null, not an object with empty fields.
    if (centreIndex >= 0)
        o[QStringLiteral("centre")] = QJsonObject{{QStringLiteral("index"), centreIndex},
                                                  {QStringLiteral("entry"), centreEntry},
                                                  {QStringLiteral("number"), centreNumber}};
    else
        o[QStringLiteral("centre")] = QJsonValue(QJsonValue::Null);
    o[QStringLiteral("messageGiven")] = escapedText(messageGiven);
    o[QStringLiteral("message")] = escapedText(messageSent);
    // A default-made QJsonValue is null, which is how the optional values here and below are
    // written when they are absent.
    o[QStringLiteral("fitted")] = fitting ? QJsonValue(fitting->toJson()) : QJsonValue();
    o[QStringLiteral("mode")] = textOrNull(mode);
    o[QStringLiteral("codes")] = QJsonArray::fromStringList(codes);

    // A local time would be written without its offset. Converted to a fixed offset first, the
    // same moment carries it, as in "+09:00", and can be compared across time zones.
    o[QStringLiteral("start")] =
        start.isValid()
            ? QJsonValue(start.toOffsetFromUtc(start.offsetFromUtc()).toString(Qt::ISODateWithMs))
            : QJsonValue();
    QJsonArray lineArray;
    for (const RecordingPort::Line& line : lines)
        lineArray.append(QJsonObject{{QStringLiteral("at"), seconds(line.atMs)},
                                     {QStringLiteral("line"), line.line},
                                     {QStringLiteral("reply"), line.reply}});
    o[QStringLiteral("lines")] = lineArray;
    // The key is left out when the time is not known: hangUpMs is then still 0 and would read as a
    // hang-up at the very start.
    if (hangUpKnown)
        o[QStringLiteral("hangUpAt")] = seconds(hangUpMs);

    // Written as a string even when empty, unlike refusal and error, whose empty text becomes
    // null.
    o[QStringLiteral("outcome")] = outcome;
    o[QStringLiteral("exitStatus")] = exitStatus;
    o[QStringLiteral("refusal")] = textOrNull(refusal);
    o[QStringLiteral("error")] = textOrNull(escapedText(error));
    // Zero means that no signal ended the call, and gives null.
    o[QStringLiteral("signal")] = signal ? QJsonValue(signalName(signal)) : QJsonValue();
    o[QStringLiteral("step")] = textOrNull(stepName(call.step));
    o[QStringLiteral("failure")] = textOrNull(failureName(call.failure));
    // Code 0 counts as no error and becomes null, not the number 0.
    o[QStringLiteral("errorCode")] = call.errorCode ? QJsonValue(call.errorCode) : QJsonValue();
    o[QStringLiteral("errorDetail")] = textOrNull(escapedText(call.errorDetail));
    o[QStringLiteral("messageKeyed")] = call.messageKeyed;
    o[QStringLiteral("hangUpConfirmed")] = call.hangUpConfirmed;
    o[QStringLiteral("connectTime")] = textOrNull(call.connectTime);

    o[QStringLiteral("box")] = box ? QJsonValue(boxObject(*box)) : QJsonValue();
    QJsonArray boxArray;
    for (const ShownBox& shown : boxes)
        boxArray.append(boxObject(shown));
    o[QStringLiteral("boxes")] = boxArray;

    // The devices come from the command line or the store, a holder's name
    // from /proc: outside text, escaped like the rest.
    QJsonArray deviceArray;
    for (const PoolDevice& device : devices) {
        // Made anew for each device, so one device's locks do not run on into the next one's
        // entry. Without stale locks it is an empty array, not null.
        QJsonArray locks;
        for (const StaleLock& lock : device.staleLocks)
            locks.append(QJsonObject{{QStringLiteral("file"), escapedText(lock.file)},
                                     {QStringLiteral("pid"), lock.pid},
                                     {QStringLiteral("removed"), lock.removed}});
        // restingUntil is written in the time form it already has, without the offset conversion
        // that start gets; an invalid time means no rest and gives null.
        deviceArray.append(
            QJsonObject{{QStringLiteral("device"), escapedText(device.device)},
                        {QStringLiteral("outcome"), device.outcome},
                        {QStringLiteral("detail"), textOrNull(escapedText(device.detail))},
                        {QStringLiteral("restingUntil"),
                         device.restingUntil.isValid()
                             ? QJsonValue(device.restingUntil.toString(Qt::ISODateWithMs))
                             : QJsonValue()},
                        {QStringLiteral("restReason"), textOrNull(escapedText(device.restReason))},
                        {QStringLiteral("staleLocks"), locks}});
    }
    o[QStringLiteral("devices")] = deviceArray;

    // An empty path becomes null, while the three flags after it are plain true or false on every
    // run.
    o[QStringLiteral("logFile")] = textOrNull(escapedText(call.logPath));
    o[QStringLiteral("logWritten")] = call.logWritten;
    o[QStringLiteral("recentWritten")] = call.recentWritten;
    o[QStringLiteral("recentUnlocked")] = call.recentUnlocked;
    return o;
}

} // namespace kelvaro
