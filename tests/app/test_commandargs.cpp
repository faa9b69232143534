// The command line read without a process: the files and the selection asked for,
// the arguments another process is started with, and the window started from them.

#include "app/commandline.h"
#include "base/messages.h"
#include "harness.h"

#include <QApplication>
#include <QtTest>

using namespace vorni;
using namespace vorni::test;

Q_DECLARE_METATYPE(CommandLine::Action)

class CommandArgsTest : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { QCOMPARE(QApplication::topLevelWidgets().size(), 0); }

    // --select START,LENGTH: editor positions (CR LF two characters) in the first file.
    void selection_data()
    {
        QTest::addColumn<QStringList>("arguments"); // after the program's name
        QTest::addColumn<CommandLine::Action>("action");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QStringList>("others");
        QTest::addColumn<qsizetype>("start"); // -1: no selection
        QTest::addColumn<qsizetype>("length");
        QTest::addColumn<QString>("error"); // standard error's text
        const auto row = [](const char *name, QStringList arguments, QString first, QStringList others, qsizetype start,
                            qsizetype length) {
            QTest::newRow(name) << arguments << CommandLine::Open << first << others << start << length << QString();
        };
        const auto refused = [](const char *name, QStringList arguments, QString value) {
            QTest::newRow(name) << arguments << CommandLine::Error << QString() << QStringList() << qsizetype(-1) << qsizetype(-1)
                                << messages::badSelection(value) + QLatin1Char('\n');
        };
        row("no option", {"a.htm"}, "a.htm", {}, -1, -1);
        row("before the file", {"--select", "18,3", "a.htm"}, "a.htm", {}, 18, 3);
        row("after the file", {"a.htm", "--select", "18,3"}, "a.htm", {}, 18, 3);
        row("joined by =", {"--select=0,12", "a.htm"}, "a.htm", {}, 0, 12);
        row("nothing selected, the caret placed", {"--select", "7,0", "a.htm"}, "a.htm", {}, 7, 0);
        row("further files get none", {"--select", "1,2", "a.htm", "b.htm"}, "a.htm", {"b.htm"}, 1, 2);
        row("a file named like an option after --", {"--select", "1,2", "--", "-x.htm"}, "-x.htm", {}, 1, 2);
        refused("one number", {"--select", "18", "a.htm"}, "18");
        refused("three numbers", {"--select", "1,2,3", "a.htm"}, "1,2,3");
        refused("a negative start", {"--select", "-1,2", "a.htm"}, "-1,2");
        refused("words", {"--select", "start,end", "a.htm"}, "start,end");
        refused("blanks", {"--select", " 1, 2", "a.htm"}, " 1, 2");
        refused("empty", {"--select=", "a.htm"}, "");
        // Qt's parser says so itself.
        QTest::newRow("no value") << QStringList{"--select"} << CommandLine::Error << QString() << QStringList() << qsizetype(-1)
                                  << qsizetype(-1) << QString();
    }
    void selection()
    {
        QFETCH(QStringList, arguments);
        QFETCH(CommandLine::Action, action);
        QFETCH(QString, first);
        QFETCH(QStringList, others);
        QFETCH(qsizetype, start);
        QFETCH(qsizetype, length);
        QFETCH(QString, error);
        const CommandLine c = parseCommandLine(QStringList{QStringLiteral("vorni")} + arguments);
        QCOMPARE(c.action, action);
        QCOMPARE(c.first, first);
        QCOMPARE(c.others, others);
        QCOMPARE(c.selection.has_value(), start >= 0);
        if (c.selection) {
            QCOMPARE(c.selection->start, start);
            QCOMPARE(c.selection->length, length);
        }
        if (action == CommandLine::Error)
            QVERIFY2(!c.output.isEmpty() && c.output.endsWith(error), qPrintable(c.output));
    }

    // What a new process is given reads back as the file and the selection.
    void argumentsToOpenReadBack_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<qsizetype>("start"); // -1: none
        QTest::addColumn<qsizetype>("length");
        QTest::newRow("a match") << "/site/sub/page.htm" << qsizetype(18) << qsizetype(3);
        QTest::newRow("no selection") << "/site/page.htm" << qsizetype(-1) << qsizetype(-1);
        QTest::newRow("a name like an option") << "-page.htm" << qsizetype(0) << qsizetype(5);
        QTest::newRow("blanks in the name") << "/my site/a page.htm" << qsizetype(2) << qsizetype(1);
    }
    void argumentsToOpenReadBack()
    {
        QFETCH(QString, path);
        QFETCH(qsizetype, start);
        QFETCH(qsizetype, length);
        const std::optional<CommandLine::Selection> selection =
            start < 0 ? std::nullopt : std::optional(CommandLine::Selection{start, length});
        const CommandLine c = parseCommandLine(QStringList{QStringLiteral("vorni")} + argumentsToOpen(path, selection));
        QCOMPARE(c.action, CommandLine::Open);
        QCOMPARE(c.first, path);
        QCOMPARE(c.others, QStringList());
        QCOMPARE(c.selection.has_value(), selection.has_value());
        if (selection) {
            QCOMPARE(c.selection->start, start);
            QCOMPARE(c.selection->length, length);
        }
    }

    // The window started from the command line selects in the file it opened; a
    // selection past the end stops there, and a file not opened selects nothing.
    void windowSelects_data()
    {
        QTest::addColumn<QString>("select");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<qsizetype>("caret");
        QTest::newRow("in the second line") << "13,3" << true << "旧住所" << qsizetype(16);
        QTest::newRow("caret only") << "13,0" << true << "" << qsizetype(13);
        QTest::newRow("past the end") << "20,100" << true << "\r\n" << qsizetype(22);
        QTest::newRow("start past the end") << "100,2" << true << "" << qsizetype(22);
        QTest::newRow("a new file") << "3,2" << false << "" << qsizetype(0);
    }
    void windowSelects()
    {
        QFETCH(QString, select);
        QFETCH(bool, exists);
        QFETCH(QString, selected);
        QFETCH(qsizetype, caret);
        Harness h;
        if (exists)
            h.writeFile(QStringLiteral("page.htm"), QStringLiteral("<p>a</p>\r\n<p>旧住所</p>\r\n").toUtf8());
        const QString path = h.path(QStringLiteral("page.htm"));
        startFromCommandLine(h.window(), parseCommandLine({QStringLiteral("vorni"), QStringLiteral("--select"), select, path}));
        QCOMPARE(h.window().mainModule().GetCurrentFileName(), path);
        QCOMPARE(h.fakes().messages->texts(), QStringList());
        QCOMPARE(h.editor().SelText(), selected);
        QCOMPARE(h.editor().caretPosition(), caret);
    }
};

QTEST_MAIN(CommandArgsTest)
#include "test_commandargs.moc"
