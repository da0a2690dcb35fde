// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/dialog/BoxTextValidator.h"

#include "ui/Beep.h"

#include <QLineEdit>
#include <algorithm>

namespace kelvaro {

// Judges each edit of a line edit against the text the box held before it. The constructor makes
// this the box's validator and keeps m_accepted current through textChanged; validate() notes
// whether a forbidden character caused the refusal, and the inputRejected handler beeps only then.
BoxTextValidator::BoxTextValidator(QLineEdit* box, Allowed allowed, int maxLength)
    : QValidator(box), m_box(box), m_allowed(allowed), m_maxLength(maxLength),
      m_accepted(box->text())
{
    box->setValidator(this);
    connect(box, &QLineEdit::textChanged, this, [this](const QString& text) { m_accepted = text; });
    connect(box, &QLineEdit::inputRejected, this, [this] {
        if (m_refusedCharacter)
            systemBeep();
    });
}

void BoxTextValidator::show(const QString& text)
{
    // Set before setText(), so that a check made during that call compares the text with itself
    // and lets it pass.
    m_accepted = text;
    m_box->setText(text);
}

int BoxTextValidator::refusedCharacters(const QString& text) const
{
    return int(std::count_if(text.begin(), text.end(), [this](QChar c) { return !m_allowed(c); }));
}

QValidator::State BoxTextValidator::validate(QString& input, int&) const
{
    // Measured against the text before the change, so a stored text that
    // breaks the rules can still be shortened.
    m_refusedCharacter = refusedCharacters(input) > refusedCharacters(m_accepted);
    if (m_refusedCharacter)
        return Invalid;
    // With a limit of 2 and "12345" in the box, "1234" passes because it is shorter than before,
    // while "123456" is refused.
    if (m_maxLength != kNoLimit && input.size() > m_maxLength && input.size() > m_accepted.size())
        return Invalid;
    return Acceptable;
}

} // namespace kelvaro
