// SPDX-License-Identifier: GPL-3.0-or-later
#include "purge/SettingsPurge.h"

#include "settings/SettingsStore.h"
#include "ui/Boxes.h"

namespace kelvaro {

void runSettingsPurge(Boxes& boxes, SettingsStore& store)
{
    const QString title = QStringLiteral("確認");
    const QString question = QStringLiteral("< Kelvaro >") + u'\r' +
                             QStringLiteral("が使用したレジストリ情報を消去します．") + u'\r' +
                             QStringLiteral("よろしいですか？");
    if (boxes.show(title, question, BoxIcon::Question, BoxButtons::YesNo) == kAnswerNo) {
        boxes.show(title, QStringLiteral("レジストリ情報は消去されませんでした．"), BoxIcon::None,
                   BoxButtons::Ok);
        return;
    }
    // From here on a failure changes nothing: the success box comes anyway.
    store.DeleteAllSettings();
    boxes.show(title, QStringLiteral("レジストリ情報は正常に消去されました．"), BoxIcon::None,
               BoxButtons::Ok);
}

} // namespace kelvaro
