// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/SettingsStore.h"
#include "support/TestConfigHome.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace kelvaro;

namespace {

// Runs the peer program on the same store and returns what it printed.
QString peer(const QStringList& args)
{
    QProcess process;
    process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/store_peer"), args);
    if (!process.waitForFinished(10000) || process.exitCode() != 0)
        return QStringLiteral("<peer failed>");
    return QString::fromUtf8(process.readAllStandardOutput());
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestSettingsStore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { test::useFreshConfigHome(); }
    void init() { test::clearStore(); }

    void missingKeyEmptyValueAndNothing();
    void japaneseAndCommaValuesSurvive();
    void writeIsOnDiskBeforeItReturns();
    void otherProgramSeesWritesAtOnce();
    void deleteAllKeepsOtherApplications();
    void damagedFileIsReadNotReplaced();
    void unreadableStoreGivesDefaults();
    void unwritableFolderReportsFailure();
};

void TestSettingsStore::missingKeyEmptyValueAndNothing()
{
    SettingsStore store;
    QCOMPARE(store.ReadSetting("WaitTime", "Value1", "Nothing"), QStringLiteral("Nothing"));
    QCOMPARE(store.ReadSetting("NoSection", "Value1", "9"), QStringLiteral("9"));
    store.WriteSetting("WaitTime", "Value1", "");
    QCOMPARE(store.ReadSetting("WaitTime", "Value1", "Nothing"), QString(""));
    store.WriteSetting("WaitTime", "Value1", "15");
    QCOMPARE(store.ReadSetting("WaitTime", "Value1", "Nothing"), QStringLiteral("15"));
    // Keys of one section do not leak into another.
    QCOMPARE(store.ReadSetting("WaitTime", "Value2", "x"), QStringLiteral("x"));
}

void TestSettingsStore::japaneseAndCommaValuesSurvive()
{
    SettingsStore store;
    const QStringList values{QStringLiteral("一般電話回線（トーン）"),
                             "0,",
                             "1,2,3",
                             "@x",
                             "a=b",
                             "; not a comment",
                             " padded "};
    for (const QString& value : values) {
        store.WriteSetting("Any", "Key", value);
        SettingsStore other;
        QCOMPARE(other.ReadSetting("Any", "Key", "Nothing"), value);
    }
}

void TestSettingsStore::writeIsOnDiskBeforeItReturns()
{
    SettingsStore store;
    store.WriteSetting("Center", "Position", "8");
    QVERIFY(store.lastWriteOk());
    QSettings onDisk(test::storeFile(), QSettings::IniFormat);
    QCOMPARE(onDisk.value("Center/Position").toString(), QStringLiteral("8"));
    QCOMPARE(store.location(), test::storeFile());
}

void TestSettingsStore::otherProgramSeesWritesAtOnce()
{
    SettingsStore store;
    QCOMPARE(store.ReadSetting("Recent", "Number0", "Nothing"), QStringLiteral("Nothing"));
    QCOMPARE(peer({"write", "Recent", "Number0", "0312345678"}), QString());
    // The long-lived store of this program must see the other's write.
    QCOMPARE(store.ReadSetting("Recent", "Number0", "Nothing"), QStringLiteral("0312345678"));

    store.WriteSetting("Recent", "Number1", "0901");
    QCOMPARE(peer({"read", "Recent", "Number1", "Nothing"}), QStringLiteral("0901"));

    QCOMPARE(peer({"deleteall"}), QString());
    QCOMPARE(store.ReadSetting("Recent", "Number0", "Nothing"), QStringLiteral("Nothing"));
    // A write of ours after the other's deletion does not bring old keys back.
    store.WriteSetting("Center", "Position", "1");
    QCOMPARE(peer({"read", "Recent", "Number1", "Nothing"}), QStringLiteral("Nothing"));
}

void TestSettingsStore::deleteAllKeepsOtherApplications()
{
    const QString configHome = QFileInfo(test::storeFile()).path();
    QSettings sameOrgOtherApp(QSettings::NativeFormat, QSettings::UserScope, "Pirouna", "Other");
    sameOrgOtherApp.setValue("Keep/Me", "1");
    sameOrgOtherApp.sync();
    QSettings otherOrg(QSettings::NativeFormat, QSettings::UserScope, "Elsewhere");
    otherOrg.setValue("Keep/Me", "2");
    otherOrg.sync();

    SettingsStore store;
    store.WriteSetting("Recent", "Number0", "1");
    store.WriteSetting("DialKind", "Name", "x");
    QVERIFY(store.DeleteAllSettings());
    QCOMPARE(store.ReadSetting("Recent", "Number0", "Nothing"), QStringLiteral("Nothing"));
    QCOMPARE(store.ReadSetting("DialKind", "Name", "Nothing"), QStringLiteral("Nothing"));

    QSettings checkApp(QSettings::NativeFormat, QSettings::UserScope, "Pirouna", "Other");
    QCOMPARE(checkApp.value("Keep/Me").toString(), QStringLiteral("1"));
    QSettings checkOrg(QSettings::NativeFormat, QSettings::UserScope, "Elsewhere");
    QCOMPARE(checkOrg.value("Keep/Me").toString(), QStringLiteral("2"));
    QVERIFY(QFile::exists(configHome + "/Elsewhere.conf"));
}

void TestSettingsStore::damagedFileIsReadNotReplaced()
{
    static const char bytes[] = "\x00\xff[[[unterminated\n=no key\n\x01\x02\x03 [Center\nPosition";
    const QByteArray garbage(bytes, sizeof bytes - 1);
    {
        QFile file(test::storeFile());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(garbage);
    }
    SettingsStore store;
    for (int i = 0; i < 3; ++i)
        store.ReadSetting("Center", "Position", "Nothing");
    QCOMPARE(fileBytes(test::storeFile()), garbage);

    // The first write replaces the damaged file, but keeps it beside.
    store.WriteSetting("Center", "Position", "2");
    QCOMPARE(store.ReadSetting("Center", "Position", "Nothing"), QStringLiteral("2"));
    QVERIFY(!store.keptDamagedFile().isEmpty());
    QCOMPARE(fileBytes(store.keptDamagedFile()), garbage);
    QFile::remove(store.keptDamagedFile());
}

void TestSettingsStore::unreadableStoreGivesDefaults()
{
    // A folder where the file should be: nothing can read or write it, even
    // as root.
    QFile::remove(test::storeFile());
    QVERIFY(QDir().mkpath(test::storeFile()));
    SettingsStore store;
    QCOMPARE(store.ReadSetting("Center", "Position", "0"), QStringLiteral("0"));
    store.WriteSetting("Center", "Position", "3");
    QVERIFY(!store.lastWriteOk());
    QVERIFY(QFileInfo(test::storeFile()).isDir());
    QVERIFY(QDir(test::storeFile()).removeRecursively());
}

void TestSettingsStore::unwritableFolderReportsFailure()
{
    QTemporaryDir dir;
    const QString notAFolder = dir.filePath("file");
    QFile file(notAFolder);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    SettingsStore store(notAFolder + "/sub/Pirouna.conf");
    store.WriteSetting("Center", "Position", "3");
    QVERIFY(!store.lastWriteOk());
    QVERIFY(!store.DeleteAllSettings());
}

QTEST_GUILESS_MAIN(TestSettingsStore)
#include "tst_settings_store.moc"
