// SPDX-License-Identifier: GPL-3.0-or-later
// The headless call's dry run keeps nothing: no send log, no recent
// number, no lock or copy beside the store, the store's bytes and time of
// change as they were; the call itself runs to its completion box. Every
// refusal says in English what was refused.

#include "call/CallView.h"
#include "callhost/HeadlessCall.h"
#include "callhost/RunOptions.h"
#include "settings/FirstRunSettings.h"
#include "settings/SettingsLayout.h"
#include "settings/SettingsStore.h"
#include "support/RecordingBoxes.h"
#include "support/RecordingView.h"
#include "support/TestConfigHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

using namespace kelvaro;

namespace {

// Reads the time with stat because QFileInfo reports milliseconds, which could hide a quick
// rewrite. Returns -1 if the file cannot be examined.
qint64 modifiedNs(const QString& path)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    // The cast comes before the multiplication so that the product is computed in 64 bits. 5
    // seconds and 20 nanoseconds give 5000000020.
    return qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// A file that cannot be opened gives the same empty array as an empty file.
QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Gives the call a front without windows. The boxes belong to the test, which reads them after the
// call has ended, while a new recording view is made whenever the call asks for one; its clock and
// flag are ignored.
HostFront recordingFront(test::RecordingBoxes& boxes)
{
    return HostFront{boxes,
                     [](const Clock&, bool) -> std::unique_ptr<CallView> {
                         return std::make_unique<test::RecordingView>();
                     },
                     nullptr,
                     {}};
}

} // namespace

// initTestCase runs once before the tests, init before each test and each data row. The store is
// opened by its default path throughout, so both slots have to do their part before a test opens
// it.
class TestHeadlessCall : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void dryRunKeepsNothing();
    void refusalSaysWhatInEnglish_data();
    void refusalSaysWhatInEnglish();
};

void TestHeadlessCall::initTestCase()
{
    test::useFreshConfigHome();
}

// A value stored by one row must not reach the next: centre position 12, for example, is refused
// and would hide the refusal that a later row is about.
void TestHeadlessCall::init()
{
    test::clearStore();
}

void TestHeadlessCall::dryRunKeepsNothing()
{
    {
        // The block ends the store's life before the file is measured, so nothing it still does on
        // closing can be mistaken for a change made by the call.
        SettingsStore store;
        prepareFirstRunSettings(store);
        // Differs from the number sent below, so a dry run that recorded its destination would
        // show up in the store.
        store.WriteSetting(settingKeys::recentNumber(0), QStringLiteral("09011112222"));
    }
    const QString storePath = test::storeFile();
    const QString folder = QFileInfo(storePath).absolutePath();
    // Hidden and system entries are listed too, since a lock or a temporary copy often has a name
    // starting with a dot.
    const QStringList filesBefore = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot |
                                                           QDir::Hidden | QDir::System);
    const QByteArray bytesBefore = bytesOf(storePath);
    const qint64 timeBefore = modifiedNs(storePath);

    QTemporaryDir logs;
    RunOptions options;
    options.dryRun = true;
    // A usable log path is given on purpose: the log has to be missing because of the dry run, not
    // for want of a place to write it.
    options.logPath = logs.filePath(QStringLiteral("DialData.log"));
    test::RecordingBoxes boxes;
    const SendOutcome outcome = HeadlessCall(options, recordingFront(boxes))
                                    .send(QStringLiteral("0312345678"), QStringLiteral("Ai 1"));

    QCOMPARE(outcome.exitStatus, 0);
    QCOMPARE(outcome.record.outcome, QStringLiteral("sent"));
    QCOMPARE(boxes.titles(), QStringList{QStringLiteral("送信完了")});
    // The completion box alone could come from a call cut short; the number of recorded lines
    // shows that it went through its steps.
    QVERIFY(outcome.record.lines.size() > 10);
    QVERIFY(!outcome.record.call.logWritten);
    QVERIFY(!outcome.record.call.recentWritten);
    // The record must not name the log path from the options, because no log was written there.
    QCOMPARE(outcome.record.call.logPath, QString());
    QVERIFY(outcome.notes.isEmpty());

    QCOMPARE(QDir(logs.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    QCOMPARE(bytesOf(storePath), bytesBefore);
    // Rewriting the store with the same content would pass the comparison of bytes but move this
    // time.
    QCOMPARE(modifiedNs(storePath), timeBefore);
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden |
                                    QDir::System),
             filesBefore);
    // Read through a new store, and only after the file checks, so that opening it cannot affect
    // them. The fallback "-" differs from the number, so a lost key fails as well.
    QCOMPARE(SettingsStore().ReadSetting(settingKeys::recentNumber(0), QStringLiteral("-")),
             QStringLiteral("09011112222"));
}

