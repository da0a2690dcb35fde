// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/SetAsideBox.h"

#include "boxes/Boxes.h"
#include "settings/SettingsStore.h"

namespace kelvaro {

// Registers a callback on the store that shows an error box with the path of the copy.
void tellEachSetAside(SettingsStore& store, Boxes& boxes)
{
    // The callback holds boxes by reference, so boxes must live as long as the store may call it.
    store.setSetAsideNotice([&boxes](const QString& copy) {
        boxes.show(QStringLiteral("エラー"),
                   QStringLiteral("設定ファイルを読み取れないため，次の名前で残しました．") +
                       u'\r' + copy + u'\r' + QStringLiteral("設定は初期値に戻ります．"),
                   BoxIcon::Exclamation, BoxButtons::Ok);
    });
}

} // namespace kelvaro
