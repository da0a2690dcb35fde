// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/SettingsLayout.h"
#include "settings/SettingsStore.h"
#include "settings/UserFolders.h"
#include "support/TestConfigHome.h"
#include "support/TimeLimit.h"
#include "support/TmpfsMount.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace kelvaro;
using namespace std::chrono_literals;

namespace {

// Runs the peer program on the same store and returns what it printed.
QString peer(const QStringList& args)
{
    // A peer that cannot start, takes over ten seconds or exits with an error gives a marker text.
    // A successful write or deleteall prints nothing, so comparing with an empty string also
    // checks that the peer succeeded.
    QProcess process;
    process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/store_peer"), args);
    if (!process.waitForFinished(10000) || process.exitCode() != 0)
        return QStringLiteral("<peer failed>");
    return QString::fromUtf8(process.readAllStandardOutput());
}

QByteArray fileBytes(const QString& path)
{
    // A file that cannot be opened gives the same empty array as an empty file, so callers compare
    // with contents that are not empty.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    // A short write counts as a failure. Buffered bytes reach the file at the latest when the
    // QFile is destroyed on return.
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

QString reason(int error)
{
    // Tests name an errno value and take its wording from the C library, so no message text is
    // fixed here.
    return QString::fromLocal8Bit(std::strerror(error));
}

mode_t modeOf(const QString& path)
{
    // lstat looks at a link itself, not its target. The mask drops the file type and keeps the
    // permission bits; a missing file gives 0.
    struct stat st = {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// An environment variable set for as long as this lives, then as before.
class ScopedVariable
{
public:
    // The old state is read in the initializers, before the body sets the new value. The flag is
    // kept beside the old value to tell a variable set to nothing from one that was not set.
    ScopedVariable(const char* name, const QByteArray& value)
        : m_name(name), m_was(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~ScopedVariable()
    {
        // Putting back an empty value for a variable that was unset would leave it set, so it is
        // removed instead.
        if (m_was)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }
    // A copy would restore the variable a second time, perhaps over a newer value.
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    // Only the pointer is kept, so the name must outlive this object.
    const char* m_name;
    bool m_was;
    QByteArray m_old;
};

// The umask for as long as this lives.
class ScopedUmask
{
public:
    // umask sets the new mask and returns the old one in a single call. The mask belongs to the
    // whole process, so it must be put back even when a check ends the test early.
    explicit ScopedUmask(mode_t mask) : m_old(::umask(mask)) {}
    ~ScopedUmask() { ::umask(m_old); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t m_old;
};

QStringList damagedCopies()
{
    // Gives bare file names, not paths, from the folder the store is in.
    return QFileInfo(test::storeFile())
        .dir()
        .entryList({QStringLiteral("Pirouna.conf.damaged-*")}, QDir::Files);
}

// A unix socket bound at a path, for as long as it lives.
class BoundSocket
{
public:
    explicit BoundSocket(const QString& path) : m_fd(::socket(AF_UNIX, SOCK_STREAM, 0))
    {
        // The address starts as zeros and the copy leaves at least the last byte alone, so the
        // path stays terminated.
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        std::memcpy(address.sun_path, name.constData(),
                    std::min(sizeof address.sun_path - 1, size_t(name.size())));
        // bind is tried only with a valid descriptor. A failure of either call shows in bound(),
        // which the test has to check.
        m_bound =
            m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~BoundSocket()
    {
        // Closing the descriptor does not remove the socket's file; the test that made it does
        // that.
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool bound() const { return m_bound; }

private:
    int m_fd;
    bool m_bound = false;
};

} // namespace

// Checks the store from several sides: through the object that wrote, through a second store or
// plain QSettings on the same file, and through the peer process. Qt Test calls initTestCase once
// before everything and init before each test and each data row, so one row does not rely on what
// another wrote.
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
    void damagedFileIsSetAside_data();
    void damagedFileIsSetAside();
    void fileDamagedLaterIsKeptToo();
    void filesAreTheUsersAlone_data();
    void filesAreTheUsersAlone();
    void userFolders_data();
    void userFolders();
    void unreadableStoreGivesDefaults();
    void unwritableFolderReportsFailure();
    void specialFileIsNeverOpened_data();
    void specialFileIsNeverOpened();
    void failedWriteIsToldOnce();
    void unwritableFileSystem_data();
    void unwritableFileSystem();
    void exclusiveUpdateSeesTheOtherProgram();
    void updateWaitsForTheOtherProgram_data();
    void updateWaitsForTheOtherProgram();
};

void TestSettingsStore::missingKeyEmptyValueAndNothing()
{
    SettingsStore store;
    QCOMPARE(store.ReadSetting("WaitTime", "Value1", "Nothing"), QStringLiteral("Nothing"));
    QCOMPARE(store.ReadSetting("NoSection", "Value1", "9"), QStringLiteral("9"));
    // An empty text is a stored value like others: the read must give it back and not fall to the
    // default.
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
    // Most of these have a meaning in an INI file: QSettings splits unquoted text at commas, takes
    // a leading @ as a type mark and drops blanks around a bare value. All must come back as plain
    // text.
    const QStringList values{QStringLiteral("一般電話回線（トーン）"),
                             "0,",
                             "1,2,3",
                             "@x",
                             "a=b",
                             "; not a comment",
                             " padded "};
    for (const QString& value : values) {
        store.WriteSetting("Any", "Key", value);
        // The reading store is a new one for each value, and the key is reused, so each value must
        // also replace the one before.
        SettingsStore other;
        QCOMPARE(other.ReadSetting("Any", "Key", "Nothing"), value);
    }
}

void TestSettingsStore::writeIsOnDiskBeforeItReturns()
{
    SettingsStore store;
    store.WriteSetting("Center", "Position", "8");
    QVERIFY(store.lastWriteOk());
    // The store is still alive and was not asked to flush, so the value must have reached the file
    // during WriteSetting itself.
    QSettings onDisk(test::storeFile(), QSettings::IniFormat);
    QCOMPARE(onDisk.value("Center/Position").toString(), QStringLiteral("8"));
    QCOMPARE(store.location(), test::storeFile());
}

void TestSettingsStore::otherProgramSeesWritesAtOnce()
{
    SettingsStore store;
    // This read makes the store load its file before the peer writes. A store that kept what it
    // had loaded would fail the read after it.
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
    // The peer reads here, so the answer comes from the file and not from what this process
    // remembers.
    QCOMPARE(peer({"read", "Recent", "Number1", "Nothing"}), QStringLiteral("Nothing"));
}

void TestSettingsStore::deleteAllKeepsOtherApplications()
{
    const QString configHome = QFileInfo(test::storeFile()).path();
    // Two neighbours that a careless deletion could hit: another application of the same
    // organization, in a subfolder, and another organization's file right beside the store. Both
    // are synced so that they are on disk before the deletion.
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

    // New objects read the neighbours after the deletion, in place of those that wrote them.
    QSettings checkApp(QSettings::NativeFormat, QSettings::UserScope, "Pirouna", "Other");
    QCOMPARE(checkApp.value("Keep/Me").toString(), QStringLiteral("1"));
    QSettings checkOrg(QSettings::NativeFormat, QSettings::UserScope, "Elsewhere");
    QCOMPARE(checkOrg.value("Keep/Me").toString(), QStringLiteral("2"));
    QVERIFY(QFile::exists(configHome + "/Elsewhere.conf"));
}

void TestSettingsStore::damagedFileIsSetAside_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("lineKind"); // as the first read gives it

    // The bytes include zeros, so the length is taken from the array's size less the closing zero;
    // a string length would stop at once.
    static const char garbage[] =
        "\x00\xff[[[unterminated\n=no key\n\x01\x02\x03 [Center\nPosition";
    // clang-format off
    QTest::newRow("cannot be parsed") << QByteArray(garbage, sizeof garbage - 1) << "Nothing";
    // 電話 in Shift_JIS, as a hand-edited file would have it; the value
    // beside it parses, but nothing of a damaged file is read.
    QTest::newRow("Shift_JIS") << QByteArray("[DialKind]\nName=\x93\x64\x98\x62\nValue=3\n") << "Nothing";
    QTest::newRow("Latin-1") << QByteArray("[DialKind]\nValue=3\n[OutSideNumber]\nString=\xe9\n") << "Nothing";
    // Parsed, but written back as "Number\=", which Qt's parser refuses:
    // the next program would find the store damaged after the first write.
    QTest::newRow("a key Qt cannot write back") << QByteArray("[DialKind]\nValue=3\n[Recent]\nNumber/=0312\n") << "Nothing";
    QTest::newRow("UTF-8 Japanese, not damaged") << QByteArray("[DialKind]\nName=電話\nValue=3\n") << "3";
    // clang-format on
}

void TestSettingsStore::damagedFileIsSetAside()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, lineKind);
    // The expected read also tells the kind of row: a damaged file gives the default even where it
    // holds Value=3, and the sound one gives 3.
    const bool damaged = lineKind == u"Nothing";
    QVERIFY(writeFile(test::storeFile(), bytes));
    // The file starts readable by everyone, so the 0600 found on the copy below must have been set
    // by the store and not carried over.
    QVERIFY(QFile::setPermissions(test::storeFile(), QFile::ReadOwner | QFile::WriteOwner |
                                                         QFile::ReadGroup | QFile::ReadOther));
    SettingsStore store;
    QStringList told;
    // Collects each notice. Three reads follow, and the list must still hold one entry, as the
    // first read alone finds the damaged file.
    store.setSetAsideNotice([&told](const QString& copy) { told << copy; });

    // The first look sets a damaged file aside whole; the store starts anew.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(store.ReadSetting("DialKind", "Value", "Nothing"), lineKind);
    // A sound file must be left byte for byte as it was, with no notice and no copy.
    if (!damaged) {
        QCOMPARE(fileBytes(test::storeFile()), bytes);
        QCOMPARE(store.keptDamagedFile(), QString());
        QCOMPARE(told, QStringList());
        QCOMPARE(damagedCopies(), QStringList());
        return;
    }
    const QString copy = store.keptDamagedFile();
    QCOMPARE(told, QStringList{copy});
    QCOMPARE(damagedCopies(), QStringList{QFileInfo(copy).fileName()});
    QCOMPARE(fileBytes(copy), bytes);
    QCOMPARE(modeOf(copy), mode_t(0600));
    // Setting the file aside does not put an empty one in its place: none exists until the first
    // write.
    QVERIFY(!QFile::exists(test::storeFile()));
    SettingsStore other;
    QCOMPARE(other.ReadSetting("DialKind", "Value", "Nothing"), QStringLiteral("Nothing"));

    // What is written then is all the store holds: nothing of the damaged
    // file comes back.
    store.WriteSetting("Center", "Position", "2");
    QVERIFY(store.lastWriteOk());
    // Plain QSettings lists the keys, so anything carried over from the damaged file would show,
    // whether or not the store reads it.
    QCOMPARE(QSettings(test::storeFile(), QSettings::IniFormat).allKeys(),
             QStringList{QStringLiteral("Center/Position")});
    QCOMPARE(told, QStringList{copy});
    // Removed by hand so that a later look for damaged copies does not count it.
    QFile::remove(copy);
}

void TestSettingsStore::fileDamagedLaterIsKeptToo()
{
    // A hand edit damages the file again after this store has written it,
    // most likely within the same second: each damaged version is kept.
    const QByteArray first("[Center\nPosition=1\n");
    // Both versions lack the closing bracket but differ in their bytes, so the two copies can be
    // told apart below.
    const QByteArray second("[Center\nPosition=\x81\n");
    QVERIFY(writeFile(test::storeFile(), first));
    SettingsStore store;
    // Here a write and not a read is the first to meet the damage, and it too must keep the file
    // before replacing it.
    store.WriteSetting("Center", "Position", "1");
    const QString firstCopy = store.keptDamagedFile();
    QVERIFY(!firstCopy.isEmpty());

    QVERIFY(writeFile(test::storeFile(), second));
    store.WriteSetting("Center", "Position", "2");
    const QString secondCopy = store.keptDamagedFile();
    // The second copy needs a name of its own even within the same second, or it would take the
    // place of the first.
    QVERIFY(secondCopy != firstCopy);
    QCOMPARE(fileBytes(firstCopy), first);
    QCOMPARE(fileBytes(secondCopy), second);
    QCOMPARE(QSettings(test::storeFile(), QSettings::IniFormat).allKeys(),
             QStringList{QStringLiteral("Center/Position")});
    QFile::remove(firstCopy);
    QFile::remove(secondCopy);
}

void TestSettingsStore::filesAreTheUsersAlone_data()
{
    QTest::addColumn<QString>("file"); // "store" or "recent lock"
    QTest::addColumn<int>("mask");
    QTest::addColumn<int>("before"); // the mode of the file there before; -1: none
    QTest::addColumn<int>("after");

    // clang-format off
    QTest::newRow("new store, umask 022")            << "store"       << 0022 << -1   << 0600;
    QTest::newRow("new store, umask 0")              << "store"       << 0    << -1   << 0600;
    QTest::newRow("store of an older version, 0644") << "store"       << 0022 << 0644 << 0600;
    QTest::newRow("store 0777")                      << "store"       << 0    << 0777 << 0600;
    // Permissions are only ever narrowed in these rows: 0400 is not widened to 0600, though the
    // owner lacks write permission and the write must still succeed.
    QTest::newRow("stricter store 0400 kept")        << "store"       << 0022 << 0400 << 0400;
    QTest::newRow("recent lock, umask 0")            << "recent lock" << 0    << -1   << 0600;
    QTest::newRow("recent lock left 0666")           << "recent lock" << 0    << 0666 << 0600;
    // clang-format on
}

void TestSettingsStore::filesAreTheUsersAlone()
{
    // The store holds the recent destination numbers, which the send log
    // (0600) keeps private too.
    QFETCH(QString, file);
    QFETCH(int, mask);
    QFETCH(int, before);
    QFETCH(int, after);
    QTemporaryDir dir;
    // The folder is not made here. When no file is there before, the store has to make it, and its
    // mode is checked at the end.
    const QString folder = dir.filePath(QStringLiteral("config"));
    const QString store = folder + QStringLiteral("/Pirouna.conf");
    // The lock's name is the store's path, the name given to updateExclusively, and ".lock".
    const QString path = file == u"store" ? store : store + QStringLiteral(".recent.lock");
    const ScopedUmask umaskForTheTest{mode_t(mask)};
    if (before >= 0) {
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(writeFile(path,
                          file == u"store" ? QByteArray("[Center]\nPosition=1\n") : QByteArray()));
        // chmod is not subject to the umask, so the file gets exactly the mode of the row,
        // whatever it was created with.
        QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(before)) == 0);
    }

    SettingsStore settings(store);
    mode_t seen = 0;
    QVERIFY(settings.updateExclusively(QStringLiteral("recent"), [&] {
        settings.WriteSetting("Recent", "Number0", "0312345678");
        // The mode is read inside the update, because the lock file exists only while the lock is
        // held.
        seen = modeOf(path);
        return settings.lastWriteOk();
    }));
    QCOMPARE(seen, mode_t(after));
    QCOMPARE(settings.ReadSetting("Recent", "Number0", "Nothing"), QStringLiteral("0312345678"));
    if (file == u"store") {
        // A later write, outside an update, must not bring back a wider mode.
        settings.WriteSetting("Recent", "Number1", "0901");
        QCOMPARE(modeOf(path), mode_t(after));
    }
    // In the other rows the test made the folder itself, with a mode that follows the umask.
    if (before < 0)
        QCOMPARE(modeOf(folder), mode_t(0700)); // a folder the store made
}

void TestSettingsStore::userFolders_data()
{
    QTest::addColumn<QByteArray>("variable");
    QTest::addColumn<QByteArray>("value"); // "-": unset
    QTest::addColumn<QString>("folder");   // "~" is $HOME
    QTest::addColumn<int>("which");

    const int config = int(UserFolder::Config);
    const int data = int(UserFolder::Data);
    const int state = int(UserFolder::State);
    // clang-format off
    QTest::newRow("config absolute")   << QByteArray("XDG_CONFIG_HOME") << QByteArray("/srv/cfg")  << "/srv/cfg"         << config;
    QTest::newRow("config relative")   << QByteArray("XDG_CONFIG_HOME") << QByteArray("rel/cfg")   << "~/.config"        << config;
    QTest::newRow("config ./relative") << QByteArray("XDG_CONFIG_HOME") << QByteArray("./cfg")     << "~/.config"        << config;
    QTest::newRow("config empty")      << QByteArray("XDG_CONFIG_HOME") << QByteArray("")          << "~/.config"        << config;
    QTest::newRow("config unset")      << QByteArray("XDG_CONFIG_HOME") << QByteArray("-")         << "~/.config"        << config;
    QTest::newRow("data absolute")     << QByteArray("XDG_DATA_HOME")   << QByteArray("/srv/data") << "/srv/data"        << data;
    QTest::newRow("data relative")     << QByteArray("XDG_DATA_HOME")   << QByteArray("rel/data")  << "~/.local/share"   << data;
    // The slash at the end of the value is dropped: /srv/st/ must give /srv/st.
    QTest::newRow("state absolute")    << QByteArray("XDG_STATE_HOME")  << QByteArray("/srv/st/")  << "/srv/st"          << state;
    QTest::newRow("state relative")    << QByteArray("XDG_STATE_HOME")  << QByteArray("st")        << "~/.local/state"   << state;
    QTest::newRow("state unset")       << QByteArray("XDG_STATE_HOME")  << QByteArray("-")         << "~/.local/state"   << state;
    // clang-format on
}

void TestSettingsStore::userFolders()
{
    // The XDG base directory rules: a relative value is ignored, so a
    // program started in another folder still finds the same store.
    QFETCH(QByteArray, variable);
    QFETCH(QByteArray, value);
    QFETCH(QString, folder);
    QFETCH(int, which);
    QTemporaryDir home;
    // HOME is changed too, as the rows with a relative, empty or unset value fall back to folders
    // below it.
    const ScopedVariable homeVariable("HOME", QFile::encodeName(home.path()));
    const ScopedVariable xdg(variable.constData(), value);
    // The variable briefly holds "-" and is then removed. The scoped object still knows the state
    // from before and restores that.
    if (value == "-")
        qunsetenv(variable.constData());
    folder.replace(u'~', home.path());

    QCOMPARE(userFolder(UserFolder(which)), folder);
    // The store is made after the variables are set, and only the config folder decides where it
    // lies.
    if (which == int(UserFolder::Config))
        QCOMPARE(SettingsStore().location(), folder + QStringLiteral("/Pirouna.conf"));
}

void TestSettingsStore::unreadableStoreGivesDefaults()
{
    // A folder where the file should be: nothing can read or write it, even
    // as root.
    QFile::remove(test::storeFile());
    // mkpath cannot make a folder where a file of that name stands, hence the removal before it.
    QVERIFY(QDir().mkpath(test::storeFile()));
    SettingsStore store;
    QCOMPARE(store.ReadSetting("Center", "Position", "0"), QStringLiteral("0"));
    store.WriteSetting("Center", "Position", "3");
    QVERIFY(!store.lastWriteOk());
    // The failed write must leave the folder alone and not put a file in its place.
    QVERIFY(QFileInfo(test::storeFile()).isDir());
    QVERIFY(QDir(test::storeFile()).removeRecursively());
}

void TestSettingsStore::unwritableFolderReportsFailure()
{
    QTemporaryDir dir;
    // A plain file stands in the middle of the store's path, so no folder can be made below it and
    // the system answers ENOTDIR.
    const QString notAFolder = dir.filePath("file");
    QFile file(notAFolder);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    SettingsStore store(notAFolder + "/sub/Pirouna.conf");
    store.WriteSetting("Center", "Position", "3");
    QVERIFY(!store.lastWriteOk());
    QCOMPARE(store.lastWriteError(), reason(ENOTDIR));
    // Deleting must report failure as well, although no store was ever written there.
    QVERIFY(!store.DeleteAllSettings());
}

void TestSettingsStore::specialFileIsNeverOpened_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");

