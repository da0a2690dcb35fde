// SPDX-License-Identifier: GPL-3.0-or-later
#include "StoreChanges.h"
#include "app/StartupSettingsCheck.h"
#include "app/StatusPanels.h"
#include "app/Tonsend.h"
#include "settings/SettingsStore.h"
#include "state/SharedState.h"
#include "support/RecordingBoxes.h"
#include "support/TestConfigHome.h"

#include <QDir>
#include <QMap>
#include <QTest>
#include <cerrno>
#include <cstring>
#include <optional>

using namespace kelvaro;

namespace {

// Tests StartupSettingsCheck in its two stages. PrepareSettings fills missing keys in the settings
// store and converts older forms, then activate reads the store and shows the result as panel
// texts, an enabled or disabled panel 3, and error boxes. The tests watch this through FakePanels,
// RecordingBoxes and plain reads of the store. The last two tests build a Tonsend on the same
// store, state and boxes, to see what a user is told when the file cannot be written or read. The
// store file is shared between tests, so it is cleared before each one.
const QString kTone = QStringLiteral("一般電話回線（トーン）");
const QString kPulse = QStringLiteral("一般電話回線（パルス）");

// Remembers what was done to each panel; a panel never touched has no entry.
class FakePanels : public StatusPanels
{
public:
    void setPanelText(int panel, const QString& text) override { texts[panel] = text; }
    void setPanelEnabled(int panel, bool enabled) override { enabled_[panel] = enabled; }

    // Tells three states apart: enabled, disabled, and not touched at all (nullopt).
    std::optional<bool> enabled(int panel) const
    {
        // value() would give false for a missing key, and an untouched panel would then pass for a
        // disabled one.
        if (!enabled_.contains(panel))
            return std::nullopt;
        return enabled_.value(panel);
    }

    QMap<int, QString> texts;
    QMap<int, bool> enabled_;
};

// Entries take two forms: "Section/Key=value" stores a value, and "-Section/Key" removes the key.
// "WaitTime/Value1=" therefore stores an empty text, which is not the same as a missing key.
void apply(const QStringList& changes)
{
    test::applyStoreChanges(changes);
}

} // namespace

class TestStartupSettingsCheck : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { test::useFreshConfigHome(); }
    // Qt Test runs this before each data row too, so a row does not see what the row before it
    // stored.
    void init() { test::clearStore(); }

    void firstStartWritesFirstRunValues();
    void olderFormsAreConverted_data();
    void olderFormsAreConverted();
    void otherLineKindKeepsItsMissingName();
    void activate_data();
    void activate();
    void unwritableStoreIsToldOnce();
    void damagedStoreStartsAnew_data();
    void damagedStoreStartsAnew();
};

// Starts from a cleared store, so what is read back was put there by PrepareSettings.
void TestStartupSettingsCheck::firstStartWritesFirstRunValues()
{
    SettingsStore store;
    SharedState state;
    test::RecordingBoxes boxes;
    StartupSettingsCheck check(store, state, boxes);
    check.PrepareSettings();

    // The fallback for a missing key. It differs from the expected empty texts, so an
    // OutSideNumber that was not written would read "Nothing" and fail against "".
    const QString n = QStringLiteral("Nothing");
    QCOMPARE(store.ReadSetting("Center", "Position", n), QStringLiteral("0"));
    QCOMPARE(store.ReadSetting("PortNumber", "Value", n), QStringLiteral("1"));
    QCOMPARE(store.ReadSetting("DialKind", "Value", n), QStringLiteral("0"));
    QCOMPARE(store.ReadSetting("DialKind", "Name", n), kTone);
    QCOMPARE(store.ReadSetting("OutSideNumber", "String", n), QString(""));
    QCOMPARE(store.ReadSetting("SharpPlus", "Value", n), QStringLiteral("False"));
    QCOMPARE(store.ReadSetting("AddATCommand", "AT0", n), QString(""));
    QCOMPARE(store.ReadSetting("AddATCommand", "AT1", n), QString(""));
    // Index 0 belongs to Value1, so the keys run from Value1 = 15 to Value5 = 3.
    const QStringList waits = {"15", "5", "4", "3", "3"};
    for (int i = 0; i < waits.size(); ++i)
        QCOMPARE(store.ReadSetting("WaitTime", QStringLiteral("Value%1").arg(i + 1), n), waits[i]);

    FakePanels panels;
    // Uses the values just written: port 1 becomes "COM1", and the SharpPlus value "False"
    // disables panel 3.
    check.activate(panels);
    QCOMPARE(panels.texts.value(1), QStringLiteral("COM1"));
    QCOMPARE(panels.texts.value(2), kTone);
    QCOMPARE(panels.enabled(3), std::optional<bool>(false));
    QVERIFY(boxes.shown().isEmpty());
}

