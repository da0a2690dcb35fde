// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/ProgramStart.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QLibraryInfo>
#include <QList>
#include <QStringList>
#include <QTranslator>
#include <cstdio>
#include <cstdlib>

namespace kelvaro {

namespace {

constexpr int kNoDisplayStatus = 1;

void print(std::FILE* stream, const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

// Holds Qt's messages while the application opens its display, so that a
// failure is told in one line and a success loses none of them.
struct DisplayMessages
{
    struct Held
    {
        QtMsgType type;
        QByteArray category;
        QString message;
    };

    static inline QString program;
    static inline QList<Held> held;
    static inline QtMessageHandler previous = nullptr;

    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (type != QtFatalMsg) {
            held.append({type, QByteArray(context.category), message});
            return;
        }
        // Qt gives up on its platform plugins: the reason is what the
        // plugin said before ("could not connect to display :0").
        QString reason;
        for (const Held& line : std::as_const(held)) {
            if (!line.message.startsWith(QLatin1String("Could not load the Qt platform plugin")))
                reason = line.message;
        }
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") &&
            qEnvironmentVariableIsEmpty("DISPLAY") &&
            qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
            reason = QStringLiteral("neither DISPLAY nor WAYLAND_DISPLAY is set");
        else if (reason.isEmpty())
            reason = message.section(u'.', 0, 0);
        print(stderr, QStringLiteral("%1: no display: %2\n").arg(program, reason.trimmed()));
        // Qt would abort next; the program has done nothing yet.
        std::_Exit(kNoDisplayStatus);
    }

    static void replay()
    {
        for (const Held& line : std::as_const(held)) {
            const QMessageLogContext context(nullptr, 0, nullptr, line.category.constData());
            previous(line.type, context, line.message);
        }
        held.clear();
    }
};

} // namespace

std::optional<int> answerHelpOrVersion(int argc, char* argv[], const ProgramInfo& program)
{
    // The usual start, without arguments, costs nothing here.
    if (argc < 2)
        return std::nullopt;
    // An application without a display: the help's usage line names the
    // program as it was started.
    QCoreApplication core(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(program.description);
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    // Unknown arguments are no error: the programs have always ignored them.
    parser.parse(QCoreApplication::arguments());
    if (parser.isSet(version)) {
        print(stdout, program.name + u' ' + program.version + u'\n');
        return EXIT_SUCCESS;
    }
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        print(stdout, parser.helpText());
        return EXIT_SUCCESS;
    }
    return std::nullopt;
}

void useJapaneseQtTexts(QCoreApplication& app)
{
    auto* translator = new QTranslator(&app);
    if (translator->load(QStringLiteral("qtbase_ja"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

std::unique_ptr<QApplication> startApplication(int& argc, char* argv[], const ProgramInfo& program)
{
    DisplayMessages::program = program.name;
    DisplayMessages::previous = qInstallMessageHandler(&DisplayMessages::handle);
    auto app = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(DisplayMessages::previous);
    DisplayMessages::replay();
    useJapaneseQtTexts(*app);
    return app;
}

} // namespace kelvaro
