// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/SendCommandLine.h"

#include "call/MessageCentres.h"
#include "call/SendRequest.h"
#include "callhost/ExitStatus.h"
#include "cli/MailCommand.h"
#include "settings/PortDevice.h"
#include "settings/SettingRules.h"
#include "settings/SettingsLayout.h"
#include "settings/dialog/FieldKeys.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <sys/stat.h>

namespace kelvaro {

namespace {

using std::chrono::milliseconds;

// More than a year of waiting is a typing error, and keeps the sum in range.
constexpr qint64 kMaxPortWaitSeconds = 366LL * 24 * 3600;
// 527040 minutes, or 31622400000 ms, which would not fit 32 bits but fits the 64-bit count that
// --rest is turned into.
constexpr qint64 kMaxRestMinutes = 366LL * 24 * 60;

// A number of seconds or minutes: digits, and a fraction if any.
bool isAmount(const QString& text)
{
    static const QRegularExpression amount(QStringLiteral("^[0-9]+(\\.[0-9]+)?$"));
    return amount.match(text).hasMatch();
}

// Takes its argument by value, since remove() edits the string in place and the caller's must keep
// its dashes.
QString withoutDashes(QString number)
{
    return number.remove(u'-');
}

// A position "0" to "8", or the telephone number of one of the centres.
std::optional<int> centreOf(const QString& text)
{
    const QStringList& centres = messageCentres();
    // A single digit is always read as a position and never compared with the telephone numbers.
    // With nine centres "8" is the last one, and "9" ends in nothing rather than falling through
    // to the search.
    static const QRegularExpression position(QStringLiteral("^[0-9]$"));
    if (position.match(text).hasMatch()) {
        const int index = text.toInt();
        if (index < centres.size())
            return index;
        return std::nullopt;
    }
    // Without this, an empty value would match a centre whose number came out empty.
    if (text.isEmpty())
        return std::nullopt;
    // The first match wins, so of two centres with the same number the earlier one is chosen.
    for (int i = 0; i < centres.size(); ++i) {
        const QString number = SendRequest::centreNumber(centres[i]);
        // Dashes are dropped on both sides, so "12-34" and "1234" name the same centre wherever
        // the list puts its dashes.
        if (text == number || withoutDashes(text) == withoutDashes(number))
            return i;
    }
    return std::nullopt;
}

} // namespace

// Each option is a member, so that parse() asks the parser with the same object that was
// registered here and no name is spelled twice. Where an option has several names the short one
// comes first, because single() takes the last for its error text.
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
               QStringLiteral("The device behind the port, for this run (e.g. "
                              "/dev/serial/by-id/...); more than once for a modem pool, tried "
                              "in the order given."),
               QStringLiteral("PATH")),
      m_lineKind(QStringLiteral("line-kind"),
                 QStringLiteral("The line kind, 0 to 5, for this run (see the manual)."),
                 QStringLiteral("N")),
      m_waits(QStringLiteral("waits"),
              QStringLiteral("Wait times 1 to 5 in seconds, one or two digits each, for this "
                             "run."),
              QStringLiteral("A,B,C,D,E")),
      m_save(QStringLiteral("save"),
             QStringLiteral("Store the centre, port, devices, line kind and wait times given in "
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
                 QStringLiteral("While other programs hold every device, try again every half "
                                "second for up to SECONDS (default: give up at once)."),
                 QStringLiteral("SECONDS")),
      m_rest(QStringLiteral("rest"),
             QStringLiteral("A device that fails in a way that points at the modem is tried "
                            "last for MINUTES (default 10; 0: never)."),
             QStringLiteral("MINUTES")),
      m_status(QStringLiteral("status"),
               QStringLiteral("Print each device: free, busy and by whom, resting and why, "
                              "missing.")),
      m_check(QStringLiteral("check"),
              QStringLiteral("Look at each device: who may open it, its lock and holder, "
                             "ModemManager, udev and a rule to install; send AT and read the "
                             "answer. Never dials.")),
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
    // Letters after one dash are separate short options: -qn means -q -n, and a long name needs
    // two dashes.
    m_parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    // Registration makes an option known to the parser; one left out of this list would be refused
    // as unknown on the command line, even though its member exists.
    m_parser.addOptions({m_to,    m_centre,    m_port,   m_device,   m_lineKind, m_waits,
                         m_save,  m_noHistory, m_log,    m_quiet,    m_json,     m_dryRun,
                         m_exact, m_fit,       m_noFit,  m_waitPort, m_rest,     m_status,
                         m_check, m_help,      m_version});
    // The mail options share this parser, which is what lets MailCommand::read() take their values
    // from it after the parse.
    m_parser.addOptions(MailCommand::options());
    // This only feeds the help text. The parser accepts any number of positional arguments, and
    // checkSend() decides which of them make a message.
    m_parser.addPositionalArgument(QStringLiteral("message"),
                                   QStringLiteral("The message, or - for standard input."),
                                   QStringLiteral("[MESSAGE... | -]"));
}

