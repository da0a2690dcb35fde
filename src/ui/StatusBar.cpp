// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/StatusBar.h"

#include "ui/StatusBarAccessible.h"
#include "ui/Twips.h"

#include <QAccessible>
#include <QDateTime>
#include <QLocale>
#include <QPaintEvent>
#include <QPainter>
#include <chrono>
#include <qdrawutil.h>

namespace kelvaro {

namespace {

// Draws a row of sunken panels and keeps the date and time ones current with a single-shot timer.
// panelRect() gives both the painting and the partial repaints their place. Clock text is not
// stored: panelText() builds it on demand, in the format shownFormat() picks for the panel's
// width. Showing the bar starts the timer, each tick repaints the clock panels and sets the next
// wake-up, and hiding the bar stops it. Changed texts and enabled states are also reported to
// assistive technology while it is active.
constexpr int kPanelGap = 2;
constexpr int kTextIndent = 2;

QString timeFormat()
{
    return QLocale().timeFormat(QLocale::ShortFormat);
}

// Numeric forms, widest first, for a locale whose short format is wider
// than its panel.
const QStringList kCompactDates = {QStringLiteral("yyyy/MM/dd"), QStringLiteral("yy/MM/dd")};
// Has no seconds, so a panel that falls back to it needs waking just once a minute.
const QStringList kCompactTimes = {QStringLiteral("H:mm")};

} // namespace

StatusBar::StatusBar(const QList<Panel>& panels, QWidget* parent)
    : QWidget(parent), m_panels(panels)
{
    StatusBarAccessible::install();
    m_clock->setObjectName(QStringLiteral("clock"));
    m_clock->setSingleShot(true);
    // Qt's default coarse timer may be off by about 5 percent, some 3 s on a one-minute wait, and
    // could fire before the minute turns.
    m_clock->setTimerType(Qt::PreciseTimer);
    connect(m_clock, &QTimer::timeout, this, &StatusBar::clockTick);
}

void StatusBar::setPanelText(int panel, const QString& text)
{
    if (panel < 1 || panel > panelCount())
        return;
    Panel& p = m_panels[panel - 1];
    const QString before = p.text;
    p.text = text;
    update(panelRect(panel));
    // Clock panels store the text but never show it, so nothing is announced for them.
    if (p.style != PanelStyle::Text || before == text || !QAccessible::isActive())
        return;
    // The panel is a label to a screen reader: its name and its text change.
    QAccessibleEvent name(this, QAccessible::NameChanged);
    // Accessible children count from 0, panels from 1.
    name.setChild(panel - 1);
    QAccessible::updateAccessibility(&name);
    QAccessibleTextUpdateEvent textEvent(this, 0, before, text);
    textEvent.setChild(panel - 1);
    QAccessible::updateAccessibility(&textEvent);
}

void StatusBar::setPanelEnabled(int panel, bool enabled)
{
    if (panel < 1 || panel > panelCount())
        return;
    Panel& p = m_panels[panel - 1];
    const bool before = p.enabled;
    p.enabled = enabled;
    update(panelRect(panel));
    if (before == enabled || !QAccessible::isActive())
        return;
    QAccessible::State changed;
    // Marks which flag changed, not its new value; that is read from the panel's state().
    changed.disabled = true;
    QAccessibleStateChangeEvent event(this, changed);
    event.setChild(panel - 1);
    QAccessible::updateAccessibility(&event);
}

QString StatusBar::panelText(int panel) const
{
    if (panel < 1 || panel > panelCount())
        return {};
    const Panel& p = m_panels[panel - 1];
    switch (p.style) {
    case PanelStyle::Text:
        return p.text;
    case PanelStyle::Date:
        return QLocale().toString(QDate::currentDate(), shownFormat(panel));
    case PanelStyle::Time:
        return QLocale().toString(QTime::currentTime(), shownFormat(panel));
    }
    return {};
}

// Tries the formats in order and returns the first whose text for this moment fits, so the choice
// can change with the time: 9:59 may fit where 10:00 does not. The panel number is not checked
// here, and any style but Date is treated as a time.
QString StatusBar::shownFormat(int panel) const
{
    const Panel& p = m_panels[panel - 1];
    const QLocale locale;
    QStringList formats;
    if (p.style == PanelStyle::Date)
        formats = QStringList{locale.dateFormat(QLocale::ShortFormat)} + kCompactDates;
    else
        formats = QStringList{timeFormat()} + kCompactTimes;
    const QDateTime now = QDateTime::currentDateTime();
    for (const QString& format : formats) {
        const QString text = p.style == PanelStyle::Date ? locale.toString(now.date(), format)
                                                         : locale.toString(now.time(), format);
        if (fitsPanel(panel, text))
            return format;
    }
    // Nothing fits: the last compact form is used and paintEvent() clips it.
    return formats.last();
}

bool StatusBar::fitsPanel(int panel, const QString& text) const
{
    // One pixel tighter than the text rectangle in paintEvent(): a 100-pixel panel leaves 96 here
    // and 97 there.
    const int room = twipsToPixels(m_panels[panel - 1].widthTwips, this) - kTextIndent - 2;
    return fontMetrics().horizontalAdvance(text) <= room;
}

bool StatusBar::isPanelEnabled(int panel) const
{
    if (panel < 1 || panel > panelCount())
        return false;
    return m_panels[panel - 1].enabled;
}

QRect StatusBar::panelRect(int panel) const
{
    if (panel < 1 || panel > panelCount())
        return {};
    int left = 0;
    // Each width is converted on its own, as in sizeHint(), so the two agree; panels of 100 and 60
    // pixels start at 0 and 102.
    for (int i = 1; i < panel; ++i)
        left += twipsToPixels(m_panels[i - 1].widthTwips, this) + kPanelGap;
    const int width = twipsToPixels(m_panels[panel - 1].widthTwips, this);
    return QRect(left, kPanelGap, width, height() - kPanelGap);
}

QSize StatusBar::sizeHint() const
{
    int width = 0;
    for (const Panel& p : m_panels)
        width += twipsToPixels(p.widthTwips, this) + kPanelGap;
    // With a font 16 pixels high this is 22: the panel gets 20 below the top gap, and its text 18
    // inside the border.
    return QSize(width, fontMetrics().height() + 2 * kPanelGap + 2);
}

void StatusBar::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QPalette& pal = palette();
    for (int i = 1; i <= panelCount(); ++i) {
        const QRect rect = panelRect(i);
        if (!event->rect().intersects(rect))
            continue;
        qDrawShadePanel(&painter, rect, pal, true, 1);
        const QRect textRect = rect.adjusted(kTextIndent, 1, -1, -1);
        const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
        const QString text = panelText(i);
        painter.save();
        // Keeps overlong text and the relief's one-pixel shift off the border.
        painter.setClipRect(rect.adjusted(1, 1, -1, -1));
        if (m_panels[i - 1].enabled) {
            // The Active group keeps the text at full strength while the window is inactive.
            painter.setPen(pal.color(QPalette::Active, QPalette::WindowText));
            painter.drawText(textRect, flags, text);
        } else {
            // The classic dimmed look: a light relief under grey text, so a
            // disabled panel is plainly different, whatever the style's
            // disabled colour.
            painter.setPen(pal.color(QPalette::Light));
            painter.drawText(textRect.translated(1, 1), flags, text);
            painter.setPen(pal.color(QPalette::Dark));
            painter.drawText(textRect, flags, text);
        }
        painter.restore();
    }
}