    // clang-format off
    QTest::newRow("FIFO") << "fifo" << "not a regular file (a FIFO)";
    QTest::newRow("socket") << "socket" << "not a regular file (a socket)";
    QTest::newRow("link to a device") << "device" << "not a regular file (a device)";
    // clang-format on
}

void TestSettingsStore::specialFileIsNeverOpened()
{
    // Opening a FIFO for reading blocks until a writer comes: a store there
    // used to stop the program before any window appeared.
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    const QString path = test::storeFile();
    QFile::remove(path);
    const QByteArray name = QFile::encodeName(path);
    // Filled for the socket row only. It lives to the end of the test, so the socket stays open
    // while the store meets it.
    std::optional<BoundSocket> socket;
    if (kind == u"fifo") {
        QVERIFY(::mkfifo(name.constData(), 0600) == 0);
    } else if (kind == u"socket") {
        socket.emplace(path);
        QVERIFY(socket->bound());
    } else {
        // The link itself could be opened without blocking; the store has to judge what it points
        // to and refuse the device.
        QVERIFY(::symlink("/dev/null", name.constData()) == 0);
    }

    // The work runs under a time limit and hands back one byte array, so the read, the error and
    // the deletion are joined into one text, such as "default|not a regular file (a FIFO)|kept".
    // No result means it did not finish.
    const std::optional<QByteArray> result = test::finishedWithin(10s, [] {
        SettingsStore store;
        const QString read = store.ReadSetting("Center", "Position", "default");
        store.WriteSetting("Center", "Position", "1");
        const bool deleted = store.DeleteAllSettings();
        return (read + u'|' + store.lastWriteError() + u'|' +
                (deleted ? QStringLiteral("deleted") : QStringLiteral("kept")))
            .toUtf8();
    });
    // The file is looked at and then removed before the result is judged, so a store that blocked
    // does not leave a FIFO for the tests after it.
    struct stat st = {};
    QVERIFY(::lstat(name.constData(), &st) == 0);
    QFile::remove(path);
    QVERIFY2(result, "the store blocked");
    QCOMPARE(QString::fromUtf8(*result),
             QStringLiteral("default|") + reason + QStringLiteral("|kept"));
    // The store must not have replaced the file: the link is still a link, and the others are
    // still not regular files.
    QVERIFY(kind == u"device" ? S_ISLNK(st.st_mode) : !S_ISREG(st.st_mode));
}

