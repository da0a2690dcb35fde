// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QTime>
#include <QTimer>
#include <QWidget>
#include <chrono>

namespace kelvaro {

// A status bar with a fixed list of panels, numbered from 1 at the left.
// Text panels show their text, dimmed while disabled; date and time panels
// show the current date and time in the locale's short formats (a compact
// numeric form when that would not fit) and keep themselves current.
class StatusBar : public QWidget
{
    Q_OBJECT

public:
    enum class PanelStyle { Text, Date, Time };

    struct Panel
    {
        int widthTwips = 0;
        PanelStyle style = PanelStyle::Text;
        QString text;
        bool enabled = true;
    };

    explicit StatusBar(const QList<Panel>& panels, QWidget* parent = nullptr);

    int panelCount() const { return int(m_panels.size()); }
    // Panel numbers outside 1..panelCount() are ignored. Both only schedule
    // a repaint, so the change shows at the next pass of the event loop,
    // also one that a running call yields to.
    void setPanelText(int panel, const QString& text);
    void setPanelEnabled(int panel, bool enabled);

    // What the panel shows now: its text, or the current date or time.
    QString panelText(int panel) const;
    bool isPanelEnabled(int panel) const;
    QRect panelRect(int panel) const;

    QSize sizeHint() const override;

    // How long from `now` until a time shown with or without seconds
    // changes, a little after the boundary so the new second or minute is
    // shown.
    static std::chrono::milliseconds untilShownTimeChanges(QTime now, bool seconds);
    static constexpr std::chrono::milliseconds kTickSlack{20};

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    bool fitsPanel(int panel, const QString& text) const;
    // The date or time format a clock panel shows now: the locale's short
    // one, or a compact one when that does not fit.
    QString shownFormat(int panel) const;
    bool showsSeconds() const;
    bool hasClockPanel() const;
    void scheduleClockTick();
    void clockTick();

    QList<Panel> m_panels;
    // Wakes the bar only when a shown date or time changes.
    QTimer* m_clock = new QTimer(this);
};

} // namespace kelvaro
