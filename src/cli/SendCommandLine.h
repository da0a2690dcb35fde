// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/SendOptions.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

namespace kelvaro {

// The options of kelvaro-send, parsed and checked in one place: the one
// parser, with the options of the commands that have their own (the mail
// mode's) read into the same SendOptions.
class SendCommandLine
{
public:
    enum class Parsed { Run, Help, Version, Error };

    SendCommandLine();

    Parsed parse(const QStringList& arguments);
    const SendOptions& options() const { return m_options; }
    // Why parse() said Error, one line.
    QString error() const { return m_error; }
    // --help: the options, then the exit statuses.
    QString helpText() const;
    static QString exitStatusText();

private:
    bool check();
    bool checkSend();
    bool checkDevices(const QStringList& devices);
    bool fail(const QString& error);
    // The option's value when it was given once; fails when given more often.
    std::optional<QString> single(const QCommandLineOption& option);

    QCommandLineParser m_parser;
    QCommandLineOption m_to;
    QCommandLineOption m_centre;
    QCommandLineOption m_port;
    QCommandLineOption m_device;
    QCommandLineOption m_lineKind;
    QCommandLineOption m_waits;
    QCommandLineOption m_save;
    QCommandLineOption m_noHistory;
    QCommandLineOption m_log;
    QCommandLineOption m_quiet;
    QCommandLineOption m_json;
    QCommandLineOption m_dryRun;
    QCommandLineOption m_exact;
    QCommandLineOption m_fit;
    QCommandLineOption m_noFit;
    QCommandLineOption m_waitPort;
    QCommandLineOption m_rest;
    QCommandLineOption m_status;
    QCommandLineOption m_check;
    QCommandLineOption m_help;
    QCommandLineOption m_version;

    SendOptions m_options;
    QString m_error;
};

} // namespace kelvaro
