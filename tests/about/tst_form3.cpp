// SPDX-License-Identifier: GPL-3.0-or-later
#include "about/Form3.h"
#include "about/ProgramStarter.h"
#include "about/Registry.h"
#include "about/SystemInfoStarter.h"
#include "about/VersionText.h"
#include "state/SharedState.h"
#include "support/RecordingBoxes.h"

#include <QLabel>
#include <QMap>
#include <QPushButton>
#include <QTest>
#include <QtEndian>
#include <memory>

using namespace kelvaro;

namespace {

// Tests the about box Form3, its version text and its system information button, with fakes
// standing in for the registry, the programs and the message boxes. A SystemInfoStarter is built
// over the fakes and driven by a click, a key or a direct call; the checks then read what the
// fakes recorded, such as programs attempted, boxes shown and keys left open. Given a registry,
// the starter is expected to find its program there; given a null one, it looks for known tools on
// PATH. Where nothing can be started, the user gets one box with a fixed text.
const QString kMsinfoKey = QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools\\MSINFO");
const QString kLocationKey = QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools Location");
const QString kNotAvailable = QStringLiteral("現時点ではｼｽﾃﾑ情報を使用できません");

// A registry of a few values under the local-machine root. It records the
// access each open asked for and counts the keys left open.
class FakeRegistry : public Registry
{
public:
    struct Value
    {
        // The rows below use 1 for text, 2 for expandable text, 3 for binary data and 4 for a
        // 32-bit number.
        quint32 type;
        QByteArray data;
    };

    // The key comes into being with its first value; setting the same name again replaces the
    // value.
    void set(const QString& key, const QString& name, quint32 type, const QByteArray& data)
    {
        m_values[key][name] = {type, data};
    }

    long openKey(quint32 root, const QString& subKey, quint32 access, Handle& key) override
    {
        // Recorded before the lookup, so that the rights asked for are checked for failed opens
        // too.
        accesses.append(access);
        key = 0;
        if (root != kLocalMachine || !m_values.contains(subKey))
            return 2; // file not found
        m_keys.append(subKey);
        // A handle is the key's place in m_keys counted from one, which keeps 0 free to mean no
        // key. Opening the same key twice gives two handles.
        key = Handle(m_keys.size());
        ++openKeys;
        return kSuccess;
    }

    long queryValue(Handle key, const QString& valueName, quint32& type, QByteArray& data) override
    {
        // Handle 1 is entry 0. A handle that openKey() never gave out has no entry, and at()
        // asserts on it in debug builds.
        const auto& values = m_values[m_keys.at(qsizetype(key) - 1)];
        if (!values.contains(valueName))
            return 2;
        const Value& value = values[valueName];
        type = value.type;
        // Overwrites only the front of the caller's buffer: an 8-byte value in a buffer of 1024
        // bytes leaves its length at 1024. The caller must therefore find the end of a text by its
        // NUL.
        data.replace(0, value.data.size(), value.data);
        return kSuccess;
    }

    long closeKey(Handle key) override
    {
        if (key == 0)
            return 6; // invalid handle
        // Counts down for each close, so a key closed twice brings the count below what is really
        // open.
        --openKeys;
        return kSuccess;
    }

    QList<quint32> accesses;
    int openKeys = 0;

private:
    QMap<QString, QMap<QString, Value>> m_values;
    // Closing removes nothing from here, so the handles given out earlier keep their meaning.
    QStringList m_keys;
};

// The lists are independent of each other: a program may exist or be on PATH and still fail to
// start, which lets a test tell these cases apart.
class FakePrograms : public ProgramStarter
{
public:
    bool fileExists(const QString& path) override { return files.contains(path); }
    QString findOnPath(const QString& program) override
    {
        return onPath.contains(program) ? QStringLiteral("/usr/bin/") + program : QString();
    }
    bool start(const QString& program) override
    {
        // Noted before the outcome is known, so failed starts are listed as well.
        attempts.append(program);
        return startable.contains(program);
    }

    QStringList files;
    QStringList onPath;
    QStringList startable;
    QStringList attempts;
};

QByteArray text(const char* value)
{
    // The ending NUL becomes part of the data, as registry text is usually stored: "abc" gives 4
    // bytes.
    return QByteArray(value) + '\0';
}

QByteArray number(qint32 value)
{
    QByteArray data(4, '\0');
    // Little-endian whatever the host, so 42 is stored as the bytes 2A 00 00 00.
    qToLittleEndian(value, data.data());
    return data;
}

} // namespace

