// SPDX-License-Identifier: GPL-3.0-or-later
#include "send/SendCommand.h"

#include "call/MessageCentres.h"
#include "call/QtCallTimers.h"
#include "call/QtEventPump.h"
#include "call/RecentNumbers.h"
#include "call/SendCall.h"
#include "call/SendLog.h"
#include "call/SendRequest.h"
#include "call/SystemClock.h"
#include "call/VirtualClock.h"
#include "core/CodedError.h"
#include "message/CodeTable.h"
#include "port/TtyModemPort.h"
#include "send/ConsoleBoxes.h"
#include "send/ConsoleView.h"
#include "send/ExitStatus.h"
#include "send/OkModemPort.h"
#include "send/OptionSettings.h"
#include "send/RecordingPort.h"
#include "send/SignalWatcher.h"
#include "send/TextConversion.h"
#include "settings/FirstRunSettings.h"
#include "settings/NumberConversion.h"
#include "settings/PortDevice.h"
#include "settings/SettingRules.h"
#include "settings/SettingsLayout.h"
#include "settings/SettingsStore.h"
#include "state/SharedState.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <csignal>

namespace kelvaro {

namespace {

// Carries one send from the command line to a finished record. The user's store is checked,
// prepared and copied, the run's options go into the copy, and the message is converted and put to
// a SendRequest. An accepted request fills a SharedState, which then drives either a simulated
// call on a virtual clock or a real one on the modem. The ways out meet in finish(), which sets
// the exit status and completes the record, so prepareStores() has to succeed before anything
// reads the run's store.
const QString kStoreFile = QStringLiteral("Pirouna.conf");

// Where the store of the current user lives, found without opening it: a
// FIFO there would block the first read for good.
QString userStorePath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(kStoreFile);
}

// Why the file at the store's place cannot be used as the store, or "".
QString unusableStore(const QString& path)
{
    const QFileInfo info(path);
    // A missing file is no error, since a store that was never written has none yet.
    if (!info.exists())
        return QString();
    // This is the test that catches a FIFO or a folder. It looks only at the file's type and opens
    // nothing, so it cannot block.
    if (!info.isFile())
        return QStringLiteral("the settings store is not a regular file: ") + path;
    if (!info.isReadable())
        return QStringLiteral("the settings store cannot be read: ") + path;
    return QString();
}

// Turns a refusal into the short word kept in the record. Both destination refusals share one
// word, and one without a word of its own becomes "setting" or "input", depending on where the bad
// value came from.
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
    default:
        break;
    }
    return SendRequest::isSettingRefusal(refusal) ? QStringLiteral("setting")
                                                  : QStringLiteral("input");
}

// Searches the whole table row by row. That is cheap enough here, as it is asked only to explain a
// message that was already refused.
bool inCodeTable(QChar c)
{
    const auto& rows = codeTable();
    return std::any_of(rows.begin(), rows.end(),
                       [c](const QString& row) { return row.contains(c); });
}

// Goes through UCS-4 so that a surrogate pair counts as one character. The number is padded to
// four hex digits: é gives U+00E9 and あ gives U+3042.
QString codePoint(const QString& character)
{
    const QList<uint> points = character.toUcs4();
    return points.isEmpty()
               ? QString()
               : QStringLiteral("U+%1").arg(points.first(), 4, 16, QChar(u'0')).toUpper();
}

} // namespace

// The boxes are made first of all because finish() reads them on every path, even when no store
// could be opened. In a dry run their text is marked, so a simulated error is not taken for a real
// one.
SendCommand::SendCommand(const SendOptions& options, QTextStream& out, QTextStream& err)
    : m_options(options), m_out(out), m_err(err),
      m_boxes(std::make_unique<ConsoleBoxes>(err, options.dryRun ? QStringLiteral("dry run: ")
                                                                 : QString()))
{
    m_boxes->setPortWait(options.portWait);
}

// Defined here, where the types held by the unique_ptr members are complete.
SendCommand::~SendCommand() = default;

void SendCommand::note(const QString& line)
{
    m_err << QStringLiteral("kelvaro-send: ") << line << Qt::endl;
}

