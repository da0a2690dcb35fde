// SPDX-License-Identifier: GPL-3.0-or-later
#include "call/CallSettings.h"
#include "core/CodedError.h"
#include "settings/PortDevice.h"
#include "settings/SettingsStore.h"
#include "state/SharedState.h"

#include <QTemporaryDir>
#include <QTest>

using namespace kelvaro;

// Tests how a send call gets its settings: readCallSettings takes them from the store, and
// LoadCallSettings converts them and puts them into SharedState, replacing what the last call
// left. The main rule is that a missing key gets a default, while a stored text is converted as it
// stands, even if it is empty. Numbers must fit a qint16, or the load ends with a CodedError.
// Smaller tests cover the device path of a port, the port number to open and the dial prefixes per
// line kind. Tests that need a store make one in a temporary folder, so they do not affect each
// other.
class TestCallSettings : public QObject
{
    Q_OBJECT

private slots:
    void emptyStoreGivesDefaults();
    void storedValuesReplaceLastCall();
    void missingIsNotStored_data();
    void missingIsNotStored();
    void portDevices();
    void numbers_data();
    void numbers();
    void overflow_data();
    void overflow();
    void portToOpen_data();
    void portToOpen();
    void prefixes_data();
    void prefixes();
};

void TestCallSettings::emptyStoreGivesDefaults()
{
    QTemporaryDir dir;
    SettingsStore store(dir.filePath(QStringLiteral("Pirouna.conf")));
    SharedState state;
    // Leftovers of an earlier call: the dial command must be cleared by the load, while wait time
    // entry 0 must survive it.
    state.DialCommand = QStringLiteral("ATDT");
    state.WaitTimeSetting[0] = 42;
    LoadCallSettings(readCallSettings(store), state);
    QCOMPARE(state.PortNumberSetting, qint16(1));
    QCOMPARE(state.LineKindSetting, QStringLiteral("0"));
    QCOMPARE(state.OutsideNumberSetting, QString());
    QCOMPARE(state.SharpPlusSetting, QStringLiteral("False"));
    QCOMPARE(state.AddATSetting[0], QString());
    QCOMPARE(state.AddATSetting[1], QString());
    // Entries 1 to 5 match the keys Value1 to Value5, which leaves entry 0 unused by the load. The
    // default for a missing wait time is 99.
    for (int i = 1; i <= 5; ++i)
        QCOMPARE(state.WaitTimeSetting[static_cast<size_t>(i)], qint16(99));
    QCOMPARE(state.WaitTimeSetting[0], qint16(42)); // never touched
    QCOMPARE(state.DialCommand, QString());
    // One past the last wait time, as a loop counting from 1 to 5 leaves its index.
    QCOMPARE(state.LoopIndex, 6);
}

void TestCallSettings::storedValuesReplaceLastCall()
{
    QTemporaryDir dir;
    SettingsStore store(dir.filePath(QStringLiteral("Pirouna.conf")));
    store.WriteSetting(QStringLiteral("PortNumber"), QStringLiteral("Value"), QStringLiteral("4"));
    store.WriteSetting(QStringLiteral("DialKind"), QStringLiteral("Value"), QStringLiteral("3"));
    store.WriteSetting(QStringLiteral("OutSideNumber"), QStringLiteral("String"),
                       QStringLiteral("0"));
    store.WriteSetting(QStringLiteral("SharpPlus"), QStringLiteral("Value"),
                       QStringLiteral("true"));
    store.WriteSetting(QStringLiteral("AddATCommand"), QStringLiteral("AT1"), QStringLiteral("M0"));
    store.WriteSetting(QStringLiteral("WaitTime"), QStringLiteral("Value3"), QStringLiteral("7"));
    SharedState state;
    // AT0 is not in the store, so the load must empty this entry rather than leave it standing.
    state.AddATSetting[0] = QStringLiteral("left from the last call");
    LoadCallSettings(readCallSettings(store), state);
    QCOMPARE(state.PortNumberSetting, qint16(4));
    QCOMPARE(state.LineKindSetting, QStringLiteral("3"));
    QCOMPARE(state.OutsideNumberSetting, QStringLiteral("0"));
    // The lower-case spelling is not turned into "True"; code that compares this value gets it as
    // stored.
    QCOMPARE(state.SharpPlusSetting, QStringLiteral("true")); // kept as stored
    QCOMPARE(state.AddATSetting[0], QString());
    QCOMPARE(state.AddATSetting[1], QStringLiteral("M0"));
    QCOMPARE(state.WaitTimeSetting[3], qint16(7));
    // Value4 is missing, so it gets the default although its neighbour Value3 was stored.
    QCOMPARE(state.WaitTimeSetting[4], qint16(99));
}

