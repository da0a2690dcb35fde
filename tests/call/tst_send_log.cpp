// SPDX-License-Identifier: GPL-3.0-or-later
#include "CallFixture.h"
#include "call/RecentNumbers.h"
#include "call/SendLog.h"

#include <QCoreApplication>
#include <QTest>
#include <sys/wait.h>
#include <unistd.h>

using namespace kelvaro;
using namespace kelvaro::test;

namespace {

// The two header lines as code page 932 writes them.
const QByteArray kHeader = QByteArray::fromHex(
    "2093fa20209574202020208e9e20208d8f2020202020209197904d90e69364986294d48d862020202020202020"
    "20202020202020202020202083818362835a815b83570d0a"
    "817c817c817c817c817b817c817c817c817c817b817c817c817c817c817c817c817c817c817c817c817b817c81"
    "7c817c817c817c817c817c817c817c817c817c817c817c817c817c817c817c817c817c817c0d0a");

const QDateTime kWhen(QDate(2026, 3, 4), QTime(5, 6, 7));

QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

const QStringList kTen = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"};

QStringList missing(int n)
{
    return QStringList(n, QStringLiteral("Nothing"));
}

} // namespace

class TestSendLog : public QObject
{
    Q_OBJECT

private slots:
    void logFile_data();
    void logFile();
    void recordColumns();
    void twoProgramsAppendAtOnce();
    void programFolderWhenWritable();
    void recentList_data();
    void recentList();
    void logFailureAfterSend();
    void storeFailureAfterSend();
};

void TestSendLog::logFile_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QByteArray>("existing"); // null: no file yet
    QTest::addColumn<QByteArray>("expected");

    const QByteArray stamp = "26/03/04  05:06:07  ";
    const QByteArray ai = QByteArray::fromHex("83418343"); // アイ
    QTest::newRow("new file: header and the record")
        << "0312345678"
        << "アイ" << QByteArray()
        << kHeader + stamp + "0312345678" + QByteArray(10, ' ') + "  " + ai + "\r\n";
    QTest::newRow("existing file: one more line")
        << "0312345678"
        << "アイ" << QByteArray("old line\r\n")
        << QByteArray("old line\r\n") + stamp + "0312345678" + QByteArray(10, ' ') + "  " + ai +
               "\r\n";
    QTest::newRow("existing file without a last line end")
        << "1"
        << "アイ" << QByteArray("no end")
        << QByteArray("no end") + stamp + "1" + QByteArray(19, ' ') + "  " + ai + "\r\n";
    QTest::newRow("existing empty file")
        << "1"
        << "アイ" << QByteArray("") << stamp + "1" + QByteArray(19, ' ') + "  " + ai + "\r\n";
    QTest::newRow("number of 5 characters")
        << "12345"
        << "アイ" << QByteArray("") << stamp + "12345" + QByteArray(15, ' ') + "  " + ai + "\r\n";
    QTest::newRow("number of 20 characters")
        << "01234567890123456789"
        << "アイ" << QByteArray("") << stamp + "01234567890123456789" + "  " + ai + "\r\n";
    QTest::newRow("number of 25 characters cut to 20")
        << "0123456789012345678901234"
        << "アイ" << QByteArray("") << stamp + "01234567890123456789" + "  " + ai + "\r\n";
    QTest::newRow("empty number") << ""
                                  << "アイ" << QByteArray("")
                                  << stamp + QByteArray(20, ' ') + "  " + ai + "\r\n";
    QTest::newRow("full-width minus and yen")
        << "1"
        << "－￥" << QByteArray("")
        << stamp + "1" + QByteArray(19, ' ') + "  " + QByteArray::fromHex("817c818f") + "\r\n";
}

void TestSendLog::logFile()
{
    QFETCH(QString, number);
    QFETCH(QString, message);
    QFETCH(QByteArray, existing);
    QFETCH(QByteArray, expected);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("DialData.log"));
    if (!existing.isNull()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(existing);
    }
    QString reason;
    QVERIFY(SendLog(path).append(number, message, kWhen, &reason));
    QCOMPARE(reason, QString());
    QCOMPARE(readFile(path), expected);
    // Nothing else is left in the folder (no temporary file).
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("DialData.log")});
}

