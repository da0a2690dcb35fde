// SPDX-License-Identifier: GPL-3.0-or-later
#include "InputFigures.h"

#include "Median.h"
#include "Say.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Measures a command-line program on four large inputs for time, peak memory and whether it took
// all its input. measureLargeInputs makes each input once and calls runOnce for every run. runOnce
// starts this same executable in its --memory-probe mode, writes the input into one pipe and reads
// a one-line report from another. In that second process isMemoryProbe has to hold before
// runMemoryProbe is called; it forks the measured program, which inherits the input pipe, and
// prints the peak and exit status that wait4 gives.
extern char** environ;

namespace kelvaro::bench {

namespace {

constexpr qsizetype kInputBytes = 50 * 1024 * 1024;
constexpr double kGoalSeconds = 1.0;
constexpr double kGoalMegabytes = 64.0;

// Appends whole pieces until at least `bytes` are there, so the result can run over by less than
// one piece. The piece must not be empty, or the loop would not end.
QByteArray repeated(const QByteArray& piece, qsizetype bytes)
{
    QByteArray all;
    // Room for the overshoot of the last piece too, so the buffer is not moved while it grows.
    all.reserve(bytes + piece.size());
    while (all.size() < bytes)
        all += piece;
    return all;
}

struct Input
{
    QString what;
    QStringList arguments;
    std::function<QByteArray()> bytes; // made when measured, one at a time
};

std::vector<Input> inputs()
{
    const QStringList mail{QStringLiteral("--mail"), QStringLiteral("--sender"),
                           QStringLiteral("ops@example.org")};
    const QByteArray word =
        "=?UTF-8?B?RElTSyBGVUxMIE9OIERCMiBESVNLIEZVTEwgT04gREIyIERJU0sgRlVMTA==?=";
    const QByteArray header = "X-Trace: hop-through-relay.example.org, id 0123456789\r\n";
    return {
        {QStringLiteral("mail, one-line body"), mail,
         [] { return "Subject:\r\n\r\n" + repeated("DISK FULL ", kInputBytes) + "\r\n"; }},
        {QStringLiteral("mail, folded Subject"), mail,
         [word] {
             // Each repeat opens with CR, LF and a space, which makes it a continuation line of
             // the one Subject header and not a header of its own.
             return "Subject: " + word + repeated("\r\n " + word, kInputBytes) + "\r\n\r\nbody\r\n";
         }},
        {QStringLiteral("mail, 1,000,000 headers"), mail,
         [header] {
             // The byte count is an exact multiple of the piece, which gives exactly 1,000,000
             // headers: 55 bytes each, 55,000,000 in all, printed as 52.5 MB.
             return "Subject: TEST\r\n" + repeated(header, header.size() * 1000000) +
                    "\r\nbody\r\n";
         }},
        {QStringLiteral("standard input, text"),
         {QStringLiteral("-")},
         [] { return repeated("DISK FULL ", kInputBytes); }},
    };
}

struct Figures
{
    double seconds = 0;
    double megabytes = 0; // peak resident
    int status = -1;
    bool readAll = false;
};

// One timed run. Empty means the run could not be made or reported; a program that ran and failed
// still gives figures, with its exit code in `status`.
std::optional<Figures> runOnce(const QString& probe, const QString& program,
                               const QStringList& options, const QByteArray& input,
                               const QTemporaryDir& home)
{
    QList<QByteArray> arguments{QFile::encodeName(probe),
                                "--memory-probe",
                                QFile::encodeName(program),
                                "--dry-run",
                                "--to",
                                "0312345678"};
    for (const QString& option : options)
        arguments << option.toLocal8Bit();
    std::vector<char*> argv;
    // The pointers lead into the byte arrays' own buffers, so the list must stay unchanged until
    // the spawn is done.
    for (QByteArray& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    QList<QByteArray> environment{
        "XDG_CONFIG_HOME=" + QFile::encodeName(home.filePath(QStringLiteral("config"))),
        "XDG_DATA_HOME=" + QFile::encodeName(home.filePath(QStringLiteral("data")))};
    // The two folders set above replace the inherited ones; copying those as well would leave each
    // name in the environment twice.
    for (char** entry = environ; *entry; ++entry) {
        const QByteArray variable(*entry);
        if (!variable.startsWith("XDG_CONFIG_HOME=") && !variable.startsWith("XDG_DATA_HOME="))
            environment << variable;
    }
    std::vector<char*> envp;
    for (QByteArray& variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    int in[2];
    int out[2];
    // Close-on-exec keeps the child from inheriting the write end of its own input, which would
    // keep it from ever seeing the end. The copies dup2 makes below do not carry the flag.
    if (::pipe2(in, O_CLOEXEC) != 0)
        return std::nullopt;
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        return std::nullopt;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const auto started = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(in[1]);
        ::close(out[0]);
        return std::nullopt;
    }
    // As the mail system writes it: all of it, unless the reader goes.
    Figures figures;
    qsizetype written = 0;
    while (written < input.size()) {
        // A pipe takes only part of a large input at a time, so the loop goes on from `written`. A
        // reader that has gone gives EPIPE, which ends the loop with `written` short.
        const ssize_t n =
            ::write(in[1], input.constData() + written, size_t(input.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += n;
    }
    ::close(in[1]);
    char report[64] = {};
    // Read only after the whole input is written; the report is one short line, which the pipe
    // holds meanwhile.
    const ssize_t got = ::read(out[0], report, sizeof report - 1);
    ::close(out[0]);
    int status = 0;
    // waitpid stands first so that the child is reaped even when no report came.
    if (::waitpid(pid, &status, 0) != pid || got <= 0)
        return std::nullopt;
    figures.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    long maxrss = 0;
    if (std::sscanf(report, "%ld %d", &maxrss, &figures.status) != 2)
        return std::nullopt;
    // Linux gives ru_maxrss in units of 1024 bytes: 65536 becomes 64.0.
    figures.megabytes = double(maxrss) / 1024.0;
    figures.readAll = written == input.size();
    return figures;
}

} // namespace

int measureLargeInputs(const QString& program, int runs)
{
    // A reader that stops early must show as such, not kill the benchmark.
    std::signal(SIGPIPE, SIG_IGN);
    QTemporaryDir home;
    if (!home.isValid())
        return 2;
    say(QStringLiteral("kelvaro-send --dry-run on inputs of 50 MB through a pipe, %1 runs each "
                       "(goal under %2 s and under %3 MB resident):")
            .arg(runs)
            .arg(kGoalSeconds)
            .arg(kGoalMegabytes));
    const QString probe = QCoreApplication::applicationFilePath();
    for (const Input& input : inputs()) {
        // Made outside the timed part and released before the next input is built.
        const QByteArray bytes = input.bytes();
        std::vector<double> seconds;
        Figures worst;
        for (int i = 0; i < runs; ++i) {
            const std::optional<Figures> figures =
                runOnce(probe, program, input.arguments, bytes, home);
            if (!figures) {
                say(QStringLiteral("  %1: kelvaro-send could not be run").arg(input.what));
                return 1;
            }
            seconds.push_back(figures->seconds);
            // Starting from 0 MB, the first run always replaces the empty figures. The exit code
            // and the read-to-end note printed below belong to the run with the highest peak.
            if (figures->megabytes >= worst.megabytes)
                worst = *figures;
        }
        say(QStringLiteral("  %1 (%2 MB): %3 s median, %4 MB peak resident at most, exit %5, "
                           "%6")
                .arg(input.what)
                .arg(double(bytes.size()) / (1024 * 1024), 0, 'f', 1)
                .arg(median(seconds), 0, 'f', 3)
                .arg(worst.megabytes, 0, 'f', 1)
                .arg(worst.status)
                .arg(worst.readAll ? QStringLiteral("read to its end")
                                   : QStringLiteral("NOT read to its end (broken pipe)")));
    }
    return 0;
}

bool isMemoryProbe(int argc, char* argv[])
{
    return argc >= 3 && std::strcmp(argv[1], "--memory-probe") == 0;
}

int runMemoryProbe(int, char* argv[])
{
    // Forked from this small, fresh process, the program's peak is its own.
    const pid_t pid = ::fork();
    if (pid < 0)
        return 2;
    if (pid == 0) {
        // Only the report may reach the pipe on standard output, so the program's own output is
        // dropped. If it cannot be executed, the child ends with 127.
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::execv(argv[2], argv + 2);
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid)
        return 2;
    // An end by signal is reported as a shell does it: signal 9 gives 137.
    std::printf("%ld %d\n", usage.ru_maxrss,
                WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    return 0;
}

} // namespace kelvaro::bench
