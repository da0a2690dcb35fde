// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace kelvaro {

class Boxes;
class SettingsStore;
class StatusPanels;
struct SharedState;

// What the main window does with the stored settings when it loads and
// each time it becomes active.
class StartupSettingsCheck
{
public:
    StartupSettingsCheck(SettingsStore& store, SharedState& state, Boxes& boxes);

    // Writes first-run values for missing keys and turns the older forms
    // of the line kind ("T", "P") and of the "#" option ("0", "1") into
    // the present ones.
    void PrepareSettings();

    // Main window panels 1 (port), 2 (line kind) and 3 ("#" option) from
    // the store; warns when the line kind or, on a tone line, the "#"
    // option is missing.
    void activate(StatusPanels& panels);

private:
    void showError(const QString& text);

    SettingsStore& m_store;
    SharedState& m_state;
    Boxes& m_boxes;
};

} // namespace kelvaro
