// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/StartupSettingsCheck.h"

#include "app/StatusPanels.h"
#include "boxes/Boxes.h"
#include "settings/FirstRunSettings.h"
#include "settings/SettingsLayout.h"
#include "settings/SettingsStore.h"
#include "state/SharedState.h"

namespace kelvaro {

namespace {

// Passed as the default of a read, so an absent key comes back as this marker and can be told from
// a stored value.
const QString kMissing = QString::fromLatin1(SettingsStore::kMissing);
const QString kSetLineKind = QStringLiteral("回線種別を設定してください．");
const QString kSetLineKindAgain = QStringLiteral("もう1度回線種別を設定し直してください．");
const QString kSetIsdn = QStringLiteral("ISDN回線を設定してください．");

constexpr int kPortPanel = 1;
constexpr int kLineKindPanel = 2;
constexpr int kSharpPanel = 3;

} // namespace

StartupSettingsCheck::StartupSettingsCheck(SettingsStore& store, SharedState& state, Boxes& boxes)
    : m_store(store), m_state(state), m_boxes(boxes)
{
}

void StartupSettingsCheck::PrepareSettings()
{
    prepareFirstRunSettings(m_store);
}

void StartupSettingsCheck::activate(StatusPanels& panels)
{
    panels.setPanelText(kPortPanel,
                        QStringLiteral("COM") + m_store.ReadSetting(settingKeys::portNumber, "*"));

    const QString lineKind = m_store.ReadSetting(settingKeys::lineKind, kMissing);
    if (lineKind == kMissing) {
        showError(kSetLineKind);
        panels.setPanelText(kLineKindPanel, kSetLineKind);
        // Panel 3 keeps whatever state it had, because the "#" option depends on the line kind.
        return;
    }
    // A line kind without a stored name shows the request to set it again in the panel, with no
    // box, and the check goes on.
    panels.setPanelText(kLineKindPanel,
                        m_store.ReadSetting(settingKeys::lineKindName, kSetLineKindAgain));

    // Only the tone line can key "#" after the centre number. A value that
    // is not a number at all is no tone line either.
    bool isNumber = false;
    // Compared as a number, so "0", " 0 " and "0.0" all count as the tone line, while "1", "T" and
    // an empty text turn panel 3 off.
    const double number = lineKind.trimmed().toDouble(&isNumber);
    if (!isNumber || number != 0) {
        panels.setPanelEnabled(kSharpPanel, false);
        return;
    }

    // The match is exact: a stored text such as "true" fits none of the three cases and leaves
    // panel 3 as it was, without a warning.
    const QString sharp = m_store.ReadSetting(settingKeys::sharpPlus, kMissing);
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
    // The box offers only OK, yet its answer still replaces the one held in the shared state.
    m_state.BoxAnswer =
        m_boxes.show(QStringLiteral("エラー"), text, BoxIcon::Exclamation, BoxButtons::Ok);
}

} // namespace kelvaro
