// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QValidator>

namespace kelvaro {

// Limits what the user types or pastes to a number of characters, while a
// text the program puts into the box is shown whole (QLineEdit's own
// maximum length would cut a longer stored value and write it back cut).
class TextLengthValidator : public QValidator
{
    Q_OBJECT

public:
    TextLengthValidator(int maxLength, QObject* parent);

    State validate(QString& input, int& pos) const override;
    int maxLength() const { return m_maxLength; }

private:
    int m_maxLength;
};

} // namespace kelvaro
