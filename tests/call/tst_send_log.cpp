// SPDX-License-Identifier: GPL-3.0-or-later
#include "CallFixture.h"
#include "call/RecentNumbers.h"
#include "call/SendLog.h"
#include "support/OtherUser.h"
#include "support/TimeLimit.h"
#include "support/TmpfsMount.h"

#include <QCoreApplication>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <algorithm>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kelvaro;
using namespace kelvaro::test;
using namespace std::chrono_literals;

namespace {

// The two header lines as code page 932 writes them.
const QByteArray kHeader = QByteArray::fromHex(
    "2093fa20209574202020208e9e20208d8f2020202020209197904d90e69364986294d48d862020202020202020"
    "20202020202020202020202083818362835a815b83570d0a"
    "817c817c817c817c817b817c817c817c817c817b817c817c817c817c817c817c817c817c817c817c817b817c81"
    "7c817c817c817c817c817c817c817c817c817c817c817c817c817c817c817c817c817c817c0d0a");

// A fixed moment with single-digit month, day, hour, minute and second, so the expected stamp
// "26/03/04  05:06:07  " also shows that each part is padded to two digits.
const QDateTime kWhen(QDate(2026, 3, 4), QTime(5, 6, 7));

// Gives a null array when the file cannot be opened. QCOMPARE treats null and empty arrays as
// equal, so a test that must tell a missing file from an empty one has to check for existence
// itself.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// Who owns a file of a fixture: the user the call runs as, or another.
enum class Owner { None, User, Other };

// A full list of ten different numbers, so a test can tell from the letters alone which entry
// moved where and which one fell off the end.
const QStringList kTen = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"};

// Stands for n keys that are not in the store. recentList() writes no key for "Nothing" and passes
// the same word as the default when it reads back, so the word means a missing key on both sides.
QStringList missing(int n)
{
    return QStringList(n, QStringLiteral("Nothing"));
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// Builds the text from the errno in the local encoding, so the comparison holds in whatever
// language the C library words its messages.
QString reasonOf(int error)
{
    return QString::fromLocal8Bit(strerror(error));
}

// Hidden files, sockets, FIFOs and dangling links are listed too, so an empty result means that
// nothing at all was left in the folder.
QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

// A disk with no room left for the log: a small tmpfs filled up where the
// test may mount one, or else a file size limit on this process with
// SIGXFSZ ignored, so the write fails with EFBIG instead of a signal.
class FullDisk
{
public:
    // The mount is tried here once. All later calls ask mounted() and so stay with the same one of
    // the two ways for the object's whole life.
    FullDisk() : m_mount(kSize) {}
    // Lifts the limit even when a failed check leaves the test early. Without this the file size
    // limit would stay on the process and disturb the tests that run after it.
    ~FullDisk() { makeRoom(); }

    QString folder() const { return m_mount.mounted() ? m_mount.path() : m_dir.path(); }
    // The errno a write that finds no room fails with.
    int error() const { return m_mount.mounted() ? ENOSPC : EFBIG; }

    // After this, files in folder() take no byte more, apart from what is
    // left of the last page of a file already there.
    bool fill(qint64 limitWithoutMount)
    {
        // The tmpfs way ignores limitWithoutMount: the filler takes up the free pages, whatever
        // size the log has.
        if (m_mount.mounted())
            return m_mount.fill(QStringLiteral(".filler"));
        // The default action of SIGXFSZ ends the process, so the signal has to be ignored before
        // the limit is set. The old handler is kept for makeRoom().
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_oldLimit);
        rlimit limit = m_oldLimit;
        // Just the soft limit is lowered. The hard limit stays as it was, because a process
        // without privileges could not raise it again in makeRoom().
        limit.rlim_cur = static_cast<rlim_t>(limitWithoutMount);
        // The limit applies to the size of any file this process writes, not to the folder, so
        // makeRoom() has to run before anything else large is written.
        m_limited = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
        return m_limited;
    }
    // May be called repeatedly: removing a filler that is gone does no harm, and m_limited makes
    // sure the saved limit and handler are put back once per successful fill(). The destructor
    // relies on this after a test has made room itself.
    void makeRoom()
    {
        if (m_mount.mounted())
            QFile::remove(m_mount.filePath(QStringLiteral(".filler")));
        // m_oldLimit and m_oldHandler hold saved values once fill() has set the limit, so they
        // must not be applied before that.
        if (m_limited) {
            ::setrlimit(RLIMIT_FSIZE, &m_oldLimit);
            std::signal(SIGXFSZ, m_oldHandler);
            m_limited = false;
        }
    }

private:
    static constexpr qint64 kSize = 64 * 1024;
    TmpfsMount m_mount;
    // The folder used when no tmpfs could be mounted. It is made in either case.
    QTemporaryDir m_dir;
    bool m_limited = false;
    rlimit m_oldLimit{};
    void (*m_oldHandler)(int) = SIG_DFL;
};

} // namespace

// Lets Owner be a column type for addColumn and QFETCH. It has to stand outside the unnamed
// namespace, because the macro specialises a Qt template of the global namespace.
Q_DECLARE_METATYPE(Owner)

