// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/SendRun.h"

#include "callhost/ExitStatus.h"
#include "callhost/SendOutcome.h"
#include "cli/ConsoleFront.h"
#include "cli/DeviceReportCommand.h"
#include "cli/MailCommand.h"
#include "cli/SaveCommand.h"
#include "cli/SendCommand.h"
#include "cli/SendCommandLine.h"
#include "cli/SignalWatcher.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QTextStream>
#include <memory>

namespace kelvaro {

// Takes a run from its arguments to its exit. runSendCommand parses, picks one Command from the
// options and executes it; the SendOutcome that comes back goes through endRun, which settles how
// the process ends. A parse error takes the same way out with a refused outcome built on the spot,
// while help and version return directly and print no record.
int endRun(const SendOptions& options, const SendOutcome& outcome, QTextStream& out)
{
    if (options.json)
        out << QJsonDocument(outcome.record.toJson()).toJson(QJsonDocument::Compact) << Qt::endl;
    // Dying by a signal runs no destructors, so text still buffered in the stream would be lost
    // without this flush.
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
    switch (commandLine.parse(arguments)) {
    case SendCommandLine::Parsed::Help:
        out << commandLine.helpText();
        return exitstatus::kSent;
    case SendCommandLine::Parsed::Version:
        out << QCoreApplication::applicationName() << u' ' << QCoreApplication::applicationVersion()
            << Qt::endl;
        return exitstatus::kSent;
    case SendCommandLine::Parsed::Error: {
        // The parser's error quotes the argument it could not read.
        err << ConsoleFront::noteLine(commandLine.error()) << Qt::endl
            << QStringLiteral("Try 'kelvaro-send --help'.") << Qt::endl;
        // A program still piping a mail into us would get a broken pipe if we exited before
        // reading all of it.
        if (MailCommand::isRequested(arguments))
            MailCommand::readInputToEnd();
        // Parsing failed, so the record's form is taken from the raw arguments instead of the
        // parsed options.
        SendOptions options;
        options.json = arguments.contains(QStringLiteral("--json"));
        return endRun(options,
                      SendOutcome::refused(MailCommand::usageStatus(arguments, exitstatus::kUsage),
                                           QStringLiteral("usage"), commandLine.error()),
                      out);
    }
    case SendCommandLine::Parsed::Run:
        break;
    }

    // Each command owns what it reads; the options say which one runs.
    const SendOptions& options = commandLine.options();
    std::unique_ptr<Command> command;
    // The order decides: a device report without a destination also has sends() false, and would
    // end up in SaveCommand if that were tested first.
    if (options.deviceReport != SendOptions::DeviceReport::None)
        command = std::make_unique<DeviceReportCommand>();
    else if (options.mail.on)
        command = std::make_unique<MailCommand>();
    else if (!options.sends())
        command = std::make_unique<SaveCommand>();
    else
        command = std::make_unique<SendCommand>();
    Console console{out, err};
    return endRun(options, command->execute(options, console), out);
}

} // namespace kelvaro
