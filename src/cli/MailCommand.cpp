// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/MailCommand.h"

#include "callhost/ExitStatus.h"
#include "callhost/HeadlessCall.h"
#include "cli/ConsoleFront.h"
#include "cli/SendOptions.h"
#include "mail/AllowedSenders.h"
#include "mail/MailCallRecord.h"
#include "mail/MailTextModule.h"
#include "mail/SystemLog.h"

#include <QCommandLineParser>
#include <QFile>
#include <QTextStream>
#include <syslog.h>

namespace kelvaro {

namespace {

constexpr int kNotAllowed = 77; // EX_NOPERM

const QString kMail = QStringLiteral("mail");
const QString kSender = QStringLiteral("sender");
const QString kQueueId = QStringLiteral("queue-id");
const QString kAllow = QStringLiteral("allow");

// Why a send did not page, in words for the mail log and a bounce.
QString failureOf(const SendRecord& record)
{
    const CallResult& call = record.call;
    switch (call.end) {
    case CallResult::End::Completed:
        return QString();
    case CallResult::End::Declined:
        return QStringLiteral("another program holds the port") +
               (call.errorDetail.isEmpty() ? QString() : QStringLiteral(": ") + call.errorDetail);
    case CallResult::End::Aborted:
        return QStringLiteral("the call was interrupted");
    case CallResult::End::SettingRefused:
        return QStringLiteral("a stored outside-line number or additional command holds a "
                              "character that may not go to the modem");
    case CallResult::End::PortFailure:
        return QStringLiteral("the port failed with error %1%2")
            .arg(call.errorCode)
            .arg(call.errorDetail.isEmpty() ? QString() : QStringLiteral(": ") + call.errorDetail);
    case CallResult::End::StepFailed:
        switch (call.failure) {
        case CallResult::Failure::NoCarrier:
            return QStringLiteral("the modem answered NO CARRIER to ") +
                   SendRecord::stepPhrase(call.step);
        case CallResult::Failure::Error:
            return QStringLiteral("the modem answered ERROR to ") +
                   SendRecord::stepPhrase(call.step);
        case CallResult::Failure::TimedOut:
            return QStringLiteral("no answer in time to ") + SendRecord::stepPhrase(call.step);
        case CallResult::Failure::NoAnswer:
            return QStringLiteral("the modem did not answer ") + SendRecord::stepPhrase(call.step);
        case CallResult::Failure::NoMessageData:
            return QStringLiteral("the call had no message codes");
        case CallResult::Failure::None:
            break;
        }
        return QStringLiteral("the call failed at ") + SendRecord::stepPhrase(call.step);
    case CallResult::End::NotRun:
        break;
    }
    // Refused before any call: kelvaro-send's own words, never the box's
    // Japanese, which a bounce would carry as underscores.
    if (!record.error.isEmpty())
        return record.error;
    return QStringLiteral("refused (%1)")
        .arg(record.refusal.isEmpty() ? record.outcome : record.refusal);
}

// "/dev/ttyUSB0 busy; /dev/ttyUSB1 sent": each device tried, with its end.
QString devicesText(const QList<PoolDevice>& devices)
{
    QStringList tried;
    for (const PoolDevice& device : devices)
        tried << device.device + u' ' + device.outcome;
    return tried.join(QStringLiteral("; "));
}

// A mail system knows three answers: delivered, bounce, try again later.
int mailStatus(int sendStatus)
{
    if (sendStatus == exitstatus::kSent || sendStatus == exitstatus::kData)
        return sendStatus;
    return exitstatus::kTemporary;
}

MailCallRecord::Outcome outcomeOf(int status)
{
    if (status == exitstatus::kSent)
        return MailCallRecord::Outcome::Sent;
    if (status == exitstatus::kTemporary)
        return MailCallRecord::Outcome::Deferred;
    return MailCallRecord::Outcome::Bounced;
}

} // namespace

QList<QCommandLineOption> MailCommand::options()
{
    return {
        QCommandLineOption(
            kMail, QStringLiteral("Page for the mail on standard input (a mail system's pipe "
                                  "transport): its Subject, or its first body line when the "
                                  "Subject is empty, to --to. Exits 0, 65 or 77 (bounce) or 75 "
                                  "(try again later); prints no status texts.")),
        QCommandLineOption(kSender,
                           QStringLiteral("With --mail: the envelope sender (Postfix's ${sender}); "
                                          "empty is the null sender."),
                           QStringLiteral("ADDRESS")),
        QCommandLineOption(kQueueId,
                           QStringLiteral("With --mail: the mail's queue id for the call record "
                                          "(Postfix's ${queue_id})."),
                           QStringLiteral("ID")),
        QCommandLineOption(kAllow,
                           QStringLiteral("With --mail: page only for the envelope senders listed "
                                          "in FILE, one address or @domain a line; others exit "
                                          "77."),
                           QStringLiteral("FILE")),
    };
}

MailOptions MailCommand::read(const QCommandLineParser& parser)
{
    MailOptions mail;
    mail.on = parser.isSet(kMail);
    mail.sender = parser.value(kSender);
    mail.queueId = parser.value(kQueueId);
    if (parser.isSet(kAllow))
        mail.allowList = parser.value(kAllow);
    mail.given =
        mail.on || parser.isSet(kSender) || parser.isSet(kQueueId) || mail.allowList.has_value();
    return mail;
}

bool MailCommand::isRequested(const QStringList& arguments)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--"))
            return false;
        if (arguments[i] == QLatin1String("--mail"))
            return true;
    }
    return false;
}

