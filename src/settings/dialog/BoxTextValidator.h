// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QValidator>

class QLineEdit;

namespace kelvaro {

// What the user may put into one of the dialog's text boxes, whichever way
// it comes: typed, pasted (Shift+Insert, the context menu, the selection)
// or dropped. Typed keys meet the box's key filter first; this refuses,
// whole and with the beep, a change that brings a character the filter
// would refuse, and without a beep one that makes the text longer than its
// limit, as a full box takes no more keys.
//
// A text the program puts into the box (show()) is taken whole, whatever it
// holds: QLineEdit's own maximum length would cut a longer stored value and
// write it back cut. The user may always shorten such a text.
class BoxTextValidator : public QValidator
{
    Q_OBJECT

public:
    using Allowed = bool (*)(QChar);
    static constexpr int kNoLimit = -1;

    // Becomes the box's validator.
    BoxTextValidator(QLineEdit* box, Allowed allowed, int maxLength = kNoLimit);

    // Puts a text into the box as the program does.
    void show(const QString& text);

    State validate(QString& input, int& pos) const override;

private:
    int refusedCharacters(const QString& text) const;

    QLineEdit* m_box;
    Allowed m_allowed;
    int m_maxLength;
    QString m_accepted; // the box's text before the change under test
    mutable bool m_refusedCharacter = false;
};

} // namespace kelvaro
