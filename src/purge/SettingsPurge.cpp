// SPDX-License-Identifier: GPL-3.0-or-later
#include "purge/SettingsPurge.h"

#include "boxes/Boxes.h"
#include "settings/SettingsStore.h"

#include <sysexits.h>

namespace kelvaro {

// Walks the user through one confirmation and at most one deletion, and ends each path with a box
// that tells the result. The exit status follows the deletion: declining is a normal end with 0,
// and only a failed deletion gives EX_IOERR.
int runSettingsPurge(Boxes& boxes, SettingsStore& store)
{
    const QString title = QStringLiteral("確認");
    const QString question = QStringLiteral("< Kelvaro >") + u'\r' +
                             QStringLiteral("が使用したレジストリ情報を消去します．") + u'\r' +
                             QStringLiteral("よろしいですか？");
    // Just kAnswerNo keeps the settings; the deletion follows on whatever else show() returns.
    if (boxes.show(title, question, BoxIcon::Question, BoxButtons::YesNo) == kAnswerNo) {
        boxes.show(title, QStringLiteral("レジストリ情報は消去されませんでした．"), BoxIcon::None,
                   BoxButtons::Ok);
        return 0;
    }
    // Shows the error box and also yields the exit status, so the caller can return it directly.
    const auto failed = [&boxes](const QString& path, const QString& reason) {
        boxes.show(QStringLiteral("エラー"),
                   QStringLiteral("レジストリ情報を消去できませんでした．") + u'\r' + path + u'\r' +
                       reason,
                   BoxIcon::Exclamation, BoxButtons::Ok);
        return EX_IOERR;
    };
    // The success box only when the settings are gone from the disk.
    if (!store.DeleteAllSettings())
        return failed(store.location(), store.lastWriteError());
    boxes.show(title, QStringLiteral("レジストリ情報は正常に消去されました．"), BoxIcon::None,
               BoxButtons::Ok);
    return 0;
}

} // namespace kelvaro
