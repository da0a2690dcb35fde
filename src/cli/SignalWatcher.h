// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QObject>
#include <initializer_list>
#include <memory>

class QSocketNotifier;

namespace kelvaro {

// Catches the given signals while it lives and reports them from the event
// loop (a self-pipe read by a socket notifier): the handler itself only
// writes one byte, so everything else happens in ordinary code. One
// watcher at a time.
class SignalWatcher : public QObject
{
    Q_OBJECT

public:
    explicit SignalWatcher(std::initializer_list<int> signalNumbers, QObject* parent = nullptr);
    ~SignalWatcher() override;

    // The first signal caught, also one the event loop has not seen yet; 0 for none.
    static int caught();

    // Gives the signal its default action back and raises it, so the
    // parent sees death by that signal (a shell shows 128 + its number).
    [[noreturn]] static void dieBy(int signalNumber);

signals:
    void arrived(int signalNumber);

private:
    void readPipe();

    std::unique_ptr<QSocketNotifier> m_notifier;
    QList<int> m_signals;
    bool m_ok = false;
};

} // namespace kelvaro
