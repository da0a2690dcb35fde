// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/CodedError.h"
#include "settings/NumberConversion.h"
#include "settings/TextOrder.h"

#include <QTest>

using namespace kelvaro;

// Table tests for turning stored text into numbers and for ordering texts: Qt Test runs a test
// method once for every row its _data partner adds, and QFETCH finds the columns by name and type.
// The rows of toInt16 and outOfRange meet at the 16-bit limits, with a value on one side and a
// CodedError on the other. listPosition uses the same kinds of text, but there an overflow has to
// come out as -1. textOrder checks one expected result in both directions.
class TestNumberConversion : public QObject
{
    Q_OBJECT

private slots:
    void toInt16_data();
    void toInt16();
    void outOfRange_data();
    void outOfRange();
    void listPosition_data();
    void listPosition();
    void textOrder_data();
    void textOrder();
};

void TestNumberConversion::toInt16_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");

    QTest::newRow("plain") << "15" << 15;
    QTest::newRow("leading blanks") << "  7" << 7;
    QTest::newRow("blanks inside") << "1 2" << 12;
    QTest::newRow("plus sign") << "+3" << 3;
    QTest::newRow("minus sign") << "-4" << -4;
    QTest::newRow("sign after blank") << " - 5" << -5;
    // A half goes to the even neighbour, so 2.5 gives 2 while 3.5 gives 4; rounding halves up
    // would give 3 for the first.
    QTest::newRow("2.5 to even") << "2.5" << 2;
    QTest::newRow("3.5 to even") << "3.5" << 4;
    QTest::newRow("-2.5 to even") << "-2.5" << -2;
    QTest::newRow("2.6 up") << "2.6" << 3;
    QTest::newRow("point first") << ".5" << 0;
    QTest::newRow("point first, above half") << ".6" << 1;
    QTest::newRow("stops at letter") << "12ab" << 12;
    QTest::newRow("stops at second point") << "1.2.9" << 1;
    QTest::newRow("stops at second sign") << "3-4" << 3;
    // Text without a leading number gives 0 and no error, so a caller cannot tell it from a stored
    // "0".
    QTest::newRow("not a number") << "COM3" << 0;
    QTest::newRow("only a sign") << "-" << 0;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("Nothing") << "Nothing" << 0;
    QTest::newRow("full-width digits are not digits") << "３" << 0;
    QTest::newRow("largest") << "32767" << 32767;
    QTest::newRow("smallest") << "-32768" << -32768;
    // Rounding comes before the range check: 32767.4 becomes 32767 and fits, while 32767.5 in
    // outOfRange_data becomes 32768 and does not.
    QTest::newRow("rounds into range") << "32767.4" << 32767;
    // Long texts that are small numbers all the same.
    QTest::newRow("400 leading zeros") << QString(400, u'0') + u'5' << 5;
    QTest::newRow("400 decimals") << QStringLiteral("2.5") + QString(400, u'0') << 2;
    QTest::newRow("below the smallest double") << u'.' + QString(400, u'0') + u'7' << 0;
}

void TestNumberConversion::toInt16()
{
    QFETCH(QString, text);
    QFETCH(int, expected);
    // The cast gives both sides the type int, as QCOMPARE compares values of one type.
    QCOMPARE(int(kelvaro::toInt16(text)), expected);
}

void TestNumberConversion::outOfRange_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("32768") << "32768";
    QTest::newRow("-32769") << "-32769";
    QTest::newRow("rounds out of range") << "32767.5";
    QTest::newRow("huge") << "99999999999999999999999";
    QTest::newRow("309 digits, past a double") << QString(309, u'9');
    QTest::newRow("309 digits, negative") << QStringLiteral("-") + QString(309, u'9');
    // This is 1e308, which a double still holds, unlike the 309 nines above; both must end in the
    // same overflow error.
    QTest::newRow("309 digits, a one and zeros") << u'1' + QString(308, u'0');
    QTest::newRow("400 digits and decimals") << QString(400, u'7') + QStringLiteral(".25");
}

void TestNumberConversion::outOfRange()
{
    QFETCH(QString, text);
    try {
        // Getting past this call means that no exception came, so the next line fails the test.
        kelvaro::toInt16(text);
        QFAIL("no overflow reported");
    } catch (const CodedError& e) {
        QCOMPARE(e.code(), kOverflowErrorCode);
    }
}

void TestNumberConversion::listPosition_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("expected");

    // A list of three items.
    // clang-format off
    QTest::newRow("first")                 << "0"     << 0 << 0;
    QTest::newRow("last")                  << "2"     << 0 << 2;
    QTest::newRow("one past the last")     << "3"     << 0 << -1;
    QTest::newRow("below the first")       << "-1"    << 0 << -1;
    QTest::newRow("far below")             << "-5"    << 0 << -1;
    // Rounding up would give 3, one past the last item, and so -1.
    QTest::newRow("2.5 to even")           << "2.5"   << 0 << 2;
    QTest::newRow("1.6 up")                << "1.6"   << 0 << 2;
    QTest::newRow("not a number is 0")     << "COM"   << 0 << 0;
    // 40000 does not fit in 16 bits. The test has no catch, so the overflow must arrive as -1.
    QTest::newRow("overflow")              << "40000" << 0 << -1;
    // The offset is the number of the first item: "1" less 1 is position 0, and "4" less 1 is 3,
    // past the end.
    QTest::newRow("numbered from one")     << "1"     << 1 << 0;
    QTest::newRow("from one, last")        << "3"     << 1 << 2;
    QTest::newRow("from one, zero")        << "0"     << 1 << -1;
    QTest::newRow("from one, past")        << "4"     << 1 << -1;
    // clang-format on
}

void TestNumberConversion::listPosition()
{
    QFETCH(QString, text);
    QFETCH(int, offset);
    QFETCH(int, expected);
    QCOMPARE(storedListPosition(text, 3, offset), expected);
}

void TestNumberConversion::textOrder_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("before");

    // clang-format off
    QTest::newRow("10 after 1")                 << "10"      << "1"  << false;
    QTest::newRow("1 before 10 (prefix first)") << "1"       << "10" << true;
    // Texts are compared character by character, not as numbers: "1" sorts before "8", whatever
    // follows.
    QTest::newRow("10 before 8")                << "10"      << "8"  << true;
    QTest::newRow("empty before 0")             << ""        << "0"  << true;
    QTest::newRow("equal is not before")        << "5"       << "5"  << false;
    QTest::newRow("letters after digits")       << "Nothing" << "0"  << false;
    QTest::newRow("case matters")               << "a"       << "B"  << false;
    // clang-format on
}

void TestNumberConversion::textOrder()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, before);
    QCOMPARE(textBefore(a, b), before);
    // With the arguments swapped the answer must be the same, also for equal texts, where both are
    // false.
    QCOMPARE(textAfter(b, a), before);
}

QTEST_GUILESS_MAIN(TestNumberConversion)
#include "tst_number_conversion.moc"
