// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCommandLineOption>
#include <QStringList>

class QCommandLineParser;
class QTextStream;

namespace kelvaro {

struct SendOptions;

// kelvaro-send --mail: the one mail on standard input, as a mail system's
// pipe transport hands it over, becomes one page to the number of --to.
// The exit status tells the mail system what to do with the mail: 0 it is
// delivered, 65 (the mail cannot become a page) and 77 (the sender may not
// page) return it to its sender, and every other failure is 75, so the mail
// waits in the queue and is tried again. Each mail leaves one call record in
// the system log (facility mail) and on standard error.
class MailMode
{
public:
    // Declares --mail, --sender, --queue-id and --allow on the parser.
    explicit MailMode(QCommandLineParser& parser);

    // Whether the arguments ask for the mail mode, known before they are parsed.
    static bool isRequested(const QStringList& arguments);
    // The arguments as the command line is to read them: in the mail mode
    // the message comes from standard input.
    static QStringList withMessageFromInput(const QStringList& arguments);
    // The status for a command line that cannot be read. In the mail mode
    // the gateway's transport entry is wrong; the mail waits until it is
    // fixed.
    static int usageStatus(const QStringList& arguments, int status);

    // After the parse: --mail or one of its options was given, so run()
    // takes the run over.
    bool isOn() const;
    // Pages for the mail on standard input; returns the exit status, or dies
    // by the signal that interrupted the call. An option of the mail mode
    // without --mail is a usage error.
    int run(const SendOptions& options, QTextStream& out, QTextStream& err);

private:
    QCommandLineParser& m_parser;
    QCommandLineOption m_mail;
    QCommandLineOption m_sender;
    QCommandLineOption m_queueId;
    QCommandLineOption m_allow;
};

} // namespace kelvaro