class TestSendLog : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs these slots in the order of declaration. A slot whose name ends in _data is not
    // a test itself: it fills the table of rows for the slot with the same name without the
    // ending.
    void logFile_data();
    void logFile();
    void recordColumns();
    void twoProgramsAppendAtOnce();
    void defaultPathOfThisProgram();
    void recentList_data();
    void recentList();
    void logFailureAfterSend();
    void storeFailureAfterSend();
    void recentListLockHeldAfterSend();
    void fullDiskLeavesNoHalfRecord();
    void specialFileIsRefused_data();
    void specialFileIsRefused();
    void symbolicLinks_data();
    void symbolicLinks();
    void newLogIsPrivate();
    void defaultPathFor_data();
    void defaultPathFor();
    void twoProgramsUpdateRecentAtOnce();
};

// A record is the 20-byte stamp, the number padded or cut to 20 bytes, two spaces, the message
// without padding, and CR LF. "12345" therefore gets 15 spaces, and a number of 25 characters
// loses its last five.
void TestSendLog::logFile_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QByteArray>("existing"); // null: no file yet
    QTest::addColumn<QByteArray>("expected");

    // 8 bytes of date, two spaces, 8 bytes of time, two spaces: 20 bytes, so the number starts at
    // offset 20.
    const QByteArray stamp = "26/03/04  05:06:07  ";
    const QByteArray ai = QByteArray::fromHex("83418343"); // アイ
    // clang-format off
    QTest::newRow("new file: header and the record")       << "0312345678"                << "アイ" << QByteArray()               << kHeader + stamp + "0312345678" + QByteArray(10, ' ') + "  " + ai + "\r\n";
    QTest::newRow("existing file: one more line")          << "0312345678"                << "アイ" << QByteArray("old line\r\n") << QByteArray("old line\r\n") + stamp + "0312345678" + QByteArray(10, ' ') + "  " + ai + "\r\n";
    // The log is only ever added to: the record is joined to the unfinished line, and no line end
    // is put in between.
    QTest::newRow("existing file without a last line end") << "1"                         << "アイ" << QByteArray("no end")       << QByteArray("no end") + stamp + "1" + QByteArray(19, ' ') + "  " + ai + "\r\n";
    // QByteArray("") is empty but not null, so the file is created with no bytes. A file that
    // exists gets no header, even when it is empty; the header belongs to the creation of the log.
    QTest::newRow("existing empty file")                   << "1"                         << "アイ" << QByteArray("")             << stamp + "1" + QByteArray(19, ' ') + "  " + ai + "\r\n";
    QTest::newRow("number of 5 characters")                << "12345"                     << "アイ" << QByteArray("")             << stamp + "12345" + QByteArray(15, ' ') + "  " + ai + "\r\n";
    QTest::newRow("number of 20 characters")               << "01234567890123456789"      << "アイ" << QByteArray("")             << stamp + "01234567890123456789" + "  " + ai + "\r\n";
    QTest::newRow("number of 25 characters cut to 20")     << "0123456789012345678901234" << "アイ" << QByteArray("")             << stamp + "01234567890123456789" + "  " + ai + "\r\n";
    QTest::newRow("empty number")                          << ""                          << "アイ" << QByteArray("")             << stamp + QByteArray(20, ' ') + "  " + ai + "\r\n";
    // Guards the choice of conversion table: Japanese encodings that are otherwise close differ in
    // the character they pair with 817c, and code page 932 gives it to the full-width minus.
    QTest::newRow("full-width minus and yen")              << "1"                         << "－￥" << QByteArray("")             << stamp + "1" + QByteArray(19, ' ') + "  " + QByteArray::fromHex("817c818f") + "\r\n";
    // clang-format on
}

void TestSendLog::logFile()
{
    QFETCH(QString, number);
    QFETCH(QString, message);
    QFETCH(QByteArray, existing);
    QFETCH(QByteArray, expected);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("DialData.log"));
    // Tests for null, not for empty, since the rows for an empty file need the file to be there.
    // The inner block closes the file, and so flushes it, before the log opens it.
    if (!existing.isNull()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(existing);
    }
    QString reason;
    QVERIFY(SendLog(path).append(number, message, kWhen, &reason));
    // A successful append leaves the caller's reason empty, so text in it always goes with a
    // failure in this test.
    QCOMPARE(reason, QString());
    QCOMPARE(readFile(path), expected);
    // Nothing else is left in the folder (no temporary file).
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("DialData.log")});
}

