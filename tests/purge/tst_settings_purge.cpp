// SPDX-License-Identifier: GPL-3.0-or-later
#include "purge/SettingsPurge.h"
#include "settings/SettingsStore.h"
#include "support/RecordingBoxes.h"
#include "support/TestConfigHome.h"

#include <QSettings>
#include <QTest>

using namespace kelvaro;

namespace {

const QString kQuestion =
    QStringLiteral("< Kelvaro >\rが使用したレジストリ情報を消去します．\rよろしいですか？");
const QString kKept = QStringLiteral("レジストリ情報は消去されませんでした．");
const QString kDone = QStringLiteral("レジストリ情報は正常に消去されました．");

void fillStore(SettingsStore& store)
{
    store.WriteSetting("Center", "Position", "8");
    store.WriteSetting("Recent", "Number0", "0312345678");
    store.WriteSetting("WaitTime", "Value1", "");
}

} // namespace

class TestSettingsPurge : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { test::useFreshConfigHome(); }
    void init() { test::clearStore(); }

    void noKeepsEverything();
    void yesDeletesEverySection();
    void secondRunSucceedsAgain();
};

void TestSettingsPurge::noKeepsEverything()
{
    SettingsStore store;
    fillStore(store);
    test::RecordingBoxes boxes;
    boxes.queueAnswer(kAnswerNo);
    runSettingsPurge(boxes, store);

    QCOMPARE(boxes.texts(), (QStringList{kQuestion, kKept}));
    QCOMPARE(boxes.titles(), (QStringList{"確認", "確認"}));
    QCOMPARE(boxes.shown()[0].icon, BoxIcon::Question);
    QCOMPARE(boxes.shown()[0].buttons, BoxButtons::YesNo);
    QCOMPARE(boxes.shown()[1].icon, BoxIcon::None);
    QCOMPARE(boxes.shown()[1].buttons, BoxButtons::Ok);
    SettingsStore check;
    QCOMPARE(check.ReadSetting("Center", "Position", "Nothing"), QStringLiteral("8"));
    QCOMPARE(check.ReadSetting("Recent", "Number0", "Nothing"), QStringLiteral("0312345678"));
    QCOMPARE(check.ReadSetting("WaitTime", "Value1", "Nothing"), QString(""));
}

void TestSettingsPurge::yesDeletesEverySection()
{
    SettingsStore store;
    fillStore(store);
    QSettings other(QSettings::NativeFormat, QSettings::UserScope, "Elsewhere");
    other.setValue("Keep/Me", "1");
    other.sync();

    test::RecordingBoxes boxes;
    boxes.queueAnswer(kAnswerYes);
    runSettingsPurge(boxes, store);

    QCOMPARE(boxes.texts(), (QStringList{kQuestion, kDone}));
    QCOMPARE(boxes.shown()[1].icon, BoxIcon::None);
    SettingsStore check;
    for (const auto& [section, key] :
         {std::pair{"Center", "Position"}, {"Recent", "Number0"}, {"WaitTime", "Value1"}})
        QCOMPARE(check.ReadSetting(section, key, "Nothing"), QStringLiteral("Nothing"));
    QSettings otherCheck(QSettings::NativeFormat, QSettings::UserScope, "Elsewhere");
    QCOMPARE(otherCheck.value("Keep/Me").toString(), QStringLiteral("1"));
}

void TestSettingsPurge::secondRunSucceedsAgain()
{
    SettingsStore store;
    test::RecordingBoxes boxes;
    runSettingsPurge(boxes, store);
    runSettingsPurge(boxes, store);
    QCOMPARE(boxes.texts(), (QStringList{kQuestion, kDone, kQuestion, kDone}));
}

QTEST_GUILESS_MAIN(TestSettingsPurge)
#include "tst_settings_purge.moc"
