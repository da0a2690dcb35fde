// SPDX-License-Identifier: GPL-3.0-or-later
#include "modemsim/SimOptions.h"

#include "KelvaroVersion.h"

#include <QCommandLineParser>
#include <sysexits.h>

namespace kelvaro::modemsim {

namespace {

// Turns the command line into SimOptions, or into a text and an exit code when the program should
// not run. parse() lets QCommandLineParser split the arguments, deals with help and version, then
// reads the numbers through readCount(), builds the fault rules and refuses stray arguments. It
// stops at the first problem and prints nothing itself. The help text below describes behaviour
// that lives in the session and the simulator, such as rule actions, record fields and exit codes,
// so a change there needs one here. It is read as Latin-1, so other characters would come out
// garbled.
const char* const kDescription =
    "Hayes modem and message centre on a pseudo-terminal.\n"
    "\n"
    "Prints the slave device path as the first line of stdout, then one JSON\n"
    "record per telephone call. A call begins with the first dial and ends when\n"
    "the other side closes the device (the hang-up), or on ATH, ATZ, a dial\n"
    "without ';' (NO CARRIER), a vanish, or SIGTERM/SIGINT. Each opening of the\n"
    "device starts from the default settings (echo on, verbose replies). A\n"
    "connection without any dial makes no record.\n"
    "\n"
    "Commands end at CR (LF is ignored). OK: AT, E0/E1, Q0/Q1, V0/V1, Z, H, Xn,\n"
    "Mn, Ln, Sn=v, Sn?, In, &<letter>n (&F resets), several in one line.\n"
    "Dials: ATD, ATDT, ATDP, ATDV and AT#STX= with digits # * , - ( ) W; closed\n"
    "by ';' they answer OK after the dial time. ERROR for anything else.\n"
    "Replies are framed \"\\r\\nOK\\r\\n\" (after ATV0: \"0\\r\"); the echo of a line\n"
    "ends with its CR.\n"
    "\n"
    "Fault rules (--fault, repeatable): ACTION[=MS][@N]:PATTERN\n"
    "  PATTERN  glob over the whole command line without its CR (* ? [set]), or\n"
    "           /REGEX/ (Perl syntax, searched anywhere in the line)\n"
    "  @N       only the Nth line that matches this rule (default: every one)\n"
    "  ACTION   error       reply ERROR instead, command not carried out\n"
    "           no-carrier  reply NO CARRIER instead, command not carried out\n"
    "           garbage     reply line noise (no OK, ERROR or NO CARRIER in it)\n"
    "           flood       instead of the reply, 1 KiB of line noise every 10 ms\n"
    "                       for MS (default 1000); commands wait until it is over\n"
    "           silent      no reply at all (the echo still comes)\n"
    "           split-ok    send the reply up to its last CR LF, pause MS\n"
    "                       (default 50), then the CR LF: \"\\r\\nOK\" ... \"\\r\\n\"\n"
    "           late-ok     send an extra \"\\r\\nOK\\r\\n\" MS (default 200) after the\n"
    "                       reply\n"
    "           delay       hold the reply back MS (default 1000) longer\n"
    "Example: --fault 'error@2:ATDT#;' --fault 'split-ok=100:/^ATDT9/'\n"
    "\n"
    "Record (one line of JSON): call, result (complete | incomplete | invalid),\n"
    "error (why not complete; \"\" when complete), ended (hang-up | ATH | ATZ |\n"
    "no carrier | vanished | stopped), centre, destination, mode (CHR | NUM | \"\"),\n"
    "message (decoded as far as it could be read), keyed (all characters keyed\n"
    "after the destination), dials (the dial command lines as received),\n"
    "lastCommand (the call's last command line) and lastReply (what the modem\n"
    "answered to it: its lines without CR LF, joined by a space; \"\" for no reply,\n"
    "\"(N bytes of line noise)\" for a flood).\n"
    "\n"
    "Log lines: local time to the microsecond, then '<- ' a command line, '-> '\n"
    "bytes sent (echo not shown) or '-- ' an event; CR, LF and other control\n"
    "bytes are written <CR>, <LF>, <xx>. --vanish-after counts the command\n"
    "lines of every connection since the start.\n"
    "\n"
    "Exit status: 0 when stopped by a signal, after --calls records or a vanish;\n"
    "64 for a wrong command line; 73 when the log, the record file or the link\n"
    "cannot be made; 71 when no pseudo-terminal can be had.";

// Reads a whole number from 0 up into *value. On failure *value may already be overwritten, so the
// caller must give up the options.
bool readCount(const QCommandLineParser& parser, const QString& name, int* value, QString* message)
{
    // An option that was not given leaves *value alone, and the caller's default stands.
    if (!parser.isSet(name))
        return true;
    bool ok = false;
    *value = parser.value(name).toInt(&ok);
    // toInt() takes the whole text or nothing: "12" passes, while "5ms", an empty value and
    // 3000000000, which does not fit an int, fail. "-1" converts but is refused by the second
    // test.
    if (!ok || *value < 0) {
        *message = QStringLiteral("modemsim: --%1 needs a whole number from 0\n").arg(name);
        return false;
    }
    return true;
}

} // namespace

// An empty result means that the program should end: *exitCode is 0 for help and version and
// EX_USAGE for a wrong command line, with the text in *message. On success *message is left
// untouched.
std::optional<SimOptions> SimOptions::parse(const QStringList& arguments, int* exitCode,
                                            QString* message)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromLatin1(kDescription));
    parser.addHelpOption();
    parser.addVersionOption();
    // The defaults named in these texts are not read from the code; the 5 for the dial time, for
    // one, is set again further down and must be changed in both places.
    parser.addOptions({
        {QStringLiteral("link"),
         QStringLiteral("Make a symlink PATH to the device (removed at exit). A link "
                        "already there is replaced; any other file is left alone."),
         QStringLiteral("PATH")},
        {QStringLiteral("record"), QStringLiteral("Also append each call record to FILE."),
         QStringLiteral("FILE")},
        {QStringLiteral("log"),
         QStringLiteral("Append every command line, reply and event to FILE with a timestamp."),
         QStringLiteral("FILE")},
        {QStringLiteral("calls"),
         QStringLiteral("Exit after N call records (default 0: run until killed)."),
         QStringLiteral("N")},
        {QStringLiteral("dial-ms-per-digit"),
         QStringLiteral("Dial time per dialled digit, #, * or comma (default 5)."),
         QStringLiteral("MS")},
        {QStringLiteral("reply-delay"), QStringLiteral("Wait MS before every reply (default 0)."),
         QStringLiteral("MS")},
        {QStringLiteral("fault"),
         QStringLiteral("Fault rule ACTION[=MS][@N]:PATTERN (repeatable, see above)."),
         QStringLiteral("RULE")},
        {QStringLiteral("vanish-after"),
         QStringLiteral("On the Nth command line of the run, close the device and remove the link "
                        "without replying, then exit."),
         QStringLiteral("N")},
    });
    *exitCode = EX_USAGE;
    // parse() is used rather than process(), which would print and exit by itself. It skips the
    // first argument as the program name. The exit code is already EX_USAGE, so the error returns
    // from here on need not set it.
    if (!parser.parse(arguments)) {
        *message = QStringLiteral("modemsim: %1\n").arg(parser.errorText());
        return std::nullopt;
    }
    // Tested before any value is read, so "--help --calls x" still shows the help. An unknown
    // option next to --help has already failed above. With both options given, help wins.
    if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("version"))) {
        *message = parser.isSet(QStringLiteral("help"))
                       ? parser.helpText()
                       : QStringLiteral("modemsim %1\n").arg(QLatin1String(KELVARO_VERSION_STRING));
        *exitCode = EX_OK;
        return std::nullopt;
    }
    SimOptions options;
    // An option that was not given yields an empty string, which ModemSimulator::setUp() takes as
    // no link, record file or log wanted. If one is given twice, value() returns the last.
    options.link = parser.value(QStringLiteral("link"));
    options.recordFile = parser.value(QStringLiteral("record"));
    options.logFile = parser.value(QStringLiteral("log"));
    int dial = 5;
    int delay = 0;
    // The checks run from left to right and stop at the first bad number, so *message names that
    // option only.
    if (!readCount(parser, QStringLiteral("calls"), &options.calls, message) ||
        !readCount(parser, QStringLiteral("vanish-after"), &options.vanishAfter, message) ||
        !readCount(parser, QStringLiteral("dial-ms-per-digit"), &dial, message) ||
        !readCount(parser, QStringLiteral("reply-delay"), &delay, message))
        return std::nullopt;
    // This is the time for one character: with the default of 5 ms, a dial of 20 characters delays
    // its reply by 100 ms.
    options.dialPerDigit = std::chrono::milliseconds{dial};
    options.replyDelay = std::chrono::milliseconds{delay};
    // values() keeps the order of the command line, and that order matters: when several rules
    // that replace the reply fire on one line, ModemSession uses the first of them.
    for (const QString& text : parser.values(QStringLiteral("fault"))) {
        QString error;
        auto rule = FaultRule::parse(text, &error);
        // One bad rule refuses the whole command line, so a run never starts with only some of its
        // faults. The reason comes from FaultRule::parse().
        if (!rule) {
            *message = QStringLiteral("modemsim: %1\n").arg(error);
            return std::nullopt;
        }
        options.faults.push_back(std::move(*rule));
    }
    // Everything is passed through options, so a leftover word is mostly a quoting slip: an
    // unquoted --fault error:AT Z leaves "Z" here. Only the first such word is named.
    if (!parser.positionalArguments().isEmpty()) {
        *message = QStringLiteral("modemsim: unexpected argument %1\n")
                       .arg(parser.positionalArguments().constFirst());
        return std::nullopt;
    }
    *exitCode = EX_OK;
    return options;
}

} // namespace kelvaro::modemsim
