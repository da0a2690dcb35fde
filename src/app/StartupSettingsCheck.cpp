// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/StartupSettingsCheck.h"

#include "app/StatusPanels.h"
#include "settings/SettingsStore.h"
#include "state/SharedState.h"
#include "ui/Boxes.h"

namespace kelvaro {

namespace {

const QString kMissing = QString::fromLatin1(SettingsStore::kMissing);
const QString kToneName = QStringLiteral("一般電話回線（トーン）");
const QString kPulseName = QStringLiteral("一般電話回線（パルス）");
const QString kSetLineKind = QStringLiteral("回線種別を設定してください．");
const QString kSetLineKindAgain = QStringLiteral("もう1度回線種別を設定し直してください．");
const QString kSetIsdn = QStringLiteral("ISDN回線を設定してください．");

constexpr int kPortPanel = 1;
constexpr int kLineKindPanel = 2;
constexpr int kSharpPanel = 3;

struct FirstRunValue
{
    const char* section;
    const char* key;
    QString value;
};

} // namespace

StartupSettingsCheck::StartupSettingsCheck(SettingsStore& store, SharedState& state, Boxes& boxes)
    : m_store(store), m_state(state), m_boxes(boxes)
{
}

void StartupSettingsCheck::PrepareSettings()
{
    auto writeWhenMissing = [this](const QString& section, const QString& key,
                                   const QString& value) {
        if (m_store.ReadSetting(section, key, kMissing) == kMissing)
            m_store.WriteSetting(section, key, value);
    };

    writeWhenMissing("Center", "Position", "0");
    writeWhenMissing("PortNumber", "Value", "1");

    const QString lineKind = m_store.ReadSetting("DialKind", "Value", kMissing);
    if (lineKind == QLatin1String("T") || lineKind == kMissing) {
        m_store.WriteSetting("DialKind", "Value", "0");
        m_store.WriteSetting("DialKind", "Name", kToneName);
    } else if (lineKind == QLatin1String("P")) {
        m_store.WriteSetting("DialKind", "Value", "1");
        m_store.WriteSetting("DialKind", "Name", kPulseName);
    }

    writeWhenMissing("OutSideNumber", "String", "");

    const QString sharp = m_store.ReadSetting("SharpPlus", "Value", kMissing);
    if (sharp == QLatin1String("0") || sharp == kMissing)
        m_store.WriteSetting("SharpPlus", "Value", "False");
    else if (sharp == QLatin1String("1"))
        m_store.WriteSetting("SharpPlus", "Value", "True");

    writeWhenMissing("AddATCommand", "AT0", "");
    writeWhenMissing("AddATCommand", "AT1", "");

    const FirstRunValue waitTimes[] = {
        {"WaitTime", "Value1", "15"}, {"WaitTime", "Value2", "5"}, {"WaitTime", "Value3", "4"},
        {"WaitTime", "Value4", "3"},  {"WaitTime", "Value5", "3"},
    };
    for (const FirstRunValue& wait : waitTimes)
        writeWhenMissing(QString::fromLatin1(wait.section), QString::fromLatin1(wait.key),
                         wait.value);
}

void StartupSettingsCheck::activate(StatusPanels& panels)
{
    panels.setPanelText(kPortPanel,
                        QStringLiteral("COM") + m_store.ReadSetting("PortNumber", "Value", "*"));

    const QString lineKind = m_store.ReadSetting("DialKind", "Value", kMissing);
    if (lineKind == kMissing) {
        showError(kSetLineKind);
        panels.setPanelText(kLineKindPanel, kSetLineKind);
        return;
    }
    panels.setPanelText(kLineKindPanel, m_store.ReadSetting("DialKind", "Name", kSetLineKindAgain));

    // Only the tone line can key "#" after the centre number. A value that
    // is not a number at all is no tone line either.
    bool isNumber = false;
    const double number = lineKind.trimmed().toDouble(&isNumber);
    if (!isNumber || number != 0) {
        panels.setPanelEnabled(kSharpPanel, false);
        return;
    }

    const QString sharp = m_store.ReadSetting("SharpPlus", "Value", kMissing);
    if (sharp == QLatin1String("True")) {
        panels.setPanelEnabled(kSharpPanel, true);
    } else if (sharp == QLatin1String("False")) {
        panels.setPanelEnabled(kSharpPanel, false);
    } else if (sharp == kMissing) {
        showError(kSetIsdn);
        panels.setPanelEnabled(kSharpPanel, false);
    }
}

void StartupSettingsCheck::showError(const QString& text)
{
    m_state.BoxAnswer =
        m_boxes.show(QStringLiteral("エラー"), text, BoxIcon::Exclamation, BoxButtons::Ok);
}

} // namespace kelvaro
