// SPDX-License-Identifier: GPL-3.0-or-later
// The send request's refusal of texts that would reach the modem as
// commands of their own: a destination number as typed or pasted, and the
// outside-line number and additional commands as stored (a hand edit).

#include "call/SendRequest.h"
#include "settings/SettingsStore.h"
#include "state/SharedState.h"
#include "support/RecordingBoxes.h"

#include <QTemporaryDir>
#include <QTest>

using namespace kelvaro;
using Refusal = SendRequest::Refusal;

Q_DECLARE_METATYPE(kelvaro::SendRequest::Refusal)

namespace {

const QString kBadDestination =
    QStringLiteral("送信先電話番号に使用できない文字が含まれています．");
const QString kBadOutside = QStringLiteral("外線発信番号に使用できない文字が含まれています．");
const QString kBadCommand = QStringLiteral("追加ATコマンドに使用できない文字が含まれています．");

// A store that passes every check, with "Section/Key=value" changes on top.
void fillStore(SettingsStore& store, const QStringList& changes)
{
    const QStringList usable = {"PortNumber/Value=1", "DialKind/Value=0",  "OutSideNumber/String=",
                                "AddATCommand/AT0=",  "AddATCommand/AT1=", "WaitTime/Value1=15",
                                "WaitTime/Value2=5",  "WaitTime/Value3=4", "WaitTime/Value4=3",
                                "WaitTime/Value5=3"};
    for (const QString& change : usable + changes) {
        const qsizetype slash = change.indexOf(u'/');
        const qsizetype eq = change.indexOf(u'=');
        store.WriteSetting(change.left(slash), change.mid(slash + 1, eq - slash - 1),
                           change.mid(eq + 1));
    }
}

} // namespace

class TestSendRequest : public QObject
{
    Q_OBJECT

private slots:
    void commandCharactersAreRefused_data();
    void commandCharactersAreRefused();
};

