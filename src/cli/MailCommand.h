// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/Command.h"

#include <QCommandLineOption>
#include <QList>
#include <QStringList>

class QCommandLineParser;

namespace kelvaro {

struct MailOptions;

// kelvaro-send --mail: the one mail on standard input, as a mail system's
// pipe transport hands it over, becomes one page to the number of --to.
// The exit status tells the mail system what to do with the mail: 0 it is
// delivered, 65 (the mail cannot become a page) and 77 (the sender may not
// page) return it to its sender, and every other failure is 75, so the mail
// waits in the queue and is tried again. Each mail leaves one call record in
// the system log (facility mail) and on standard error.
class MailCommand : public Command
{
public:
    // --mail, --sender, --queue-id and --allow, in the order --help lists them.
    static QList<QCommandLineOption> options();
    // Their values after the parse.
    static MailOptions read(const QCommandLineParser& parser);
    // Whether the arguments ask for the mail mode, known without a parse.
    static bool isRequested(const QStringList& arguments);
    // The status for a command line that cannot be read. In the mail mode
    // the gateway's transport entry is wrong; the mail waits until it is
    // fixed.
    static int usageStatus(const QStringList& arguments, int status);
    // Standard input read to its end and let go: a mail system that writes
    // the mail to the command must not see a broken pipe, whatever the
    // command makes of the mail.
    static void readInputToEnd();

    // Pages for the mail on standard input.
    SendOutcome execute(const SendOptions& options, Console& console) override;
};

} // namespace kelvaro