void TestSettingsStore::failedWriteIsToldOnce()
{
    QFile::remove(test::storeFile());
    QVERIFY(QDir().mkpath(test::storeFile()));
    SettingsStore store;
    QStringList told;
    store.setWriteFailureNotice(
        [&told](const QString& path, const QString& why) { told << path + u'|' + why; });
    {
        // A failure its caller reports itself is not told, and does not
        // use up the notice.
        const SettingsStore::CallerReportsFailures reported(store);
        // While the scoped object lives, the failure shows in lastWriteOk but not in the notice.
        store.WriteSetting("Recent", "Number0", "1");
    }
    QVERIFY(!store.lastWriteOk());
    QCOMPARE(told, QStringList());

    store.WriteSetting("Center", "Position", "3");
    // This and the next call fail as the write above did. Three failures of different kinds must
    // share one notice, which names the path and the reason.
    QVERIFY(!store.WriteSettings({{settingKeys::portNumber, "2"}, {settingKeys::lineKind, "0"}}));
    QVERIFY(!store.DeleteAllSettings());
    QCOMPARE(told, QStringList{test::storeFile() + u'|' + reason(EISDIR)});
    QVERIFY(QDir(test::storeFile()).removeRecursively());
}

void TestSettingsStore::unwritableFileSystem_data()
{
    QTest::addColumn<bool>("readOnly"); // else full
    QTest::addColumn<int>("error");

    // clang-format off
    QTest::newRow("read-only") << true << EROFS;
    QTest::newRow("full") << false << ENOSPC;
    // clang-format on
}

