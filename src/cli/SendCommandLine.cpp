// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/SendCommandLine.h"

#include "call/MessageCentres.h"
#include "call/SendRequest.h"
#include "callhost/ExitStatus.h"
#include "cli/MailCommand.h"
#include "settings/SettingRules.h"
#include "settings/SettingsLayout.h"
#include "settings/dialog/FieldKeys.h"

#include <QRegularExpression>
#include <algorithm>

namespace kelvaro {

namespace {

using std::chrono::milliseconds;

// More than a year of waiting is a typing error, and keeps the sum in range.
constexpr qint64 kMaxPortWaitSeconds = 366LL * 24 * 3600;

QString withoutDashes(QString number)
{
    return number.remove(u'-');
}

// A position "0" to "8", or the telephone number of one of the centres.
std::optional<int> centreOf(const QString& text)
{
    const QStringList& centres = messageCentres();
    static const QRegularExpression position(QStringLiteral("^[0-9]$"));
    if (position.match(text).hasMatch()) {
        const int index = text.toInt();
        if (index < centres.size())
            return index;
        return std::nullopt;
    }
    if (text.isEmpty())
        return std::nullopt;
    for (int i = 0; i < centres.size(); ++i) {
        const QString number = SendRequest::centreNumber(centres[i]);
        if (text == number || withoutDashes(text) == withoutDashes(number))
            return i;
    }
    return std::nullopt;
}

} // namespace

SendCommandLine::SendCommandLine()
    : m_to({QStringLiteral("t"), QStringLiteral("to")},
           QStringLiteral("The destination telephone number (required to send)."),
           QStringLiteral("NUMBER")),
      m_centre({QStringLiteral("c"), QStringLiteral("centre"), QStringLiteral("center")},
               QStringLiteral("The message centre: its place in the list, 0 to 8, or its "
                              "telephone number (default: the stored one)."),
               QStringLiteral("CENTRE")),
      m_port(QStringLiteral("port"), QStringLiteral("The serial port, COM1 to COM8, for this run."),
             QStringLiteral("COMn")),
      m_device(QStringLiteral("device"),
               QStringLiteral("The device behind the port, for this run (e.g. /dev/ttyUSB0)."),
               QStringLiteral("PATH")),
      m_lineKind(QStringLiteral("line-kind"),
                 QStringLiteral("The line kind, 0 to 5, for this run (see the manual)."),
                 QStringLiteral("N")),
      m_waits(QStringLiteral("waits"),
              QStringLiteral("Wait times 1 to 5 in seconds, one or two digits each, for this "
                             "run."),
              QStringLiteral("A,B,C,D,E")),
      m_save(QStringLiteral("save"),
             QStringLiteral("Store the centre, port, device, line kind and wait times given in "
                            "the settings store; without --to, store them and end.")),
      m_noHistory(QStringLiteral("no-history"),
                  QStringLiteral("Do not put the number into the recent list.")),
      m_log(QStringLiteral("log"),
            QStringLiteral("Append the send log record to FILE instead of the send log."),
            QStringLiteral("FILE")),
      m_quiet({QStringLiteral("q"), QStringLiteral("quiet")},
              QStringLiteral("Print no status texts; boxes and errors are still printed.")),
      m_json(QStringLiteral("json"),
             QStringLiteral("Print one JSON record of the run on standard output at its end.")),
      m_dryRun({QStringLiteral("n"), QStringLiteral("dry-run")},
               QStringLiteral("Print every command line the call would send and when, and the "
                              "message's codes; open no port and write nothing.")),
      m_exact(QStringLiteral("exact"),
              QStringLiteral("Do not convert the text: only the code table's characters.")),
      m_fit(QStringLiteral("fit"),
            QStringLiteral("Fit the converted text to the pager instead of refusing it: a "
                           "character without a code takes the nearest one or is dropped, "
                           "spaces are joined, a text past 20 characters is cut (the default "
                           "with --mail).")),
      m_noFit(QStringLiteral("no-fit"),
              QStringLiteral("Refuse a text that is too long or holds a character without a "
                             "code (the default without --mail).")),
      m_waitPort(QStringLiteral("wait-port"),
                 QStringLiteral("While another program holds the port, try again every half "
                                "second for up to SECONDS (default: give up at once)."),
                 QStringLiteral("SECONDS")),
      m_help({QStringLiteral("h"), QStringLiteral("help")},
             QStringLiteral("Show this help and the exit statuses.")),
      m_version({QStringLiteral("v"), QStringLiteral("version")},
                QStringLiteral("Show the version."))
{
    m_parser.setApplicationDescription(
        QStringLiteral("Sends a short message to a pager or cellular phone through the "
                       "message centre, with the settings, send log and recent list of tonsend.\n"
                       "The message is the remaining arguments joined by one space, or standard "
                       "input when it is \"-\"; put \"--\" before a message that begins with "
                       "\"-\"."));
    m_parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    m_parser.addOptions({m_to, m_centre, m_port, m_device, m_lineKind, m_waits, m_save, m_noHistory,
                         m_log, m_quiet, m_json, m_dryRun, m_exact, m_fit, m_noFit, m_waitPort,
                         m_help, m_version});
    m_parser.addOptions(MailCommand::options());
    m_parser.addPositionalArgument(QStringLiteral("message"),
                                   QStringLiteral("The message, or - for standard input."),
                                   QStringLiteral("[MESSAGE... | -]"));
}

QString SendCommandLine::exitStatusText()
{
    return QStringLiteral(
               "Exit status:\n"
               "  %1   sent (also when the send log could not be written: a line on\n"
               "      standard error says so)\n"
               "  %2  the command line is wrong\n"
               "  %3  the message or the number cannot be sent (a character without a\n"
               "      code, too long, empty)\n"
               "  %4  the port cannot be used (no such device, permission denied)\n"
               "  %5  a failure that should never happen\n"
               "  %6  try again later: the port is busy, the device went away, the modem\n"
               "      answered ERROR or NO CARRIER, or did not answer in time\n"
               "  %7  a stored setting is refused, or the settings store cannot be used\n"
               "Interrupted by SIGINT, SIGTERM or SIGHUP during a call, it hangs up, logs\n"
               "nothing and dies by that signal.\n")
        .arg(exitstatus::kSent)
        .arg(exitstatus::kUsage)
        .arg(exitstatus::kData)
        .arg(exitstatus::kUnavailable)
        .arg(exitstatus::kSoftware)
        .arg(exitstatus::kTemporary)
        .arg(exitstatus::kConfig);
}

QString SendCommandLine::helpText() const
{
    return m_parser.helpText() + u'\n' + exitStatusText();
}

bool SendCommandLine::fail(const QString& error)
{
    m_error = error;
    return false;
}

std::optional<QString> SendCommandLine::single(const QCommandLineOption& option)
{
    const QStringList values = m_parser.values(option);
    if (values.isEmpty())
        return std::nullopt;
    if (values.size() > 1)
        fail(QStringLiteral("--%1 is given more than once").arg(option.names().last()));
    return values.last();
}

SendCommandLine::Parsed SendCommandLine::parse(const QStringList& arguments)
{
    m_options = SendOptions();
    m_error.clear();
    if (!m_parser.parse(arguments)) {
        m_error = m_parser.errorText();
        return Parsed::Error;
    }
    if (m_parser.isSet(m_help))
        return Parsed::Help;
    if (m_parser.isSet(m_version))
        return Parsed::Version;
    return check() ? Parsed::Run : Parsed::Error;
}

bool SendCommandLine::check()
{
    m_options.mail = MailCommand::read(m_parser);
    if (!checkSend())
        return false;
    const MailOptions& mail = m_options.mail;
    if (!mail.on && mail.given)
        return fail(QStringLiteral("--sender, --queue-id and --allow go with --mail"));
    return true;
}

bool SendCommandLine::checkSend()
{
    SendOptions& o = m_options;
    o.destination = single(m_to);
    const std::optional<QString> centre = single(m_centre);
    const std::optional<QString> port = single(m_port);
    o.device = single(m_device);
    const std::optional<QString> lineKind = single(m_lineKind);
    const std::optional<QString> waits = single(m_waits);
    o.logPath = single(m_log);
    const std::optional<QString> waitPort = single(m_waitPort);
    if (!m_error.isEmpty())
        return false;

    if (centre) {
        o.centre = centreOf(*centre);
        if (!o.centre)
            return fail(QStringLiteral("--centre %1: not a place in the list (0 to 8) nor the "
                                       "number of a message centre")
                            .arg(*centre));
    }
    if (port) {
        static const QRegularExpression com(
            QStringLiteral("^COM([1-%1])$").arg(settingKeys::kPortCount),
            QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch match = com.match(*port);
        if (!match.hasMatch())
            return fail(QStringLiteral("--port %1: not one of COM1 to COM%2")
                            .arg(*port)
                            .arg(settingKeys::kPortCount));
        o.port = match.captured(1).toInt();
    }
    if (o.device && (o.device->isEmpty() || holdsControlCharacter(*o.device)))
        return fail(QStringLiteral("--device: not a device path"));
    if (lineKind) {
        static const QRegularExpression kind(QStringLiteral("^[0-%1]$").arg(kLineKindCount - 1));
        if (!kind.match(*lineKind).hasMatch())
            return fail(QStringLiteral("--line-kind %1: not one of 0 to %2")
                            .arg(*lineKind)
                            .arg(kLineKindCount - 1));
        o.lineKind = lineKind->toInt();
    }
    if (waits) {
        const QStringList parts = waits->split(u',');
        if (parts.size() != settingKeys::kWaitTimes ||
            !std::all_of(parts.begin(), parts.end(), isValidWaitTime))
            return fail(QStringLiteral("--waits %1: five wait times in seconds, one or two "
                                       "digits each, separated by commas")
                            .arg(*waits));
        std::array<QString, 5> values;
        std::copy(parts.begin(), parts.end(), values.begin());
        o.waits = values;
    }
    if (o.logPath && o.logPath->isEmpty())
        return fail(QStringLiteral("--log: no file given"));
    if (waitPort) {
        static const QRegularExpression seconds(QStringLiteral("^[0-9]+(\\.[0-9]+)?$"));
        const double value = waitPort->toDouble();
        if (!seconds.match(*waitPort).hasMatch() || value > kMaxPortWaitSeconds)
            return fail(QStringLiteral("--wait-port %1: not a number of seconds").arg(*waitPort));
        o.portWait = milliseconds(qRound64(value * 1000));
    }

    o.save = m_parser.isSet(m_save);
    o.noHistory = m_parser.isSet(m_noHistory);
    o.quiet = m_parser.isSet(m_quiet);
    o.json = m_parser.isSet(m_json);
    o.dryRun = m_parser.isSet(m_dryRun);
    o.exact = m_parser.isSet(m_exact);
    const bool fit = m_parser.isSet(m_fit);
    if (fit && m_parser.isSet(m_noFit))
        return fail(QStringLiteral("--fit and --no-fit: give one of them"));
    if (fit && o.exact)
        return fail(QStringLiteral("--fit changes the text, --exact takes it as given: give one "
                                   "of them"));
    // A mail is fitted unless told not to: a monitoring system's subject is
    // seldom a page, and a bounce nobody reads loses the alert. A person's
    // own words, and an exact text, are sent as given or refused.
    o.fit = fit || (o.mail.on && !o.exact && !m_parser.isSet(m_noFit));

    const QStringList words = m_parser.positionalArguments();
    // In the mail mode the message is the mail on standard input; "-"
    // may say so, other words may not come with it.
    const bool fromStdin = words.contains(QStringLiteral("-")) || o.mail.on;
    const bool onlyStdin = words.isEmpty() || words == QStringList{QStringLiteral("-")};
    if (fromStdin) {
        if (!onlyStdin)
            return fail(QStringLiteral("\"-\" reads the message from standard input; give no "
                                       "other words with it"));
        o.messageFromStdin = true;
    } else {
        o.messageWords = words;
    }
    const bool hasMessage = o.messageFromStdin || !o.messageWords.isEmpty();

    if (o.save && o.dryRun)
        return fail(QStringLiteral("--save writes the store, --dry-run writes nothing: give one "
                                   "of them"));
    if (o.save && !o.sends()) {
        if (hasMessage)
            return fail(QStringLiteral("a message needs --to NUMBER"));
        if (!o.givesSettings() && !o.centre)
            return fail(QStringLiteral("--save: no setting given to store"));
        return true;
    }
    if (!o.sends())
        return fail(QStringLiteral("--to NUMBER is required"));
    if (!hasMessage)
        return fail(QStringLiteral("no message: give its words, or - to read standard input"));
    return true;
}

} // namespace kelvaro
