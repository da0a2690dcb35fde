// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/AnnouncedLabel.h"

#include "ui/AccessibleFactory.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace kelvaro {

namespace {

class AnnouncedLabelAccessible : public QAccessibleWidget
{
public:
    explicit AnnouncedLabelAccessible(AnnouncedLabel* label)
        : QAccessibleWidget(label, QAccessible::Notification)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        const QString own = QAccessibleWidget::text(t);
        // A name the base class finds, such as one set with setAccessibleName, wins; the label's
        // text stands in only when there is none.
        if (t == QAccessible::Name && own.isEmpty())
            return static_cast<const QLabel*>(widget())->text();
        return own;
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        return state;
    }
};

} // namespace

AnnouncedLabel::AnnouncedLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    // Done in the constructor so the factory is in place before a screen reader can ask about this
    // label; later labels find it already installed.
    installAccessibility();
}

void AnnouncedLabel::announce(const QString& text)
{
    if (text == this->text())
        return;
    setText(text); // QLabel tells of the new name
    // The text is set by now in any case. Only the event is skipped, when no accessibility client
    // is active or when a hidden label would be reported as shown.
    if (!QAccessible::isActive() || !isVisible())
        return;
    // Must follow setText: the name is read from the label when asked for, so an earlier event
    // could announce the old text.
    QAccessibleEvent shown(this, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}

void AnnouncedLabel::installAccessibility()
{
    installAccessibleFactory<AnnouncedLabel, AnnouncedLabelAccessible>();
}

} // namespace kelvaro