// Checks the widths with a message that fills its column: 20 full-width characters make 40 bytes.
// The sum is 18 for date and time, 2 + 20 + 2 for the number with its gaps, 40 for the message and
// 2 for CR LF, which is 84.
void TestSendLog::recordColumns()
{
    const QByteArray line = SendLog::record(
        QStringLiteral("12345"), QStringLiteral("アイウ１２３ＡＢＣアイウ１２３ＡＢＣアイ"),
        QDateTime(QDate(2031, 12, 31), QTime(23, 59, 58)));
    QCOMPARE(line.size(), 84);
    QCOMPARE(line.left(8), QByteArray("31/12/31"));
    QCOMPARE(line.mid(10, 8), QByteArray("23:59:58"));
    // The slice takes the two-space gaps on both sides of the number along: 2 + 5 + 15 + 2 = 24
    // bytes.
    QCOMPARE(line.mid(18, 24), QByteArray("  12345                 "));
    QCOMPARE(line.mid(42, 40),
             QByteArray::fromHex(
                 "834183438345825082518252826082618262834183438345825082518252826082618262834183"
                 "43"));
    QCOMPARE(line.right(2), QByteArray("\r\n"));
    // The rule is 82 bytes wide and marks the same columns.
    const QByteArray rule = kHeader.mid(kHeader.indexOf("\r\n") + 2);
    QCOMPARE(rule.size(), 84);
    // The marks at 8, 18 and 40 lie exactly on the two-byte gaps of a record: after the date,
    // after the time and after the 20 bytes of the number. Changing a column width means changing
    // the rule as well.
    QCOMPARE(rule.mid(8, 2), QByteArray::fromHex("817b"));
    QCOMPARE(rule.mid(18, 2), QByteArray::fromHex("817b"));
    QCOMPARE(rule.mid(40, 2), QByteArray::fromHex("817b"));
    QCOMPARE(SendLog::header(), kHeader);
}

void TestSendLog::twoProgramsAppendAtOnce()
{
    // Several processes start appending to a log that does not exist yet,
    // all at the same moment: one header, every record whole.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("DialData.log"));
    constexpr int kWriters = 8;
    constexpr int kRecords = 40;
    // The pipe serves as a starting gate. Nothing is ever written to it: a read returns with end
    // of file once no process holds the write end any more, which releases all waiting children
    // together.
    int gate[2];
    QVERIFY(::pipe(gate) == 0);
    QList<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t pid = ::fork();
        // The child must close its own copy of the write end, or it would keep the gate shut for
        // itself and the others. It leaves through _exit, so it neither removes the parent's
        // temporary folder nor writes out test output buffered before the fork.
        if (pid == 0) {
            ::close(gate[1]);
            char c;
            (void)!::read(gate[0], &c, 1); // returns when the parent closes the gate
            const SendLog log(path);
            bool ok = true;
            // append() stands before "&& ok" on purpose: in the other order a first failure would
            // stop the remaining records from being tried.
            for (int r = 0; r < kRecords; ++r)
                ok = log.append(QStringLiteral("w%1r%2").arg(w).arg(r), QStringLiteral("アイ"),
                                kWhen) &&
                     ok;
            ::_exit(ok ? 0 : 1);
        }
        QVERIFY(pid > 0);
        children.append(pid);
    }
    ::close(gate[0]);
    ::close(gate[1]);
    // All children have to be finished before the log is read, and an exit status of 0 means that
    // all 40 appends of that child reported success.
    for (pid_t pid : children) {
        int status = 0;
        QCOMPARE(::waitpid(pid, &status, 0), pid);
        QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    const QByteArray content = readFile(path);
    QVERIFY(content.startsWith(kHeader));
    // Two processes that both found no file could each write a header; a count of 1 shows that
    // just one of them did.
    QCOMPARE(content.count(kHeader), 1);
    const QList<QByteArray> lines = content.mid(kHeader.size()).split('\n');
    // 8 writers with 40 records make 320 lines. The split gives 321 parts, because the text after
    // the last line end counts as one more, empty part.
    QCOMPARE(lines.size(), kWriters * kRecords + 1);
    QSet<QByteArray> seen;
    for (int i = 0; i < lines.size() - 1; ++i) {
        const QByteArray line = lines[i] + '\n';
        // Takes the number from its column and builds the whole record anew from it. A line that
        // was torn or mixed with another one cannot equal the result.
        const QByteArray number = line.mid(20, 20).trimmed();
        QCOMPARE(line, SendLog::record(QString::fromLatin1(number), QStringLiteral("アイ"), kWhen));
        seen.insert(number);
    }
    // A set drops duplicates, so 320 different numbers in 320 lines mean that no record was lost
    // and none was written twice.
    QCOMPARE(seen.size(), kWriters * kRecords);
}

void TestSendLog::defaultPathOfThisProgram()
{
    // The test programs' folder is the build tree: its owner logs there,
    // root never does.
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/DialData.log");
    // The expected path is built from XDG_DATA_HOME as it stands, so the variable must be set for
    // this test.
    const QString dataLog =
        QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")) + QStringLiteral("/Pirouna/DialData.log");
    struct stat folder = {};
    QVERIFY(::stat(QFile::encodeName(QCoreApplication::applicationDirPath()).constData(),
                   &folder) == 0);
    // An existing log of the user in the data folder takes precedence over the program's folder,
    // which would make the expectation below wrong. The test skips instead of touching that log.
    if (QFile::exists(dataLog))
        QSKIP("this user has a log in the data folder already");
    // This follows the owner alone and takes for granted that an owner can write to the build
    // tree. For root it is false even if root owns the folder.
    const bool ours = folder.st_uid == ::geteuid() && ::geteuid() != 0;
    QCOMPARE(SendLog::defaultPath(), ours ? beside : dataLog);
}

