#include "app/backgroundload.h"
#include "app/commandline.h"
#include "app/quon3.h"
#include "recovery/recoverystore.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QTimer>
#include <QTranslator>
#include <cstdio>
#include <iostream>
#include <string>

namespace {

// A line for the process that runs the program.
void say(const char *line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

// Help and version go to standard output, errors to standard error; no window opens.
int answer(const vorni::CommandLine &commandLine)
{
    std::FILE *stream = commandLine.action == vorni::CommandLine::Error ? stderr : stdout;
    std::fputs(commandLine.output.toLocal8Bit().constData(), stream);
    std::fflush(stream);
    return commandLine.action == vorni::CommandLine::Error ? 1 : 0;
}

// With VORNI_TEST_LOAD_PAUSE set (by the tests that run the program), a file read in
// the background stops after its first screen: the program says "load paused" and
// goes on at the next line on its standard input; it says "load ended" once the
// window is no longer loading.
void pauseLoadsForTests(vorni::Quon3 &window)
{
    if (!qEnvironmentVariableIsSet("VORNI_TEST_LOAD_PAUSE"))
        return;
    vorni::BackgroundLoad &load = window.backgroundLoad();
    load.setPausePoint([](vorni::BackgroundLoad::Step step, qint64, qint64) {
        if (step != vorni::BackgroundLoad::Step::FirstScreen)
            return;
        say("load paused");
        std::string line;
        std::getline(std::cin, line);
    });
    QObject::connect(&load, &vorni::BackgroundLoad::finished, &load, [] { say("load ended"); });
}

} // namespace

int main(int argc, char *argv[])
{
    // No GL context shared between windows (Qt::AA_ShareOpenGLContexts): the application
    // object would make one at once and so load the GL driver (under software GL, Mesa
    // and LLVM, some 60 MB) into every start. The preview composes its page in memory
    // and needs none.
    QCoreApplication::setApplicationName(QStringLiteral("Vorni"));
    QCoreApplication::setOrganizationName(QStringLiteral("Vorni"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VORNI_VERSION));

    // --help, --version and a mistyped option need no display: they are answered
    // before the window system is asked for.
    QStringList rawArguments;
    for (int i = 0; i < argc; ++i)
        rawArguments << QString::fromLocal8Bit(argv[i]);
    // The program speaks Japanese whatever the locale: Qt's own buttons and texts too.
    QTranslator qtTranslator;
    const bool translated = qtTranslator.load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    {
        const vorni::CommandLine early = vorni::parseCommandLine(vorni::withoutQtOptions(rawArguments));
        if (early.action != vorni::CommandLine::Open) {
            QCoreApplication core(argc, argv);
            if (translated)
                core.installTranslator(&qtTranslator);
            return answer(vorni::parseCommandLine(vorni::withoutQtOptions(core.arguments())));
        }
    }

    QApplication app(argc, argv);
    // Drawn by Qt's SVG image plugin; without it the window system's default icon stays.
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/vorni.svg")));

    if (translated)
        app.installTranslator(&qtTranslator);

    // Qt has taken its own options (-platform, -style) out of the arguments by now.
    const vorni::CommandLine commandLine = vorni::parseCommandLine(app.arguments());
    if (commandLine.action != vorni::CommandLine::Open)
        return answer(commandLine);
    vorni::launchOthers(commandLine);

    vorni::Quon3 window(vorni::makeQtPlatform(), QCoreApplication::applicationDirPath());
    // Before the first document: startup offers what ended processes left unsaved.
    window.keepUnsavedWork(vorni::defaultRecoveryFolder());
    pauseLoadsForTests(window);
    // The window first, whatever the file: the questions about earlier runs and the
    // first document come once the event loop runs (a large file then comes in behind
    // its first screen).
    window.show();
    QTimer::singleShot(0, &window, [&window, commandLine] { vorni::startFromCommandLine(window, commandLine); });
    return app.exec();
}