// A row seeds just the keys it is about; PrepareSettings supplies the others. That is why rows
// that leave DialKind alone still expect the tone name.
void TestStartupSettingsCheck::olderFormsAreConverted_data()
{
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("expectedName"); // "DialKind"/"Name" after, "Nothing" for missing

    // clang-format off
    QTest::newRow("tone T")                            << QStringList{"DialKind/Value=T"}                      << "DialKind"      << "Value"  << "0"     << kTone;
    // The conversion from P to 1 also replaces the name, so the stale "old" must be gone.
    QTest::newRow("pulse P")                           << QStringList{"DialKind/Value=P", "DialKind/Name=old"} << "DialKind"      << "Value"  << "1"     << kPulse;
    QTest::newRow("literal Nothing counts as missing") << QStringList{"DialKind/Value=Nothing"}                << "DialKind"      << "Value"  << "0"     << kTone;
    // A value already in the new form is not converted, so its name stays "x" although it is not
    // the usual pulse name.
    QTest::newRow("pulse 1 is left with its name")     << QStringList{"DialKind/Value=1", "DialKind/Name=x"}   << "DialKind"      << "Value"  << "1"     << "x";
    QTest::newRow("sharp 0")                           << QStringList{"SharpPlus/Value=0"}                     << "SharpPlus"     << "Value"  << "False" << kTone;
    QTest::newRow("sharp 1")                           << QStringList{"SharpPlus/Value=1"}                     << "SharpPlus"     << "Value"  << "True"  << kTone;
    // Just "0" and "1" are older forms here; another text passes through unchanged.
    QTest::newRow("sharp other value left")            << QStringList{"SharpPlus/Value=yes"}                   << "SharpPlus"     << "Value"  << "yes"   << kTone;
    // An empty text counts as stored and is kept, whereas the word "Nothing" in the next row
    // counts as missing and gets the first-run 5.
    QTest::newRow("empty wait time stays empty")       << QStringList{"WaitTime/Value1="}                      << "WaitTime"      << "Value1" << ""      << kTone;
    QTest::newRow("wait time Nothing replaced")        << QStringList{"WaitTime/Value2=Nothing"}               << "WaitTime"      << "Value2" << "5"     << kTone;
    QTest::newRow("port kept")                         << QStringList{"PortNumber/Value=7"}                    << "PortNumber"    << "Value"  << "7"     << kTone;
    QTest::newRow("empty outside number kept")         << QStringList{"OutSideNumber/String="}                 << "OutSideNumber" << "String" << ""      << kTone;
    // clang-format on
}

void TestStartupSettingsCheck::olderFormsAreConverted()
{
    QFETCH(QStringList, stored);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    QFETCH(QString, expectedName);
    // Written before the store object is made, as if left by an earlier run.
    apply(stored);

    SettingsStore store;
    SharedState state;
    test::RecordingBoxes boxes;
    StartupSettingsCheck(store, state, boxes).PrepareSettings();
    QCOMPARE(store.ReadSetting(section, key, "Nothing"), expected);
    QCOMPARE(store.ReadSetting("DialKind", "Name", "Nothing"), expectedName);
}

// Line kind 3 is neither tone nor pulse, so PrepareSettings has no name to fill in and leaves the
// key missing. activate then asks on panel 2 for the line kind to be set again, without a box.
void TestStartupSettingsCheck::otherLineKindKeepsItsMissingName()
{
    apply({"DialKind/Value=3"});
    SettingsStore store;
    SharedState state;
    test::RecordingBoxes boxes;
    StartupSettingsCheck check(store, state, boxes);
    check.PrepareSettings();
    QCOMPARE(store.ReadSetting("DialKind", "Value", "Nothing"), QStringLiteral("3"));
    // Getting the fallback back shows that no name was written.
    QCOMPARE(store.ReadSetting("DialKind", "Name", "Nothing"), QStringLiteral("Nothing"));

    FakePanels panels;
    check.activate(panels);
    QCOMPARE(panels.texts.value(2), QStringLiteral("もう1度回線種別を設定し直してください．"));
    QCOMPARE(panels.enabled(3), std::optional<bool>(false));
    QVERIFY(boxes.shown().isEmpty());
}

