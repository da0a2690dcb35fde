// SPDX-License-Identifier: GPL-3.0-or-later
// The headless call's dry run keeps nothing: no send log, no recent
// number, no lock or copy beside the store, the store's bytes and time of
// change as they were; the call itself runs to its completion box.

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

qint64 modifiedNs(const QString& path)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestHeadlessCall : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void dryRunKeepsNothing();
};

void TestHeadlessCall::initTestCase()
{
    test::useFreshConfigHome();
}

void TestHeadlessCall::dryRunKeepsNothing()
{
    {
        SettingsStore store;
        prepareFirstRunSettings(store);
        store.WriteSetting(settingKeys::recentNumber(0), QStringLiteral("09011112222"));
    }
    const QString storePath = test::storeFile();
    const QString folder = QFileInfo(storePath).absolutePath();
    const QStringList filesBefore = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot |
                                                           QDir::Hidden | QDir::System);
    const QByteArray bytesBefore = bytesOf(storePath);
    const qint64 timeBefore = modifiedNs(storePath);

    QTemporaryDir logs;
    RunOptions options;
    options.dryRun = true;
    options.logPath = logs.filePath(QStringLiteral("DialData.log"));
    test::RecordingBoxes boxes;
    HostFront front{boxes,
                    [](const Clock&, bool) -> std::unique_ptr<CallView> {
                        return std::make_unique<test::RecordingView>();
                    },
                    nullptr,
                    {}};
    const SendOutcome outcome =
        HeadlessCall(options, front).send(QStringLiteral("0312345678"), QStringLiteral("Ai 1"));

    QCOMPARE(outcome.exitStatus, 0);
    QCOMPARE(outcome.record.outcome, QStringLiteral("sent"));
    QCOMPARE(boxes.titles(), QStringList{QStringLiteral("送信完了")});
    QVERIFY(outcome.record.lines.size() > 10);
    QVERIFY(!outcome.record.call.logWritten);
    QVERIFY(!outcome.record.call.recentWritten);
    QCOMPARE(outcome.record.call.logPath, QString());
    QVERIFY(outcome.notes.isEmpty());

    QCOMPARE(QDir(logs.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    QCOMPARE(bytesOf(storePath), bytesBefore);
    QCOMPARE(modifiedNs(storePath), timeBefore);
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden |
                                    QDir::System),
             filesBefore);
    QCOMPARE(SettingsStore().ReadSetting(settingKeys::recentNumber(0), QStringLiteral("-")),
             QStringLiteral("09011112222"));
}

QTEST_GUILESS_MAIN(TestHeadlessCall)
#include "tst_headless_call.moc"
