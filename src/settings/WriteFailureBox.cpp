// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/WriteFailureBox.h"

#include "boxes/Boxes.h"
#include "settings/SettingsStore.h"

namespace kelvaro {

// Installs a notice on the store that shows a failed write's path and reason in an error box;
// boxes is held by reference and must outlive the notice.
void tellWriteFailureOnce(SettingsStore& store, Boxes& boxes)
{
    store.setWriteFailureNotice([&boxes](const QString& path, const QString& reason) {
        boxes.show(QStringLiteral("エラー"),
                   QStringLiteral("設定を保存できませんでした．") + u'\r' + path + u'\r' + reason,
                   BoxIcon::Exclamation, BoxButtons::Ok);
    });
}

} // namespace kelvaro
