// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "call/ModemPort.h"

namespace kelvaro {

class VirtualClock;

// A modem that answers "OK" to every command line at once, on virtual
// time: with it a whole call runs in a moment and shows every line it
// would send, when it would send it. Nothing is opened.
class OkModemPort : public ModemPort
{
public:
    explicit OkModemPort(VirtualClock& clock);

    void setCommPort(qint16 number) override;
    void setSettings(const QString& settings) override;
    void open() override;
    void close() override;
    void discardInput() override;
    void write(const QString& text) override;
    QString readAll() override;
    void checkDevice() override {} // it never goes away
    bool isOpen() const override { return m_open; }

private:
    VirtualClock& m_clock;
    bool m_open = false;
    QString m_pending; // replies not read yet
};

} // namespace kelvaro