// Ends a run by filling in the status, the outcome and the boxes shown so far. It overwrites
// record.error even with an empty text, so a caller that has put an explanation there must pass it
// in again. The error is also printed, if there is one.
void SendCommand::finish(SendOutcome& outcome, int exitStatus, const QString& outcomeName,
                         const QString& error)
{
    SendRecord& record = outcome.record;
    outcome.exitStatus = exitStatus;
    record.exitStatus = exitStatus;
    record.outcome = outcomeName;
    record.error = error;
    record.boxes = m_boxes->shown();
    if (const ConsoleBoxes::Shown* box = m_boxes->decidingBox())
        record.box = *box;
    if (!error.isEmpty())
        note(error);
}

bool SendCommand::prepareStores(SendOutcome& outcome)
{
    // The path is worked out and checked before the SettingsStore is constructed, because opening
    // it is what could block.
    const QString unusable = unusableStore(userStorePath());
    if (!unusable.isEmpty()) {
        finish(outcome, exitstatus::kConfig, QStringLiteral("store-unusable"), unusable);
        return false;
    }
    m_store = std::make_unique<SettingsStore>();
    const QString path = m_store->location();
    // The store reports its own location, which is checked again because that is the path copied
    // below.
    if (const QString other = unusableStore(path); !other.isEmpty()) {
        finish(outcome, exitstatus::kConfig, QStringLiteral("store-unusable"), other);
        return false;
    }

    // A dry run writes nothing; its first-run values go to the copy only.
    if (!m_options.dryRun) {
        prepareFirstRunSettings(*m_store);
        if (!m_store->lastWriteOk()) {
            finish(outcome, exitstatus::kConfig, QStringLiteral("store-unusable"),
                   QStringLiteral("the settings store cannot be written: ") + path);
            return false;
        }
    }
    // Saving comes before the copy is made, so the copy starts out with the saved values.
    if (m_options.save && !saveOptions(outcome))
        return false;

    // The settings of this run go into a copy, so the store keeps its own.
    m_scratch = std::make_unique<QTemporaryDir>();
    const QString copy = m_scratch->filePath(kStoreFile);
    // The folder lives as long as m_scratch and is deleted with it, so m_scratch has to be kept
    // while the run's store and the dry run's log are in use.
    if (!m_scratch->isValid()) {
        finish(outcome, exitstatus::kSoftware, QStringLiteral("not-run"),
               QStringLiteral("no temporary folder for the settings of this run"));
        return false;
    }
    // With no file to copy, the run's store starts empty and gets its values from the run options
    // and the first-run settings below.
    if (QFile::exists(path)) {
        if (!QFile::copy(path, copy)) {
            finish(outcome, exitstatus::kConfig, QStringLiteral("store-unusable"),
                   QStringLiteral("the settings store cannot be read: ") + path);
            return false;
        }
        // A read-only store gives a read-only copy.
        QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
    }
    // The options are written before the SettingsStore opens the copy, so that it finds them in
    // the file from the start.
    if (!writeRunOptions(copy, outcome))
        return false;
    m_runStore = std::make_unique<SettingsStore>(copy);
    // The store itself is prepared already, unless this is a dry run.
    prepareFirstRunSettings(*m_runStore);
    return true;
}

bool SendCommand::saveOptions(SendOutcome& outcome)
{
    bool written = true;
    // Remembers a failure across all the writes, since lastWriteOk() tells only of the latest one.
    const SettingWriter write = [&](const SettingKey& key, const QString& value) {
        m_store->WriteSetting(key, value);
        written = written && m_store->lastWriteOk();
    };
    QString reason;
    // Read before any option is written, so this is the port the store held until now.
    const QString port = m_store->ReadSetting(settingKeys::portNumber, QStringLiteral("1"));
    // Only the missing port is taken from the return value. Failed writes are tracked by the
    // writer itself and looked at afterwards.
    if (writeOptionSettings(m_options, OptionTarget::Saved, port, write, &reason) ==
        OptionWrite::DeviceWithoutPort) {
        outcome.record.refusal = QStringLiteral("port");
        finish(outcome, exitstatus::kConfig, QStringLiteral("refused"), reason);
        return false;
    }
    if (!written) {
        finish(outcome, exitstatus::kConfig, QStringLiteral("store-unusable"),
               QStringLiteral("the settings store cannot be written: ") + m_store->location());
        return false;
    }
    return true;
}

