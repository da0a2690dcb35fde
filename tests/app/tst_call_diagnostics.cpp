// SPDX-License-Identifier: GPL-3.0-or-later
// What tonsend lets reach standard error of the send call's diagnostics:
// the port failure's line under the program's name, nothing else of it,
// and every other message as before.

#include "app/CallDiagnostics.h"
#include "call/CallLogging.h"
#include "support/CapturedStderr.h"

#include <QLoggingCategory>
#include <QTest>

using namespace kelvaro;

namespace {

Q_LOGGING_CATEGORY(lcOther, "kelvaro.other")

QStringList earlier; // what reached the handler installed before
void keep(QtMsgType, const QMessageLogContext& context, const QString& text)
{
    earlier << QString::fromLatin1(context.category) + QStringLiteral(": ") + text;
}

} // namespace

class TestCallDiagnostics : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void portFailureLine();
    void otherMessagesGoOn();
    void rulesTurnItOff();
};

void TestCallDiagnostics::initTestCase()
{
    qInstallMessageHandler(&keep);
    printCallDiagnostics(QStringLiteral("tonsend"));
    // Installed again (a second start in one process) it stays one handler.
    printCallDiagnostics(QStringLiteral("tonsend"));
}

void TestCallDiagnostics::init()
{
    earlier.clear();
    QLoggingCategory::setFilterRules(QString());
}

void TestCallDiagnostics::portFailureLine()
{
    test::CapturedStderr err;
    qCWarning(lcCall).noquote() << QStringLiteral("/dev/ttyS0: Permission denied");
    QCOMPARE(err.text(), QStringLiteral("tonsend: /dev/ttyS0: Permission denied\n"));
    QVERIFY(earlier.isEmpty());
}

void TestCallDiagnostics::otherMessagesGoOn()
{
    test::CapturedStderr err;
    qCWarning(lcOther) << "not the call's";
    qWarning("nor this");
    QCOMPARE(err.text(), QString());
    QCOMPARE(earlier, (QStringList{QStringLiteral("kelvaro.other: not the call's"),
                                   QStringLiteral("default: nor this")}));
}

void TestCallDiagnostics::rulesTurnItOff()
{
    QLoggingCategory::setFilterRules(QStringLiteral("kelvaro.call.warning=false"));
    test::CapturedStderr err;
    qCWarning(lcCall).noquote() << QStringLiteral("/dev/ttyS0: Permission denied");
    QCOMPARE(err.text(), QString());
    QVERIFY(earlier.isEmpty());
}

QTEST_GUILESS_MAIN(TestCallDiagnostics)
#include "tst_call_diagnostics.moc"
