// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Tonsend.h"

#include "about/Form3.h"
#include "app/Form1.h"
#include "call/StoredCallRecords.h"
#include "settings/StoreBoxes.h"
#include "settings/dialog/Form4.h"

namespace kelvaro {

Tonsend::Tonsend(SharedState& state, SettingsStore& store, Boxes& boxes, Options options)
    : m_state(state), m_store(store), m_boxes(boxes), m_options(std::move(options)),
      m_records(std::make_unique<StoredCallRecords>(store, m_options.sendLogPath))
{
    // Both come before Form1 is built, because its constructor already works on the stored
    // settings.
    tellWriteFailureOnce(m_store, m_boxes);
    tellEachSetAside(m_store, m_boxes);
    Form1::Openers openers;
    // The openers capture this, which stays valid for as long as they can be called from the main
    // window, since this object owns it.
    openers.showConnectionWindow = [this](Form1& main) { showConnectionWindow(main); };
    openers.execSettingsDialog = [this](Form1& main) {
        Form4 dialog(m_state, m_store, m_boxes, &main);
        dialog.exec();
    };
    openers.execAboutBox = [this](Form1& main) {
        Form3 about(m_state, m_boxes, &main);
        about.exec();
    };
    m_main = std::make_unique<Form1>(state, store, boxes, std::move(openers));
}

Tonsend::~Tonsend()
{
    // Runs before the members go, as an open connection window still refers to m_records and the
    // main window. If it has already deleted itself, the QPointer is null and the delete does
    // nothing.
    delete m_connection;
}

void Tonsend::showConnectionWindow(Form1& main)
{
    // A fresh window for every accepted request; it deletes itself when it
    // closes and shows the main window again.
    const CallDevices devices = m_options.callDevices ? m_options.callDevices() : CallDevices{};
    // Made without a parent, so the window's lifetime rests on its own closing or on the
    // destructor above.
    auto* window = new Form2(
        m_state, m_store, *m_records, m_boxes, [&main] { main.show(); }, devices);
    m_connection = window;
    window->show();
}

} // namespace kelvaro