// Qt Test runs each private slot as a test; one whose name ends in _data only supplies the rows
// that its partner is run with.
class TestForm3 : public QObject
{
    Q_OBJECT

private slots:
    void versionText_data();
    void versionText();
    void registryLookup_data();
    void registryLookup();
    void getKeyValueByType_data();
    void getKeyValueByType();
    void linuxToolOnPath_data();
    void linuxToolOnPath();
    void contents();
    void keysClose_data();
    void keysClose();
    void enterOnSystemInfoButtonDoesNotClose();
};

void TestForm3::versionText_data()
{
    QTest::addColumn<int>("revision");
    QTest::addColumn<QString>("expected");
    QTest::newRow("one digit") << 5 << "Version 1.1(0005)";
    QTest::newRow("this release") << 71 << "Version 1.1(0071)";
    QTest::newRow("four digits") << 1234 << "Version 1.1(1234)";
    QTest::newRow("zero") << 0 << "Version 1.1(0000)";
}

void TestForm3::versionText()
{
    QFETCH(int, revision);
    QFETCH(QString, expected);
    // The namespace is needed: inside this class the bare name would find the test slot itself.
    QCOMPARE(kelvaro::versionText(1, 1, revision), expected);
}

// A PATH value is started as it stands, even in the first row, where no file is listed as
// existing. The location names only a folder, so there the program's name is appended and the file
// has to exist.
void TestForm3::registryLookup_data()
{
    QTest::addColumn<bool>("hasPath");
    QTest::addColumn<quint32>("pathType");
    QTest::addColumn<QByteArray>("pathData");
    QTest::addColumn<bool>("hasLocation");
    QTest::addColumn<bool>("exeExists");
    QTest::addColumn<QString>("started"); // empty: the box
    const QString msinfo = QStringLiteral("C:\\Program Files\\Common Files\\MSINFO32.EXE");
    const QString folder = QStringLiteral("C:\\Windows\\System32");

    // clang-format off
    QTest::newRow("PATH found")                       << true  << 1u << text(msinfo.toLatin1())              << true  << false << msinfo;
    QTest::newRow("only the location, program there") << false << 1u << QByteArray()                         << true  << true  << (folder + "\\MSINFO32.EXE");
    QTest::newRow("only the location, no program")    << false << 1u << QByteArray()                         << true  << false << QString();
    // A PATH that is present but of the wrong type ends the search: the box is expected although
    // the location would have led to a program.
    QTest::newRow("PATH of type 2")                   << true  << 2u << text("%ProgramFiles%\\MSINFO32.EXE") << true  << true  << QString();
    // The number is read as the text 42, which is no startable program, so this also ends in the
    // box.
    QTest::newRow("PATH as a number")                 << true  << 4u << number(42)                           << false << false << QString();
    QTest::newRow("nothing")                          << false << 1u << QByteArray()                         << false << true  << QString();
    // clang-format on
}

void TestForm3::registryLookup()
{
    QFETCH(bool, hasPath);
    QFETCH(quint32, pathType);
    QFETCH(QByteArray, pathData);
    QFETCH(bool, hasLocation);
    QFETCH(bool, exeExists);
    QFETCH(QString, started);
    const QString folder = QStringLiteral("C:\\Windows\\System32");

    FakeRegistry registry;
    if (hasPath)
        registry.set(kMsinfoKey, "PATH", pathType, pathData);
    if (hasLocation)
        registry.set(kLocationKey, "MSINFO", 1, text(folder.toLatin1()));
    FakePrograms programs;
    if (exeExists)
        programs.files.append(folder + "\\MSINFO32.EXE");
    // Both programs would start in every row, so the box in the row without the program comes from
    // the check for the file and not from a failed start.
    programs.startable = {QStringLiteral("C:\\Program Files\\Common Files\\MSINFO32.EXE"),
                          folder + "\\MSINFO32.EXE"};

    SystemInfoStarter sysInfo(&registry, programs);
    SharedState state;
    test::RecordingBoxes boxes;
    Form3 about(state, boxes, sysInfo);
    QTest::mouseClick(about.findChild<QPushButton*>("cmdSysInfo"), Qt::LeftButton);

    if (started.isEmpty()) {
        QCOMPARE(boxes.texts(), QStringList{kNotAvailable});
        QCOMPARE(boxes.shown().first().title, QString());
        QCOMPARE(boxes.shown().first().icon, BoxIcon::None);
        QCOMPARE(boxes.shown().first().buttons, BoxButtons::Ok);
        QCOMPARE(state.BoxAnswer, kAnswerOk);
    } else {
        QVERIFY(boxes.shown().isEmpty());
        QCOMPARE(programs.attempts.last(), started);
    }
    // Read rights only, and every key opened is closed again.
    QVERIFY(!registry.accesses.isEmpty());
    for (quint32 access : registry.accesses)
        QCOMPARE(access, 0x20019u);
    QCOMPARE(registry.openKeys, 0);
}

