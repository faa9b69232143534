// Printing through the real Qt printer. With CUPS and a PDF queue as the default
// printer (scripts/printer-test.sh sets one up), a Japanese document printed with
// mnuPrint comes out as a PDF holding its text. Without a printer, printing is silent.

#include "harness.h"

#include <QApplication>
#include <QDir>
#include <QPrinterInfo>
#include <QProcess>
#include <QThread>
#include <QtTest>

using namespace vorni;
using namespace vorni::test;

namespace {

const QString kDocument = QStringLiteral("<html>\r\n<body>\r\n<h1>日本語の見出し</h1>\r\n"
                                         "<p>吾輩は猫である。名前はまだ無い。</p>\r\n"
                                         "<p>Vorni 印刷テスト 2026</p>\r\n</body>\r\n</html>");

// A main window over fakes, but with the real printer.
struct RealPrinterWindow
{
    QTemporaryDir dir;
    FakePlatform fakes{};
    std::unique_ptr<Quon3> window;

    RealPrinterWindow()
    {
        Platform platform;
        fakes = FakePlatform::make(platform);
        platform.printer = std::move(makeQtPlatform().printer);
        fakes.printer = nullptr;
        window = std::make_unique<Quon3>(std::move(platform), dir.path());
        window->startup(QString());
        fakes.messages->shown.clear(); // no template here: only what printing shows counts
        window->editor().ClearText();
        window->editor().setSelText(kDocument);
        window->editor().setSelStart(3);
    }
};

QString squeezed(QString text)
{
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    return text;
}

// The jobs of the print server that have ended, whichever way; -1 without lpstat.
int endedJobs()
{
    QProcess lpstat;
    lpstat.start(QStringLiteral("lpstat"), {QStringLiteral("-W"), QStringLiteral("completed"), QStringLiteral("-o")});
    if (!lpstat.waitForFinished(-1) || lpstat.exitStatus() != QProcess::NormalExit)
        return -1;
    return int(lpstat.readAllStandardOutput().count('\n'));
}

QStringList pdfsIn(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name);
}

} // namespace

class PrinterTest : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { QCOMPARE(QApplication::topLevelWidgets().size(), 0); }

    void printsToPdfQueue()
    {
        const QString pdfFolder = qEnvironmentVariable("VORNI_PRINTER_PDF_DIR");
        if (pdfFolder.isEmpty())
            QSKIP("needs a PDF queue as the default printer: run through scripts/printer-test.sh");
        QVERIFY2(!QPrinterInfo::defaultPrinter().isNull(), "no default printer although a PDF queue was set up");
        const QStringList before = pdfsIn(pdfFolder);
        const int ended = endedJobs();
        QVERIFY(ended >= 0);

        RealPrinterWindow w;
        w.window->click(QStringLiteral("mnuPrint"));
        QVERIFY(w.fakes.messages->shown.isEmpty());
        QCOMPARE(w.window->editor().Text(), kDocument);
        QCOMPARE(w.window->editor().SelStart(), 3);

        // The queue writes the file some time after the job was handed over; CUPS counts
        // the job as ended once its backend has written and closed it.
        while (endedJobs() == ended)
            QThread::msleep(50);
        QStringList made = pdfsIn(pdfFolder);
        for (const QString &b : before)
            made.removeAll(b);
        QVERIFY2(made.size() == 1, qPrintable(QStringLiteral("PDFs from the print queue: %1").arg(made.join(QLatin1Char(' ')))));
        const QString pdf = QDir(pdfFolder).filePath(made.first());
        QVERIFY(QFileInfo(pdf).size() > 0);

        QProcess text;
        text.start(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
        QVERIFY(text.waitForFinished(60000));
        QCOMPARE(text.exitCode(), 0);
        const QString printed = QString::fromUtf8(text.readAllStandardOutput());
        QFile::remove(pdf);
        // Line breaks and spacing are the page layout's; the characters must all be there,
        // followed by the number of the one page.
        QCOMPARE(squeezed(printed), squeezed(kDocument) + QLatin1Char('1'));
    }

    void silentWithoutPrinter_data()
    {
        QTest::addColumn<bool>("real");
        QTest::newRow("fake printer unavailable") << false;
        QTest::newRow("real printer, no print server") << true;
    }
    void silentWithoutPrinter()
    {
        QFETCH(bool, real);
        if (real && !QPrinterInfo::defaultPrinter().isNull())
            QSKIP("this machine has a default printer; the test would print on it");
        if (!real) {
            Harness h;
            h.start();
            h.setText(kDocument);
            h.fakes().printer->available = false;
            h.window().click(QStringLiteral("mnuPrint"));
            QVERIFY(h.fakes().messages->shown.isEmpty());
            QCOMPARE(h.editor().Text(), kDocument);
            QVERIFY(!h.window().IsModified());
            return;
        }
        RealPrinterWindow w;
        w.window->editor().clearModified();
        w.window->click(QStringLiteral("mnuPrint"));
        QVERIFY(w.fakes.messages->shown.isEmpty());
        QCOMPARE(w.window->editor().Text(), kDocument);
        QVERIFY(!w.window->IsModified());
    }
};

QTEST_MAIN(PrinterTest)
#include "test_printer.moc"
