// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/StatusBarAccessible.h"

#include "ui/AccessibleFactory.h"
#include "ui/StatusBar.h"

#include <QPointer>
#include <QWidget>

namespace kelvaro {

namespace {

// One panel: a label, read through its name and a text interface.
class PanelAccessible : public QAccessibleInterface, public QAccessibleTextInterface
{
public:
    PanelAccessible(StatusBar* bar, int panel) : m_bar(bar), m_panel(panel) {}

    // Turns false once the bar is deleted, since a reader may still hold this object; the methods
    // that need the bar test the pointer first.
    bool isValid() const override { return !m_bar.isNull(); }
    // A panel is no QObject, so Qt cannot tie this interface's life to one; StatusBarAccessible
    // registers it by hand and deletes it by id.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_bar ? m_bar->window()->windowHandle() : nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override
    {
        return m_bar ? QAccessible::queryAccessibleInterface(m_bar.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name ? shown() : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        if (!m_bar)
            return {};
        // In the bar's own coordinates, while assistive technology expects those of the screen.
        const QRect local = m_bar->panelRect(m_panel);
        return QRect(m_bar->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override { return QAccessible::StaticText; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.readOnly = true;
        if (!m_bar)
            return state;
        state.disabled = !m_bar->isPanelEnabled(m_panel);
        state.invisible = !m_bar->isVisible();
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast must come before the conversion to void*: with two base classes, the text
        // interface lies at another address than the object itself.
        return type == QAccessible::TextInterface ? static_cast<QAccessibleTextInterface*>(this)
                                                  : nullptr;
    }

    // QAccessibleTextInterface: plain text without a caret or a selection.
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int start, int end) const override
    {
        // Read once, so that length and slice come from one string even if a time panel changes
        // meanwhile. A negative end means the end of the text: on "Ready", 2 and -1 give "ady",
        // while 3 and 1 give an empty string because end is raised to start.
        const QString all = shown();
        start = std::clamp(start, 0, int(all.size()));
        end = end < 0 ? int(all.size()) : std::clamp(end, start, int(all.size()));
        return all.mid(start, end - start);
    }
    int characterCount() const override { return int(shown().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* start, int* end) const override
    {
        *start = *end = offset;
        return {};
    }

private:
    // Date and time panels are formatted afresh on each call, so successive answers may differ.
    QString shown() const { return m_bar ? m_bar->panelText(m_panel) : QString(); }

    QPointer<StatusBar> m_bar;
    int m_panel;
};

} // namespace

StatusBarAccessible::StatusBarAccessible(StatusBar* bar)
    : QAccessibleWidget(bar, QAccessible::StatusBar)
{
}

StatusBarAccessible::~StatusBarAccessible()
{
    for (QAccessible::Id id : std::as_const(m_panels)) {
        // 0 marks a panel that was never asked for.
        if (id != 0)
            QAccessible::deleteAccessibleInterface(id);
    }
}

StatusBar* StatusBarAccessible::bar() const
{
    // The cast holds because the constructor accepts only a StatusBar.
    return static_cast<StatusBar*>(widget());
}

int StatusBarAccessible::childCount() const
{
    return bar()->panelCount();
}

QAccessibleInterface* StatusBarAccessible::child(int index) const
{
    if (index < 0 || index >= childCount())
        return nullptr;
    // Gives every panel a slot before the index is used; 0 in it means that no interface is
    // registered yet.
    m_panels.resize(childCount());
    // Made once and kept, so a screen reader meets the same object again.
    if (m_panels[index] == 0)
        m_panels[index] =
            QAccessible::registerAccessibleInterface(new PanelAccessible(bar(), index + 1));
    return QAccessible::accessibleInterface(m_panels[index]);
}

// Compares pointers, which works because child() hands back the same object each time; on the way
// it creates the panels not yet asked for.
int StatusBarAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    for (int i = 0; i < childCount(); ++i) {
        if (this->child(i) == child)
            return i;
    }
    return -1;
}

QAccessibleInterface* StatusBarAccessible::childAt(int x, int y) const
{
    const QPoint local = bar()->mapFromGlobal(QPoint(x, y));
    for (int i = 0; i < childCount(); ++i) {
        // The 2-pixel gaps between and above the panels belong to none of them, so a point there
        // gives null.
        if (bar()->panelRect(i + 1).contains(local))
            return child(i);
    }
    return nullptr;
}

// Called from the StatusBar constructor, so the factory is in place before anyone can ask for that
// bar's interface.
void StatusBarAccessible::install()
{
    installAccessibleFactory<StatusBar, StatusBarAccessible>();
}

} // namespace kelvaro
