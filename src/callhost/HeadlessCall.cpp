// SPDX-License-Identifier: GPL-3.0-or-later
#include "callhost/HeadlessCall.h"

#include "call/CallSettings.h"
#include "call/CallView.h"
#include "call/MessageCentres.h"
#include "call/QtCallTimers.h"
#include "call/QtEventPump.h"
#include "call/SendCall.h"
#include "call/SendRequest.h"
#include "call/StoredCallRecords.h"
#include "call/SystemClock.h"
#include "call/VirtualClock.h"
#include "callhost/BoxJournal.h"
#include "callhost/DeviceHealth.h"
#include "callhost/DryRunRecords.h"
#include "callhost/EventLoopWait.h"
#include "callhost/ExitStatus.h"
#include "callhost/Interruptions.h"
#include "callhost/OkModemPort.h"
#include "callhost/RecordingPort.h"
#include "callhost/RunOptions.h"
#include "callhost/RunPreparation.h"
#include "message/CodeTable.h"
#include "message/MessageEncoder.h"
#include "message/TextConversion.h"
#include "message/TextFitting.h"
#include "port/TtyModemPort.h"
#include "settings/NumberConversion.h"
#include "settings/SettingsStore.h"
#include "state/SharedState.h"

#include <QElapsedTimer>