// What the caller passes, number or message, gives exit status 65; a stored value gives 78. A new
// row has to follow the same division.
void TestHeadlessCall::refusalSaysWhatInEnglish_data()
{
    QTest::addColumn<QString>("section"); // a stored value; empty: none
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("destination");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("what"); // the words that name what was refused

    // Stands for no stored value: the test writes to the store only if the section is not empty.
    // That differs from the row for wait time 3, which names its section and stores an empty
    // value.
    const QString none;
    // clang-format off
    QTest::newRow("centre") << "Center" << "Position" << "12" << "0312345678" << "TEST" << "centre" << 78 << "message centre";
    QTest::newRow("no number") << none << none << none << "" << "TEST" << "destination" << 65 << "destination number";
    QTest::newRow("; in the number") << none << none << none << "03;12" << "TEST" << "destination" << 65 << "destination number";
    QTest::newRow("CR in the number") << none << none << none << "03\r12" << "TEST" << "destination" << 65 << "destination number";
    // The refused characters are not ASCII while the reason has to be, so the reason cannot simply
    // quote the number.
    QTest::newRow("full-width digits") << none << none << none << "０３１２" << "TEST" << "destination" << 65 << "destination number";
    // The count includes the spaces: 23 characters for this text.
    QTest::newRow("message too long") << none << none << none << "0312345678" << "the disk of db2 is full" << "message" << 65 << "the message has 23 characters";
    QTest::newRow("no message") << none << none << none << "0312345678" << "" << "message" << 65 << "the message is empty";
    // Positions are counted from 1, so the tilde in A~1 is character 2.
    QTest::newRow("character without a code") << none << none << none << "0312345678" << "A~1" << "message" << 65 << "character 2 of the message";
    QTest::newRow("port") << "PortNumber" << "Value" << "0" << "0312345678" << "TEST" << "port" << 78 << "port number";
    QTest::newRow("line kind") << "DialKind" << "Value" << "-1" << "0312345678" << "TEST" << "line-kind" << 78 << "line kind";
    QTest::newRow("wait time 3") << "WaitTime" << "Value3" << "" << "0312345678" << "TEST" << "wait-time" << 78 << "wait time 3";
    QTest::newRow("outside-line number") << "OutSideNumber" << "String" << "0;ATH" << "0312345678" << "TEST" << "outside-number" << 78 << "outside-line number";
    QTest::newRow("additional command") << "AddATCommand" << "AT0" << "ATS0=1\u00e9" << "0312345678" << "TEST" << "additional-command" << 78 << "additional AT command";
    // clang-format on
}

void TestHeadlessCall::refusalSaysWhatInEnglish()
{
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, destination);
    QFETCH(QString, message);
    QFETCH(QString, refusal);
    QFETCH(int, status);
    QFETCH(QString, what);

    {
        // The first-run values are written first and the row's value over them, so one setting at
        // most is wrong. The block closes the store before the call opens it.
        SettingsStore store;
        prepareFirstRunSettings(store);
        if (!section.isEmpty())
            store.WriteSetting({section, key}, value);
    }
    RunOptions options;
    options.dryRun = true;
    test::RecordingBoxes boxes;
    const SendOutcome outcome =
        HeadlessCall(options, recordingFront(boxes)).send(destination, message);

    QCOMPARE(outcome.record.outcome, QStringLiteral("refused"));
    QCOMPARE(outcome.record.refusal, refusal);
    QCOMPARE(outcome.exitStatus, status);
    // The box is the window's, in Japanese; the reason is for a script's
    // log and a mail's bounce, which would carry Japanese as underscores.
    QCOMPARE(boxes.titles(), QStringList{QStringLiteral("エラー")});
    const QString reason = outcome.record.error;
    QVERIFY2(reason.contains(what), qPrintable(reason));
    // The limits admit 0x20 to 0x7E, which also rules out line breaks and keeps the reason on one
    // line of a log.
    for (const QChar c : reason)
        QVERIFY2(c.unicode() >= 0x20 && c.unicode() < 0x7F, qPrintable(reason));
    // The reason has to be the only note and match the record's error word for word.
    QCOMPARE(outcome.notes, QStringList{reason});
}

// Runs with a QCoreApplication only, so the test needs no display; boxes and views are the
// recording ones.
QTEST_GUILESS_MAIN(TestHeadlessCall)
#include "tst_headless_call.moc"
