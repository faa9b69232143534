#include "app/quon3.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QTranslator>

int main(int argc, char *argv[])
{
    // The preview's browser engine draws through a context shared with the window's;
    // this must be said before the application object exists, and costs nothing else.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vorni"));
    // Drawn by Qt's SVG image plugin; without it the window system's default icon stays.
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/vorni.svg")));

    // The program speaks Japanese whatever the locale: Qt's own buttons too.
    QTranslator qtTranslator;
    if (qtTranslator.load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&qtTranslator);

    const QString argumentText = vorni::commandLineText(app.arguments());

    vorni::Quon3 window(vorni::makeQtPlatform(), QCoreApplication::applicationDirPath());
    window.startup(argumentText);
    window.show();
    return app.exec();
}
