// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace kelvaro {

class Boxes;
class SettingsStore;

// From now on the first write of the store that fails shows one error box,
// "設定を保存できませんでした．" with the store's path and the system's
// reason, so settings that cannot be kept are not lost in silence. Later
// failures of the same run say nothing more.
void tellWriteFailureOnce(SettingsStore& store, Boxes& boxes);

// From now on each store file set aside as damaged shows one error box,
// "設定ファイルを読み取れないため，次の名前で残しました．" with the copy's
// path, and that the settings start again from their first-run values.
void tellEachSetAside(SettingsStore& store, Boxes& boxes);

} // namespace kelvaro