void TestSendLog::recentList_data()
{
    QTest::addColumn<QStringList>("before"); // "Nothing": key missing
    QTest::addColumn<QString>("number");
    QTest::addColumn<QStringList>("after");

    // clang-format off
    QTest::newRow("first send")                              << missing(10)                                            << "111"   << QStringList{"111"} + missing(9);
    QTest::newRow("number already at 0")                     << kTen                                                   << "A"     << kTen;
    QTest::newRow("number at 3")                             << kTen                                                   << "D"     << QStringList{"D", "A", "B", "C", "E", "F", "G", "H", "I", "J"};
    QTest::newRow("number at 9")                             << kTen                                                   << "J"     << QStringList{"J", "A", "B", "C", "D", "E", "F", "G", "H", "I"};
    QTest::newRow("new number, full list")                   << kTen                                                   << "K"     << QStringList{"K", "A", "B", "C", "D", "E", "F", "G", "H", "I"};
    QTest::newRow("new number, three entries")               << QStringList{"A", "B", "C"} + missing(7)                << "K"     << QStringList{"K", "A", "B", "C"} + missing(6);
    // Entries move one place down from the end of the list, and a source that is empty or missing
    // leaves its target alone. With A, "", C, Nothing, E: E goes to 5, place 4 keeps E, C goes to
    // 3, place 2 keeps C, A goes to 1, and X is put at 0.
    QTest::newRow("empty and missing entries are not moved") << QStringList{"A", "", "C", "Nothing", "E"} + missing(5) << "X"     << QStringList{"X", "A", "C", "C", "E", "E"} + missing(4);
    // The match is the A at 2, so the entries at 0 and 1 move to 1 and 2 and C stays at 3. Had the
    // A at 0 been taken, the list would have stayed A, B, A, C.
    QTest::newRow("the last of equal entries counts")        << QStringList{"A", "B", "A", "C"} + missing(6)           << "A"     << QStringList{"A", "A", "B", "C"} + missing(6);
    // Spaces and hyphens count, so three spellings of the same digits are three entries.
    QTest::newRow("comparison is exact")                     << QStringList{"0312", "03-12"} + missing(8)              << "03 12" << QStringList{"03 12", "0312", "03-12"} + missing(7);
    // clang-format on
}

// Drives the update through a real store in a temporary folder: the row's list is written key by
// key, the number is handed over in SharedState, and all ten keys are read back, so entries that
// should not have changed are checked too.
void TestSendLog::recentList()
{
    QFETCH(QStringList, before);
    QFETCH(QString, number);
    QFETCH(QStringList, after);

    QTemporaryDir dir;
    SettingsStore store(dir.filePath(QStringLiteral("Pirouna.conf")));
    for (int i = 0; i < 10; ++i)
        if (before[i] != QStringLiteral("Nothing"))
            store.WriteSetting(QStringLiteral("Recent"), QStringLiteral("Number%1").arg(i),
                               before[i]);
    SharedState state;
    state.DestinationNumber = number;
    QVERIFY(updateRecentNumbers(store, state));
    QStringList result;
    for (int i = 0; i < 10; ++i)
        result << store.ReadSetting(QStringLiteral("Recent"), QStringLiteral("Number%1").arg(i),
                                    QStringLiteral("Nothing"));
    QCOMPARE(result, after);
}

void TestSendLog::logFailureAfterSend()
{
    // The log path is taken by a folder: the message went out all the same.
    CallFixture f;
    // Opening a folder for writing fails with EISDIR, for root as well, which makes this failure
    // independent of who runs the test.
    QVERIFY(QDir().mkdir(f.logPath()));
    f.run();
    QCOMPARE(f.boxes.titles(), QStringList({QStringLiteral("送信完了"), QStringLiteral("エラー")}));
    QCOMPARE(f.boxes.shown()[0].text, QStringLiteral("送信を完了しました．\r\r接続時間　00:51"));
    QCOMPARE(f.boxes.shown()[1].text, QStringLiteral("送信記録ファイルに書き込めませんでした．\r") +
                                          f.logPath() + QStringLiteral("\r") +
                                          QString::fromLocal8Bit(strerror(EISDIR)));
    QCOMPARE(f.boxes.shown()[1].icon, BoxIcon::Exclamation);
    QCOMPARE(f.boxes.shown()[1].buttons, BoxButtons::Ok);
    // The last four journal entries fix the order at the end of a call: the success box comes
    // before the error box, and the return to "main" comes after both.
    QCOMPARE(f.view.journal().mid(f.view.journal().size() - 4),
             QStringList({QStringLiteral("close"), QStringLiteral("box:送信完了"),
                          QStringLiteral("box:エラー"), QStringLiteral("main")}));
    // The failed log keeps neither the number from entering the recent list nor the modem from
    // being closed.
    QCOMPARE(f.recent(0), QStringLiteral("0312345678"));
    QVERIFY(!f.modem.isOpen());
}