void MailCommand::readInputToEnd()
{
    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly))
        return;
    QByteArray piece(64 * 1024, Qt::Uninitialized);
    while (input.read(piece.data(), piece.size()) > 0) {
    }
}

int MailCommand::usageStatus(const QStringList& arguments, int status)
{
    return isRequested(arguments) ? exitstatus::kTemporary : status;
}

SendOutcome MailCommand::execute(const SendOptions& given, Console& console)
{
    SendOptions options = given;
    // The mail system puts what the command prints into its log and its
    // reports; status texts would bury the reason there.
    options.quiet = true;
    const QString destination = *options.destination;
    QTextStream& err = console.err;

    MailCallRecord record;
    record.queueId = options.mail.queueId;
    record.sender = options.mail.sender;
    record.destination = destination;
    SystemLog log("kelvaro-send", LOG_MAIL);

    const auto end = [&](SendOutcome outcome, const QString& reason) {
        const int status = outcome.signal != 0 ? exitstatus::kTemporary : outcome.exitStatus;
        record.outcome = outcomeOf(status);
        record.reason = outcome.signal != 0
                            ? QStringLiteral("interrupted by signal %1").arg(outcome.signal)
                            : reason;
        if (options.dryRun && status == exitstatus::kSent)
            record.reason = QStringLiteral("dry run: nothing was sent");
        record.connectTime = outcome.record.call.connectTime;
        record.devices = devicesText(outcome.record.devices);
        if (outcome.record.fitting)
            record.fitted = outcome.record.fitting->detail();
        record.mayHaveArrived = status != exitstatus::kSent && outcome.record.call.messageKeyed;
        // The record escapes its own fields.
        err << ConsoleFront::notePrefix() << record.text() << Qt::endl;
        if (!options.dryRun)
            log.write(record.priority(), record.text());
        outcome.record.exitStatus = outcome.exitStatus;
        return outcome;
    };
    const auto refused = [&](int status, const QString& refusal, const QString& reason) {
        return end(
            SendOutcome::refused(status, QStringLiteral("refused"), reason, refusal, destination),
            reason);
    };
    // Refused before the mail was read: it is read all the same.
    const auto refusedUnread = [&](int status, const QString& refusal, const QString& reason) {
        readInputToEnd();
        return refused(status, refusal, reason);
    };

    if (options.mail.allowList) {
        QString error;
        const std::optional<AllowedSenders> allowed =
            AllowedSenders::load(*options.mail.allowList, &error);
        if (!allowed)
            return refusedUnread(exitstatus::kTemporary, QStringLiteral("sender"), error);
        if (!allowed->allows(record.sender)) {
            const QString reason =
                record.sender.isEmpty()
                    ? QStringLiteral("the null sender may not page")
                    : QStringLiteral("the sender %1 may not page").arg(record.sender);
            return refusedUnread(kNotAllowed, QStringLiteral("sender"), reason);
        }
    }

    // A reader that cannot be loaded is an installation to mend: the mail
    // waits for it.
    MailTextModule reader;
    QString unreadable;
    if (!reader.load(&unreadable))
        return refusedUnread(exitstatus::kTemporary, QStringLiteral("mail"), unreadable);
    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly))
        return refused(exitstatus::kTemporary, QStringLiteral("mail"),
                       QStringLiteral("standard input cannot be read"));
    // Read to its end, but only its beginning kept (MailText).
    const MailText mail = reader.fromInput(input);
    if (mail.inputFailed())
        return refused(exitstatus::kTemporary, QStringLiteral("mail"), mail.failure());
    // A text cut at a bound is only the beginning of the mail's: fitted, it
    // pages from what was kept; without fitting, the mail is returned, as
    // one too long for a page would be.
    if (mail.cut() != MailText::Cut::None && !options.fit)
        return refused(exitstatus::kData, QStringLiteral("mail"), mail.cutReason());
    if (!mail.isValid())
        return refused(exitstatus::kData, QStringLiteral("mail"), mail.failure());

    // The boxes' Japanese lines reach a mail system's report only as
    // underscores (it passes ASCII alone); the record says in English what
    // they say. kelvaro-send's own notes are passed on, but for the reason
    // and the fitting that the record repeats: a line before it would push
    // its outcome out of what Postfix keeps.
    ConsoleFront front(options, err, ConsoleBoxes::Lines::None);
    SendOutcome outcome = HeadlessCall(options, front.hostFront()).send(destination, mail.text());
    const QString reason = failureOf(outcome.record);
    QStringList repeated{reason};
    if (outcome.record.fitting)
        repeated << outcome.record.fitting->summary();
    front.printNotes(outcome.notes, repeated);
    outcome.exitStatus = mailStatus(outcome.exitStatus);
    return end(outcome, reason);
}

} // namespace kelvaro