void TestSendRequest::commandCharactersAreRefused_data()
{
    QTest::addColumn<QString>("destination");
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<Refusal>("refusal");
    QTest::addColumn<QString>("box"); // empty when the request is accepted

    const QString number = QStringLiteral("0312345678");
    const QString nul = QStringLiteral("03") + QChar(0) + QStringLiteral("12");
    const QString printable = QStringLiteral(" !\"#$%&'()*+,-./0123456789:<=>?@AZ[\\]^_`az{|}~");
    const QString outside = QStringLiteral("OutSideNumber/String=");
    const QString at0 = QStringLiteral("AddATCommand/AT0=");
    const QString at1 = QStringLiteral("AddATCommand/AT1=");

    // clang-format off
    QTest::newRow("destination pasted with a command") << "0312;ATZ+++ＡＢ"  << QStringList{}                                   << Refusal::BadDestination       << kBadDestination;
    QTest::newRow("destination with ;")                << "0312;"            << QStringList{}                                   << Refusal::BadDestination       << kBadDestination;
    QTest::newRow("destination with CR")               << "0312\rATZ"        << QStringList{}                                   << Refusal::BadDestination       << kBadDestination;
    QTest::newRow("destination with LF")               << "0312\nATZ"        << QStringList{}                                   << Refusal::BadDestination       << kBadDestination;
    QTest::newRow("destination with NUL")              << nul                << QStringList{}                                   << Refusal::BadDestination       << kBadDestination;
    QTest::newRow("destination with DEL")              << "03\x7f"           << QStringList{}                                   << Refusal::BadDestination       << kBadDestination;
    QTest::newRow("destination in full-width digits")  << "０３１２"         << QStringList{}                                   << Refusal::BadDestination       << kBadDestination;
    QTest::newRow("destination with a Latin-1 letter") << "03\u00e9"         << QStringList{}                                   << Refusal::BadDestination       << kBadDestination;
    QTest::newRow("destination before the settings")   << "0312;"            << QStringList{outside + "0\r"}                    << Refusal::BadDestination       << kBadDestination;
    QTest::newRow("printable ASCII but ; passes")      << printable          << QStringList{}                                   << Refusal::None                 << "";
    QTest::newRow("outside line splitting the dial")   << number             << QStringList{outside + "0\rATZ\r"}               << Refusal::BadOutsideNumber     << kBadOutside;
    QTest::newRow("outside line with ;")               << number             << QStringList{outside + "0;ATZ"}                  << Refusal::BadOutsideNumber     << kBadOutside;
    QTest::newRow("outside line with DEL")             << number             << QStringList{outside + "0\x7f"}                  << Refusal::BadOutsideNumber     << kBadOutside;
    QTest::newRow("outside line full-width")           << number             << QStringList{outside + "０"}                     << Refusal::BadOutsideNumber     << kBadOutside;
    QTest::newRow("outside line 0,#* passes")          << number             << QStringList{outside + "0,#*"}                   << Refusal::None                 << "";
    QTest::newRow("command of three lines")            << number             << QStringList{at0 + "S0=0\rATH1\nATZ"}            << Refusal::BadAdditionalCommand << kBadCommand;
    QTest::newRow("second command with ESC")           << number             << QStringList{at1 + "X3\x1b"}                     << Refusal::BadAdditionalCommand << kBadCommand;
    QTest::newRow("second command with a tab")         << number             << QStringList{at1 + "&F\tX3"}                     << Refusal::BadAdditionalCommand << kBadCommand;
    QTest::newRow("command with DEL")                  << number             << QStringList{at0 + "X3\x7f"}                     << Refusal::BadAdditionalCommand << kBadCommand;
    QTest::newRow("command with a Latin-1 letter")     << number             << QStringList{at0 + "X\u00e9"}                    << Refusal::BadAdditionalCommand << kBadCommand;
    QTest::newRow("second command with a kanji")       << number             << QStringList{at1 + "&F漢"}                       << Refusal::BadAdditionalCommand << kBadCommand;
    QTest::newRow("command in full-width letters")     << number             << QStringList{at0 + "ＸＳ"}                       << Refusal::BadAdditionalCommand << kBadCommand;
    QTest::newRow("command with ; passes")             << number             << QStringList{at0 + "S7=60;X3", at1 + "&F"}       << Refusal::None                 << "";
    QTest::newRow("every printable ASCII passes")      << number             << QStringList{at0 + printable + ";", at1 + "~"}   << Refusal::None                 << "";
    QTest::newRow("wait time before the outside line") << number             << QStringList{"WaitTime/Value2=", outside + ";"}  << Refusal::WaitTime             << "待ち時間 2 の値が不正です．";
    QTest::newRow("line kind 6 passes, command not")   << number             << QStringList{"DialKind/Value=6", at0 + "\r"}     << Refusal::BadAdditionalCommand << kBadCommand;
    QTest::newRow("outside line before the commands")  << number             << QStringList{outside + "\n", at0 + "\n"}         << Refusal::BadOutsideNumber     << kBadOutside;
    // clang-format on
}

void TestSendRequest::commandCharactersAreRefused()
{
    QFETCH(QString, destination);
    QFETCH(QStringList, stored);
    QFETCH(Refusal, refusal);
    QFETCH(QString, box);

    QTemporaryDir dir;
    SettingsStore store(dir.filePath(QStringLiteral("Pirouna.conf")));
    fillStore(store, stored);
    SharedState state;
    test::RecordingBoxes boxes;
    SendRequest request(store, state, boxes);
    SendRequest::Input input;
    input.centreIndex = 0;
    input.centreEntry = QStringLiteral("北海道(030-77-161)");
    input.destinationNumber = destination;
    input.messageText = QStringLiteral("アイ");

    const bool accepted = request.run(input);

    QCOMPARE(accepted, refusal == Refusal::None);
    QCOMPARE(request.refusal(), refusal);
    if (accepted) {
        QVERIFY(boxes.shown().isEmpty());
        QCOMPARE(state.DestinationNumber, destination);
        return;
    }
    QCOMPARE(boxes.texts(), QStringList{box});
    QCOMPARE(boxes.titles(), QStringList{QStringLiteral("エラー")});
    QCOMPARE(boxes.shown().first().icon, BoxIcon::Exclamation);
    QCOMPARE(SendRequest::isSettingRefusal(refusal), refusal != Refusal::BadDestination);
    QVERIFY(state.DestinationNumber.isEmpty());
}

QTEST_MAIN(TestSendRequest)
#include "tst_send_request.moc"
