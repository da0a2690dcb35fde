// SPDX-License-Identifier: GPL-3.0-or-later
// The two Gothic fonts the windows are laid out for, as this system draws
// them: an installed family with the Japanese the windows show, fixed pitch
// for "ＭＳ ゴシック" and proportional for "ＭＳ Ｐゴシック".

#include "ui/GothicFonts.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QTest>

using namespace kelvaro;

class TestGothicFonts : public QObject
{
    Q_OBJECT

private slots:
    void drawnByAnInstalledJapaneseGothic_data();
    void drawnByAnInstalledJapaneseGothic();
};

void TestGothicFonts::drawnByAnInstalledJapaneseGothic_data()
{
    QTest::addColumn<QFont>("font");
    QTest::addColumn<bool>("fixedPitch");

    // clang-format off
    QTest::newRow("ＭＳ ゴシック 12")     << gothicFont(12)    << true;
    QTest::newRow("ＭＳ ゴシック 9.75")   << gothicFont(9.75)  << true;
    QTest::newRow("ＭＳ Ｐゴシック 9")    << pGothicFont(9)    << false;
    QTest::newRow("ＭＳ Ｐゴシック 12")   << pGothicFont(12)   << false;
    // clang-format on
}

void TestGothicFonts::drawnByAnInstalledJapaneseGothic()
{
    QFETCH(QFont, font);
    QFETCH(bool, fixedPitch);

    // The family named is the one drawn: Qt need not search for it.
    QVERIFY2(QFontDatabase::families().contains(font.family()), qPrintable(font.family()));
    QCOMPARE(QFontInfo(font).family(), font.family());
    const QFontMetrics metrics(font);
    for (const QChar c : QStringLiteral("アｱ電話ﾊﾞｰｼﾞｮﾝ＃"))
        QVERIFY2(metrics.inFont(c), qPrintable(QString(c)));
    QCOMPARE(metrics.horizontalAdvance(u'i') == metrics.horizontalAdvance(u'W'), fixedPitch);
}

QTEST_MAIN(TestGothicFonts)
#include "tst_gothic_fonts.moc"
