// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace kelvaro {

enum class BoxIcon { None, Information, Exclamation, Question };
enum class BoxButtons { Ok, YesNo };

// Answers as the shared BoxAnswer holds them.
inline constexpr qint16 kAnswerOk = 1;
inline constexpr qint16 kAnswerYes = 6;
inline constexpr qint16 kAnswerNo = 7;

// Every message box of the system goes through this, so a test can answer
// boxes without a person and read back their titles and texts. Texts join
// lines with single carriage returns, as the system writes them.
class Boxes
{
public:
    virtual ~Boxes() = default;
    // Shows a modal box and returns kAnswerOk, kAnswerYes or kAnswerNo.
    // An empty title means the program's own title.
    virtual qint16 show(const QString& title, const QString& text, BoxIcon icon,
                        BoxButtons buttons) = 0;
};

} // namespace kelvaro
