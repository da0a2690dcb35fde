// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace kelvaro {

class Boxes;
class SettingsStore;

// From now on each store file set aside as damaged shows one error box,
// "設定ファイルを読み取れないため，次の名前で残しました．" with the copy's
// path, and that the settings start again from their first-run values.
void tellEachSetAside(SettingsStore& store, Boxes& boxes);

} // namespace kelvaro