void TestForm3::getKeyValueByType_data()
{
    QTest::addColumn<quint32>("type");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("expected");
    // The length is given because the constructor would otherwise stop at the NUL: 12 characters,
    // the NUL and 4 more bytes make 17. Only the part before the NUL may come back.
    QTest::newRow("text") << 1u << QByteArray("C:\\a b\\x.exe\0rest", 17) << "C:\\a b\\x.exe";
    // No NUL anywhere in the 1024 bytes, so the text has to end with the data.
    QTest::newRow("text filling the buffer") << 1u << QByteArray(1024, 'x') << QString(1024, 'x');
    QTest::newRow("number") << 4u << number(1234) << "1234";
    // The four bytes must be read as signed; unsigned they would give 4294967294.
    QTest::newRow("negative number") << 4u << number(-2) << "-2";
    // For types that are not converted, the caller's text stays as it was, here the "before" that
    // the test puts in.
    QTest::newRow("expandable text") << 2u << text("%SystemRoot%") << "before";
    QTest::newRow("binary") << 3u << QByteArray("\x01\x02", 2) << "before";
}

void TestForm3::getKeyValueByType()
{
    QFETCH(quint32, type);
    QFETCH(QByteArray, data);
    QFETCH(QString, expected);
    FakeRegistry registry;
    registry.set(kMsinfoKey, "PATH", type, data);
    FakePrograms programs;
    SystemInfoStarter sysInfo(&registry, programs);

    QString value = QStringLiteral("before");
    // True for each row, even where the type is not converted: the result says that the value was
    // found, not that the text was changed.
    QVERIFY(sysInfo.GetKeyValue(Registry::kLocalMachine, kMsinfoKey, "PATH", value));
    QCOMPARE(value, expected);

    // A missing value or key empties the text.
    value = QStringLiteral("before");
    QVERIFY(!sysInfo.GetKeyValue(Registry::kLocalMachine, kMsinfoKey, "OTHER", value));
    QCOMPARE(value, QString());
    value = QStringLiteral("before");
    // This time the key itself is missing and the open fails, whereas above the key opened and the
    // query failed. Both must empty the text and leave no key open.
    QVERIFY(!sysInfo.GetKeyValue(Registry::kLocalMachine, kLocationKey, "MSINFO", value));
    QCOMPARE(value, QString());
    QCOMPARE(registry.openKeys, 0);
}

void TestForm3::linuxToolOnPath_data()
{
    QTest::addColumn<QStringList>("onPath");
    QTest::addColumn<QStringList>("startable");
    QTest::addColumn<QString>("started"); // empty: the box

    // clang-format off
    QTest::newRow("none on PATH")             << QStringList()                                   << QStringList()                                                     << QString();
    // The list names hardinfo second, yet it is the one expected: the order of preference is the
    // starter's own.
    QTest::newRow("first found wins")         << QStringList{"gnome-system-monitor", "hardinfo"} << QStringList{"/usr/bin/hardinfo", "/usr/bin/gnome-system-monitor"} << "/usr/bin/hardinfo";
    QTest::newRow("only the last")            << QStringList{"gnome-system-monitor"}             << QStringList{"/usr/bin/gnome-system-monitor"}                      << "/usr/bin/gnome-system-monitor";
    QTest::newRow("found but does not start") << QStringList{"kinfocenter"}                      << QStringList()                                                     << QString();
    // clang-format on
}