void TestSendLog::storeFailureAfterSend()
{
    // A store that cannot be written: every setting reads its default, the
    // call runs, the list cannot be kept; the log is written all the same.
    CallFixture f;
    QTemporaryDir other;
    const QString storePath = other.filePath(QStringLiteral("Pirouna.conf"));
    QVERIFY(QDir().mkdir(storePath));
    SettingsStore broken(storePath);
    StoredCallRecords records(broken, f.logPath());
    // The fixture's window is built on its own working store, so a new one is needed that uses the
    // broken store together with records that still point to the good log path.
    f.newWindow(broken, records);
    f.run();
    QCOMPARE(f.boxes.titles(), QStringList({QStringLiteral("送信完了"), QStringLiteral("エラー")}));
    // Compares just the start, since what follows the path is not fixed by this test.
    QVERIFY(f.boxes.shown()[1].text.startsWith(
        QStringLiteral("送信先の履歴を保存できませんでした．\r") + storePath));
    QVERIFY(!f.boxes.shown()[1].text.contains(QStringLiteral("送信記録ファイル")));
    QVERIFY(f.logExists());
    QCOMPARE(f.view.journal().last(), QStringLiteral("main"));
}

namespace {

// What the program said through its logging categories.
QStringList g_logged;
void remember(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    g_logged << QString::fromLatin1(context.category) + QStringLiteral(": ") + message;
}

} // namespace

void TestSendLog::recentListLockHeldAfterSend()
{
    // A stopped program holds the recent list's lock: the call completes
    // as ever, the list is written without the lock after the wait, and
    // the call says so through its logging category, not in a box.
    CallFixture f;
    QProcess holder;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Points the helper at the fixture's folder, so that it takes the lock of the same store the
    // call is going to use.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), f.dir.path());
    holder.setProcessEnvironment(environment);
    holder.start(QCoreApplication::applicationDirPath() + QStringLiteral("/store_peer"),
                 {QStringLiteral("hold")});
    QVERIFY(holder.waitForStarted());
    QByteArray said;
    // The output may arrive in pieces, so it is gathered over the tries. The loop also ends when
    // the helper dies, and the state check after it then reports that at once instead of after ten
    // seconds.
    QTRY_VERIFY_WITH_TIMEOUT((said += holder.readAllStandardOutput()).contains("held") ||
                                 holder.state() != QProcess::Running,
                             10000);
    QCOMPARE(holder.state(), QProcess::Running);
    // A stopped process stays alive and keeps its lock but can do nothing to give it up, so the
    // call has to wait out its full time.
    QVERIFY(::kill(pid_t(holder.processId()), SIGSTOP) == 0);

    g_logged.clear();
    // The handler is in place just for the run, so the exact comparison of g_logged below sees no
    // messages from the set-up or the clean-up.
    const QtMessageHandler previous = qInstallMessageHandler(remember);
    f.run();
    qInstallMessageHandler(previous);
    ::kill(pid_t(holder.processId()), SIGCONT);
    // SIGCONT has to come first: a stopped process cannot react to the end of its input, and the
    // wait for its exit would time out.
    holder.closeWriteChannel();
    QVERIFY(holder.waitForFinished(10000));

    QCOMPARE(f.boxes.titles(), QStringList{QStringLiteral("送信完了")});
    // Both flags are set: going without the lock is reported beside the successful write, not as a
    // failure of it.
    QVERIFY(f.call->result().recentWritten);
    QVERIFY(f.call->result().recentUnlocked);
    QCOMPARE(f.recent(0), QStringLiteral("0312345678"));
    QCOMPARE(g_logged,
             QStringList{QStringLiteral("kelvaro.call: the recent list was written "
                                        "without its lock: another program held ") +
                         f.store.location() + QStringLiteral(".recent.lock for 2000 ms")});
}

void TestSendLog::fullDiskLeavesNoHalfRecord()
{
    FullDisk disk;
    const QString path = QDir(disk.folder()).filePath(QStringLiteral("DialData.log"));
    const QByteArray record = SendLog::record("0312345678", "アイ", kWhen);
    QString reason;

    // The first record finds no room: no log is left behind, so the next
    // one still gets the header.
    QVERIFY(disk.fill(100));
    QVERIFY(!SendLog(path).append("0312345678", "アイ", kWhen, &reason));
    QCOMPARE(reason, reasonOf(disk.error()));
    disk.makeRoom();
    // makeRoom() has already removed the filler, so a file found here could only be a log that was
    // left behind.
    QCOMPARE(filesIn(disk.folder()), QStringList());

    // A log whose last page has room for 40 bytes of the 84 a record takes:
    // the part that fitted is taken back.
    const long page = ::sysconf(_SC_PAGESIZE);
    // Makes the file exactly page - 40 bytes long; the 2 stands for the closing CR LF. With pages
    // of 4096 bytes that is 4056, and both ways leave 40 bytes: the rest of the last page on the
    // tmpfs, or a limit of 4056 + 40.
    const QByteArray existing = kHeader + QByteArray(page - 40 - kHeader.size() - 2, 'x') + "\r\n";
    QVERIFY(writeFile(path, existing));
    QVERIFY(disk.fill(existing.size() + 40));
    QVERIFY(!SendLog(path).append("0312345678", "アイ", kWhen, &reason));
    QCOMPARE(reason, reasonOf(disk.error()));
    disk.makeRoom();
    QCOMPARE(readFile(path), existing);

    // With room again the next record follows the old end exactly.
    QVERIFY(SendLog(path).append("0312345678", "アイ", kWhen));
    // A leftover of the failed record, or a gap in its place, would show up between the two parts.
    QCOMPARE(readFile(path), existing + record);
}