QString SendCommandLine::exitStatusText()
{
    // The numbers come from the exitstatus constants, so the help follows them if they change. The
    // arg() calls fill %1 to %7 in order; a new status in the middle needs both its marker and its
    // arg() at the same place.
    return QStringLiteral(
               "Exit status:\n"
               "  %1   sent (also when the send log could not be written: a line on\n"
               "      standard error says so)\n"
               "  %2  the command line is wrong\n"
               "  %3  the message or the number cannot be sent (a character without a\n"
               "      code, too long, empty)\n"
               "  %4  the port cannot be used (no such device, permission denied; with\n"
               "      several devices, every one); --check: a device missing or denied\n"
               "  %5  a failure that should never happen\n"
               "  %6  try again later: the port is busy, the device went away, the modem\n"
               "      answered ERROR or NO CARRIER, or did not answer in time (with\n"
               "      several devices, none could send); --check: a device busy, silent\n"
               "      or answering ERROR\n"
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
    // The parser's own help knows nothing of exit statuses, so they are appended after a blank
    // line's break.
    return m_parser.helpText() + u'\n' + exitStatusText();
}

bool SendCommandLine::fail(const QString& error)
{
    // Keeps the reason and returns false, so that a check can end with "return fail(...)". A later
    // call overwrites an earlier reason.
    m_error = error;
    return false;
}

std::optional<QString> SendCommandLine::single(const QCommandLineOption& option)
{
    // Nothing means the option was not given, which differs from an empty value: --log "" comes
    // back as an empty string and is refused later.
    const QStringList values = m_parser.values(option);
    if (values.isEmpty())
        return std::nullopt;
    // A repeated option records an error but still returns its last value. The caller must
    // therefore look at m_error before using what it got, as checkSend() does after its group of
    // calls.
    if (values.size() > 1)
        fail(QStringLiteral("--%1 is given more than once").arg(option.names().last()));
    return values.last();
}

bool SendCommandLine::checkDevices(const QStringList& devices)
{
    // What is remembered of each device already accepted, to find one named twice. rdev means
    // something only while exists is true.
    struct Seen
    {
        QString path;
        QString clean;
        bool exists = false;
        dev_t rdev = 0;
    };
    QList<Seen> seen;
    for (const QString& device : devices) {
        // Tested before the path is used in a stat() call or put into an error text.
        if (device.isEmpty() || holdsControlCharacter(device))
            return fail(QStringLiteral("--device: not a device path"));
        // cleanPath() works on the text alone, so it also compares devices that are not plugged
        // in: "/dev//ttyUSB0" and "/dev/ttyUSB0" become equal.
        Seen entry{device, QDir::cleanPath(device)};
        struct stat st = {};
        // A device that is not there now may be plugged in by the time of
        // the call; anything else must be a terminal's device.
        if (::stat(QFile::encodeName(device).constData(), &st) == 0) {
            // stat() follows symbolic links, so a by-id link is judged by the device it leads to.
            // Regular files and directories stop here.
            if (!S_ISCHR(st.st_mode))
                return fail(QStringLiteral("--device %1: not a character device").arg(device));
            entry.exists = true;
            entry.rdev = st.st_rdev;
        }
        // Two names are one device when their cleaned paths agree or when both exist with the same
        // device number. The second test catches a by-id link beside its /dev/ttyUSB0; it needs
        // both to exist, or two absent devices would agree on rdev 0.
        for (const Seen& other : seen) {
            if (other.clean == entry.clean ||
                (other.exists && entry.exists && other.rdev == entry.rdev))
                return fail(
                    QStringLiteral("--device %1: the same device as %2").arg(device, other.path));
        }
        seen << entry;
    }
    // The stored list separates its devices with commas.
    if (m_parser.isSet(m_save) && devices.size() > 1)
        for (const QString& device : devices)
            if (device.contains(kDeviceListSeparator))
                return fail(QStringLiteral("--device %1: a device of a stored list may not hold "
                                           "\"%2\"")
                                .arg(device, QString(kDeviceListSeparator)));
    // Reached only when every path has passed, so the options never hold part of a refused list.
    // The order given is kept, as it is the order of trying. Without --device the list is simply
    // empty.
    m_options.devices = devices;
    return true;
}

SendCommandLine::Parsed SendCommandLine::parse(const QStringList& arguments)
{
    // Clears what an earlier parse left, so the same object can parse again. The error must be
    // empty here because checkSend() takes any text in it as a failure.
    m_options = SendOptions();
    m_error.clear();
    // parse() reports a bad command line through its return value, where process() would print the
    // error and end the program itself.
    if (!m_parser.parse(arguments)) {
        m_error = m_parser.errorText();
        return Parsed::Error;
    }
    // Help and version are answered before the values are checked, so --help with a bad --port
    // still shows the help. An unknown option has already failed above. With both given, help
    // wins.
    if (m_parser.isSet(m_help))
        return Parsed::Help;
    if (m_parser.isSet(m_version))
        return Parsed::Version;
    return check() ? Parsed::Run : Parsed::Error;
}

bool SendCommandLine::check()
{
    // Must come before checkSend(), which reads mail.on to choose the message source and the
    // default for fitting, and mail.given to refuse a device report.
    m_options.mail = MailCommand::read(m_parser);
    if (!checkSend())
        return false;
    const MailOptions& mail = m_options.mail;
    // Asked last, so a fault found by checkSend() is reported first. --sender without --mail, on a
    // line otherwise fit to send, is stopped here.
    if (!mail.on && mail.given)
        return fail(QStringLiteral("--sender, --queue-id and --allow go with --mail"));
    return true;
}

bool SendCommandLine::checkSend()
{
    SendOptions& o = m_options;
    // All options that may be given once are fetched first and m_error is looked at once
    // afterwards. When several are repeated, the last one fetched is named. --device may be
    // repeated, so it is read with values() instead.
    o.destination = single(m_to);
    const std::optional<QString> centre = single(m_centre);
    const std::optional<QString> port = single(m_port);
    const QStringList devices = m_parser.values(m_device);
    const std::optional<QString> lineKind = single(m_lineKind);
    const std::optional<QString> waits = single(m_waits);
    o.logPath = single(m_log);
    const std::optional<QString> waitPort = single(m_waitPort);
    const std::optional<QString> rest = single(m_rest);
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
        // The count is put inside a character class, which works only while it is a single digit:
        // 8 gives ^COM([1-8])$. Case is ignored, so "com3" is port 3.
        static const QRegularExpression com(
            QStringLiteral("^COM([1-%1])$").arg(settingKeys::kPortCount),
            QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch match = com.match(*port);
        if (!match.hasMatch())
            return fail(QStringLiteral("--port %1: not one of COM1 to COM%2")
                            .arg(*port)
                            .arg(settingKeys::kPortCount));
        // The stored number is the one in the name, counted from 1, not an index.
        o.port = match.captured(1).toInt();
    }
    if (!checkDevices(devices))
        return false;
    if (lineKind) {
        // Built from the count, like the port's pattern: six kinds give ^[0-5]$, and a count above
        // ten would break the class.
        static const QRegularExpression kind(QStringLiteral("^[0-%1]$").arg(kLineKindCount - 1));
        if (!kind.match(*lineKind).hasMatch())
            return fail(QStringLiteral("--line-kind %1: not one of 0 to %2")
                            .arg(*lineKind)
                            .arg(kLineKindCount - 1));
        o.lineKind = lineKind->toInt();
    }
    if (waits) {
        // split() keeps empty parts, so "1,2,,4,5" still has five and it is for isValidWaitTime to
        // judge the empty one. "1,2,3" fails on the count.
        const QStringList parts = waits->split(u',');
        if (parts.size() != settingKeys::kWaitTimes ||
            !std::all_of(parts.begin(), parts.end(), isValidWaitTime))
            return fail(QStringLiteral("--waits %1: five wait times in seconds, one or two "
                                       "digits each, separated by commas")
                            .arg(*waits));
        std::array<QString, 5> values;
        // Writes into an array of five without a bound of its own; the count checked above keeps
        // it inside, so kWaitTimes and the array's size must stay equal. The values remain text,
        // as typed.
        std::copy(parts.begin(), parts.end(), values.begin());
        o.waits = values;
    }
    if (o.logPath && o.logPath->isEmpty())
        return fail(QStringLiteral("--log: no file given"));
    if (waitPort) {
        const double value = waitPort->toDouble();
        if (!isAmount(*waitPort) || value > kMaxPortWaitSeconds)
            return fail(QStringLiteral("--wait-port %1: not a number of seconds").arg(*waitPort));
        // Rounded to whole milliseconds: "0.5" becomes 500.
        o.portWait = milliseconds(qRound64(value * 1000));
    }
    if (rest) {
        const double value = rest->toDouble();
        if (!isAmount(*rest) || value > kMaxRestMinutes)
            return fail(QStringLiteral("--rest %1: not a number of minutes").arg(*rest));
        // Minutes become milliseconds: "1.5" gives 90000, and "0" gives 0, the value that the help
        // explains as never resting a device.
        o.rest = milliseconds(qRound64(value * 60 * 1000));
    }

    o.save = m_parser.isSet(m_save);
    o.noHistory = m_parser.isSet(m_noHistory);
    o.quiet = m_parser.isSet(m_quiet);
    o.json = m_parser.isSet(m_json);
    o.dryRun = m_parser.isSet(m_dryRun);
    o.exact = m_parser.isSet(m_exact);
    const bool fit = m_parser.isSet(m_fit);
    // --no-fit beside --exact is let through, since neither changes the text.
    if (fit && m_parser.isSet(m_noFit))
        return fail(QStringLiteral("--fit and --no-fit: give one of them"));
    if (fit && o.exact)
        return fail(QStringLiteral("--fit changes the text, --exact takes it as given: give one "
                                   "of them"));
    // A mail is fitted unless told not to: a monitoring system's subject is
    // seldom a page, and a bounce nobody reads loses the alert. A person's
    // own words, and an exact text, are sent as given or refused.
    o.fit = fit || (o.mail.on && !o.exact && !m_parser.isSet(m_noFit));

    // The parser has already removed a "--" separator, so "-- -" also arrives as a lone "-" and
    // still means standard input.
    const QStringList words = m_parser.positionalArguments();
    // In the mail mode the message is the mail on standard input; "-"
    // may say so, other words may not come with it.
    const bool fromStdin = words.contains(QStringLiteral("-")) || o.mail.on;
    // The words may be absent (as with --mail) or exactly one "-". Whole arguments are compared: a
    // - b typed as three words is refused, while "a - b" quoted as one is an ordinary message.
    const bool onlyStdin = words.isEmpty() || words == QStringList{QStringLiteral("-")};
    if (fromStdin) {
        if (!onlyStdin)
            return fail(QStringLiteral("\"-\" reads the message from standard input; give no "
                                       "other words with it"));
        o.messageFromStdin = true;
    } else {
        o.messageWords = words;
    }
    // Counts arguments, not characters: a single empty argument passes as a message here.
    const bool hasMessage = o.messageFromStdin || !o.messageWords.isEmpty();

    // What the devices are like: nothing is sent, nothing written.
    const bool status = m_parser.isSet(m_status);
    const bool check = m_parser.isSet(m_check);
    // Handled before the rules for saving and sending, because a report needs neither --to nor a
    // message and would otherwise fail on them.
    if (status || check) {
        if (status && check)
            return fail(QStringLiteral("--status and --check: give one of them"));
        // mail.given is used rather than mail.on, so that --sender alone is refused here too.
        const bool others = o.sends() || o.save || o.mail.given || o.dryRun || o.json ||
                            hasMessage || o.centre || o.lineKind || o.waits || o.logPath ||
                            waitPort || rest || o.noHistory || o.exact;
        if (others)
            return fail(QStringLiteral("--%1 takes only --device and --port")
                            .arg(status ? QStringLiteral("status") : QStringLiteral("check")));
        o.deviceReport =
            status ? SendOptions::DeviceReport::Status : SendOptions::DeviceReport::Check;
        return true;
    }

    if (o.save && o.dryRun)
        return fail(QStringLiteral("--save writes the store, --dry-run writes nothing: give one "
                                   "of them"));
    // Saving without a destination is a run of its own and returns before --to is demanded. With
    // --to, --save goes on to the sending checks below.
    if (o.save && !o.sends()) {
        if (hasMessage)
            return fail(QStringLiteral("a message needs --to NUMBER"));
        // The centre is asked for separately from givesSettings(), so that --save with only
        // --centre is accepted.
        if (!o.givesSettings() && !o.centre)
            return fail(QStringLiteral("--save: no setting given to store"));
        return true;
    }
    // SendCommand and MailCommand dereference the destination without testing it, so a run without
    // --to has to end here.
    if (!o.sends())
        return fail(QStringLiteral("--to NUMBER is required"));
    // The mail mode passes this, as messageFromStdin was set for it above.
    if (!hasMessage)
        return fail(QStringLiteral("no message: give its words, or - to read standard input"));
    return true;
}

} // namespace kelvaro