void TestForm3::linuxToolOnPath()
{
    QFETCH(QStringList, onPath);
    QFETCH(QStringList, startable);
    QFETCH(QString, started);
    FakePrograms programs;
    programs.onPath = onPath;
    programs.startable = startable;
    // The null registry is what sends the starter to the tools on PATH.
    SystemInfoStarter sysInfo(nullptr, programs);
    SharedState state;
    test::RecordingBoxes boxes;
    Form3 about(state, boxes, sysInfo);
    about.StartSysInfo();

    if (started.isEmpty()) {
        QCOMPARE(boxes.texts(), QStringList{kNotAvailable});
        QCOMPARE(boxes.titles(), QStringList{QString()});
    } else {
        QVERIFY(boxes.shown().isEmpty());
        // Compares the whole list, so a second program tried after the first one started would
        // fail the test.
        QCOMPARE(programs.attempts, QStringList{started});
    }
}

void TestForm3::contents()
{
    SharedState state;
    test::RecordingBoxes boxes;
    Form3 about(state, boxes);
    QCOMPARE(about.windowTitle(), QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報"));
    // Equal limits mean that the user cannot resize the box.
    QCOMPARE(about.minimumSize(), about.maximumSize());
    QCOMPARE(about.findChild<QLabel*>("lblTitle")->text(), QStringLiteral("Kelvaro"));
    QCOMPARE(about.findChild<QLabel*>("lblTitle")->font().pointSizeF(), 18.0);
    // The version of this build, whatever its revision.
    QVERIFY(
        about.findChild<QLabel*>("lblVersion")
            ->text()
            .contains(QRegularExpression(QStringLiteral("^Version \\d+\\.\\d+\\(\\d{4,}\\)$"))));
    QCOMPARE(about.findChild<QLabel*>("Label3")->text(),
             QStringLiteral("Copyright (C) 2026 Kelvaro contributors"));
    auto* back = about.findChild<QPushButton*>("cmdOK");
    QCOMPARE(back->text(), QStringLiteral("戻る(&B)"));
    QVERIFY(back->isDefault());
    QCOMPARE(about.findChild<QPushButton*>("cmdSysInfo")->text(),
             QStringLiteral("ｼｽﾃﾑ情報(&S)..."));
    // Tab leads from the default button to the system information button.
    QCOMPARE(back->nextInFocusChain(), about.findChild<QPushButton*>("cmdSysInfo"));
    // Every label shows its whole text.
    for (QLabel* label : about.findChildren<QLabel*>()) {
        if (label->text().isEmpty())
            continue;
        // Measured in the label's own font, so the result depends on the fonts of the machine
        // running the test.
        QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->width(),
                 qPrintable(label->objectName()));
    }
}

void TestForm3::keysClose_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Esc") << int(Qt::Key_Escape);
    QTest::newRow("Enter") << int(Qt::Key_Return);
}

namespace {

// The about box on a system without a registry or any tool to start.
struct AboutOnLinux
{
    // The order of these members matters, since they are initialised from top to bottom: the
    // starter needs the programs, and the form needs the state, the boxes and the starter. They
    // are destroyed in reverse, the form first.
    SharedState state;
    test::RecordingBoxes boxes;
    FakePrograms programs;
    SystemInfoStarter sysInfo{nullptr, programs};
    Form3 about{state, boxes, sysInfo};
};

} // namespace

void TestForm3::keysClose()
{
    QFETCH(int, key);
    AboutOnLinux f;
    Form3& about = f.about;
    test::RecordingBoxes& boxes = f.boxes;
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    // The key below goes to the widget that has the focus, so the focus is set only once the
    // window is exposed.
    about.findChild<QPushButton*>("cmdOK")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    QVERIFY(!about.isVisible());
    // Closing by key must not press the system information button on the way, which would bring up
    // a box here.
    QVERIFY(boxes.shown().isEmpty());
}

void TestForm3::enterOnSystemInfoButtonDoesNotClose()
{
    AboutOnLinux f;
    Form3& about = f.about;
    test::RecordingBoxes& boxes = f.boxes;
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    auto* sysInfoButton = about.findChild<QPushButton*>("cmdSysInfo");
    sysInfoButton->setFocus();
    QTest::keyClick(sysInfoButton, Qt::Key_Return);
    QVERIFY(about.isVisible());
    // The box proves that Enter pressed the focused button and not the default one; with no tool
    // to start, a press has to end in this text.
    QCOMPARE(boxes.texts(), QStringList{kNotAvailable});
}

// Supplies main() with the application object that the widgets need. As the test class is declared
// in a .cpp file, its moc output has to be included after it.
QTEST_MAIN(TestForm3)
#include "tst_form3.moc"