void TestSendLog::specialFileIsRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");

    // clang-format off
    QTest::newRow("FIFO") << "fifo" << "not a regular file (a FIFO)";
    // With a reader present even a non-blocking open for writing succeeds, so this row shows that
    // the kind of file is checked and not just the result of the open.
    QTest::newRow("FIFO with a reader") << "fifo-read" << "not a regular file (a FIFO)";
    QTest::newRow("socket") << "socket" << "not a regular file (a socket)";
    // The link belongs to the user and is followed; the refusal comes from what it leads to.
    QTest::newRow("own link to a device") << "device" << "not a regular file (a device)";
    // clang-format on
}

void TestSendLog::specialFileIsRefused()
{
    // Opening a FIFO for writing blocks until a reader comes: the program
    // used to hang for good after the message was sent.
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("DialData.log"));
    const QByteArray name = QFile::encodeName(path);
    int fd = -1;
    if (kind.startsWith(u"fifo")) {
        QVERIFY(::mkfifo(name.constData(), 0600) == 0);
        // O_NONBLOCK lets the reader open the FIFO although nobody writes to it yet. Otherwise the
        // test itself would hang here.
        if (kind == u"fifo-read")
            fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK);
    } else if (kind == u"socket") {
        fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Copies at most one byte less than sun_path holds. The structure was zeroed, so the path
        // keeps its closing zero.
        std::memcpy(address.sun_path, name.constData(),
                    std::min(sizeof address.sun_path - 1, size_t(name.size())));
        QVERIFY(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
    } else {
        QVERIFY(::symlink("/dev/null", name.constData()) == 0);
    }
    // The append runs under a time limit, because a blocked open would never come back to the
    // test. An empty optional means that the time ran out; otherwise the bytes hold the reason, or
    // "written" if the log wrongly accepted the file.
    const std::optional<QByteArray> result = finishedWithin(10s, [&path] {
        QString why;
        const bool ok = SendLog(path).append("0312345678", "アイ", kWhen, &why);
        return (ok ? QStringLiteral("written") : why).toUtf8();
    });
    char byte;
    // A read gives 0 when no writer is left and -1 when there is one without data; more than 0
    // would mean that bytes of a record got into the FIFO. The first condition keeps the read away
    // from the other kinds, where fd is a socket or -1.
    const bool nothingRead = kind != u"fifo-read" || ::read(fd, &byte, 1) <= 0;
    // The descriptor is closed before the checks, since a failing check returns from the function
    // straight away.
    if (fd >= 0)
        ::close(fd);
    QVERIFY2(result, "the log blocked");
    QCOMPARE(QString::fromUtf8(*result), reason);
    QVERIFY(nothingRead);
}

// A link is followed if it belongs to the user running the program or to the owner of the folder
// it lies in. So 4321 in a folder of 4321 is followed, while 5432 in the same folder is not. The
// numbers need no accounts, as chown takes any id.
void TestSendLog::symbolicLinks_data()
{
    QTest::addColumn<int>("linkOwner"); // 0: the user running the test
    QTest::addColumn<int>("folderOwner");
    QTest::addColumn<bool>("targetExists");
    QTest::addColumn<bool>("followed");

    // clang-format off
    QTest::newRow("own link") << 0 << 0 << true << true;
    QTest::newRow("another user's link") << 4321 << 0 << true << false;
    QTest::newRow("another user's dangling link") << 4321 << 0 << false << false;
    QTest::newRow("link of the folder's owner") << 4321 << 4321 << true << true;
    QTest::newRow("third user's link in another's folder") << 5432 << 4321 << true << false;
    // clang-format on
}

void TestSendLog::symbolicLinks()
{
    QFETCH(int, linkOwner);
    QFETCH(int, folderOwner);
    QFETCH(bool, targetExists);
    QFETCH(bool, followed);
    if (::geteuid() != 0)
        QSKIP("giving files to other users needs root");
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("log"));
    QVERIFY(QDir().mkdir(folder));
    const QString target = dir.filePath(QStringLiteral("elsewhere"));
    const QByteArray before("someone's file\n");
    if (targetExists)
        QVERIFY(writeFile(target, before));
    const QString link = folder + QStringLiteral("/DialData.log");
    QVERIFY(QFile::link(target, link));
    const uid_t me = ::geteuid();
    // lchown changes the link itself. chown would go through it to the target, and would fail on
    // the dangling link. The group of -1 leaves the group as it is.
    QVERIFY(::lchown(QFile::encodeName(link).constData(), linkOwner == 0 ? me : uid_t(linkOwner),
                     gid_t(-1)) == 0);
    QVERIFY(::chown(QFile::encodeName(folder).constData(),
                    folderOwner == 0 ? me : uid_t(folderOwner), gid_t(-1)) == 0);

    QString reason;
    QCOMPARE(SendLog(link).append("0312345678", "アイ", kWhen, &reason), followed);
    if (followed) {
        QCOMPARE(readFile(target), before + SendLog::record("0312345678", "アイ", kWhen));
    } else {
        QCOMPARE(reason, QStringLiteral("a symbolic link of another user, not followed"));
        // For the dangling link this shows that the refused append did not create the target
        // through it.
        QCOMPARE(QFile::exists(target), targetExists);
        if (targetExists)
            QCOMPARE(readFile(target), before);
    }
}