// Each row stores at most one key, so the columns about the other settings show their defaults:
// port 1, "False" and 99.
void TestCallSettings::missingIsNotStored_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored"); // "-": the key is missing
    QTest::addColumn<QString>("port");   // PortNumberSetting
    QTest::addColumn<QString>("sharp");  // SharpPlusSetting
    QTest::addColumn<int>("wait3");      // WaitTimeSetting entry 3

    // A stored "Nothing" or empty text is a stored value to the call: only
    // a missing key gets the call's default.
    // clang-format off
    QTest::newRow("port missing")       << "PortNumber/Value" << "-"       << "1" << "False" << 99;
    // "Nothing" is no number and converts to 0; it does not bring back the default 1.
    QTest::newRow("port Nothing")       << "PortNumber/Value" << "Nothing" << "0" << "False" << 99;
    QTest::newRow("port empty")         << "PortNumber/Value" << ""        << "0" << "False" << 99;
    QTest::newRow("# empty")            << "SharpPlus/Value"  << ""        << "1" << ""      << 99;
    QTest::newRow("# Nothing")          << "SharpPlus/Value"  << "Nothing" << "1" << "Nothing" << 99;
    // An empty wait time becomes 0, not 99, for the same reason.
    QTest::newRow("wait 3 empty")       << "WaitTime/Value3"  << ""        << "1" << "False" << 0;
    QTest::newRow("wait 3 Nothing")     << "WaitTime/Value3"  << "Nothing" << "1" << "False" << 0;
    // clang-format on
}

void TestCallSettings::missingIsNotStored()
{
    QFETCH(QString, key);
    QFETCH(QString, stored);
    QFETCH(QString, port);
    QFETCH(QString, sharp);
    QFETCH(int, wait3);

    QTemporaryDir dir;
    SettingsStore store(dir.filePath(QStringLiteral("Pirouna.conf")));
    // For "-" nothing is written, so the key stays missing. Otherwise the text is split at the
    // slash: "WaitTime/Value3" gives section "WaitTime" and key "Value3".
    if (stored != u"-")
        store.WriteSetting(key.section(u'/', 0, 0), key.section(u'/', 1), stored);
    SharedState state;
    LoadCallSettings(readCallSettings(store), state);
    QCOMPARE(QString::number(state.PortNumberSetting), port);
    QCOMPARE(state.SharpPlusSetting, sharp);
    QCOMPARE(int(state.WaitTimeSetting[3]), wait3);
}

void TestCallSettings::portDevices()
{
    // The devices of the list's ports, and of a port beyond it that the
    // store names (the send request lets "10" pass).
    QTemporaryDir dir;
    SettingsStore store(dir.filePath(QStringLiteral("Pirouna.conf")));
    store.WriteSetting(QStringLiteral("PortDevice"), QStringLiteral("COM3"),
                       QStringLiteral("/dev/ttyUSB3"));
    // An empty device is stored on purpose: port 4 must then fall back to its default path.
    store.WriteSetting(QStringLiteral("PortDevice"), QStringLiteral("COM4"), QString());
    store.WriteSetting(QStringLiteral("PortDevice"), QStringLiteral("COM10"),
                       QStringLiteral("/dev/ttyACM0"));
    store.WriteSetting(QStringLiteral("PortDevice"), QStringLiteral("COM12"),
                       QStringLiteral("/dev/ttyACM2"));

    CallSettings settings = readCallSettings(store);
    QCOMPARE(settings.portDevice(3), QStringLiteral("/dev/ttyUSB3"));
    QCOMPARE(settings.portDevice(4), defaultPortDevicePath(4));
    QCOMPARE(settings.portDevice(1), defaultPortDevicePath(1));
    // COM10 has a device in the store, but the port number does not name port 10 yet, so the entry
    // is not picked up.
    QCOMPARE(settings.portDevice(10), defaultPortDevicePath(10));

    store.WriteSetting(QStringLiteral("PortNumber"), QStringLiteral("Value"), QStringLiteral("10"));
    // Read again, because the devices taken in depend on the port number stored at that time. With
    // 10 stored, COM10 is now found, while COM12 still gets its default.
    settings = readCallSettings(store);
    QCOMPARE(settings.portDevice(10), QStringLiteral("/dev/ttyACM0"));
    QCOMPARE(settings.portDevice(12), defaultPortDevicePath(12));
    QCOMPARE(settings.portDevice(3), QStringLiteral("/dev/ttyUSB3"));
}

// The conversion reads the number at the start of the text, ignores what follows it, and gives 0
// if there is none.
void TestCallSettings::numbers_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("value");

    QTest::newRow("digits") << "15" << 15;
    QTest::newRow("not a number") << "abc" << 0;
    QTest::newRow("empty") << "" << 0;
    // A half goes to the even neighbour: 2.5 becomes 2, while 3.5 in the next row becomes 4.
    QTest::newRow("2.5 rounds to even") << "2.5" << 2;
    QTest::newRow("3.5 rounds to even") << "3.5" << 4;
    QTest::newRow("leading blanks") << "  8" << 8;
    QTest::newRow("stops at a letter") << "12s" << 12;
    // The upper end of qint16; one more is an overflow, tested separately below.
    QTest::newRow("largest") << "32767" << 32767;
}

