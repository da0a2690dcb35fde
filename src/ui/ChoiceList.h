// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QComboBox>

namespace kelvaro {

// A drop-down list (no typing) that tells when the user has settled on a
// choice. A choice picked from the open list, or set by the program, is
// settled at once. Arrow keys, letters and the wheel on the closed list only
// browse through the items: the choice they reach is settled when the user
// closes the list, moves the focus elsewhere in the window or presses Enter,
// and only when it differs from the last settled one.
class ChoiceList : public QComboBox
{
    Q_OBJECT

public:
    explicit ChoiceList(QWidget* parent = nullptr);

    void hidePopup() override;

signals:
    // Every change of the current item, the program's own included.
    void choiceChanged(int index);
    // Right after choiceChanged when the change is settled at once, or later.
    void choiceSettled(int index);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void indexChanged(int index);
    void settle();

    bool m_browsing = false;  // a key or the wheel on the closed list is being handled
    bool m_unsettled = false; // browsed to a choice not yet settled on
    int m_settled = -1;
};

} // namespace kelvaro