void TestSendLog::recordColumns()
{
    const QByteArray line = SendLog::record(
        QStringLiteral("12345"), QStringLiteral("アイウ１２３ＡＢＣアイウ１２３ＡＢＣアイ"),
        QDateTime(QDate(2031, 12, 31), QTime(23, 59, 58)));
    QCOMPARE(line.size(), 84);
    QCOMPARE(line.left(8), QByteArray("31/12/31"));
    QCOMPARE(line.mid(10, 8), QByteArray("23:59:58"));
    QCOMPARE(line.mid(18, 24), QByteArray("  12345                 "));
    QCOMPARE(line.mid(42, 40),
             QByteArray::fromHex(
                 "834183438345825082518252826082618262834183438345825082518252826082618262834183"
                 "43"));
    QCOMPARE(line.right(2), QByteArray("\r\n"));
    // The rule is 82 bytes wide and marks the same columns.
    const QByteArray rule = kHeader.mid(kHeader.indexOf("\r\n") + 2);
    QCOMPARE(rule.size(), 84);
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
    int gate[2];
    QVERIFY(::pipe(gate) == 0);
    QList<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(gate[1]);
            char c;
            (void)!::read(gate[0], &c, 1); // returns when the parent closes the gate
            const SendLog log(path);
            bool ok = true;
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
    for (pid_t pid : children) {
        int status = 0;
        QCOMPARE(::waitpid(pid, &status, 0), pid);
        QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    const QByteArray content = readFile(path);
    QVERIFY(content.startsWith(kHeader));
    QCOMPARE(content.count(kHeader), 1);
    const QList<QByteArray> lines = content.mid(kHeader.size()).split('\n');
    QCOMPARE(lines.size(), kWriters * kRecords + 1);
    QSet<QByteArray> seen;
    for (int i = 0; i < lines.size() - 1; ++i) {
        const QByteArray line = lines[i] + '\n';
        const QByteArray number = line.mid(20, 20).trimmed();
        QCOMPARE(line, SendLog::record(QString::fromLatin1(number), QStringLiteral("アイ"), kWhen));
        seen.insert(number);
    }
    QCOMPARE(seen.size(), kWriters * kRecords);
}

void TestSendLog::programFolderWhenWritable()
{
    QCOMPARE(SendLog::defaultPath(),
             QCoreApplication::applicationDirPath() + QStringLiteral("/DialData.log"));
}

void TestSendLog::recentList_data()
{
    QTest::addColumn<QStringList>("before"); // "Nothing": key missing
    QTest::addColumn<QString>("number");
    QTest::addColumn<QStringList>("after");

    QTest::newRow("first send") << missing(10) << "111" << QStringList{"111"} + missing(9);
    QTest::newRow("number already at 0") << kTen << "A" << kTen;
    QTest::newRow("number at 3") << kTen << "D"
                                 << QStringList{"D", "A", "B", "C", "E", "F", "G", "H", "I", "J"};
    QTest::newRow("number at 9") << kTen << "J"
                                 << QStringList{"J", "A", "B", "C", "D", "E", "F", "G", "H", "I"};
    QTest::newRow("new number, full list")
        << kTen << "K" << QStringList{"K", "A", "B", "C", "D", "E", "F", "G", "H", "I"};
    QTest::newRow("new number, three entries") << QStringList{"A", "B", "C"} + missing(7) << "K"
                                               << QStringList{"K", "A", "B", "C"} + missing(6);
    QTest::newRow("empty and missing entries are not moved")
        << QStringList{"A", "", "C", "Nothing", "E"} + missing(5) << "X"
        << QStringList{"X", "A", "C", "C", "E", "E"} + missing(4);
    QTest::newRow("the last of equal entries counts")
        << QStringList{"A", "B", "A", "C"} + missing(6) << "A"
        << QStringList{"A", "A", "B", "C"} + missing(6);
    QTest::newRow("comparison is exact") << QStringList{"0312", "03-12"} + missing(8) << "03 12"
                                         << QStringList{"03 12", "0312", "03-12"} + missing(7);
}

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
    QVERIFY(QDir().mkdir(f.logPath()));
    f.run();
    QCOMPARE(f.boxes.titles(), QStringList({QStringLiteral("送信完了"), QStringLiteral("エラー")}));
    QCOMPARE(f.boxes.shown()[0].text, QStringLiteral("送信を完了しました．\r\r接続時間　00:51"));
    QCOMPARE(f.boxes.shown()[1].text, QStringLiteral("送信記録ファイルに書き込めませんでした．\r") +
                                          f.logPath() + QStringLiteral("\r") +
                                          QString::fromLocal8Bit(strerror(EISDIR)));
    QCOMPARE(f.boxes.shown()[1].icon, BoxIcon::Exclamation);
    QCOMPARE(f.boxes.shown()[1].buttons, BoxButtons::Ok);
    QCOMPARE(f.view.journal().mid(f.view.journal().size() - 4),
             QStringList({QStringLiteral("close"), QStringLiteral("box:送信完了"),
                          QStringLiteral("box:エラー"), QStringLiteral("main")}));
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
    f.call = std::make_unique<SendCall>(f.state, broken, f.modem, f.clock, f.clock, f.clock, f.view,
                                        f.boxes);
    f.call->setSendLogPath(f.logPath());
    f.run();
    QCOMPARE(f.boxes.titles(), QStringList({QStringLiteral("送信完了"), QStringLiteral("エラー")}));
    QVERIFY(f.boxes.shown()[1].text.startsWith(
        QStringLiteral("送信先の履歴を保存できませんでした．\r") + storePath));
    QVERIFY(!f.boxes.shown()[1].text.contains(QStringLiteral("送信記録ファイル")));
    QVERIFY(f.logExists());
    QCOMPARE(f.view.journal().last(), QStringLiteral("main"));
}

QTEST_GUILESS_MAIN(TestSendLog)
#include "tst_send_log.moc"
