#include "app/commandline.h"
#include "app/quon3.h"
#include "recovery/recoverystore.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QTranslator>
#include <cstdio>

namespace {

// Help and version go to standard output, errors to standard error; no window opens.
int answer(const vorni::CommandLine &commandLine)
{
    std::FILE *stream = commandLine.action == vorni::CommandLine::Error ? stderr : stdout;
    std::fputs(commandLine.output.toLocal8Bit().constData(), stream);
    std::fflush(stream);
    return commandLine.action == vorni::CommandLine::Error ? 1 : 0;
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
    vorni::startFromCommandLine(window, commandLine);
    window.show();
    return app.exec();
}
