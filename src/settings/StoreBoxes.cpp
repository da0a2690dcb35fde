// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/StoreBoxes.h"

#include "boxes/Boxes.h"
#include "settings/SettingsStore.h"

namespace kelvaro {

namespace {

// Turns a store's two notices into error boxes: each public function installs a lambda, which the
// store calls later with the path to show.
void showError(Boxes& boxes, const QString& text)
{
    boxes.show(QStringLiteral("エラー"), text, BoxIcon::Exclamation, BoxButtons::Ok);
}

} // namespace

void tellWriteFailureOnce(SettingsStore& store, Boxes& boxes)
{
    // The lambda holds boxes by reference, so boxes must live for as long as the store can call
    // the notice; the same goes for the one below.
    store.setWriteFailureNotice([&boxes](const QString& path, const QString& reason) {
        showError(boxes,
                  QStringLiteral("設定を保存できませんでした．") + u'\r' + path + u'\r' + reason);
    });
}

void tellEachSetAside(SettingsStore& store, Boxes& boxes)
{
    store.setSetAsideNotice([&boxes](const QString& copy) {
        showError(boxes, QStringLiteral("設定ファイルを読み取れないため，次の名前で残しました．") +
                             u'\r' + copy + u'\r' + QStringLiteral("設定は初期値に戻ります．"));
    });
}

} // namespace kelvaro
