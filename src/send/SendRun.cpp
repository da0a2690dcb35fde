// SPDX-License-Identifier: GPL-3.0-or-later
#include "send/SendRun.h"

#include "send/ExitStatus.h"
#include "send/MailMode.h"
#include "send/MessageInput.h"
#include "send/SendCommand.h"
#include "send/SendCommandLine.h"
#include "send/SignalWatcher.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QTextStream>

namespace kelvaro {

// Takes the argument list through parsing, message reading and the send to an exit status. Help
// and version return directly and the mail mode returns its own status; the other paths fill a
// SendOutcome and end in endRun(), which writes the JSON record before it dies by a signal or
// returns the status.
int endRun(const SendOptions& options, const SendOutcome& outcome, QTextStream& out)
{
    if (options.json)
        out << QJsonDocument(outcome.record.toJson()).toJson(QJsonDocument::Compact) << Qt::endl;
    // Must come before dieBy(): a process ended by a signal runs no destructors, so text still
    // buffered in the stream would be lost.
    out.flush();
    if (outcome.signal != 0)
        SignalWatcher::dieBy(outcome.signal);
    return outcome.exitStatus;
}

int runSendCommand(const QStringList& arguments)
{
    QTextStream out(stdout);
    QTextStream err(stderr);

    SendCommandLine commandLine;
    MailMode mail(commandLine.parser());
    switch (commandLine.parse(MailMode::withMessageFromInput(arguments))) {
    case SendCommandLine::Parsed::Help:
        out << commandLine.helpText();
        return exitstatus::kSent;
    case SendCommandLine::Parsed::Version:
        out << QCoreApplication::applicationName() << u' ' << QCoreApplication::applicationVersion()
            << Qt::endl;
        return exitstatus::kSent;
    case SendCommandLine::Parsed::Error: {
        err << QStringLiteral("kelvaro-send: ") << commandLine.error() << Qt::endl
            << QStringLiteral("Try 'kelvaro-send --help'.") << Qt::endl;
        // Parsing failed, so --json is looked for in the raw arguments: a script that asked for
        // JSON gets a record of the usage error too.
        SendOptions options;
        options.json = arguments.contains(QStringLiteral("--json"));
        SendOutcome outcome;
        outcome.exitStatus = MailMode::usageStatus(arguments, exitstatus::kUsage);
        outcome.record.exitStatus = outcome.exitStatus;
        outcome.record.outcome = QStringLiteral("usage");
        outcome.record.error = commandLine.error();
        return endRun(options, outcome, out);
    }
    case SendCommandLine::Parsed::Run:
        break;
    }

    const SendOptions& options = commandLine.options();
    if (mail.isOn())
        return mail.run(options, out, err);
    SendCommand command(options, out, err);
    // Without a destination the run only stores settings. Past this point options.destination
    // holds a value, which the dereferences below rely on.
    if (!options.sends())
        return endRun(options, command.saveOnly(), out);

    QString message = MessageInput::fromWords(options.messageWords);
    if (options.messageFromStdin) {
        QFile input;
        // A failed open and input that fromInput() turns down both give an empty optional, and so
        // the same refusal with kData.
        const std::optional<QString> text = input.open(stdin, QIODevice::ReadOnly)
                                                ? MessageInput::fromInput(input.readAll())
                                                : std::nullopt;
        if (!text) {
            // send() is not reached on this path, so the record is filled in here.
            SendOutcome outcome;
            outcome.exitStatus = exitstatus::kData;
            outcome.record.destination = *options.destination;
            outcome.record.exitStatus = exitstatus::kData;
            outcome.record.outcome = QStringLiteral("refused");
            outcome.record.refusal = QStringLiteral("message");
            outcome.record.error = QStringLiteral("standard input is not UTF-8 text");
            err << QStringLiteral("kelvaro-send: ") << outcome.record.error << Qt::endl;
            return endRun(options, outcome, out);
        }
        message = *text;
    }
    return endRun(options, command.send(*options.destination, message), out);
}

} // namespace kelvaro
