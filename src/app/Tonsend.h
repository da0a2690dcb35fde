// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/Form2.h"

#include <QPointer>
#include <functional>
#include <memory>

namespace kelvaro {

class Boxes;
class Form1;
class StoredCallRecords;
class SettingsStore;
struct SharedState;

// The windows of tonsend put together: the main window, and the
// connection window, settings dialog and about box that it opens.
class Tonsend
{
public:
    struct Options
    {
        // What each new connection window's call talks through; empty means
        // the real serial port, timers, event loop and clock.
        std::function<CallDevices()> callDevices;
        // Where completed calls are logged; empty means the usual place.
        QString sendLogPath;
    };

    Tonsend(SharedState& state, SettingsStore& store, Boxes& boxes, Options options = {});
    ~Tonsend();

    Form1& mainWindow() const { return *m_main; }
    // The open connection window, or null.
    Form2* connectionWindow() const { return m_connection; }

private:
    void showConnectionWindow(Form1& main);

    SharedState& m_state;
    SettingsStore& m_store;
    Boxes& m_boxes;
    Options m_options;
    std::unique_ptr<StoredCallRecords> m_records;
    std::unique_ptr<Form1> m_main;
    QPointer<Form2> m_connection;
};

} // namespace kelvaro