bool SendCommand::writeRunOptions(const QString& copy, SendOutcome& outcome)
{
    // The copy is this run's alone: one write for all its options, rather
    // than the store's write-through for each.
    QSettings settings(copy, QSettings::IniFormat);
    // QSettings addresses a value as "section/key", while a SettingKey holds the two apart.
    const auto address = [](const SettingKey& key) { return key.section + u'/' + key.key; };
    const QString port =
        settings.value(address(settingKeys::portNumber), QStringLiteral("1")).toString();
    const SettingWriter write = [&](const SettingKey& key, const QString& value) {
        settings.setValue(address(key), value);
    };
    QString reason;
    // The result is not needed here: with the target ThisRun a device without a usable port is
    // left for the send request to judge, and write errors show in status() below.
    writeOptionSettings(m_options, OptionTarget::ThisRun, port, write, &reason);
    // setValue() may only change memory. sync() brings the values to the file, which makes errors
    // visible in status() and lets the run's SettingsStore read them.
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        finish(outcome, exitstatus::kSoftware, QStringLiteral("not-run"),
               QStringLiteral("the settings of this run cannot be written: ") + copy);
        return false;
    }
    return true;
}

// The saving itself happens inside prepareStores(). When that fails it has already called
// finish(), so the outcome is returned as it stands.
SendOutcome SendCommand::saveOnly()
{
    SendOutcome outcome;
    if (prepareStores(outcome))
        finish(outcome, exitstatus::kSent, QStringLiteral("saved"));
    return outcome;
}

int SendCommand::centreIndex(const SettingsStore& store) const
{
    // The option is returned without the range check that the stored value gets below. It must
    // already be a valid index, because send() passes it to messageCentres().at().
    if (m_options.centre)
        return *m_options.centre;
    // As the main window's load reads it.
    int index = -1;
    try {
        // A missing key reads as 0, the first centre in the list.
        index = toInt16(store.ReadSetting(settingKeys::centrePosition, QStringLiteral("0")));
    } catch (const CodedError&) {
        return -1;
    }
    // A stored position outside the list becomes -1, the same as one that is no number. send()
    // then leaves the centre entry unset and the request decides.
    return index >= 0 && index < messageCentres().size() ? index : -1;
}

// Finds out why the request refused the message and leaves the reason in record.error. The checks
// go from the length to emptiness to the single characters, and the first that applies is
// reported.
void SendCommand::explainMessageRefusal(SendOutcome& outcome, const QString& given)
{
    // Converts again, in the same way as send(), because the map from converted to given
    // characters is needed below.
    const TextConversion::Result converted =
        m_options.exact ? TextConversion::keep(given) : TextConversion::convert(given);
    const QString& sent = converted.text;
    QString& error = outcome.record.error;
    if (sent.size() > kMaxMessageLength) {
        error = QStringLiteral("the message has %1 characters%2; at most %3 can be sent")
                    .arg(sent.size())
                    .arg(m_options.exact ? QString() : QStringLiteral(" after conversion"))
                    .arg(kMaxMessageLength);
        return;
    }
    if (sent.isEmpty()) {
        error = QStringLiteral("the message is empty");
        return;
    }
    for (qsizetype i = 0; i < sent.size(); ++i) {
        if (inCodeTable(sent[i]))
            continue;
        // Conversion can move characters, so the position is traced back to the given text. The
        // user is told of the character as typed and not of what it became.
        const qsizetype from = converted.source.at(i);
        const QString character = TextConversion::characterAt(given, from);
        // An unprintable character is named by its code alone: あ appears as "あ" (U+3042), a tab as
        // U+0009.
        const bool printable = !character.isEmpty() && character.at(0).isPrint();
        error = QStringLiteral("character %1 of the message, %2%3, has no code in the message "
                               "table%4")
                    .arg(TextConversion::positionOf(given, from))
                    .arg(printable ? u'"' + character + QStringLiteral("\" ") : QString())
                    .arg(printable ? u'(' + codePoint(character) + u')' : codePoint(character))
                    .arg(m_options.exact ? QStringLiteral(" (--exact: no conversion)") : QString());
        return;
    }
}

