// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "call/ModemPort.h"

#include <QList>
#include <functional>

namespace kelvaro {

// Passes everything to the port it wraps and keeps each command line the
// call wrote, with the time it was written and what the modem answered
// before the next one.
class RecordingPort : public ModemPort
{
public:
    struct Line
    {
        qint64 atMs = 0; // since the clock's start
        QString line;    // without its CR
        QString reply;   // as read, echo included
    };

    RecordingPort(ModemPort& inner, std::function<qint64()> elapsedMs);

    void setCommPort(qint16 number) override { m_inner.setCommPort(number); }
    void setSettings(const QString& settings) override { m_inner.setSettings(settings); }
    void open() override { m_inner.open(); }
    void close() override { m_inner.close(); }
    void discardInput() override { m_inner.discardInput(); }
    void write(const QString& text) override;
    QString readAll() override;
    void checkDevice() override { m_inner.checkDevice(); }
    bool isOpen() const override { return m_inner.isOpen(); }

    const QList<Line>& lines() const { return m_lines; }

private:
    ModemPort& m_inner;
    std::function<qint64()> m_elapsedMs;
    QString m_partial;
    QList<Line> m_lines;
};

} // namespace kelvaro
