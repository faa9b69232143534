#include "app/commandline.h"

#include "app/mainmodule.h"
#include "app/quon3.h"
#include "base/messages.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>

namespace vorni {

namespace {

// Columns as a terminal shows the text: an East Asian wide or full-width character
// takes two, half-width kana one.
int displayWidth(const QString &text)
{
    int width = 0;
    for (const char32_t c : text.toUcs4()) {
        const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF && c != 0x303F)
                          || (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F)
                          || (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
        width += wide ? 2 : 1;
    }
    return width;
}

struct HelpEntry
{
    QString name;
    QString description;
};

// Qt's own help speaks English for its options and lines the descriptions up by
// characters, which a terminal shows out of line where the names are Japanese.
QString helpText(const QString &program, const QList<HelpEntry> &options, const QList<HelpEntry> &arguments)
{
    int column = 0;
    for (const QList<HelpEntry> *list : {&options, &arguments})
        for (const HelpEntry &e : *list)
            column = std::max(column, displayWidth(e.name));
    const auto lines = [column](const QList<HelpEntry> &entries) {
        QString text;
        for (const HelpEntry &e : entries)
            text += QStringLiteral("  ") + e.name + QString(column - displayWidth(e.name) + 2, QLatin1Char(' '))
                    + e.description + QLatin1Char('\n');
        return text;
    };
    return QStringLiteral("使い方: %1 [オプション] [ファイル...]\n").arg(program) + QStringLiteral("手書きの HTML ページのためのエディタ\n\n")
           + QStringLiteral("オプション:\n") + lines(options) + QStringLiteral("\n引数:\n") + lines(arguments);
}

} // namespace

CommandLine parseCommandLine(const QStringList &arguments)
{
    CommandLine result;
    const QString whole = commandLineText(arguments);
    if (!whole.isEmpty() && QFileInfo::exists(whole)) {
        result.first = whole;
        return result;
    }
    const QList<HelpEntry> optionHelp{
        {QStringLiteral("-h, --help"), QStringLiteral("この説明を表示する。")},
        {QStringLiteral("-v, --version"), QStringLiteral("バージョン情報を表示する。")},
        {QStringLiteral("--select 開始位置,長さ"), QStringLiteral("最初のファイルで、開始位置 (0 から、改行は 2 文字) から長さの文字を選択する。")}};
    const QList<HelpEntry> argumentHelp{
        {QStringLiteral("ファイル"), QStringLiteral("開くファイル。2 つ目からは、それぞれ新しいウィンドウで開きます")}};
    QCommandLineParser parser;
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, optionHelp[0].description);
    // Qt's name for the help with its own options, kept as the same help.
    QCommandLineOption helpAll(QStringLiteral("help-all"), optionHelp[0].description);
    helpAll.setFlags(QCommandLineOption::HiddenFromHelp);
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")}, optionHelp[1].description);
    const QCommandLineOption select(QStringLiteral("select"), optionHelp[2].description, QStringLiteral("開始位置,長さ"));
    parser.addOptions({help, helpAll, version, select});
    const QStringList given = arguments.isEmpty() ? QStringList{QStringLiteral("vorni")} : arguments;
    if (!parser.parse(given)) {
        result.action = CommandLine::Error;
        result.output = parser.errorText() + QLatin1Char('\n');
        return result;
    }
    if (parser.isSet(help) || parser.isSet(helpAll)) {
        result.action = CommandLine::Help;
        result.output = helpText(given.constFirst(), optionHelp, argumentHelp);
        return result;
    }
    if (parser.isSet(version)) {
        result.action = CommandLine::Version;
        result.output = QCoreApplication::applicationName() + QLatin1Char(' ') + QCoreApplication::applicationVersion()
                        + QLatin1Char('\n');
        return result;
    }
    if (parser.isSet(select)) {
        static const QRegularExpression numbers(QStringLiteral("^([0-9]{1,15}),([0-9]{1,15})$"));
        const QString value = parser.value(select);
        const QRegularExpressionMatch m = numbers.match(value);
        if (!m.hasMatch()) {
            result.action = CommandLine::Error;
            result.output = messages::badSelection(value) + QLatin1Char('\n');
            return result;
        }
        result.selection = CommandLine::Selection{m.captured(1).toLongLong(), m.captured(2).toLongLong()};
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

QStringList argumentsToOpen(const QString &path, std::optional<CommandLine::Selection> selection)
{
    QStringList arguments;
    if (selection)
        arguments << QStringLiteral("--select") << QStringLiteral("%1,%2").arg(selection->start).arg(selection->length);
    // "--": a file name that begins with a dash is not read as an option.
    return arguments << QStringLiteral("--") << path;
}

void startFromCommandLine(Quon3 &window, const CommandLine &commandLine)
{
    const QFileInfo file(commandLine.first);
    if (!commandLine.first.isEmpty() && !file.exists() && !file.isSymLink() && QFileInfo(file.absolutePath()).isDir()) {
        window.startupWithNewFile(commandLine.first);
        return;
    }
    window.startup(commandLine.first);
    if (!commandLine.selection || commandLine.first.isEmpty())
        return;
    // A large file is still coming in: the selection is made in the whole text.
    window.whenDocumentIn([&window, first = commandLine.first, selection = *commandLine.selection] {
        if (window.mainModule().GetCurrentFileName() != first)
            return;
        EditorControl &editor = window.editor();
        const qsizetype start = std::min(selection.start, editor.TextLength());
        editor.setSelStart(start);
        editor.setSelLength(std::min(selection.length, editor.TextLength() - start));
    });
}

void launchOthers(const CommandLine &commandLine)
{
    for (const QString &path : commandLine.others)
        QProcess::startDetached(QCoreApplication::applicationFilePath(), argumentsToOpen(path, std::nullopt));
}

} // namespace vorni