// Rows start from the first-run values (port 1, tone line with its name, SharpPlus "False") and
// change or remove a few keys. What a row does not mention therefore shows as "COM1", the tone
// name and a disabled panel 3.
void TestStartupSettingsCheck::activate_data()
{
    QTest::addColumn<QStringList>("changes"); // applied after the first-run values
    QTest::addColumn<QStringList>("boxTexts");
    QTest::addColumn<QString>("panel1");
    QTest::addColumn<QString>("panel2");
    QTest::addColumn<int>("panel3"); // -1 untouched, 0 disabled, 1 enabled

    const QString setKind = QStringLiteral("回線種別を設定してください．");
    // clang-format off
    QTest::newRow("line kind missing")                      << QStringList{"-DialKind/Value"}                                                            << QStringList{setKind}            << "COM1" << setKind                << -1;
    // The missing option brings up a box, but panel 3 is still disabled rather than left alone.
    QTest::newRow("tone line, # option missing")            << QStringList{"-SharpPlus/Value"}                                                           << QStringList{"ISDN回線を設定してください．"} << "COM1" << kTone                  << 0;
    QTest::newRow("name missing")                           << QStringList{"-DialKind/Name"}                                                             << QStringList{}                   << "COM1" << "もう1度回線種別を設定し直してください．" << 0;
    QTest::newRow("port missing")                           << QStringList{"-PortNumber/Value"}                                                          << QStringList{}                   << "COM*" << kTone                  << 0;
    // Panel 3 is enabled when the line is tone and SharpPlus is "True"; the pulse row below has
    // the same "True" and stays disabled.
    QTest::newRow("tone with #")                            << QStringList{"SharpPlus/Value=True", "PortNumber/Value=3"}                                 << QStringList{}                   << "COM3" << kTone                  << 1;
    QTest::newRow("pulse line ignores #")                   << QStringList{"DialKind/Value=1", "DialKind/Name=" + kPulse, "SharpPlus/Value=True"}        << QStringList{}                   << "COM1" << kPulse                 << 0;
    // Panel 2 shows the stored name, not one worked out from the kind. The name was not changed
    // here, so it still reads tone while the kind is 1.
    QTest::newRow("pulse line with # missing, no box")      << QStringList{"DialKind/Value=1", "-SharpPlus/Value"}                                       << QStringList{}                   << "COM1" << kTone                  << 0;
    // On a tone line, a value that is neither "True" nor "False" leaves panel 3 as it was.
    QTest::newRow("odd # value leaves panel 3")             << QStringList{"SharpPlus/Value=yes"}                                                        << QStringList{}                   << "COM1" << kTone                  << -1;
    // An empty kind is present, so no box asks for it, but it does not count as tone either.
    QTest::newRow("line kind not a number is no tone line") << QStringList{"DialKind/Value=", "SharpPlus/Value=True"}                                    << QStringList{}                   << "COM1" << kTone                  << 0;
    // One box, not two: with the line kind missing, the missing SharpPlus is not reported and
    // panel 3 is not reached.
    QTest::newRow("everything removed")                     << QStringList{"-PortNumber/Value", "-DialKind/Value", "-DialKind/Name", "-SharpPlus/Value"} << QStringList{setKind}            << "COM*" << setKind                << -1;
    // clang-format on
}

void TestStartupSettingsCheck::activate()
{
    QFETCH(QStringList, changes);
    QFETCH(QStringList, boxTexts);
    QFETCH(QString, panel1);
    QFETCH(QString, panel2);
    QFETCH(int, panel3);

    SettingsStore store;
    SharedState state;
    test::RecordingBoxes boxes;
    StartupSettingsCheck check(store, state, boxes);
    check.PrepareSettings();
    // Must come after PrepareSettings, which would put removed keys back: "port missing" would
    // then show "COM1" instead of "COM*". The store is already open, so activate has to see
    // changes made since.
    apply(changes);

    FakePanels panels;
    check.activate(panels);
    // Compares the whole list, so an extra box fails as surely as a missing one.
    QCOMPARE(boxes.texts(), boxTexts);
    for (const auto& box : boxes.shown()) {
        QCOMPARE(box.title, QStringLiteral("エラー"));
        QCOMPARE(box.icon, BoxIcon::Exclamation);
        QCOMPARE(box.buttons, BoxButtons::Ok);
    }
    // The answer is checked just for rows that expect a box, since without one there is nothing to
    // answer.
    if (!boxTexts.isEmpty())
        QCOMPARE(state.BoxAnswer, kAnswerOk);
    QCOMPARE(panels.texts.value(1), panel1);
    QCOMPARE(panels.texts.value(2), panel2);
    // Turns the column into the form FakePanels reports: -1 becomes nullopt, 0 false and 1 true.
    const std::optional<bool> expected =
        panel3 < 0 ? std::nullopt : std::optional<bool>(panel3 == 1);
    QCOMPARE(panels.enabled(3), expected);
}

