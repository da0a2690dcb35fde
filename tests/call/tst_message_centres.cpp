// SPDX-License-Identifier: GPL-3.0-or-later
// The nine message centres: the entry each list position shows and the
// number the call dials for it.

#include "CallFixture.h"
#include "call/MessageCentres.h"
#include "call/SendRequest.h"

#include <QTest>

using namespace kelvaro;
using namespace kelvaro::test;

class TestMessageCentres : public QObject
{
    Q_OBJECT

private slots:
    void centres_data();
    void centres();
};

void TestMessageCentres::centres_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("number");

    // The gap inside two-character region names is U+3000.
    // clang-format off
    QTest::newRow("北海道") << 0 << QStringLiteral("北海道(030-77-161)")     << "030-77-161";
    QTest::newRow("東北")   << 1 << QStringLiteral("東\u3000北(030-75-161)") << "030-75-161";
    QTest::newRow("北陸")   << 2 << QStringLiteral("北\u3000陸(030-76-161)") << "030-76-161";
    QTest::newRow("関西")   << 3 << QStringLiteral("関\u3000西(030-70-161)") << "030-70-161";
    QTest::newRow("中国")   << 4 << QStringLiteral("中\u3000国(030-74-161)") << "030-74-161";
    QTest::newRow("四国")   << 5 << QStringLiteral("四\u3000国(030-78-161)") << "030-78-161";
    QTest::newRow("九州")   << 6 << QStringLiteral("九\u3000州(030-73-161)") << "030-73-161";
    QTest::newRow("沖縄")   << 7 << QStringLiteral("沖\u3000縄(030-79-161)") << "030-79-161";
    QTest::newRow("携帯")   << 8 << QStringLiteral("携\u3000帯(161)")        << "161";
    // clang-format on
}

void TestMessageCentres::centres()
{
    QFETCH(int, index);
    QFETCH(QString, entry);
    QFETCH(QString, number);

    QCOMPARE(messageCentres().size(), qsizetype(9));
    QCOMPARE(messageCentres().at(index), entry);

    // The send request takes the number out of the entry the list shows,
    // and the call dials it on a tone line.
    CallFixture f;
    f.state.CenterDialNumber.clear();
    const CallSettings settings = readCallSettings(f.store);
    SendRequest request(settings, f.state, f.boxes);
    QVERIFY(request.run({index, messageCentres().at(index), QStringLiteral("0312345678"),
                         QStringLiteral("アイ１")}));
    QCOMPARE(f.state.CenterDialNumber, number);
    f.run();
    QCOMPARE(f.boxes.titles(), QStringList{QStringLiteral("送信完了")});
    QCOMPARE(f.modem.lines().value(1), QStringLiteral("ATDT") + number + u';');
}

QTEST_GUILESS_MAIN(TestMessageCentres)
#include "tst_message_centres.moc"
