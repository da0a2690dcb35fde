// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace kelvaro {

class Boxes;
class SettingsStore;
struct SharedState;

// The checks of the send button, in their fixed order. The first that
// fails shows its error box and nothing is handed on; when all pass the
// centre number, destination number and message text go into the shared
// state for the send call.
class SendRequest
{
public:
    struct Input
    {
        int centreIndex = -1; // selected entry of the centre list, -1 for none
        QString centreEntry;  // its text, "北海道(030-77-161)"
        QString destinationNumber;
        QString messageText;
    };

    SendRequest(SettingsStore& store, SharedState& state, Boxes& boxes);

    // True when the request was accepted and the shared state filled.
    bool run(const Input& input);

    // The centre's telephone number: the text between the first "(" and
    // the first ")" of its list entry.
    static QString centreNumber(const QString& centreEntry);

private:
    bool refuse(const QString& text);

    SettingsStore& m_store;
    SharedState& m_state;
    Boxes& m_boxes;
};

} // namespace kelvaro