void TestCallSettings::numbers()
{
    QFETCH(QString, stored);
    QFETCH(int, value);

    QTemporaryDir dir;
    SettingsStore store(dir.filePath(QStringLiteral("Pirouna.conf")));
    store.WriteSetting(QStringLiteral("PortNumber"), QStringLiteral("Value"), stored);
    // The same text is stored as a wait time too, so both settings are held to the same
    // conversion.
    store.WriteSetting(QStringLiteral("WaitTime"), QStringLiteral("Value5"), stored);
    SharedState state;
    LoadCallSettings(readCallSettings(store), state);
    QCOMPARE(int(state.PortNumberSetting), value);
    QCOMPARE(int(state.WaitTimeSetting[5]), value);
}

void TestCallSettings::overflow_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored");
    // Whether the port was already in the state when the load failed.
    QTest::addColumn<bool>("portRead");

    // clang-format off
    QTest::newRow("port")               << "PortNumber/Value" << "32768"   << false;
    // Below the lower end of qint16, which is -32768.
    QTest::newRow("wait 1")             << "WaitTime/Value1"  << "-40000"  << true;
    // Rounding comes before the range check: 32767.5 goes to the even 32768, which is one too
    // many.
    QTest::newRow("wait 4 rounds over") << "WaitTime/Value4"  << "32767.5" << true;
    // clang-format on
}

void TestCallSettings::overflow()
{
    QFETCH(QString, key);
    QFETCH(QString, stored);
    QFETCH(bool, portRead);

    QTemporaryDir dir;
    SettingsStore store(dir.filePath(QStringLiteral("Pirouna.conf")));
    store.WriteSetting(key.section(u'/', 0, 0), key.section(u'/', 1), stored);
    SharedState state;
    // Stays 0 if nothing is thrown, so a load that wrongly succeeds fails the comparison.
    int code = 0;
    try {
        LoadCallSettings(readCallSettings(store), state);
    } catch (const CodedError& error) {
        code = error.code();
    }
    QCOMPARE(code, kOverflowErrorCode);
    // The port is converted before the wait times. An overflow in a wait time therefore leaves the
    // port's default 1 in the state, while an overflow in the port itself leaves the initial 0. A
    // failed load can thus leave the state partly filled.
    QCOMPARE(state.PortNumberSetting, portRead ? qint16(1) : qint16(0));
}

void TestCallSettings::portToOpen_data()
{
    // An empty optional stands for a missing key, which gives port 1.
    QTest::addColumn<std::optional<QString>>("stored");
    QTest::addColumn<int>("port"); // -1: none

    // clang-format off
    QTest::newRow("missing is 1")     << std::optional<QString>()                 << 1;
    QTest::newRow("stored")           << std::optional<QString>(QStringLiteral("3"))     << 3;
    QTest::newRow("past COM8")        << std::optional<QString>(QStringLiteral("10"))    << 10;
    // A text without a number is port 0, which is still a value and not the same as none.
    QTest::newRow("not a number")     << std::optional<QString>(QStringLiteral("COM"))   << 0;
    // Here an overflow gives an empty optional instead of the CodedError that LoadCallSettings
    // throws.
    QTest::newRow("overflow is none") << std::optional<QString>(QStringLiteral("40000")) << -1;
    // clang-format on
}

void TestCallSettings::portToOpen()
{
    QFETCH(std::optional<QString>, stored);
    QFETCH(int, port);
    const std::optional<qint16> opened = callPortNumber(stored);
    QCOMPARE(opened ? int(*opened) : -1, port);
}

// The line kind picks two prefixes, one for the dial step and one for the connect steps.
void TestCallSettings::prefixes_data()
{
    QTest::addColumn<QString>("lineKind");
    QTest::addColumn<QString>("dialStep");
    QTest::addColumn<QString>("connectSteps");

    // clang-format off
    QTest::newRow("0 tone")              << "0"  << "ATDT" << "ATDT";
    // Pulse dialing applies to the dial step alone; the connect steps use the tone prefix, as for
    // kind 0.
    QTest::newRow("1 pulse")             << "1"  << "ATDP" << "ATDT";
    QTest::newRow("2 data/fax card")     << "2"  << "ATDV" << "ATD";
    QTest::newRow("3 data/fax adapter")  << "3"  << "ATDV" << "AT#STX=";
    QTest::newRow("4 digital, voice")    << "4"  << "ATDV" << "ATD";
    QTest::newRow("5 digital, no voice") << "5"  << "ATD"  << "ATD";
    QTest::newRow("6")                   << "6"  << ""     << "";
    QTest::newRow("empty")               << ""   << ""     << "";
    // The older letter form is not understood here and gives empty prefixes, like other unknown
    // kinds.
    QTest::newRow("older form T")        << "T"  << ""     << "";
    // Kinds are compared as text, not as numbers, so "00" is not taken for 0.
    QTest::newRow("00")                  << "00" << ""     << "";
    // clang-format on
}

void TestCallSettings::prefixes()
{
    QFETCH(QString, lineKind);
    QFETCH(QString, dialStep);
    QFETCH(QString, connectSteps);
    QCOMPARE(dialStepPrefix(lineKind), dialStep);
    QCOMPARE(connectStepPrefix(lineKind), connectSteps);
}

// Runs with a QCoreApplication alone, since these tests use no widgets and need no display.
QTEST_GUILESS_MAIN(TestCallSettings)
#include "tst_call_settings.moc"
