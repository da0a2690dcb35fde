// SPDX-License-Identifier: GPL-3.0-or-later
// Command lines gathered from the port's bytes, with no port: what ends a
// line, what is taken back, and what stays pending without its CR.
#include "modemsim/CommandLineReader.h"

#include <QTest>

using namespace kelvaro::modemsim;

// Each row of lines() goes byte by byte into a fresh reader. Three results are compared: the
// finished lines, one overflow flag per finished line, and the text still pending after the last
// byte.
class TestCommandLineReader : public QObject
{
    Q_OBJECT

private slots:
    void lines_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QList<QByteArray>>("lines");
        QTest::addColumn<QList<bool>>("overflows");
        QTest::addColumn<QByteArray>("pending");

        using Lines = QList<QByteArray>;
        using Flags = QList<bool>;
        // Exactly kMaxLength bytes, so the rows below sit on both sides of the limit: with just a
        // CR it fits, and one more ordinary byte is already too many.
        const QByteArray longest(CommandLineReader::kMaxLength, 'X');
        // clang-format off
        QTest::newRow("one line")                  << QByteArray("AT\r")         << Lines{"AT"}           << Flags{false}        << QByteArray();
        QTest::newRow("no CR yet")                 << QByteArray("AT")           << Lines{}               << Flags{}             << QByteArray("AT");
        // LF is dropped, not stored: pending is "AT", not "AT\n". That is also why CR LF leaves
        // nothing behind to spoil the next line.
        QTest::newRow("LF does not end a line")    << QByteArray("AT\n")         << Lines{}               << Flags{}             << QByteArray("AT");
        QTest::newRow("CR LF")                     << QByteArray("AT\r\n")       << Lines{"AT"}           << Flags{false}        << QByteArray();
        QTest::newRow("LF before the line")        << QByteArray("\nAT\r")       << Lines{"AT"}           << Flags{false}        << QByteArray();
        QTest::newRow("LF inside the line")        << QByteArray("A\nT\r")       << Lines{"AT"}           << Flags{false}        << QByteArray();
        QTest::newRow("two lines, then a part")    << QByteArray("AT\rATZ\rATD") << Lines{"AT", "ATZ"}    << Flags{false, false} << QByteArray("ATD");
        // A bare CR still yields a line, with empty text. Ignoring blank lines is not the reader's
        // business; the session tests expect that further up.
        QTest::newRow("CR alone")                  << QByteArray("\r")           << Lines{""}             << Flags{false}        << QByteArray();
        QTest::newRow("two CRs")                   << QByteArray("\r\r")         << Lines{"", ""}         << Flags{false, false} << QByteArray();
        // The X is taken back before E0 arrives, so the finished line is ATE0.
        QTest::newRow("backspace")                 << QByteArray("ATX\bE0\r")    << Lines{"ATE0"}         << Flags{false}        << QByteArray();
        QTest::newRow("DEL")                       << QByteArray("ATX\x7f\r")    << Lines{"AT"}           << Flags{false}        << QByteArray();
        QTest::newRow("backspace on an empty line") << QByteArray("\b\bAT\r")    << Lines{"AT"}           << Flags{false}        << QByteArray();
        QTest::newRow("backspace in a pending part") << QByteArray("ATZ\b")      << Lines{}               << Flags{}             << QByteArray("AT");
        // The sizes 4 and 3 are needed: without them QByteArray would stop at the first NUL and
        // the row would test a plain "A".
        QTest::newRow("NUL is kept")               << QByteArray("A\0T\r", 4)    << Lines{QByteArray("A\0T", 3)} << Flags{false} << QByteArray();
        QTest::newRow("spaces are kept")           << QByteArray(" AT \r")       << Lines{" AT "}         << Flags{false}        << QByteArray();
        QTest::newRow("longest line")              << longest + '\r'             << Lines{longest}        << Flags{false}        << QByteArray();
        // Y and Z are both dropped. The text stays at kMaxLength bytes and only the flag tells
        // that something is missing.
        QTest::newRow("one too long")              << longest + "YZ\r"           << Lines{longest}        << Flags{true}         << QByteArray();
        QTest::newRow("next line after an overflow") << longest + "Y\rAT\r"      << Lines{longest, "AT"}  << Flags{true, false}  << QByteArray();
        // The dropped Y is not remembered, so the backspace removes the last X that was kept. The
        // flag stays set, since the line is still not what was typed.
        QTest::newRow("backspace after an overflow") << longest + "Y\b\r"        << Lines{longest.chopped(1)} << Flags{true}     << QByteArray();
        // clang-format on
    }

    void lines()
    {
        QFETCH(QByteArray, input);
        QFETCH(QList<QByteArray>, lines);
        QFETCH(QList<bool>, overflows);
        QFETCH(QByteArray, pending);

        CommandLineReader reader;
        QList<QByteArray> gotLines;
        QList<bool> gotOverflows;
        for (char c : input) {
            // take() holds a value only for the byte that completes a line, so an input with
            // several CRs gives several lines in this one loop.
            if (const auto line = reader.take(c)) {
                gotLines += line->text;
                gotOverflows += line->overflow;
            }
        }
        QCOMPARE(gotLines, lines);
        QCOMPARE(gotOverflows, overflows);
        QCOMPARE(reader.pending(), pending);
    }

    void clearDropsThePendingPart()
    {
        CommandLineReader reader;
        // One byte past the limit, so that clear() has to drop the overflow mark as well as the
        // text. The flag compared at the end would otherwise still be true.
        for (char c : QByteArray(CommandLineReader::kMaxLength + 1, 'X'))
            reader.take(c);
        reader.clear();
        QCOMPARE(reader.pending(), QByteArray());
        for (char c : QByteArray("AT"))
            reader.take(c);
        const auto line = reader.take('\r');
        // Stops the test here if no line came, because the next checks dereference the optional.
        QVERIFY(line);
        QCOMPARE(line->text, QByteArray("AT"));
        QCOMPARE(line->overflow, false);
    }
};

QTEST_GUILESS_MAIN(TestCommandLineReader)
#include "tst_command_line_reader.moc"