void TestStartupSettingsCheck::unwritableStoreIsToldOnce()
{
    // tonsend as it is put together: the start-up values cannot be kept,
    // and neither can a later change; the user hears of it once.
    QFile::remove(test::storeFile());
    // A directory under the store's file name makes writing fail with EISDIR. The file has to be
    // removed first, or the directory could not be made.
    QVERIFY(QDir().mkpath(test::storeFile()));
    SettingsStore store;
    SharedState state;
    test::RecordingBoxes boxes;
    {
        Tonsend windows(state, store, boxes);
        // A second failing write while the windows still exist; a repeated box would show up in
        // the lists compared below.
        store.WriteSetting("Center", "Position", "4");
    }
    // Done before the comparisons, because a failing QCOMPARE leaves the function and the
    // directory would block the tests that follow.
    QVERIFY(QDir(test::storeFile()).removeRecursively());
    QCOMPARE(boxes.titles(), QStringList{QStringLiteral("エラー")});
    // Three parts joined by carriage returns: the message, the path, and the system's own text for
    // the error, fetched here so that it matches the current locale.
    QCOMPARE(boxes.texts(),
             QStringList{QStringLiteral("設定を保存できませんでした．\r") + test::storeFile() +
                         u'\r' + QString::fromLocal8Bit(std::strerror(EISDIR))});
    QCOMPARE(boxes.shown()[0].icon, BoxIcon::Exclamation);
    QCOMPARE(boxes.shown()[0].buttons, BoxButtons::Ok);
}

void TestStartupSettingsCheck::damagedStoreStartsAnew_data()
{
    QTest::addColumn<QByteArray>("bytes");

    // The section header lacks its closing bracket and a zero byte stands in the middle.
    static const char unparsed[] = "[Center\nPosition=5\n\x00[Recent]\nNumber0=0901\n";
    // clang-format off
    // A hand edit in Shift_JIS: the name would read as U+FFFD.
    QTest::newRow("Shift_JIS") << QByteArray("[Center]\nPosition=5\n[DialKind]\nValue=3\nName=\x83\x67\x81\x5b\x83\x93\n[Recent]\nNumber0=0901\n");
    // The length is passed because the text would otherwise end at the zero byte; the 1 taken off
    // is the literal's closing terminator.
    QTest::newRow("cannot be parsed") << QByteArray(unparsed, sizeof unparsed - 1);
    // clang-format on
}

void TestStartupSettingsCheck::damagedStoreStartsAnew()
{
    // tonsend as it is put together, on a store that is set aside: nothing
    // of it comes back, the first-run values are written as for a new
    // store, and the box names the copy.
    QFETCH(QByteArray, bytes);
    QFile file(test::storeFile());
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    // Closing flushes the bytes to disk before the store opens the file.
    file.close();
    SettingsStore store;
    SharedState state;
    test::RecordingBoxes boxes;
    {
        Tonsend windows(state, store, boxes);
    }
    const QString copy = store.keptDamagedFile();
    QVERIFY(!copy.isEmpty());
    QFile kept(copy);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    // The copy must hold the damaged file byte for byte, so that the user can still recover
    // entries by hand.
    QCOMPARE(kept.readAll(), bytes);
    QFile::remove(copy);
    QCOMPARE(boxes.titles(), QStringList{QStringLiteral("エラー")});
    QCOMPARE(
        boxes.texts(),
        QStringList{QStringLiteral("設定ファイルを読み取れないため，次の名前で残しました．\r") +
                    copy + QStringLiteral("\r設定は初期値に戻ります．")});
    QCOMPARE(boxes.shown()[0].icon, BoxIcon::Exclamation);

    const QString n = QStringLiteral("Nothing");
    // The damaged files say 5, so 0 shows that the first-run value was written and not the old one
    // carried over.
    QCOMPARE(store.ReadSetting("Center", "Position", n), QStringLiteral("0"));
    QCOMPARE(store.ReadSetting("DialKind", "Value", n), QStringLiteral("0"));
    QCOMPARE(store.ReadSetting("DialKind", "Name", n), kTone);
    // Recent/Number0 has no first-run value, so the fallback proves that the old entry is gone.
    QCOMPARE(store.ReadSetting("Recent", "Number0", n), n);
    QCOMPARE(store.ReadSetting("WaitTime", "Value1", n), QStringLiteral("15"));
}

// The moc include below is needed because a Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestStartupSettingsCheck)
#include "tst_startup_settings_check.moc"
