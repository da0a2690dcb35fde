// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAccessible>
#include <QAccessibleWidget>
#include <QList>

namespace kelvaro {

class StatusBar;

// What a screen reader sees of a StatusBar: a status bar whose children
// are its panels, each a label with the text the panel shows and dimmed
// (disabled) while the panel is. The bar draws its panels itself, so Qt
// alone would offer a nameless, empty filler.
class StatusBarAccessible : public QAccessibleWidget
{
public:
    explicit StatusBarAccessible(StatusBar* bar);
    ~StatusBarAccessible() override;

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;

    // Makes Qt use this interface for every StatusBar; done by the first bar.
    static void install();

private:
    StatusBar* bar() const;

    mutable QList<QAccessible::Id> m_panels;
};

} // namespace kelvaro