void TestSendLog::newLogIsPrivate()
{
    // The log holds numbers and messages: 0600 even under an open umask.
    QTemporaryDir dir;
    // The folder Pirouna does not exist yet, so the append has to create it too, and its mode is
    // checked below.
    const QString path = dir.filePath(QStringLiteral("Pirouna/DialData.log"));
    // With a mask of 0 the modes on disk are exactly those the log asked for. The mask belongs to
    // the whole process, so it is put back before the first check that could leave the function.
    const mode_t oldMask = ::umask(0);
    const bool written = SendLog(path).append("0312345678", "アイ", kWhen);
    ::umask(oldMask);
    QVERIFY(written);
    struct stat st = {};
    QVERIFY(::stat(QFile::encodeName(path).constData(), &st) == 0);
    // The mask 07777 drops the file type from st_mode and keeps the permissions with the set-id
    // and sticky bits.
    QCOMPARE(st.st_mode & 07777, mode_t(0600));
    QVERIFY(::stat(QFile::encodeName(dir.filePath(QStringLiteral("Pirouna"))).constData(), &st) ==
            0);
    QCOMPARE(st.st_mode & 07777, mode_t(0700));
}

// The rows fix an order of choice: the user's own log in the data folder, then the user's own log
// beside the program, then a program folder that the user owns and may write to, and otherwise the
// data folder. Another user's log counts as none, and root always gets the data folder.
void TestSendLog::defaultPathFor_data()
{
    QTest::addColumn<bool>("root");         // run by root, else by an ordinary user
    QTest::addColumn<Owner>("dataLog");     // $XDG_DATA_HOME/Pirouna/DialData.log
    QTest::addColumn<QString>("folder");    // the program's folder; "" for one made here
    QTest::addColumn<Owner>("folderOwner"); // of the one made here
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<Owner>("besideLog"); // DialData.log in the program's folder
    QTest::addColumn<bool>("beside");     // the log used is the one in the program's folder

    using O = Owner;
    // clang-format off
    QTest::newRow("a log in the data folder stays in use")  << false << O::User  << "" << O::User  << 0755  << O::User  << false;
    QTest::newRow("another user's log in the data folder")  << false << O::Other << "" << O::User  << 0755  << O::None  << true;
    QTest::newRow("own folder, writable")                   << false << O::None  << "" << O::User  << 0755  << O::None  << true;
    QTest::newRow("own folder, read-only")                  << false << O::None  << "" << O::User  << 0555  << O::None  << false;
    QTest::newRow("own log in another user's folder")       << false << O::None  << "" << O::Other << 0755  << O::User  << true;
    // The log itself can still be written although the folder takes no new files, so an existing
    // one stays in use.
    QTest::newRow("own log in an own read-only folder")     << false << O::None  << "" << O::User  << 0555  << O::User  << true;
    QTest::newRow("another user's folder anyone may write") << false << O::None  << "" << O::Other << 01777 << O::None  << false;
    QTest::newRow("another user's log in the folder")       << false << O::None  << "" << O::Other << 01777 << O::Other << false;
    // For a folder that is given, nothing is made or changed, so the owner and the mode in such a
    // row have no effect.
    QTest::newRow("installed in /usr/bin")                  << false << O::None  << "/usr/bin" << O::None << 0 << O::None << false;
    QTest::newRow("root, its own writable folder")          << true  << O::None  << "" << O::User  << 0755  << O::None  << false;
    QTest::newRow("root, its own log in the folder")        << true  << O::None  << "" << O::User  << 0755  << O::User  << false;
    QTest::newRow("root, installed in /usr/bin")            << true  << O::None  << "/usr/bin" << O::None << 0 << O::None << false;
    // clang-format on
}

