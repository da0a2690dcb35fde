// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <array>

namespace kelvaro {

class Boxes;
struct CallSettings;
struct SharedState;

// The checks of the send button, in their fixed order. The first that
// fails shows its error box and nothing is handed on; when all pass the
// centre number, destination number and message text go into the shared
// state for the send call. No text reaches the modem as a command of its
// own: the destination number, the stored outside-line number and the
// stored additional commands are checked here, before any port is opened.
// The stored settings come as a snapshot the host took.
class SendRequest
{
public:
    // Which characters a destination number may hold.
    enum class DestinationRule {
        // As the main window's field holds it, typed or pasted: anything
        // that can go into a dial command.
        Dialable,
        // Only what the main window's field takes from the keyboard: a
        // script's name or mail address would be dialled as letters and
        // retried for ever.
        Keyboard,
    };

    struct Input
    {
        int centreIndex = -1; // selected entry of the centre list, -1 for none
        QString centreEntry;  // its text, "北海道(030-77-161)"
        QString destinationNumber;
        QString messageText;
        DestinationRule destinationRule = DestinationRule::Dialable;
    };

    // Which check refused the request: what the user typed or composed,
    // or a stored setting.
    enum class Refusal {
        None,
        NoCentre,
        NoDestination,
        BadDestination, // a character that does not belong in a dialled number
        Message,
        Port,
        LineKind,
        WaitTime,
        BadOutsideNumber,     // a character that does not belong in a dialled number
        BadAdditionalCommand, // a character outside printable ASCII
    };

    SendRequest(const CallSettings& settings, SharedState& state, Boxes& boxes);

    // True when the request was accepted and the shared state filled.
    bool run(const Input& input);
    // The check that refused the last run(), None when it was accepted.
    Refusal refusal() const { return m_refusal; }
    // True for a refusal of a stored setting rather than of the input.
    static bool isSettingRefusal(Refusal refusal);

    // The centre's telephone number: the text between the first "(" and
    // the first ")" of its list entry.
    static QString centreNumber(const QString& centreEntry);

    // The check of the stored texts the call puts into its command lines:
    // BadOutsideNumber, BadAdditionalCommand or None. The call repeats it
    // on what it loads, since another program may change the store
    // between the send button and the start button.
    static Refusal checkCommandTexts(const QString& outsideNumber,
                                     const std::array<QString, 2>& additionalCommands);
    // The error box's text for a refusal of checkCommandTexts().
    static QString commandTextRefusal(Refusal refusal);

private:
    bool refuse(Refusal refusal, const QString& text);

    const CallSettings& m_settings;
    SharedState& m_state;
    Boxes& m_boxes;
    Refusal m_refusal = Refusal::None;
};

} // namespace kelvaro
