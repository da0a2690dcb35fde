// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/FrameLook.h"

#include <QApplication>
#include <QGroupBox>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOptionGroupBox>
#include <algorithm>

namespace kelvaro {

namespace {

// The application's style, with a frame's border drawn through the middle of
// its caption, 1 px in the palette's mid colour with rounded corners, and
// the caption 6 px in from the border with 2 px either side. A proxy style
// rather than a style sheet: a sheet makes Qt match its rules for every
// control of the window as it is shown and painted, which cost the main
// window a tenth of its start-up.
class FrameStyle : public QProxyStyle
{
public:
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                         const QWidget* widget) const override
    {
        const auto* frame = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
        if (control != CC_GroupBox || !frame)
            return QProxyStyle::subControlRect(control, option, part, widget);
        const int captionHeight = frame->text.isEmpty() ? 0 : frame->fontMetrics.height();
        switch (part) {
        case SC_GroupBoxFrame:
            return frame->rect.adjusted(0, captionHeight / 2, 0, 0);
        case SC_GroupBoxLabel: {
            const QSize text = frame->fontMetrics.size(Qt::TextShowMnemonic, frame->text);
            return {kCaptionLeft, 0, text.width() + 2 * kCaptionPadding, captionHeight};
        }
        case SC_GroupBoxContents:
            return frame->rect.adjusted(1, std::max(captionHeight, 1), -1, -1);
        default:
            return QProxyStyle::subControlRect(control, option, part, widget);
        }
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget) const override
    {
        const auto* frame = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
        if (control != CC_GroupBox || !frame) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        const QRect caption = subControlRect(control, option, SC_GroupBoxLabel, widget);
        painter->save();
        if (frame->subControls & SC_GroupBoxFrame) {
            QRegion outside(frame->rect);
            if (!frame->text.isEmpty())
                outside -= caption;
            painter->setClipRegion(outside);
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(frame->palette.color(QPalette::Mid));
            painter->setBrush(Qt::NoBrush);
            const QRectF border = subControlRect(control, option, SC_GroupBoxFrame, widget);
            painter->drawRoundedRect(border.adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius,
                                     kCornerRadius);
            painter->setClipping(false);
        }
        if ((frame->subControls & SC_GroupBoxLabel) && !frame->text.isEmpty()) {
            drawItemText(painter, caption.adjusted(kCaptionPadding, 0, -kCaptionPadding, 0),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, frame->palette,
                         frame->state & State_Enabled, frame->text, QPalette::WindowText);
        }
        painter->restore();
    }

private:
    static constexpr int kCaptionLeft = 6;
    static constexpr int kCaptionPadding = 2;
    static constexpr qreal kCornerRadius = 2;
};

QStyle* frameStyle()
{
    // One for the application, gone with it.
    static QPointer<FrameStyle> style;
    if (!style) {
        style = new FrameStyle;
        style->setParent(QCoreApplication::instance());
    }
    return style;
}

} // namespace

void applyFrameLook(QWidget* window)
{
    for (QGroupBox* frame : window->findChildren<QGroupBox*>())
        frame->setStyle(frameStyle());
}

} // namespace kelvaro