void TestSendLog::defaultPathFor()
{
    QFETCH(bool, root);
    QFETCH(Owner, dataLog);
    QFETCH(QString, folder);
    QFETCH(Owner, folderOwner);
    QFETCH(int, folderMode);
    QFETCH(Owner, besideLog);
    QFETCH(bool, beside);

    // Run as root, the test plays the ordinary user as nobody, and root
    // owns the other user's files; root itself has nobody for the other.
    const bool asRoot = ::geteuid() == 0;
    if (root && !asRoot)
        QSKIP("needs root");
    const bool others =
        dataLog == Owner::Other || folderOwner == Owner::Other || besideLog == Owner::Other;
    if (others && !asRoot)
        QSKIP("needs root to make files of another user");
    // Run as root, "User" is nobody and "Other" is root; for the rows of root itself the two are
    // swapped. Without root the user is whoever runs the test, and rows that need a second user
    // have been skipped by now.
    const uid_t user = root ? 0 : (asRoot ? kNobodyUid : ::geteuid());
    const uid_t other = root ? kNobodyUid : 0;
    const auto uidOf = [&](Owner owner) { return owner == Owner::User ? user : other; };

    QTemporaryDir base;
    QVERIFY(base.isValid());
    // QTemporaryDir makes its folder with mode 0700. Nobody could not get into it, and the rows
    // would then fail for the wrong reason.
    QVERIFY(::chmod(QFile::encodeName(base.path()).constData(), 0755) == 0);
    if (asRoot && !root) {
        // The folders above the temporary one may be closed to nobody as well. The test does not
        // change those, so it skips and names the folder.
        const QString closed = folderClosedToOthers(base.path());
        if (!closed.isEmpty())
            QSKIP(qPrintable(closed + QStringLiteral(" is closed to other users")));
    }
    const auto make = [&](const QString& path, Owner owner) {
        return writeFile(path, "log\r\n") &&
               ::chown(QFile::encodeName(path).constData(), uidOf(owner), uidOf(owner)) == 0;
    };
    const QString dataHome = base.filePath(QStringLiteral("data"));
    const QString dataPath = dataHome + QStringLiteral("/Pirouna/DialData.log");
    QVERIFY(QDir().mkpath(dataHome + QStringLiteral("/Pirouna")));
    if (dataLog != Owner::None)
        QVERIFY(make(dataPath, dataLog));
    if (folder.isEmpty()) {
        folder = base.filePath(QStringLiteral("bin"));
        QVERIFY(QDir().mkpath(folder));
        // The log has to be made before the folder gets its owner and mode: in a folder with mode
        // 0555 an ordinary user could no longer create it.
        if (besideLog != Owner::None)
            QVERIFY(make(folder + QStringLiteral("/DialData.log"), besideLog));
        const QByteArray name = QFile::encodeName(folder);
        QVERIFY(::chown(name.constData(), uidOf(folderOwner), uidOf(folderOwner)) == 0);
        QVERIFY(::chmod(name.constData(), static_cast<mode_t>(folderMode)) == 0);
    }

    const QByteArray savedDataHome = qgetenv("XDG_DATA_HOME");
    // A failing check returns early, so a guard puts the variable back on every way out. Later
    // tests in this process read it again.
    const auto restore = qScopeGuard([&] { qputenv("XDG_DATA_HOME", savedDataHome); });
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome));
    QString chosen;
    {
        // The change of user lasts as long as this object. The block ends it right after the
        // choice, so the comparison and the removal of the temporary folder run as root again.
        std::optional<AsNobody> nobody;
        if (asRoot && !root) {
            nobody.emplace();
            QVERIFY(nobody->active());
        }
        chosen = SendLog::defaultPathFor(folder);
    }
    QCOMPARE(chosen, beside ? folder + QStringLiteral("/DialData.log") : dataPath);
}

// Two programs with five numbers each fill the ten places exactly. If one overwrote the other's
// update, a number would be missing and "Nothing" would stand in its place.
void TestSendLog::twoProgramsUpdateRecentAtOnce()
{
    // Two programs finish calls at the same moment, five each, again and
    // again: every number stays in the list, each program's newest first.
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
    const QString peer = QCoreApplication::applicationDirPath() + QStringLiteral("/store_peer");
    constexpr int kRounds = 15;
    for (int round = 0; round < kRounds; ++round) {
        // Each round starts from an empty list. Old entries would otherwise hide a lost update by
        // filling its place.
        QFile::remove(home.filePath(QStringLiteral("Pirouna.conf")));
        QList<QStringList> numbers;
        std::array<QProcess, 2> peers;
        for (int p = 0; p < 2; ++p) {
            QStringList mine;
            // In round 3 the first program gets A30 to A34 and the second B30 to B34, so no number
            // occurs twice in a round and the letter tells whose it is.
            for (int n = 0; n < 5; ++n)
                mine << QStringLiteral("%1%2%3").arg(QChar(u'A' + p)).arg(round).arg(n);
            numbers << mine;
            peers[p].setProcessEnvironment(environment);
            peers[p].start(peer, QStringList{QStringLiteral("recent")} + mine);
            QVERIFY(peers[p].waitForStarted());
        }
        // The end of input is the signal to go. It is given after both programs have started, so
        // that their updates overlap as much as possible.
        for (QProcess& process : peers)
            process.closeWriteChannel();
        for (QProcess& process : peers) {
            QVERIFY(process.waitForFinished(30000));
            QCOMPARE(process.exitCode(), 0);
        }

        SettingsStore store(home.filePath(QStringLiteral("Pirouna.conf")));
        QStringList list;
        for (int i = 0; i < 10; ++i)
            list << store.ReadSetting(QStringLiteral("Recent"), QStringLiteral("Number%1").arg(i),
                                      QStringLiteral("Nothing"));
        QStringList all = numbers[0] + numbers[1];
        // How the two programs take turns is left to chance, so the contents are compared sorted
        // and the order is checked separately below.
        QStringList sorted = list;
        std::sort(all.begin(), all.end());
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(sorted, all);
        for (const QStringList& mine : numbers)
            for (int n = 1; n < mine.size(); ++n)
                QVERIFY(list.indexOf(mine[n]) < list.indexOf(mine[n - 1]));
    }
    // The listing includes hidden files, so this also shows that neither a lock file nor a
    // temporary file stays behind after the last round.
    QCOMPARE(filesIn(home.path()), QStringList{QStringLiteral("Pirouna.conf")});
}

// Sets up a QCoreApplication without a GUI, which the tests need for the program's folder and for
// running helper processes.
QTEST_GUILESS_MAIN(TestSendLog)
#include "tst_send_log.moc"