void StatusBar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    scheduleClockTick();
}

void StatusBar::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_clock->stop();
}

bool StatusBar::hasClockPanel() const
{
    for (const Panel& p : m_panels) {
        if (p.style != PanelStyle::Text)
            return true;
    }
    return false;
}

bool StatusBar::showsSeconds() const
{
    for (int i = 1; i <= panelCount(); ++i) {
        if (m_panels[i - 1].style == PanelStyle::Time && shownFormat(i).contains(u's'))
            return true;
    }
    return false;
}

std::chrono::milliseconds StatusBar::untilShownTimeChanges(QTime now, bool seconds)
{
    // At 10:20:30.250 the next second is 750 ms away; without seconds, 29 whole seconds are added,
    // giving 29750 ms. The slack makes these 770 and 29770.
    qint64 msecs = 1000 - now.msec();
    if (!seconds)
        msecs += qint64(59 - now.second()) * 1000;
    return std::chrono::milliseconds(msecs) + kTickSlack;
}

void StatusBar::scheduleClockTick()
{
    if (!hasClockPanel())
        return;
    // Wake when a shown text can change: at the next second only when a
    // time panel shows seconds (the locale's format may hold them while the
    // panel, too narrow, shows the compact one), else at the next minute,
    // which also brings the next day.
    m_clock->start(untilShownTimeChanges(QTime::currentTime(), showsSeconds()));
}

void StatusBar::clockTick()
{
    for (int i = 1; i <= panelCount(); ++i) {
        if (m_panels[i - 1].style != PanelStyle::Text)
            update(panelRect(i));
    }
    // Computed from the current time again at each tick, so a late one does not push the later
    // ones back.
    scheduleClockTick();
}

} // namespace kelvaro