void TestSettingsStore::unwritableFileSystem()
{
    QFETCH(bool, readOnly);
    QFETCH(int, error);
    // The file system is kept at 64 KiB, so that little is needed to fill it.
    test::TmpfsMount disk(64 * 1024);
    // Mounting needs rights that the user running the test may lack, so the test is skipped then
    // and does not fail.
    if (!disk.mounted())
        QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs: ") + disk.error()));
    const QString path = disk.filePath(QStringLiteral("Pirouna.conf"));
    {
        // The first store writes while that is still possible, and is gone before the file system
        // is made read-only or full.
        SettingsStore store(path);
        store.WriteSetting("Center", "Position", "4");
        QVERIFY(store.lastWriteOk());
    }
    const QByteArray before = fileBytes(path);
    QVERIFY(readOnly ? disk.remountReadOnly() : disk.fill(QStringLiteral("filler")));

    SettingsStore store(path);
    QStringList told;
    store.setWriteFailureNotice(
        [&told](const QString& where, const QString& why) { told << where + u'|' + why; });
    store.WriteSetting("Center", "Position", "5");
    QVERIFY(!store.lastWriteOk());
    QCOMPARE(store.lastWriteError(), reason(error));
    // Deletion has to fail too, on the full file system as well as on the read-only one.
    QVERIFY(!store.DeleteAllSettings());
    QCOMPARE(told, QStringList{path + u'|' + reason(error)});
    // After the failed write and the failed deletion the old file is whole. A store that emptied
    // its file before writing would lose the settings on a full disk.
    QCOMPARE(fileBytes(path), before);
}

