// SPDX-License-Identifier: GPL-3.0-or-later
#include "purge/SettingsPurge.h"
#include "settings/SettingsStore.h"
#include "settings/StateFiles.h"
#include "support/RecordingBoxes.h"
#include "support/TestConfigHome.h"
#include "support/TimeLimit.h"
#include "support/TmpfsMount.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSettings>
#include <QSysInfo>
#include <QTest>
#include <cerrno>
#include <cstring>
#include <optional>
#include <sys/stat.h>
#include <sysexits.h>

using namespace kelvaro;
using namespace std::chrono_literals;

namespace {

// The box texts are compared whole, including the carriage returns that part their lines.
const QString kQuestion =
    QStringLiteral("< Kelvaro >\rが使用したレジストリ情報を消去します．\rよろしいですか？");
const QString kKept = QStringLiteral("レジストリ情報は消去されませんでした．");
const QString kDone = QStringLiteral("レジストリ情報は正常に消去されました．");
// The first line of the failure text; the path and the reason follow it.
const QString kFailed = QStringLiteral("レジストリ情報を消去できませんでした．");

// Three sections, so that a purge which stops after the first is noticed.
void fillStore(SettingsStore& store)
{
    store.WriteSetting("Center", "Position", "8");
    store.WriteSetting("Recent", "Number0", "0312345678");
    // An empty value is a setting too: it must read back as empty while kept, and as the caller's
    // default once deleted.
    store.WriteSetting("WaitTime", "Value1", "");
}

} // namespace

// Each test runs the purge against a store with recorded message boxes in place of real ones, then
// compares the exit status, the boxes and what is left on disk. Answers are queued before the run,
// because the question is asked inside it.
class TestSettingsPurge : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { test::useFreshConfigHome(); }
    // Runs before each test and each data row, so a store left by one does not reach the next.
    void init() { test::clearStore(); }

    void noKeepsEverything();
    void yesDeletesEverySection();
    void secondRunSucceedsAgain();
    void everyFileOfTheStoreGoes_data();
    void everyFileOfTheStoreGoes();
    void failedDeletionIsTold_data();
    void failedDeletionIsTold();
};

void TestSettingsPurge::noKeepsEverything()
{
    SettingsStore store;
    fillStore(store);
    test::RecordingBoxes boxes;
    boxes.queueAnswer(kAnswerNo);
    // Declining is no error: the status is 0, as after a deletion.
    QCOMPARE(runSettingsPurge(boxes, store), 0);

    QCOMPARE(boxes.texts(), (QStringList{kQuestion, kKept}));
    QCOMPARE(boxes.titles(), (QStringList{"確認", "確認"}));
    QCOMPARE(boxes.shown()[0].icon, BoxIcon::Question);
    QCOMPARE(boxes.shown()[0].buttons, BoxButtons::YesNo);
    QCOMPARE(boxes.shown()[1].icon, BoxIcon::None);
    QCOMPARE(boxes.shown()[1].buttons, BoxButtons::Ok);
    // A second store object does the reading, not the one the purge was given.
    SettingsStore check;
    QCOMPARE(check.ReadSetting("Center", "Position", "Nothing"), QStringLiteral("8"));
    QCOMPARE(check.ReadSetting("Recent", "Number0", "Nothing"), QStringLiteral("0312345678"));
    QCOMPARE(check.ReadSetting("WaitTime", "Value1", "Nothing"), QString(""));
}

