// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QRect>
#include <QScreen>
#include <QWidget>

namespace kelvaro::test {

// The windows are laid out in twips; at 96 dpi a pixel is 15 twips.
inline constexpr int kTwipsPerPixelAt96Dpi = 15;

inline QRect pixelsAt96Dpi(int left, int top, int width, int height)
{
    const int t = kTwipsPerPixelAt96Dpi;
    return QRect(left / t, top / t, width / t, height / t);
}

// The screen the window is laid out for, in dots per inch.
inline qreal layoutDpi(const QWidget& window)
{
    return window.screen() ? window.screen()->logicalDotsPerInchY() : 0;
}

// What a frame, button, option, check box or label shows as its caption.
inline QString captionOf(const QWidget* widget)
{
    if (const auto* frame = qobject_cast<const QGroupBox*>(widget))
        return frame->title();
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        return button->text();
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        return label->text();
    return QString();
}

} // namespace kelvaro::test