void TestSettingsStore::exclusiveUpdateSeesTheOtherProgram()
{
    // The other program writes a value of the same length within the same
    // tick of the file system's clock (Debian 12's kernel keeps coarse
    // times): QSettings would take the file for unchanged. An update under
    // the lock must read what the other program wrote.
    SettingsStore store;
    store.WriteSetting("Recent", "Number0", "1111");
    // This read makes sure the store has seen the old value before the peer changes it.
    QCOMPARE(store.ReadSetting("Recent", "Number0", "Nothing"), QStringLiteral("1111"));
    const QByteArray file = QFile::encodeName(test::storeFile());
    struct stat before = {};
    QVERIFY(::stat(file.constData(), &before) == 0);
    QCOMPARE(peer({"write", "Recent", "Number0", "2222"}), QString());
    // UTIME_OMIT leaves the access time alone, and the second entry puts the modification time
    // back to what it was before the peer's write. As 1111 and 2222 are equally long, neither size
    // nor time shows the change.
    const timespec sameTick[2] = {{0, UTIME_OMIT}, before.st_mtim};
    QVERIFY(::utimensat(AT_FDCWD, file.constData(), sameTick, 0) == 0);

    QString seen;
    QVERIFY(store.updateExclusively(QStringLiteral("recent"), [&] {
        seen = store.ReadSetting("Recent", "Number0", "Nothing");
        return true;
    }));
    QCOMPARE(seen, QStringLiteral("2222"));
    QVERIFY(!QFile::exists(test::storeFile() + QStringLiteral(".recent.lock")));
}