void TestSettingsPurge::yesDeletesEverySection()
{
    SettingsStore store;
    fillStore(store);
    QSettings other(QSettings::NativeFormat, QSettings::UserScope, "Elsewhere");
    other.setValue("Keep/Me", "1");
    // Written out now, so that the file is on disk while the purge runs.
    other.sync();
    // The modem pool's state, which names the gateway's devices, goes too.
    QVERIFY(QDir().mkpath(QFileInfo(modemPoolStateFile()).absolutePath()));
    // Empty files will do, since the check is whether they still exist.
    for (const QString& path : modemPoolFiles()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // A neighbour in the same folder: the purge has to remove the pool's files by name, not clear
    // the folder.
    const QString besideIt = QFileInfo(modemPoolStateFile()).absolutePath() + "/other";
    QVERIFY(QFile(besideIt).open(QIODevice::WriteOnly));

    test::RecordingBoxes boxes;
    boxes.queueAnswer(kAnswerYes);
    QCOMPARE(runSettingsPurge(boxes, store), 0);
    for (const QString& path : modemPoolFiles())
        QVERIFY2(!QFile::exists(path), qPrintable(path));
    // remove() succeeds only if the file is still there, so this both checks and tidies up.
    QVERIFY(QFile::remove(besideIt));

    QCOMPARE(boxes.texts(), (QStringList{kQuestion, kDone}));
    // Nothing left, not even an empty file.
    QVERIFY(!QFile::exists(test::storeFile()));
    QCOMPARE(boxes.shown()[1].icon, BoxIcon::None);
    SettingsStore check;
    // "Nothing" is the default passed in, so getting it back means the key is gone. For WaitTime
    // it also tells a deleted key from its stored empty value.
    for (const auto& [section, key] :
         {std::pair{"Center", "Position"}, {"Recent", "Number0"}, {"WaitTime", "Value1"}})
        QCOMPARE(check.ReadSetting(section, key, "Nothing"), QStringLiteral("Nothing"));
    QSettings otherCheck(QSettings::NativeFormat, QSettings::UserScope, "Elsewhere");
    QCOMPARE(otherCheck.value("Keep/Me").toString(), QStringLiteral("1"));
}

void TestSettingsPurge::secondRunSucceedsAgain()
{
    SettingsStore store;
    test::RecordingBoxes boxes;
    // No answer is queued, and the purge still goes ahead, so an empty queue does not mean No. The
    // store is already empty on the first run: having nothing to delete is success, not failure.
    QCOMPARE(runSettingsPurge(boxes, store), 0);
    QCOMPARE(runSettingsPurge(boxes, store), 0);
    QCOMPARE(boxes.texts(), (QStringList{kQuestion, kDone, kQuestion, kDone}));
}

// An entry is a file name, a colon and a key into the contents map of the test. Nothing after the
// colon means an empty file.
void TestSettingsPurge::everyFileOfTheStoreGoes_data()
{
    QTest::addColumn<QStringList>("files"); // in the store's folder before the purge

    // clang-format off
    QTest::newRow("store not UTF-8")           << QStringList{"Pirouna.conf:sjis"};
    QTest::newRow("store that cannot be parsed") << QStringList{"Pirouna.conf:garbage"};
    QTest::newRow("lock files left behind")    << QStringList{"Pirouna.conf:ok", "Pirouna.conf.lock:stale", "Pirouna.conf.recent.lock:"};
    // Two copies with the same time stamp, the second with a number added; both forms must go.
    QTest::newRow("copies set aside earlier")  << QStringList{"Pirouna.conf.damaged-20250101-120000:sjis", "Pirouna.conf.damaged-20250101-120000-1:garbage"};
    // The lock has to go even where no store file exists beside it.
    QTest::newRow("no store, only a lock")     << QStringList{"Pirouna.conf.recent.lock:"};
    QTest::newRow("everything at once")        << QStringList{"Pirouna.conf:sjis", "Pirouna.conf.lock:stale", "Pirouna.conf.recent.lock:", "Pirouna.conf.damaged-20250101-120000:ok"};
    // clang-format on
}

void TestSettingsPurge::everyFileOfTheStoreGoes()
{
    // A purge leaves no setting behind and sets nothing aside; files that
    // are not the store's stay, and so does the send log.
    QFETCH(QStringList, files);
    const QString folder = QFileInfo(test::storeFile()).path();
    static const char garbage[] = "\x00[[[Recent\nNumber0=09012345678";
    // The "sjis" bytes 0x93 and 0x98 cannot begin a UTF-8 character. "garbage" begins with a NUL,
    // so its length is given explicitly; taken as a C string it would be empty.
    const QMap<QString, QByteArray> contents{
        {"ok", "[Recent]\nNumber0=09012345678\n"},
        {"sjis", "[Recent]\nNumber0=09012345678\n[DialKind]\nName=\x93\x64\x98\x62\n"},
        {"garbage", QByteArray(garbage, sizeof garbage - 1)},
        // A QLockFile of a program on this machine that is gone: its
        // process id, name and host.
        {"stale", "999999999\nsetpurge\n" + QSysInfo::machineHostName().toUtf8() + '\n'},
        {"", ""}};
    // The first two begin with the store's own file name, so a pattern as wide as "Pirouna.conf*"
    // would wrongly take them.
    const QStringList others{"Pirouna.conf.bak", "Pirouna.confx", "Elsewhere.conf"};
    // "Pirouna.conf.lock:stale" splits into the file name and the key "stale". The names in others
    // have no colon, so their key is empty and so is the file.
    for (const QString& entry : files + others) {
        const QString name = entry.section(u':', 0, 0);
        QFile file(QDir(folder).filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Writing an empty array returns 0, which is no failure here; an error is -1.
        QVERIFY(file.write(contents.value(entry.section(u':', 1))) >= 0);
    }
    const QString log =
        qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Pirouna/DialData.log");
    QVERIFY(QDir().mkpath(QFileInfo(log).path()));
    QFile logFile(log);
    QVERIFY(logFile.open(QIODevice::WriteOnly));
    logFile.close();

    // Made after the files are in place, so that it meets them as a real run would.
    SettingsStore store;
    test::RecordingBoxes boxes;
    boxes.queueAnswer(kAnswerYes);
    QCOMPARE(runSettingsPurge(boxes, store), 0);
    QCOMPARE(boxes.texts(), (QStringList{kQuestion, kDone}));
    // Hidden and System bring in dot files and special files, so leftovers of those kinds show up
    // as well.
    QStringList left = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                              QDir::NoDotAndDotDot);
    // Both lists are sorted the same way, as entryList() has an order of its own.
    left.sort();
    QStringList expected = others;
    expected.sort();
    QCOMPARE(left, expected);
    // Empty means that the damaged store was deleted without a copy being set aside.
    QCOMPARE(store.keptDamagedFile(), QString());
    QVERIFY(QFile::exists(log));
    for (const QString& name : others)
        QFile::remove(QDir(folder).filePath(name));
    QFile::remove(log);
}

// The system's reasons come from strerror() at run time, so they match whatever language the test
// runs in.
void TestSettingsPurge::failedDeletionIsTold_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");

    // clang-format off
    QTest::newRow("store path is a folder") << "folder" << QString::fromLocal8Bit(strerror(EISDIR));
    QTest::newRow("read-only file system") << "read-only" << QString::fromLocal8Bit(strerror(EROFS));
    // Deleting a FIFO would work, so there is no system error to quote and the reason is given in
    // words.
    QTest::newRow("FIFO") << "fifo" << "not a regular file (a FIFO)";
    // clang-format on
}

