// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/dialog/TextLengthValidator.h"

namespace kelvaro {

TextLengthValidator::TextLengthValidator(int maxLength, QObject* parent)
    : QValidator(parent), m_maxLength(maxLength)
{
}

QValidator::State TextLengthValidator::validate(QString& input, int&) const
{
    // Never Intermediate, so an edit that would overrun is refused at once; a text of exactly
    // m_maxLength UTF-16 units still passes.
    return input.size() <= m_maxLength ? Acceptable : Invalid;
}

} // namespace kelvaro
