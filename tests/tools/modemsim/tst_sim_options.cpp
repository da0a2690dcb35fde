// SPDX-License-Identifier: GPL-3.0-or-later
// modemsim's command line read in-process: what each option sets, and how a
// wrong command line is refused (EX_USAGE and one line for standard error).
#include "modemsim/SimOptions.h"

#include <QTest>
#include <sysexits.h>

using namespace kelvaro::modemsim;
using namespace std::chrono_literals;

namespace {

// Puts a program name in front, as argv[0] stands in a real command line, so that the test rows
// list just the options.
std::optional<SimOptions> parse(const QStringList& arguments, int* exitCode, QString* message)
{
    return SimOptions::parse(QStringList{QStringLiteral("modemsim")} + arguments, exitCode,
                             message);
}

} // namespace

// Both outcomes of parse() are covered: options with EX_OK, or an empty optional with EX_USAGE and
// a message. The refused cases are a table, so a new error text needs only a new row in
// refused_data().
class TestSimOptions : public QObject
{
    Q_OBJECT

private slots:
    void defaults()
    {
        // -1 is neither EX_OK nor EX_USAGE, so the check below passes only if parse() writes the
        // exit code on success too.
        int exitCode = -1;
        QString message;
        const auto options = parse({}, &exitCode, &message);
        QVERIFY(options);
        QCOMPARE(exitCode, EX_OK);
        QCOMPARE(message, QString());
        QCOMPARE(options->link, QString());
        QCOMPARE(options->recordFile, QString());
        QCOMPARE(options->logFile, QString());
        // 0 stands for no limit: tst_modemsim.cpp gets two calls out of one simulator started
        // without --calls.
        QCOMPARE(options->calls, 0);
        QCOMPARE(options->vanishAfter, 0);
        QCOMPARE(options->dialPerDigit, 5ms);
        QCOMPARE(options->replyDelay, 0ms);
        QVERIFY(options->faults.empty());
    }

    void everyOption()
    {
        int exitCode = -1;
        QString message;
        const auto options =
            parse({"--link", "/tmp/modem", "--record", "calls.jsonl", "--log", "modem.log",
                   "--calls", "2", "--vanish-after", "7", "--dial-ms-per-digit", "0",
                   "--reply-delay", "250", "--fault", "error@2:AT", "--fault", "delay=5:ATD*"},
                  &exitCode, &message);
        QVERIFY2(options, qPrintable(message));
        QCOMPARE(exitCode, EX_OK);
        QCOMPARE(options->link, QStringLiteral("/tmp/modem"));
        QCOMPARE(options->recordFile, QStringLiteral("calls.jsonl"));
        QCOMPARE(options->logFile, QStringLiteral("modem.log"));
        QCOMPARE(options->calls, 2);
        QCOMPARE(options->vanishAfter, 7);
        // 0 is a legal value and differs from the default of 5 ms, so this shows that the option
        // was really read.
        QCOMPARE(options->dialPerDigit, 0ms);
        QCOMPARE(options->replyDelay, 250ms);
        QCOMPARE(options->faults.size(), std::size_t(2));
        // Repeated --fault options add up and keep their order. The order matters, because the
        // first replacing rule that applies decides the reply.
        QCOMPARE(options->faults[0].text(), QStringLiteral("error@2:AT"));
        QCOMPARE(options->faults[1].text(), QStringLiteral("delay=5:ATD*"));
        QCOMPARE(options->faults[1].pause(), 5ms);
    }

    void refused_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");

        using L = QStringList;
        // clang-format off
        QTest::newRow("unknown option")         << L{"--bogus"}                   << "modemsim: Unknown option 'bogus'.\n";
        QTest::newRow("missing value")          << L{"--link"}                    << "modemsim: Missing value after '--link'.\n";
        QTest::newRow("argument")               << L{"/dev/ttyS0"}                << "modemsim: unexpected argument /dev/ttyS0\n";
        // The error is about the number, so "-1" has to be taken as the value of --calls and not
        // as another option.
        QTest::newRow("negative calls")         << L{"--calls", "-1"}             << "modemsim: --calls needs a whole number from 0\n";
        QTest::newRow("calls not a number")     << L{"--calls", "two"}            << "modemsim: --calls needs a whole number from 0\n";
        // A fraction is refused rather than rounded or cut to 1.
        QTest::newRow("fractional delay")       << L{"--reply-delay", "1.5"}      << "modemsim: --reply-delay needs a whole number from 0\n";
        QTest::newRow("negative dial time")     << L{"--dial-ms-per-digit", "-5"} << "modemsim: --dial-ms-per-digit needs a whole number from 0\n";
        QTest::newRow("vanish-after not a number") << L{"--vanish-after", "x"}    << "modemsim: --vanish-after needs a whole number from 0\n";
        QTest::newRow("bad fault rule")         << L{"--fault", "boom:AT"}        << "modemsim: fault 'boom:AT': unknown action 'boom'\n";
        // The first rule is valid, so the message has to quote the rule that failed. Matches are
        // counted from 1, which makes @0 an error.
        QTest::newRow("second fault rule bad")  << L{"--fault", "error:AT", "--fault", "error@0:AT"} << "modemsim: fault 'error@0:AT': @N needs a number from 1\n";
        // clang-format on
    }

    void refused()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);

        int exitCode = -1;
        QString said;
        QVERIFY(!parse(arguments, &exitCode, &said));
        QCOMPARE(exitCode, EX_USAGE);
        // The text is compared whole, with its program prefix and closing newline, so it can go to
        // standard error as it is.
        QCOMPARE(said, message);
    }
};

// The class is declared in a .cpp file, so the moc output has to be included after it. The guiless
// main needs no display.
QTEST_GUILESS_MAIN(TestSimOptions)
#include "tst_sim_options.moc"
