// SPDX-License-Identifier: GPL-3.0-or-later
// Fault rules ACTION[=MS][@N]:PATTERN as the command line gives them: what
// is accepted, what is refused and why, and which command lines they hit.
#include "modemsim/FaultRule.h"

#include <QTest>

using namespace kelvaro::modemsim;
using Action = FaultRule::Action;

// Lets Action travel through the QVariants behind the test columns. The macro specialises a Qt
// template, so it has to stand outside any namespace or class.
Q_DECLARE_METATYPE(Action)

class TestFaultRule : public QObject
{
    Q_OBJECT

private slots:
    void accepted_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Action>("action");
        QTest::addColumn<int>("pauseMs");
        QTest::addColumn<bool>("replacesReply");

        // clang-format off
        QTest::newRow("error")                 << "error:AT"              << Action::Error     << 0    << true;
        QTest::newRow("no carrier, first only") << "no-carrier@1:ATDT*"   << Action::NoCarrier << 0    << true;
        QTest::newRow("garbage")               << "garbage:AT"            << Action::Garbage   << 0    << true;
        QTest::newRow("silent")                << "silent:AT"             << Action::Silent    << 0    << true;
        // Without =MS the action brings its own pause: 1000 ms for flood and delay, 50 for
        // split-ok, 200 for late-ok. The next row shows 200 replacing flood's 1000.
        QTest::newRow("flood")                 << "flood:AT"              << Action::Flood     << 1000 << true;
        QTest::newRow("flood for 200 ms")      << "flood=200:AT"          << Action::Flood     << 200  << true;
        // From here on replacesReply is false: these actions only move, cut or add to the modem's
        // own reply, so the command itself is still carried out.
        QTest::newRow("split OK")              << "split-ok:AT"           << Action::SplitOk   << 50   << false;
        QTest::newRow("split OK for 100 ms")   << "split-ok=100:AT"       << Action::SplitOk   << 100  << false;
        QTest::newRow("late OK")               << "late-ok:AT"            << Action::LateOk    << 200  << false;
        QTest::newRow("delay")                 << "delay:AT"              << Action::Delay     << 1000 << false;
        // A given 0 is not the same as no number: "delay=0" means 0 ms, while "delay" means 1000.
        QTest::newRow("no delay at all")       << "delay=0:AT"            << Action::Delay     << 0    << false;
        QTest::newRow("pause and count")       << "delay=300@2:ATDT*"     << Action::Delay     << 300  << false;
        // Only the first colon separates. Splitting at the last one would give the action
        // "error:AT", which would be refused as unknown.
        QTest::newRow("colon in the pattern")  << "error:AT:1"            << Action::Error     << 0    << true;
        // clang-format on
    }

    void accepted()
    {
        QFETCH(QString, text);
        QFETCH(Action, action);
        QFETCH(int, pauseMs);
        QFETCH(bool, replacesReply);

        QString error;
        const auto rule = FaultRule::parse(text, &error);
        // Shows the parser's reason when a rule is refused by mistake, and protects the
        // dereferences below.
        QVERIFY2(rule, qPrintable(error));
        QCOMPARE(rule->action(), action);
        QCOMPARE(rule->pause(), std::chrono::milliseconds{pauseMs});
        QCOMPARE(rule->replacesReply(), replacesReply);
        // The rule keeps its own spelling unchanged. The session's notes quote a fired rule in
        // that form, as in "fault error@2:AT".
        QCOMPARE(rule->text(), text);
    }

    void refused_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");

        // These are parts of the messages, not whole ones: refused() looks for them anywhere after
        // the prefix that quotes the rule.
        const QString form = QStringLiteral("expected ACTION[=MS][@N]:PATTERN");
        const QString pause = QStringLiteral(
            "=MS needs flood, split-ok, late-ok or delay and a number of milliseconds");
        const QString count = QStringLiteral("@N needs a number from 1");
        // clang-format off
        QTest::newRow("no colon")              << "error"          << form;
        QTest::newRow("no action")             << ":AT"            << form;
        QTest::newRow("unknown action")        << "boom:AT"        << "unknown action 'boom'";
        // Action names are case-sensitive, although the modem takes its commands in either case.
        QTest::newRow("action in capitals")    << "Error:AT"       << "unknown action 'Error'";
        QTest::newRow("pause on error")        << "error=10:AT"    << pause;
        QTest::newRow("pause on no carrier")   << "no-carrier=1:AT" << pause;
        QTest::newRow("pause on garbage")      << "garbage=1:AT"   << pause;
        QTest::newRow("pause on silent")       << "silent=5:AT"    << pause;
        QTest::newRow("pause not a number")    << "delay=x:AT"     << pause;
        QTest::newRow("negative pause")        << "delay=-5:AT"    << pause;
        // An equals sign with nothing after it is refused and does not fall back to the default
        // pause.
        QTest::newRow("empty pause")           << "delay=:AT"      << pause;
        QTest::newRow("count 0")               << "error@0:AT"     << count;
        QTest::newRow("negative count")        << "error@-1:AT"    << count;
        QTest::newRow("count not a number")    << "error@x:AT"     << count;
        QTest::newRow("empty count")           << "error@:AT"      << count;
        // The pause has to come before the count. Here the text between @ and the colon is
        // "2=100", which is no number, so the message is the one about @N.
        QTest::newRow("count before pause")    << "delay@2=100:AT" << count;
        QTest::newRow("bad regular expression") << "error:/(/"     << "bad pattern";
        // An empty set is refused, whereas "AT[" with no closing bracket is accepted and taken
        // literally, as a row of fires_data() shows.
        QTest::newRow("empty character set")   << "error:AT[]"     << "bad pattern";
        // clang-format on
    }

    void refused()
    {
        QFETCH(QString, text);
        QFETCH(QString, error);

        QString said;
        QVERIFY(!FaultRule::parse(text, &said));
        // The message starts with the rule as it was typed, so with several --fault arguments the
        // reader can tell which one was refused.
        QVERIFY2(said.startsWith(QStringLiteral("fault '%1': ").arg(text)), qPrintable(said));
        QVERIFY2(said.contains(error), qPrintable(said));
    }

    // "y" where the rule applies to the line, "n" where not.
    void fires_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("fired");

        // clang-format off
        QTest::newRow("glob over the whole line")  << "error:AT"           << QStringList{"AT", "ATZ", "XAT"}               << "ynn";
        // A rule for ATDT* does not hit "atdt1;", even though the modem would dial it.
        QTest::newRow("glob is case-sensitive")    << "error:ATDT*"        << QStringList{"ATDT1;", "atdt1;"}               << "yn";
        // The star also matches nothing, so plain ATD is hit. XATD is not, because a glob has to
        // cover the line from its first character.
        QTest::newRow("star")                      << "error:ATD*"         << QStringList{"ATDT1;", "ATD", "AT", "XATD"}    << "yynn";
        QTest::newRow("question mark")             << "error:AT?"          << QStringList{"ATZ", "AT", "ATZZ"}              << "ynn";
        QTest::newRow("character set")             << "error:ATDT[0-9]#;"  << QStringList{"ATDT1#;", "ATDT#;", "ATDTa#;"}   << "ynn";
        // The exclamation mark negates a set: # is no digit and fits, 1 does not. One character is
        // still required in that place.
        QTest::newRow("negated set")               << "error:ATDT[!0-9];"  << QStringList{"ATDT#;", "ATDT1;"}               << "yn";
        QTest::newRow("unclosed bracket is literal") << "error:AT["        << QStringList{"AT[", "ATX"}                     << "yn";
        QTest::newRow("hash and semicolon literal") << "error:ATDT#;"      << QStringList{"ATDT#;", "ATDT##;"}              << "yn";
        // In a glob the characters + . ( ) $ mean themselves. Were the dot a wildcard, the third
        // line would be hit too, with x in the dot's place.
        QTest::newRow("regex characters literal")  << "error:AT+.(1)$"     << QStringList{"AT+.(1)$", "ATT.(1)", "AT+x(1)$"} << "ynn";
        // The C++ literal holds the three characters A, backslash, T. The backslash does not
        // escape the T, so plain AT is not hit.
        QTest::newRow("backslash literal")         << "error:A\\T"         << QStringList{"A\\T", "AT"}                     << "yn";
        QTest::newRow("star alone: every line")    << "error:*"            << QStringList{"AT", "ATDT1;"}                   << "yy";
        // A pattern between two slashes is a regular expression and may match in the middle of the
        // line: "9#" is found inside "ATDT99#;".
        QTest::newRow("regex searched anywhere")   << "error:/9#/"         << QStringList{"ATDT99#;", "ATDT9;"}             << "yn";
        QTest::newRow("regex anchored")            << "error:/^ATDT9/"     << QStringList{"ATDT99#;", "XATDT9", "ATDT1;"}   << "ynn";
        QTest::newRow("empty regex: every line")   << "error://"           << QStringList{"AT", "ATZ"}                      << "yy";
        // It takes two slashes to mark a regular expression. One alone is a glob that hits just
        // the line "/".
        QTest::newRow("one slash is a glob")       << "error:/"            << QStringList{"/", "AT"}                        << "yn";
        // @N means the Nth match alone, not every match from the Nth on, so the third AT is let
        // through again.
        QTest::newRow("only the second match")     << "error@2:AT"         << QStringList{"AT", "AT", "AT"}                 << "nyn";
        // Only matching lines advance the count: the first AT is 1, ATZ is skipped, the next AT is
        // 2 and fires, the last is 3.
        QTest::newRow("other lines do not count")  << "error@2:AT"         << QStringList{"AT", "ATZ", "AT", "AT"}          << "nnyn";
        QTest::newRow("first only")                << "no-carrier@1:ATDT*" << QStringList{"ATDT1;", "ATDT1;"}               << "yn";
        // clang-format on
    }

    void fires()
    {
        QFETCH(QString, rule);
        QFETCH(QStringList, lines);
        QFETCH(QString, fired);

        QString error;
        // Not const, because fires() counts the matches inside the rule. Each line must therefore
        // be asked about exactly once and in order.
        auto parsed = FaultRule::parse(rule, &error);
        QVERIFY2(parsed, qPrintable(error));
        QString got;
        for (const QString& line : lines)
            got += parsed->fires(line) ? u'y' : u'n';
        QCOMPARE(got, fired);
    }
};

QTEST_GUILESS_MAIN(TestFaultRule)
#include "tst_fault_rule.moc"