namespace kelvaro {

namespace {

QString refusalName(SendRequest::Refusal refusal)
{
    switch (refusal) {
    case SendRequest::Refusal::None:
        return QString();
    case SendRequest::Refusal::NoCentre:
        return QStringLiteral("centre");
    case SendRequest::Refusal::NoDestination:
    case SendRequest::Refusal::BadDestination:
        return QStringLiteral("destination");
    case SendRequest::Refusal::Message:
        return QStringLiteral("message");
    case SendRequest::Refusal::Port:
        return QStringLiteral("port");
    case SendRequest::Refusal::LineKind:
        return QStringLiteral("line-kind");
    case SendRequest::Refusal::WaitTime:
        return QStringLiteral("wait-time");
    case SendRequest::Refusal::BadOutsideNumber:
        return QStringLiteral("outside-number");
    case SendRequest::Refusal::BadAdditionalCommand:
        return QStringLiteral("additional-command");
    }
    return QString();
}

// The send request's refusal in English, for a script's standard error and
// a mail's bounce, which the box's Japanese would reach as underscores.
// None quotes a stored value: the reason stays ASCII and names the setting.
QString refusalReason(const SendRequest& request)
{
    // Message gives an empty reason here because the explanation needs the text, which this
    // function does not have; send() words that case itself.
    switch (request.refusal()) {
    case SendRequest::Refusal::None:
    case SendRequest::Refusal::Message:
        break;
    case SendRequest::Refusal::NoCentre:
        return QStringLiteral("the stored message centre is not one of the list; give --centre");
    case SendRequest::Refusal::NoDestination:
        return QStringLiteral("no destination number was given");
    case SendRequest::Refusal::BadDestination:
        return QStringLiteral("the destination number holds a character other than the digits "
                              "and - ( ) [ ]");
    case SendRequest::Refusal::Port:
        return QStringLiteral("the stored port number is not one of COM1 to COM8; store one "
                              "with --save --port");
    case SendRequest::Refusal::LineKind:
        return QStringLiteral("the stored line kind is not one of 0 to 5; store one with --save "
                              "--line-kind");
    case SendRequest::Refusal::WaitTime:
        return QStringLiteral("the stored wait time %1 is not a number of seconds; store the "
                              "waits with --save --waits")
            .arg(request.refusedWaitTime());
    case SendRequest::Refusal::BadOutsideNumber:
        return QStringLiteral("the stored outside-line number holds a character that may not go "
                              "into a dial command (a control character, \";\" or one outside "
                              "ASCII)");
    case SendRequest::Refusal::BadAdditionalCommand:
        return QStringLiteral("a stored additional AT command holds a character outside printable "
                              "ASCII");
    }
    return QString();
}

// The message check needs a text no longer than one character past a page
// to tell that it is too long: the rest of a long text is only counted.
constexpr qsizetype kCheckedLength = kMaxMessageLength + 1;

} // namespace

// The journal keeps a reference to the boxes in m_front, as the parameter has been moved from by
// then. Members are initialised in the order of their declaration, so m_front has to be declared
// before m_boxes.
HeadlessCall::HeadlessCall(const RunOptions& options, HostFront front)
    : m_options(options), m_front(std::move(front)),
      m_boxes(std::make_unique<BoxJournal>(m_front.boxes))
{
}

// Defined here, where the types behind the unique_ptr members are complete, as deleting them
// requires.
HeadlessCall::~HeadlessCall() = default;

// Has to come after the last box of the run, since it copies the journal as it stands now. If no
// box was shown, record.box is left as it was.
void HeadlessCall::finish(SendOutcome& outcome, int exitStatus, const QString& outcomeName,
                          const QString& error)
{
    outcome.finish(exitStatus, outcomeName, error);
    SendRecord& record = outcome.record;
    record.boxes = m_boxes->shown();
    if (const ShownBox* box = m_boxes->decidingBox())
        record.box = *box;
}

bool HeadlessCall::prepare(SendOutcome& outcome)
{
    // The store comes first because the preparation is built on it, and the notice is set before
    // prepareStore(), so that a store set aside during that step is noted in the outcome.
    m_store = std::make_unique<SettingsStore>();
    // The store is read, and a damaged one set aside, while this run lasts.
    m_store->setSetAsideNotice([&outcome](const QString& copy) {
        outcome.notes << QStringLiteral("the settings store could not be read; it was set aside "
                                        "as %1 and starts again from the first-run values")
                             .arg(copy);
    });
    m_preparation = std::make_unique<RunPreparation>(*m_store, m_options);
    return m_preparation->prepareStore(outcome);
}

SendOutcome HeadlessCall::saveOnly()
{
    SendOutcome outcome;
    // If the preparation fails, the outcome goes back as prepareStore() left it, and finish() is
    // not called over it.
    if (prepare(outcome))
        finish(outcome, exitstatus::kSent, QStringLiteral("saved"));
    return outcome;
}

int HeadlessCall::centreIndex(const CallSettings& settings) const
{
    // A centre given in the options wins over the stored one. It is not checked against the list
    // here, and send() uses it as an index, so it must already lie within messageCentres().
    if (m_options.centre)
        return *m_options.centre;
    // As the main window's load reads it.
    return storedListPosition(settings.centrePosition.value_or(QStringLiteral("0")),
                              int(messageCentres().size()));
}

QString HeadlessCall::explainMessageRefusal(const QString& given) const
{
    // Converts in the same way as send() does without fitting, so that what is explained here is
    // the text the request refused.
    const TextConversion::Result converted = m_options.exact
                                                 ? TextConversion::keep(given, kCheckedLength)
                                                 : TextConversion::convert(given, kCheckedLength);
    const QString& sent = converted.text;
    // The length counts the whole converted text, although the text itself is cut. With a limit of
    // M, a text of M + 50 characters is held as M + 1 but reported as M + 50. This test comes
    // first, as the cut text would not show the true size.
    if (converted.length > kMaxMessageLength) {
        return QStringLiteral("the message has %1 characters%2; at most %3 can be sent")
            .arg(converted.length)
            .arg(m_options.exact ? QString() : QStringLiteral(" after conversion"))
            .arg(kMaxMessageLength);
    }
    if (sent.isEmpty())
        return QStringLiteral("the message is empty");
    // Stops at the first character without a code; later ones are not mentioned.
    for (qsizetype i = 0; i < sent.size(); ++i) {
        if (hasCode(sent[i]))
            continue;
        // Leads from the position in the converted text back to the one in the given text, so the
        // reason names the character the user wrote and not what the conversion made of it.
        const qsizetype from = converted.source.at(i);
        const QString character = TextConversion::characterAt(given, from);
        // A printable character is quoted with its code point in brackets, others get the code
        // point alone, so no control character reaches the output. The test looks at the first
        // UTF-16 unit; a surrogate does not count as printable.
        const bool printable = !character.isEmpty() && character.at(0).isPrint();
        return QStringLiteral("character %1 of the message, %2%3, has no code in the message "
                              "table%4")
            .arg(TextConversion::positionOf(given, from))
            .arg(printable ? u'"' + character + QStringLiteral("\" ") : QString())
            .arg(printable ? u'(' + TextFitting::codePoint(character) + u')'
                           : TextFitting::codePoint(character))
            .arg(m_options.exact ? QStringLiteral(" (--exact: no conversion)") : QString());
    }
    // Neither length nor codes explain the refusal, so no reason is given.
    return QString();
}

SendOutcome HeadlessCall::send(const QString& destination, const QString& messageText)
{
    SendOutcome outcome;
    SendRecord& record = outcome.record;
    record.dryRun = m_options.dryRun;
    // The number and the text go into the record before the store is prepared, so a run that fails
    // there still tells what was asked for.
    record.destination = destination;
    record.messageGiven = messageText;
    if (!prepare(outcome))
        return outcome;
    // The one snapshot of this run: the request checks it, the call loads it.
    const CallSettings settings = m_preparation->snapshot();

    // Fitting drops what has no code, so it needs the whole text (itself
    // bounded where it is read); the check alone needs one character past
    // a page.
    const qsizetype checkedLength = m_options.fit ? -1 : kCheckedLength;
    // explainMessageRefusal() repeats this choice between keep() and convert(); if one changes,
    // the other must follow, or its reasons would describe a different text.
    const TextConversion::Result converted =
        m_options.exact ? TextConversion::keep(messageText, checkedLength)
                        : TextConversion::convert(messageText, checkedLength);
    QString text = converted.text;
    // Fitted after the conversion, so the request checks the page that is
    // keyed; what was changed is said before anything else.
    if (m_options.fit) {
        TextFitting::Result fitting = TextFitting::fit(converted.text);
        text = fitting.text;
        if (fitting.changed) {
            outcome.notes << fitting.summary();
            // Set only when fitting changed something, which the refusal branch below relies on.
            // The move comes last because the text and the summary are taken from the result
            // first.
            record.fitting = std::move(fitting);
        }
    }
    record.messageSent = text;

    SendRequest::Input input;
    input.centreIndex = centreIndex(settings);
    // With a negative position the entry and the record's centre fields stay unset, and the
    // request still runs, so that it reports the refusal itself.
    if (input.centreIndex >= 0) {
        input.centreEntry = messageCentres().at(input.centreIndex);
        record.centreIndex = input.centreIndex;
        record.centreEntry = input.centreEntry;
        record.centreNumber = SendRequest::centreNumber(input.centreEntry);
    }
    input.destinationNumber = destination;
    input.messageText = text;
    // A script's number is held to what the window's field takes from the
    // keyboard.
    input.destinationRule = SendRequest::DestinationRule::Keyboard;

    // Filled by the request and then used by the call: the request must have run successfully
    // before the state is handed on.
    SharedState state;
    // The request gets the journal and not the front's boxes, so a box it shows on refusing also
    // ends up in the record.
    SendRequest request(settings, state, *m_boxes);
    if (!request.run(input)) {
        const SendRequest::Refusal refusal = request.refusal();
        record.refusal = refusalName(refusal);
        // A fitted text is a page unless nothing of it was left.
        QString error;
        // The fixed reasons come from refusalReason(). For a refused message it matters whether
        // fitting changed the text: if it did, the given text would be the wrong one to explain.
        if (refusal != SendRequest::Refusal::Message)
            error = refusalReason(request);
        else if (record.fitting)
            error = QStringLiteral("the message is empty once fitted to the pager");
        else
            error = explainMessageRefusal(messageText);
        // Without a centre given, the centre came from the store too.
        const bool setting =
            refusal == SendRequest::Refusal::NoCentre || SendRequest::isSettingRefusal(refusal);
        // A stored value at fault gives 78, the caller's own input 65. NoCentre, for example,
        // gives 78 even though the centre is part of the request.
        finish(outcome, setting ? exitstatus::kConfig : exitstatus::kData,
               QStringLiteral("refused"), error);
        return outcome;
    }
    record.mode = state.MessageMode;
    // The codes start at index 1 and end at the first empty entry or before kCodeCount. With
    // entries 1 to 3 filled and 4 empty, three codes are recorded.
    for (int i = 1; i < MessageResults::kCodeCount && !state.MessageCodes[i].isEmpty(); ++i)
        record.codes << state.MessageCodes[i];

    // The device list is worked out only for a real call; a dry run does not ask for it.
    if (m_options.dryRun)
        runDryCall(outcome, state, settings);
    else
        runRealCall(outcome, state, settings, m_preparation->devices(settings));
    return outcome;
}

void HeadlessCall::runDryCall(SendOutcome& outcome, SharedState& state,
                              const CallSettings& settings)
{
    SendRecord& record = outcome.record;
    // Starts at the present date, so now() gives plausible times, while elapsed() counts from 0.
    VirtualClock clock(QDateTime::currentDateTime());
    OkModemPort modem(clock);
    // Stamps the recorded lines with virtual time, so they show the waits a real call would have
    // had although the dry run does not sit through them.
    RecordingPort port(modem, [&clock] { return clock.elapsed(); });
    const std::unique_ptr<CallView> view = m_front.view(clock, true);
    DryRunRecords records;
    // The same clock serves as timers, event pump and clock. It has to be one object: a yield
    // moves the time on, and the timers and now() must see that same time.
    SendCall call(
        state, [&settings] { return settings; }, records, port, clock, clock, clock, *view,
        *m_boxes);
    record.start = clock.now();
    // The exception leaves the call half way, so its result is not read: only the lines up to that
    // point are kept, and the run ends with 70.
    try {
        call.RunSendCall();
    } catch (const VirtualClock::NothingCanHappen&) {
        record.lines = port.lines();
        finish(outcome, exitstatus::kSoftware, QStringLiteral("not-run"),
               QStringLiteral("the call would wait for ever"));
        return;
    }
    record.lines = port.lines();
    record.hangUpKnown = true;
    // Read right after the call returns, so it is the virtual length of the whole call in
    // milliseconds.
    record.hangUpMs = clock.elapsed();
    record.call = call.result();
    finish(outcome, exitstatus::ofCall(record.call), exitstatus::outcomeOf(record.call));
}

void HeadlessCall::runRealCall(SendOutcome& outcome, SharedState& state,
                               const CallSettings& settings, const QStringList& devices)
{
    SendRecord& record = outcome.record;
    SystemClock clock;
    EventLoopWait wait;
    DeviceHealth health;
    // Declared empty because pool and port need each other: the pool's parts ask the modem for
    // locks, and the modem asks the pool for its device. Both lambdas hold references, so the
    // modem must be made before pool.run() can use them.
    std::unique_ptr<TtyModemPort> modem;
    ModemPool::Parts parts{
        *m_boxes,
        clock,
        wait,
        &health,
        m_front.notify,
        [&state] { return QStringLiteral("COM%1").arg(state.PortNumberSetting); },
        [&modem] {
            // Runs when the pool calls it, not here, and copies the locks into the pool's own
            // type, so the pool need not know the port's.
            QList<StaleLock> locks;
            for (const UucpLock::PassedOver& passed : modem->passedOverLocks())
                locks << StaleLock{passed.lock.path, passed.lock.pid, passed.removed};
            return locks;
        }};
    ModemPool pool({devices, m_options.portWait, m_options.rest}, parts);
    // The pool hands out the device; without one the port's own.
    modem = std::make_unique<TtyModemPort>([&settings, &pool](qint16 comNumber) {
        // Asked anew each time the port calls this function, so a device the pool has switched to
        // in the meantime is the one that gets used.
        const QString device = pool.currentDevice();
        return device.isEmpty() ? settings.portDevice(comNumber) : device;
    });
    // Only declared here, as the port's lambda needs it; it is started just before the run.
    // Reading it earlier would be undefined, so the port must not record anything before then.
    QElapsedTimer elapsed;
    RecordingPort port(*modem, [&elapsed] { return elapsed.elapsed(); });
    QtCallTimers timers;
    QtEventPump pump;
    const std::unique_ptr<CallView> view = m_front.view(clock, false);
    StoredCallRecords records(*m_store, m_options.logPath.value_or(QString()),
                              m_options.noHistory ? StoredCallRecords::Numbers::Forget
                                                  : StoredCallRecords::Numbers::Remember);
    // Unlike the dry run, the call shows its boxes through the pool, which was given the journal
    // in its parts.
    SendCall call(
        state, [&settings] { return settings; }, records, port, timers, pump, clock, *view,
        pool.callBoxes());

    // An interruption is the abort button: the call hangs up at its next
    // poll and logs nothing; a wait for a busy device ends at once.
    Interruptions* interruptions = m_front.interruptions;
    // Watching starts before the run, so that an interruption during the pool's wait for a device
    // is caught too.
    if (interruptions)
        interruptions->watch([&pool] { pool.interrupt(); });
    record.start = QDateTime::currentDateTime();
    // Started next to record.start, so the times of the lines count from that moment, with
    // whatever the pool does before the call included.
    elapsed.start();
    const ModemPool::Result ended = pool.run(call);
    const int signal = interruptions ? interruptions->caught() : 0;
    // The callback refers to the pool, a local of this function, so the watch has to end before
    // the function returns.
    if (interruptions)
        interruptions->stopWatching();
    record.lines = port.lines();
    record.call = ended.call;
    record.devices = ended.devices;

    int status = exitstatus::ofCall(record.call);
    QString name = exitstatus::outcomeOf(record.call);
    // Completion goes before a signal: the message is out, and a failing status could make a
    // script send it again. The status stays 0, and whatever went wrong besides becomes a note.
    if (record.call.end == CallResult::End::Completed) {
        if (record.call.recentUnlocked)
            outcome.notes << recentListUnlockedNote(record.call.recentLockHeld);
        // With the history switched off an unwritten recent list is what was asked for, so it is
        // not noted.
        if (!m_options.noHistory && !record.call.recentWritten)
            outcome.notes << QStringLiteral("the message was sent, but the recent list could not "
                                            "be written: ") +
                                 m_store->location();
        if (!record.call.logWritten)
            outcome.notes << QStringLiteral("the message was sent, but the send log could not be "
                                            "written: ") +
                                 record.call.logPath;
        if (!record.call.hangUpConfirmed)
            outcome.notes << QStringLiteral("the message was sent, but the device went away "
                                            "before the hang-up: ") +
                                 record.call.errorDetail;
        if (signal != 0)
            outcome.notes << QStringLiteral("the message was sent before the interruption could "
                                            "end the call");
    } else if (signal != 0) {
        // The signal replaces whatever end the call reported, since an interrupted call would
        // otherwise pass for an aborted or failed one with status 75.
        outcome.signal = signal;
        record.signal = signal;
        name = QStringLiteral("interrupted");
        // The shell's convention for a program ended by a signal: SIGINT, number 2, gives 130, and
        // SIGTERM, number 15, gives 143.
        status = 128 + signal;
    }
    finish(outcome, status, name);
}

} // namespace kelvaro