void TestSettingsStore::updateWaitsForTheOtherProgram_data()
{
    QTest::addColumn<QString>("holder"); // "releases", "holds", "stopped"
    QTest::addColumn<bool>("timedOut");

    // clang-format off
    QTest::newRow("lets go within the wait") << "releases" << false;
    QTest::newRow("holds it on")             << "holds"    << true;
    QTest::newRow("stopped while holding")   << "stopped"  << true;
    // clang-format on
}

void TestSettingsStore::updateWaitsForTheOtherProgram()
{
    // A second program holds the recent list's lock: the update waits for
    // it at most the lock's wait, with the event loop running, then goes
    // on without it.
    QFETCH(QString, holder);
    QFETCH(bool, timedOut);
    QProcess peer;
    // Started directly and not through the helper, which waits for the peer to end; this one must
    // run on and keep the lock.
    peer.start(QCoreApplication::applicationDirPath() + QStringLiteral("/store_peer"),
               {QStringLiteral("hold")});
    QVERIFY(peer.waitForStarted());
    QByteArray said;
    // The output may come in pieces, so it is gathered until "held" is there. A peer that ends
    // early also stops the wait, and the next check then reports it.
    QTRY_VERIFY_WITH_TIMEOUT((said += peer.readAllStandardOutput()).contains("held") ||
                                 peer.state() != QProcess::Running,
                             10000);
    QCOMPARE(peer.state(), QProcess::Running);
    const QString lockFile = test::storeFile() + QStringLiteral(".recent.lock");
    QVERIFY(QFile::exists(lockFile));
    // A stopped process still exists and so still owns the lock, but it cannot let go of it.
    if (holder == u"stopped")
        QVERIFY(::kill(pid_t(peer.processId()), SIGSTOP) == 0);
    // Closing the channel ends the peer's read, and with it the lock. The timer fires only if the
    // update keeps the event loop running, so without that this row would time out.
    if (holder == u"releases")
        QTimer::singleShot(200, &peer, [&peer] { peer.closeWriteChannel(); });

    int ticks = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    // Counts how often the event loop gets to run while the update waits.
    connect(&tick, &QTimer::timeout, this, [&ticks] { ++ticks; });
    tick.start(50);
    SettingsStore store;
    QElapsedTimer waited;
    waited.start();
    bool ran = false;
    QVERIFY(store.updateExclusively(QStringLiteral("recent"), [&] {
        ran = true;
        // The write must succeed in every row, also in those where the wait ran out and the update
        // goes on without the lock.
        store.WriteSetting("Recent", "Number0", "0312345678");
        return store.lastWriteOk();
    }));
    const qint64 ms = waited.elapsed();
    // Taken at once, so that the clean-up below adds no ticks. Half of the possible ticks is
    // enough later: a wait of 1000 ms has room for 20, so 10 will do.
    const int ticksWhileWaiting = ticks;
    tick.stop();

    // A stopped peer cannot notice that its input has closed; it has to run again before it can
    // end.
    if (holder == u"stopped")
        ::kill(pid_t(peer.processId()), SIGCONT);
    peer.closeWriteChannel();
    // It may have ended while the update waited.
    QVERIFY(peer.state() == QProcess::NotRunning || peer.waitForFinished(10000));
    QVERIFY(ran);
    QCOMPARE(store.lastUpdateLockTimedOut(), timedOut);
    QCOMPARE(store.ReadSetting("Recent", "Number0", "Nothing"), QStringLiteral("0312345678"));
    // The window would have been painted all along.
    QVERIFY2(ticksWhileWaiting >= int(ms / 50) / 2, qPrintable(QString::number(ticksWhileWaiting)));
    if (timedOut) {
        // The 10 ms allow for a wait that ends slightly early by this clock.
        QVERIFY2(ms >= SettingsStore::kUpdateLockWait.count() - 10,
                 qPrintable(QString::number(ms)));
        // A fixed minimum beside the proportional check above, which a very short wait could meet
        // with no ticks at all.
        QVERIFY(ticksWhileWaiting >= 10);
    } else {
        QVERIFY2(ms < SettingsStore::kUpdateLockWait.count(), qPrintable(QString::number(ms)));
        // Only this row checks the exit code: the peer got the lock, kept it until its input
        // closed, and ended normally.
        QCOMPARE(peer.exitCode(), 0);
    }
    // The holder's lock file goes with it; the update did not leave one.
    QVERIFY(!QFile::exists(lockFile));
}

// Gives the tests a QCoreApplication and needs no display. The peer's path and the timers depend
// on that object.
QTEST_GUILESS_MAIN(TestSettingsStore)
#include "tst_settings_store.moc"
