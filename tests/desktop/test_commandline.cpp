#include "launch.h"

#include <QRegularExpression>
#include <QtTest>
#include <clocale>
#include <cwchar>

using namespace vorni::test;

class CommandLineTest : public QObject
{
    Q_OBJECT
private slots:
    // Help and version are answered on standard output, a mistyped option on standard
    // error, without a window: not even a display is needed. Platform "": none named.
    void answersWithoutAWindow_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("platform");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out"); // a line standard output must hold
        QTest::addColumn<QString>("err"); // "" when standard error must stay empty; an error's whole text
        QTest::newRow("--help") << QStringList{"--help"} << "xcb" << 0 << "  -h, --help" << "";
        QTest::newRow("-h") << QStringList{"-h"} << "xcb" << 0 << "  -v, --version" << "";
        QTest::newRow("--help lists the files") << QStringList{"--help"} << "xcb" << 0 << "[ファイル...]" << "";
        QTest::newRow("--version") << QStringList{"--version"} << "xcb" << 0 << "Vorni " VORNI_VERSION << "";
        QTest::newRow("-v with a file") << QStringList{"-v", "a.htm"} << "xcb" << 0 << "Vorni " VORNI_VERSION << "";
        QTest::newRow("after a Qt option") << QStringList{"-platform", "offscreen", "--version"} << "offscreen" << 0
                                           << "Vorni " VORNI_VERSION << "";
        QTest::newRow("unknown option") << QStringList{"--frobnicate"} << "offscreen" << 1 << "" << "'frobnicate' は未知のオプションです。";
        QTest::newRow("unknown option, no platform named") << QStringList{"--frobnicate"} << "" << 1 << ""
                                                           << "'frobnicate' は未知のオプションです。";
        QTest::newRow("unknown option on X11") << QStringList{"--frobnicate", "a.htm"} << "xcb" << 1 << ""
                                               << "'frobnicate' は未知のオプションです。";
        QTest::newRow("unknown short option after Qt's") << QStringList{"-platform", "xcb", "-style", "fusion", "-x"} << ""
                                                         << 1 << "" << "'x' は未知のオプションです。";
        QTest::newRow("help after Qt's options") << QStringList{"-reverse", "-style=fusion", "--display", ":9", "--help"} << ""
                                                 << 0 << "  -v, --version" << "";
    }
    void answersWithoutAWindow()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, platform);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);
        Installed vorni;
        QProcess p;
        vorni.prepare(p, arguments, platform);
        QProcessEnvironment env = p.processEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        if (platform.isEmpty())
            env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        p.setProcessEnvironment(env);
        p.start();
        QVERIFY(p.waitForStarted());
        if (!p.waitForFinished(20000)) {
            p.kill();
            p.waitForFinished();
            QFAIL("the program did not end: it is running a window");
        }
        const QString stdOut = QString::fromLocal8Bit(p.readAllStandardOutput());
        const QString stdErr = QString::fromLocal8Bit(p.readAllStandardError());
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QVERIFY2(p.exitCode() == exitCode, qPrintable(stdErr));
        if (out.isEmpty())
            QCOMPARE(stdOut, QString());
        else
            QVERIFY2(stdOut.contains(out), qPrintable(stdOut));
        QCOMPARE(stdErr, err.isEmpty() ? QString() : err + QLatin1Char('\n'));
        // Nothing was written beside the program.
        QCOMPARE(QDir(vorni.path(QStringLiteral("bin"))).entryList(QDir::Files), (QStringList{"Autoload.htm", "vorni"}));
    }

    // Every line of the help is Japanese but the names of the options, and the
    // descriptions stand in one column as a terminal shows them (a wide character
    // takes two columns; the C library's UTF-8 tables say which).
    void helpIsJapaneseAndAligned_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("language"); // LANG of the run
        QTest::newRow("--help") << "--help" << "C.UTF-8";
        QTest::newRow("-h, English locale") << "-h" << "en_US.UTF-8";
        QTest::newRow("--help-all") << "--help-all" << "C.UTF-8";
    }
    void helpIsJapaneseAndAligned()
    {
        QFETCH(QString, option);
        QFETCH(QString, language);
        QVERIFY(std::setlocale(LC_CTYPE, "C.UTF-8"));
        Installed vorni;
        QProcess p;
        vorni.prepare(p, {option}, QStringLiteral("offscreen"));
        QProcessEnvironment env = p.processEnvironment();
        env.insert(QStringLiteral("LANG"), language);
        env.insert(QStringLiteral("LANGUAGE"), language);
        env.remove(QStringLiteral("LC_ALL"));
        p.setProcessEnvironment(env);
        p.start();
        QVERIFY(p.waitForFinished(20000));
        QCOMPARE(p.exitCode(), 0);
        const QString help = QString::fromUtf8(p.readAllStandardOutput());
        const QStringList lines = help.split(QLatin1Char('\n'));

        // Letters are allowed in the program's path, the options' names and "HTML" only.
        for (QString line : lines) {
            line.remove(vorni.program());
            line.remove(QRegularExpression(QStringLiteral("--?[a-z-]+|HTML")));
            QVERIFY2(!line.contains(QRegularExpression(QStringLiteral("[A-Za-z]"))), qPrintable(help));
        }

        // An entry: two blanks, its name, two blanks or more, its description.
        const QRegularExpression entry(QStringLiteral("^  (\\S.*?)  +(\\S.*)$"));
        QList<int> columns;
        QStringList names;
        for (const QString &line : lines) {
            const QRegularExpressionMatch m = entry.match(line);
            if (!m.hasMatch())
                continue;
            const std::wstring before = line.left(m.capturedStart(2)).toStdWString();
            columns << wcswidth(before.c_str(), before.size());
            names << m.captured(1);
        }
        QCOMPARE(names, (QStringList{"-h, --help", "-v, --version", "--select 開始位置,長さ", "ファイル"}));
        QVERIFY2(std::all_of(columns.cbegin(), columns.cend(), [&](int c) { return c == columns.constFirst(); }), qPrintable(help));
        QVERIFY2(help.startsWith(QStringLiteral("使い方: ") + vorni.program() + QStringLiteral(" [オプション] [ファイル...]\n")), qPrintable(help));
    }
};

QTEST_GUILESS_MAIN(CommandLineTest)
#include "test_commandline.moc"