// Runs one page from the raw arguments to the finished record. Destination and message are
// recorded before the stores are prepared, so that a run that fails early still says what it was
// asked to send.
SendOutcome SendCommand::send(const QString& destination, const QString& messageText)
{
    SendOutcome outcome;
    SendRecord& record = outcome.record;
    record.dryRun = m_options.dryRun;
    record.destination = destination;
    record.messageGiven = messageText;
    if (!prepareStores(outcome))
        return outcome;

    // The record keeps both the given and the converted text, but the request sees the converted
    // one only.
    const TextConversion::Result converted =
        m_options.exact ? TextConversion::keep(messageText) : TextConversion::convert(messageText);
    record.messageSent = converted.text;

    SendRequest::Input input;
    input.centreIndex = centreIndex(*m_runStore);
    if (input.centreIndex >= 0) {
        input.centreEntry = messageCentres().at(input.centreIndex);
        record.centreIndex = input.centreIndex;
        record.centreEntry = input.centreEntry;
        record.centreNumber = SendRequest::centreNumber(input.centreEntry);
    }
    input.destinationNumber = destination;
    input.messageText = converted.text;

    SharedState state;
    SendRequest request(*m_runStore, state, *m_boxes);
    // On success the request has filled state with the mode and the codes that the call sends. On
    // refusal, no call is started.
    if (!request.run(input)) {
        const SendRequest::Refusal refusal = request.refusal();
        record.refusal = refusalName(refusal);
        QString error;
        if (refusal == SendRequest::Refusal::NoCentre)
            error = QStringLiteral("the stored message centre is not one of the list; give "
                                   "--centre");
        if (refusal == SendRequest::Refusal::Message) {
            explainMessageRefusal(outcome, messageText);
            // Fetched back from the record because finish() would otherwise replace the
            // explanation with an empty text.
            error = record.error;
        }
        // Without a centre given, the centre came from the store too.
        const bool setting =
            refusal == SendRequest::Refusal::NoCentre || SendRequest::isSettingRefusal(refusal);
        finish(outcome, setting ? exitstatus::kConfig : exitstatus::kData,
               QStringLiteral("refused"), error);
        return outcome;
    }
    // A script's number is held to what the window's field takes from the
    // keyboard: a name or a mail address would be dialled as letters and
    // retried for ever.
    if (!std::all_of(destination.begin(), destination.end(), isDestinationNumberCharacter)) {
        m_boxes->show(QStringLiteral("エラー"),
                      QStringLiteral("送信先電話番号に使用できない文字が含まれています．"),
                      BoxIcon::Exclamation, BoxButtons::Ok);
        record.refusal = refusalName(SendRequest::Refusal::BadDestination);
        finish(outcome, exitstatus::kData, QStringLiteral("refused"),
               QStringLiteral("the destination number holds a character other than the digits "
                              "and - ( ) [ ]"));
        return outcome;
    }
    record.mode = state.MessageMode;
    // Message codes count from 1, and the first empty one ends the list.
    for (int i = 1; i < MessageResults::kCodeCount && !state.MessageCodes[i].isEmpty(); ++i)
        record.codes << state.MessageCodes[i];

    if (m_options.dryRun)
        runDryCall(outcome, state);
    else
        runRealCall(outcome, state);
    return outcome;
}

// Runs the same SendCall as a real run, but against a simulated modem. The one virtual clock
// serves as timers, event pump and clock, so waits pass in virtual time and the recorded times
// still show how long each step would take.
void SendCommand::runDryCall(SendOutcome& outcome, SharedState& state)
{
    SendRecord& record = outcome.record;
    VirtualClock clock(QDateTime::currentDateTime());
    OkModemPort modem(clock);
    RecordingPort port(modem, [&clock] { return clock.elapsed(); });
    ConsoleView view(m_err, clock, true);
    SendCall call(state, *m_runStore, port, clock, clock, clock, view, *m_boxes);
    // Its record goes to a scratch file that goes with the run.
    call.setSendLogPath(m_scratch->filePath(QStringLiteral("DialData.log")));
    record.start = clock.now();
    try {
        // The clock throws when nothing is left that could move the call on. A real call would
        // hang at that point, so the lines sent until then are kept and the run is reported as not
        // run.
        call.RunSendCall();
    } catch (const VirtualClock::NothingCanHappen&) {
        record.lines = port.lines();
        finish(outcome, exitstatus::kSoftware, QStringLiteral("not-run"),
               QStringLiteral("the call would wait for ever"));
        return;
    }
    record.lines = port.lines();
    record.hangUpKnown = true;
    record.hangUpMs = clock.elapsed();
    record.call = call.result();
    // The log was written to the scratch folder, which goes with the run, so the record must not
    // point to it.
    record.call.logPath.clear();
    record.call.logWritten = false;
    finish(outcome, exitstatus::ofCall(record.call), exitstatus::outcomeOf(record.call));
    // The listing goes to the same output stream that JSON would use, so it is left out then.
    if (!m_options.json)
        listDryRun(record);
}