void TestSettingsPurge::failedDeletionIsTold()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    // Root ignores file permissions: a read-only file system stands in.
    std::optional<test::TmpfsMount> disk;
    QString path = test::storeFile();
    // mkfifo() fails on a path that exists, and mkpath() fails where a plain file has the name.
    QFile::remove(path);
    if (kind == u"folder") {
        QVERIFY(QDir().mkpath(path));
    } else if (kind == u"fifo") {
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
    } else {
        // The mount lives in an optional outside this branch, so it lasts until the file has been
        // compared at the end.
        disk.emplace(64 * 1024);
        // Mounting can be refused, for instance without the privilege, and that says nothing about
        // the purge.
        if (!disk->mounted())
            QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs: ") + disk->error()));
        path = disk->filePath(QStringLiteral("Pirouna.conf"));
        // The store is filled while the disk can still be written; the remount has to come after.
        SettingsStore filled(path);
        fillStore(filled);
        QVERIFY(filled.lastWriteOk());
        QVERIFY(disk->remountReadOnly());
    }
    QFile before(path);
    // Read for the read-only case alone: opening the FIFO here would block outside the time limit.
    const QByteArray bytes =
        kind == u"read-only" && before.open(QIODevice::ReadOnly) ? before.readAll() : QByteArray();

    // A FIFO used to block the tool for good: run it with a time limit.
    const std::optional<QByteArray> result = test::finishedWithin(10s, [&path] {
        // The store is made inside the limit too, as it is handed the FIFO's path.
        SettingsStore store(path);
        test::RecordingBoxes boxes;
        boxes.queueAnswer(kAnswerYes);
        const int status = runSettingsPurge(boxes, store);
        // The outcome is flattened to one byte array: the status, then four fields a box. Two
        // boxes give nine fields. The separator is a control character, since the texts themselves
        // contain spaces and carriage returns.
        QStringList seen{QString::number(status)};
        for (const auto& box : boxes.shown())
            seen << box.title << box.text << QString::number(int(box.icon))
                 << QString::number(int(box.buttons));
        return seen.join(u'\x1f').toUtf8();
    });
    // Cleared away before the checks, because a failing one returns at once and would leave the
    // folder or FIFO in the store's place.
    if (kind == u"folder")
        QDir(path).removeRecursively();
    else if (kind == u"fifo")
        QFile::remove(path);
    // No result means that the time ran out.
    QVERIFY2(result, "setpurge blocked");
    const QStringList expected{QString::number(EX_IOERR),
                               QStringLiteral("確認"),
                               kQuestion,
                               QString::number(int(BoxIcon::Question)),
                               QString::number(int(BoxButtons::YesNo)),
                               QStringLiteral("エラー"),
                               kFailed + u'\r' + path + u'\r' + reason,
                               QString::number(int(BoxIcon::Exclamation)),
                               QString::number(int(BoxButtons::Ok))};
    QCOMPARE(QString::fromUtf8(*result).split(u'\x1f'), expected);
    // A deletion that failed must leave the settings byte for byte as they were.
    if (kind == u"read-only") {
        QFile after(path);
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), bytes);
    }
}

QTEST_GUILESS_MAIN(TestSettingsPurge)
#include "tst_settings_purge.moc"
