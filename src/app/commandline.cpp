#include "app/commandline.h"

#include "app/mainmodule.h"
#include "app/quon3.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>

namespace vorni {

CommandLine parseCommandLine(const QStringList &arguments)
{
    CommandLine result;
    const QString whole = commandLineText(arguments);
    if (!whole.isEmpty() && QFileInfo::exists(whole)) {
        result.first = whole;
        return result;
    }
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("手書きの HTML ページのためのエディタ"));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("ファイル"), QStringLiteral("開くファイル。2 つ目からは、それぞれ新しいウィンドウで開きます"),
                                 QStringLiteral("[ファイル...]"));
    if (!parser.parse(arguments.isEmpty() ? QStringList{QStringLiteral("vorni")} : arguments)) {
        result.action = CommandLine::Error;
        result.output = parser.errorText() + QLatin1Char('\n');
        return result;
    }
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        result.action = CommandLine::Help;
        result.output = parser.helpText();
        return result;
    }
    if (parser.isSet(version)) {
        result.action = CommandLine::Version;
        result.output = QCoreApplication::applicationName() + QLatin1Char(' ') + QCoreApplication::applicationVersion()
                        + QLatin1Char('\n');
        return result;
    }
    const QStringList files = parser.positionalArguments();
    if (!files.isEmpty()) {
        result.first = files.constFirst();
        result.others = files.mid(1);
    }
    return result;
}

QStringList withoutQtOptions(const QStringList &arguments)
{
    static const QStringList withValue{
        QStringLiteral("platform"), QStringLiteral("platformpluginpath"), QStringLiteral("platformtheme"),
        QStringLiteral("plugin"), QStringLiteral("qwindowgeometry"), QStringLiteral("qwindowicon"),
        QStringLiteral("qwindowtitle"), QStringLiteral("session"), QStringLiteral("style"),
        QStringLiteral("stylesheet"), QStringLiteral("qmljsdebugger"),
        // X11's
        QStringLiteral("display"), QStringLiteral("geometry"), QStringLiteral("icon"), QStringLiteral("title"),
        QStringLiteral("name"), QStringLiteral("visual")};
    static const QStringList joined{QStringLiteral("style="), QStringLiteral("stylesheet="), QStringLiteral("qmljsdebugger=")};
    static const QStringList flags{QStringLiteral("reverse"), QStringLiteral("widgetcount"), QStringLiteral("testability"),
                                   QStringLiteral("qdevel"), QStringLiteral("nograb"), QStringLiteral("dograb")};
    QStringList kept;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &arg = arguments[i];
        // The program's name first; Qt reads its options anywhere after it, "--" or not.
        if (i == 0 || !arg.startsWith(QLatin1Char('-'))) {
            kept << arg;
            continue;
        }
        const QString name = arg.mid(arg.startsWith(QLatin1String("--")) ? 2 : 1);
        if (withValue.contains(name))
            ++i;
        else if (!flags.contains(name)
                 && std::none_of(joined.cbegin(), joined.cend(), [&](const QString &j) { return name.startsWith(j); }))
            kept << arg;
    }
    return kept;
}

void startFromCommandLine(Quon3 &window, const CommandLine &commandLine)
{
    const QFileInfo file(commandLine.first);
    if (!commandLine.first.isEmpty() && !file.exists() && !file.isSymLink() && QFileInfo(file.absolutePath()).isDir())
        window.startupWithNewFile(commandLine.first);
    else
        window.startup(commandLine.first);
}

void launchOthers(const CommandLine &commandLine)
{
    // "--": a file name that begins with a dash is not read as an option.
    for (const QString &path : commandLine.others)
        QProcess::startDetached(QCoreApplication::applicationFilePath(), {QStringLiteral("--"), path});
}

} // namespace vorni
