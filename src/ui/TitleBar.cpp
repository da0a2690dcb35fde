// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/TitleBar.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QToolButton>
#include <QWindow>

namespace kelvaro {

namespace {

// Puts a title bar inside a top-level window on Wayland: decorate() makes the window frameless,
// makes room at the top and lays the bar across it. From then on the bar watches its window
// through an event filter, so a resize widens it and moves the buttons, while a new title, icon or
// activation state repaints it. Measuring a title and painting it share the same two margin
// helpers and font, so both agree on the room there is. The buttons act on the window directly,
// and a left press elsewhere on the bar leaves the moving to the compositor.
constexpr int kHeight = 28;
constexpr int kMargin = 6;
constexpr int kIconSize = 16;
constexpr int kButtonSize = 22;
constexpr int kButtonGap = 2;

int buttonCount(TitleBar::Buttons buttons)
{
    return (buttons.testFlag(TitleBar::Minimise) ? 1 : 0) +
           (buttons.testFlag(TitleBar::Close) ? 1 : 0);
}

// Room left and right of the title: the icon on the left, the buttons on
// the right, each with its margins.
int leftOfTitle()
{
    // Comes to 28 pixels, also for a window without an icon, whose title then starts at the same
    // place.
    return kMargin + kIconSize + kMargin;
}

int rightOfTitle(TitleBar::Buttons buttons)
{
    const int n = buttonCount(buttons);
    // Gaps lie only between buttons, so two give 6 + 44 + 2 + 6 = 58 pixels, one gives 34, and
    // none leaves the 6-pixel margin alone.
    return kMargin + n * kButtonSize + (n > 0 ? (n - 1) * kButtonGap + kMargin : 0);
}

} // namespace

bool TitleBar::drawnByTheProgram()
{
    // Tests the prefix because Qt's Wayland plugins have several names, such as wayland and
    // wayland-egl.
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

QFont TitleBar::titleFont()
{
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    return font;
}

int TitleBar::barHeight()
{
    // The fixed 28 pixels hold until the font is taller than 20; a font 24 pixels high gives a bar
    // of 32.
    return std::max(kHeight, QFontMetrics(titleFont()).height() + 8);
}

int TitleBar::widthFor(const QString& title, Buttons buttons)
{
    return leftOfTitle() + QFontMetrics(titleFont()).horizontalAdvance(title) +
           rightOfTitle(buttons);
}

// Off Wayland, or for a child widget, the window is left untouched. Otherwise the change of flags
// hides a window that is already showing, so the caller has to show it afterwards. The bar is the
// window's child and is deleted with it.
TitleBar* TitleBar::decorate(QWidget* window, Buttons buttons)
{
    if (!drawnByTheProgram() || !window->isWindow())
        return nullptr;
    const QSize content = window->size();
    // Collected before the bar is made, since the bar is a direct child too and would be moved
    // down with the content.
    const QList<QWidget*> children =
        window->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    // Only the window's type is kept: Qt drops the frameless hint next to
    // any of the title-bar hints.
    window->setWindowFlags((window->windowFlags() & Qt::WindowType_Mask) | Qt::FramelessWindowHint);
    auto* bar = new TitleBar(window, buttons);
    const int height = barHeight();
    if (window->layout()) {
        QMargins margins = window->contentsMargins();
        margins.setTop(margins.top() + height);
        window->setContentsMargins(margins);
    } else {
        // Child windows such as dialogs are skipped: their position is on the screen, not inside
        // this window.
        for (QWidget* child : children) {
            if (!child->isWindow())
                child->move(child->x(), child->y() + height);
        }
        // A fixed size would refuse the added height, so the limits go before the resize. Content
        // of 300 by 200 under a 28-pixel bar makes a window of 300 by 228.
        window->setMinimumSize(0, 0);
        window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        window->resize(content.width(), content.height() + height);
    }
    bar->setGeometry(0, 0, window->width(), height);
    bar->raise();
    return bar;
}

TitleBar::TitleBar(QWidget* window, Buttons buttons)
    : QWidget(window), m_window(window), m_buttons(buttons)
{
    setObjectName(QStringLiteral("TitleBar"));
    setFocusPolicy(Qt::NoFocus);
    setFont(titleFont());
    setAccessibleName(window->windowTitle());
    const auto makeButton = [this](const char* name, const QString& spoken,
                                   QStyle::StandardPixmap icon) {
        auto* button = new QToolButton(this);
        button->setObjectName(QString::fromLatin1(name));
        button->setAccessibleName(spoken);
        button->setToolTip(spoken);
        button->setIcon(style()->standardIcon(icon, nullptr, this));
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->resize(kButtonSize, kButtonSize);
        return button;
    };
    if (buttons.testFlag(Minimise)) {
        m_minimise = makeButton("minimise", QStringLiteral("最小化"), QStyle::SP_TitleBarMinButton);
        connect(m_minimise, &QAbstractButton::clicked, window, &QWidget::showMinimized);
    }
    if (buttons.testFlag(Close)) {
        m_close = makeButton("close", QStringLiteral("閉じる"), QStyle::SP_TitleBarCloseButton);
        connect(m_close, &QAbstractButton::clicked, window, &QWidget::close);
    }
    window->installEventFilter(this);
    // The bar gets its real size only after this, in decorate(); the window's next resize event
    // places the buttons again.
    placeButtons();
}

bool TitleBar::titleFits() const
{
    // Uses the font the constructor took from titleFont(), so a window exactly widthFor() wide
    // passes.
    return QFontMetrics(font()).horizontalAdvance(m_window->windowTitle()) <= titleRect().width();
}

QRect TitleBar::titleRect() const
{
    // With both buttons a 300-pixel bar leaves 300 - 28 - 58 = 214 for the title. In a very narrow
    // window the width turns negative, and titleFits() is then false.
    return QRect(leftOfTitle(), 0, width() - leftOfTitle() - rightOfTitle(m_buttons), height());
}

void TitleBar::placeButtons()
{
    // Works from the right edge inwards: at 300 pixels wide, close goes to x = 272 and minimise to
    // 248. A button that was not made takes no room, so minimise alone moves to the edge.
    int right = width() - kMargin;
    const int top = (height() - kButtonSize) / 2;
    for (QAbstractButton* button : {m_close, m_minimise}) {
        if (!button)
            continue;
        button->move(right - kButtonSize, top);
        right -= kButtonSize + kButtonGap;
    }
}

bool TitleBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::Resize:
            // Across the window at whatever size the compositor gave it.
            setGeometry(0, 0, m_window->width(), height());
            placeButtons();
            break;
        case QEvent::WindowTitleChange:
            setAccessibleName(m_window->windowTitle());
            update();
            break;
        case QEvent::WindowIconChange:
        case QEvent::ActivationChange:
            update();
            break;
        default:
            break;
        }
    }
    // The base class filters nothing out, so the window still handles these events itself.
    return QWidget::eventFilter(watched, event);
}

void TitleBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const bool active = m_window->isActiveWindow();
    const QPalette& pal = palette();
    painter.fillRect(rect(), active ? pal.color(QPalette::Highlight) : pal.color(QPalette::Mid));
    painter.setPen(pal.color(QPalette::Dark));
    painter.drawLine(rect().bottomLeft(), rect().bottomRight());
    const QIcon icon = m_window->windowIcon();
    if (!icon.isNull())
        icon.paint(&painter, QRect(kMargin, (height() - kIconSize) / 2, kIconSize, kIconSize));
    painter.setPen(active ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::WindowText));
    painter.drawText(titleRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     m_window->windowTitle());
}

void TitleBar::mousePressEvent(QMouseEvent* event)
{
    // The compositor moves the window, as it does by its own title bars.
    if (event->button() == Qt::LeftButton && m_window->windowHandle())
        m_window->windowHandle()->startSystemMove();
    // Accepted for any button, so that a press on the bar does not go on to the window beneath.
    event->accept();
}

} // namespace kelvaro