void SendCommand::listDryRun(const SendRecord& record)
{
    m_out << QStringLiteral("message %1 (%2): %3")
                 .arg(record.messageSent, record.mode, record.codes.join(QStringLiteral(" / ")))
          << Qt::endl;
    // Seconds with three decimals, padded to nine places so the lines align: 12345 ms becomes "
    // 12.345 s".
    auto stamp = [](qint64 ms) { return QStringLiteral("%1 s").arg(ms / 1000.0, 9, 'f', 3); };
    for (const RecordingPort::Line& line : record.lines)
        m_out << stamp(line.atMs) << QStringLiteral("  ") << line.line << Qt::endl;
    // Closing the port sends no line of its own, so the hang-up is added by hand, and only for a
    // call that ran to its end.
    if (record.call.end == CallResult::End::Completed)
        m_out << stamp(record.hangUpMs) << QStringLiteral("  (hang-up: the port is closed)")
              << Qt::endl;
}

void SendCommand::runRealCall(SendOutcome& outcome, SharedState& state)
{
    SendRecord& record = outcome.record;
    SystemClock clock;
    const SettingsStore& store = *m_runStore;
    // The device path is looked up in the run's copy, so a device given for this run alone is the
    // one opened.
    TtyModemPort modem([&store](qint16 number) { return portDevicePath(store, number); });
    QElapsedTimer elapsed;
    // The lambda reads elapsed by reference. It is started just before the call, so the recorded
    // times count from there.
    RecordingPort port(modem, [&elapsed] { return elapsed.elapsed(); });
    QtCallTimers timers;
    QtEventPump pump;
    ConsoleView view(m_err, clock, m_options.quiet);
    SendCall call(state, *m_runStore, port, timers, pump, clock, view, *m_boxes);
    call.setPortDetailToStandardError(false); // the boxes print it already
    call.setSendLogPath(m_options.logPath.value_or(SendLog::defaultPath()));

    // An interruption is the abort button: the call hangs up at its next
    // poll and logs nothing. A hang-up of the terminal (a dropped ssh
    // session) is one too.
    SignalWatcher watcher({SIGINT, SIGTERM, SIGHUP});
    bool interrupted = false;
    QObject::connect(&watcher, &SignalWatcher::arrived, [&](int) {
        // Only the first signal acts. A repeated Ctrl+C must not press the abort button again
        // while the call is already ending.
        if (interrupted)
            return;
        interrupted = true;
        // The call may be held up in a box that waits for the port, so that wait is ended before
        // the abort.
        m_boxes->stopWaiting();
        call.Command2_Click();
    });

    record.start = QDateTime::currentDateTime();
    elapsed.start();
    call.RunSendCall();
    record.lines = port.lines();
    record.call = call.result();

    int status = exitstatus::ofCall(record.call);
    QString name = exitstatus::outcomeOf(record.call);
    const int signal = SignalWatcher::caught();
    // A completed call outranks a signal. The page is already out, so reporting an interruption
    // could make a script send it twice; the signal is only noted.
    if (record.call.end == CallResult::End::Completed) {
        if (!m_options.noHistory) {
            // The recent list goes to the user's own store, as the run's copy is thrown away.
            record.recentWritten = updateRecentNumbers(*m_store, state);
            if (!record.recentWritten)
                note(QStringLiteral("the message was sent, but the recent list could not be "
                                    "written: ") +
                     m_store->location());
        }
        // Failures after the page went out are notes only and leave the exit status as ofCall()
        // gave it.
        if (!record.call.logWritten)
            note(QStringLiteral("the message was sent, but the send log could not be written: ") +
                 record.call.logPath);
        if (!record.call.hangUpConfirmed)
            note(QStringLiteral("the message was sent, but the device went away before the "
                                "hang-up: ") +
                 record.call.errorDetail);
        if (signal != 0)
            note(QStringLiteral("the message was sent before the interruption could end the "
                                "call"));
    } else if (signal != 0) {
        outcome.signal = signal;
        record.signal = signal;
        name = QStringLiteral("interrupted");
        // Follows the shell's convention for a program ended by a signal: SIGINT (2) gives 130,
        // SIGTERM (15) gives 143.
        status = 128 + signal;
    }
    finish(outcome, status, name);
}

} // namespace kelvaro
