#include "harness.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QToolBar>
#include <QStatusBar>
#include <QtTest>

using namespace vorni;
using namespace vorni::test;

namespace {

const QString kTemplate = QStringLiteral("<html>\r\n<body>\r\n</body>\r\n</html>\r\n");
const QString kTemplateMessage = QStringLiteral("Autoload.htm ファイルがありません\r\nテンプレートが使用できません");

// A dialog in the registry's first slot, standing in for the find dialog.
class ProbeDialog : public VorniDialog
{
public:
    static constexpr DialogId kId = DialogId::FindForm;
    explicit ProbeDialog(Quon3 &w) : VorniDialog(&w) {}
};

QStringList filesIn(const Harness &h)
{
    return QDir(h.folder()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

class DocumentsTest : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { QCOMPARE(QApplication::topLevelWidgets().size(), 0); }

    void namingStates_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("name");   // "%1" stands for the folder
        QTest::addColumn<QString>("caption");
        QTest::newRow("before the first document") << "none" << "" << "Quon3";
        QTest::newRow("started without argument") << "start" << "NoName.htm" << "Vorni - NoName.htm";
        QTest::newRow("template missing, editor empty") << "no template" << "NoName.htm" << "Vorni - NoName.htm";
        QTest::newRow("new text") << "new text" << "NoName.txt" << "Vorni - NoName.txt";
        QTest::newRow("opened") << "open" << "%1/doc.htm" << "Vorni - %1/doc.htm";
        QTest::newRow("start path not loadable") << "bad start" << "" << "Quon3";
        QTest::newRow("saved as") << "save as" << "%1/saved.htm" << "Vorni - %1/saved.htm";
        QTest::newRow("untitled text saved") << "save text" << "%1/saved.txt" << "Vorni - %1/saved.txt";
        QTest::newRow("relative path kept as it came") << "relative" << "doc.htm" << "Vorni - doc.htm";
    }
    void namingStates()
    {
        QFETCH(QString, how);
        QFETCH(QString, name);
        QFETCH(QString, caption);
        Harness::Options o;
        o.withTemplate = how != QLatin1String("no template");
        Harness h(o);
        h.writeFile(QStringLiteral("doc.htm"), "doc\r\n");
        Quon3 &w = h.window();
        const QString oldCurrent = QDir::currentPath();
        if (how == QLatin1String("start") || how == QLatin1String("no template")) {
            h.start();
        } else if (how == QLatin1String("new text")) {
            h.start();
            w.click(QStringLiteral("mnuNewTEXT"));
        } else if (how == QLatin1String("open")) {
            h.start();
            h.fakes().pickers->files << h.path(QStringLiteral("doc.htm"));
            w.click(QStringLiteral("mnuOpen"));
        } else if (how == QLatin1String("bad start")) {
            h.start(h.path(QStringLiteral("none.htm")));
        } else if (how == QLatin1String("save as")) {
            h.start();
            h.fakes().pickers->files << h.path(QStringLiteral("saved.htm"));
            w.click(QStringLiteral("mnuSaveAs"));
        } else if (how == QLatin1String("save text")) {
            h.start();
            w.click(QStringLiteral("mnuNewTEXT"));
            h.fakes().pickers->files << h.path(QStringLiteral("saved.txt"));
            w.click(QStringLiteral("mnuSave"));
        } else if (how == QLatin1String("relative")) {
            QDir::setCurrent(h.folder());
            h.start(QStringLiteral("doc.htm"));
        }
        QDir::setCurrent(oldCurrent);
        if (name.contains(QLatin1String("%1")))
            name = name.arg(h.folder());
        if (caption.contains(QLatin1String("%1")))
            caption = caption.arg(h.folder());
        QCOMPARE(w.mainModule().GetCurrentFileName(), name);
        QCOMPARE(w.windowTitle(), caption);
    }

    // A template that cannot be loaded over a document with text: the document, its
    // name and caption stay, and the modified flag is cleared all the same.
    void failingTemplateKeepsTheDocument_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("missing") << "missing";
        QTest::newRow("a folder") << "folder";
        QTest::newRow("invalid bytes") << "bytes";
    }
    void failingTemplateKeepsTheDocument()
    {
        QFETCH(QString, how);
        Harness h;
        h.writeFile(QStringLiteral("doc.htm"), "doc\r\n");
        const QString doc = h.path(QStringLiteral("doc.htm"));
        h.start(doc);
        QVERIFY(QFile::remove(h.path(QStringLiteral("Autoload.htm"))));
        if (how == QLatin1String("folder"))
            QVERIFY(QDir().mkdir(h.path(QStringLiteral("Autoload.htm"))));
        else if (how == QLatin1String("bytes"))
            h.writeFile(QStringLiteral("Autoload.htm"), "\xff\xfe<html>");
        h.editor().setSelText(QStringLiteral("x"));
        h.fakes().messages->answers << MsgAnswer::No;
        h.window().click(QStringLiteral("mnuNewHTML"));
        QCOMPARE(h.fakes().messages->texts().last(), kTemplateMessage);
        QCOMPARE(h.fakes().messages->shown.last().icon, MsgIcon::Exclamation);
        QCOMPARE(h.editor().Text(), QStringLiteral("xdoc\r\n"));
        QCOMPARE(h.window().mainModule().GetCurrentFileName(), doc);
        QCOMPARE(h.window().windowTitle(), QStringLiteral("Vorni - ") + doc);
        QVERIFY(!h.window().IsModified());
    }

    void newTextEmptiesAndClearsTheFlag()
    {
        Harness h;
        h.start();
        h.editor().setSelText(QStringLiteral("x"));
        h.fakes().messages->answers << MsgAnswer::No;
        h.window().click(QStringLiteral("mnuNewTEXT"));
        QCOMPARE(h.editor().Text(), QString());
        QVERIFY(!h.window().IsModified());
        // Nothing is written by new text: template and lists as they were.
        QCOMPARE(filesIn(h), QStringList{QStringLiteral("Autoload.htm")});
    }

    void openAnsweredNoThenCancelledStaysModified()
    {
        Harness h;
        h.start();
        h.editor().setSelText(QStringLiteral("typed"));
        FakeMessages &m = *h.fakes().messages;
        m.answers << MsgAnswer::No;
        h.window().commonDialog().FileName = QStringLiteral("/before.htm");
        h.window().click(QStringLiteral("mnuOpen")); // the picker is cancelled
        QCOMPARE(h.fakes().pickers->calls.size(), 1);
        QCOMPARE(h.fakes().pickers->calls[0].kind, QStringLiteral("open"));
        QCOMPARE(h.fakes().pickers->calls[0].initialPath, QDir::homePath());
        QCOMPARE(h.fakes().pickers->calls[0].filters.size(), 3);
        QCOMPARE(h.editor().Text(), QStringLiteral("typed") + kTemplate);
        QCOMPARE(h.window().windowTitle(), QStringLiteral("Vorni - NoName.htm"));
        QVERIFY(h.window().IsModified());
        // So the next close asks again.
        QCloseEvent event;
        QApplication::sendEvent(&h.window(), &event);
        QVERIFY(!event.isAccepted());
        QCOMPARE(m.shown.size(), 2);
        QCOMPARE(m.shown[1].buttons, MsgButtons::YesNoCancel);
    }

    void openOfAMissingNameKeepsTheDocument()
    {
        Harness h;
        h.writeFile(QStringLiteral("doc.htm"), "doc\r\n");
        const QString doc = h.path(QStringLiteral("doc.htm"));
        h.start(doc);
        h.editor().setSelText(QStringLiteral("x"));
        const QString typed = h.path(QStringLiteral("typed name.htm"));
        h.fakes().messages->answers << MsgAnswer::No;
        h.fakes().pickers->files << typed;
        h.window().click(QStringLiteral("mnuOpen"));
        QCOMPARE(h.fakes().messages->texts().last(), QStringLiteral("ファイル") + typed + QStringLiteral("がありません"));
        QCOMPARE(h.fakes().messages->shown.last().icon, MsgIcon::Exclamation);
        QCOMPARE(h.editor().Text(), QStringLiteral("xdoc\r\n"));
        QCOMPARE(h.window().mainModule().GetCurrentFileName(), doc);
        QVERIFY(h.window().IsModified());
        QVERIFY(!h.window().recentFiles().contains(typed));
    }

    void saveOnUntitledWithPickerCancelledWritesNothing_data()
    {
        QTest::addColumn<QString>("newCommand");
        QTest::addColumn<QString>("caption");
        QTest::newRow("HTML") << "mnuNewHTML" << "Vorni - NoName.htm";
        QTest::newRow("text") << "mnuNewTEXT" << "Vorni - NoName.txt";
    }
    void saveOnUntitledWithPickerCancelledWritesNothing()
    {
        QFETCH(QString, newCommand);
        QFETCH(QString, caption);
        Harness h;
        h.start();
        h.window().click(newCommand);
        h.editor().setSelText(QStringLiteral("x"));
        h.window().click(QStringLiteral("mnuSave"));
        QCOMPARE(h.fakes().pickers->calls.size(), 1);
        QCOMPARE(h.fakes().pickers->calls[0].kind, QStringLiteral("save"));
        QCOMPARE(filesIn(h), QStringList{QStringLiteral("Autoload.htm")});
        QCOMPARE(h.window().windowTitle(), caption);
        QVERIFY(h.window().IsModified());
        QVERIFY(h.fakes().messages->shown.isEmpty());
    }

    void saveNamedWritesUnderItsName()
    {
        Harness h;
        h.writeFile(QStringLiteral("doc.htm"), "doc\r\n");
        const QString doc = h.path(QStringLiteral("doc.htm"));
        h.start(doc);
        h.editor().setSelText(QStringLiteral("日本\r\n"));
        h.window().click(QStringLiteral("mnuSave"));
        QCOMPARE(h.readFile(QStringLiteral("doc.htm")), QByteArray("\x93\xfa\x96\x7b\r\ndoc\r\n"));
        QVERIFY(!h.window().IsModified());
        QCOMPARE(h.window().mainModule().GetCurrentFileName(), doc);
        QVERIFY(h.fakes().pickers->calls.isEmpty());
    }

    void saveOnUntitledWithANameNamesTheDocument_data()
    {
        QTest::addColumn<QString>("start");
        QTest::newRow("untitled") << "";
        // A document without any name asks for one rather than writing nothing.
        QTest::newRow("no name") << "missing.htm";
    }
    void saveOnUntitledWithANameNamesTheDocument()
    {
        QFETCH(QString, start);
        Harness h;
        h.start(start.isEmpty() ? QString() : h.path(start));
        h.editor().setSelText(QStringLiteral("x"));
        const QString saved = h.path(QStringLiteral("saved.htm"));
        h.fakes().pickers->files << saved;
        h.window().click(QStringLiteral("mnuSave"));
        QCOMPARE(h.readFile(QStringLiteral("saved.htm")), start.isEmpty() ? ("x" + kTemplate.toLatin1()) : QByteArray("x"));
        QCOMPARE(h.window().mainModule().GetCurrentFileName(), saved);
        QCOMPARE(h.window().windowTitle(), QStringLiteral("Vorni - ") + saved);
        QCOMPARE(h.window().recentFiles().value(0), saved);
        QVERIFY(!h.window().IsModified());
    }

    void saveAsReplacesAndNeverAsks()
    {
        Harness h;
        h.writeFile(QStringLiteral("old.htm"), QByteArray(300, 'o') + "\r\n");
        h.start();
        QVERIFY(!h.window().IsModified());
        const QString target = h.path(QStringLiteral("old.htm"));
        h.window().commonDialog().FileName = QStringLiteral("/before.htm");
        h.fakes().pickers->files << target;
        h.window().click(QStringLiteral("mnuSaveAs"));
        QVERIFY(h.fakes().messages->shown.isEmpty());
        QCOMPARE(h.fakes().pickers->calls[0].initialPath, QDir::homePath());
        QCOMPARE(h.fakes().pickers->calls[0].filters.size(), 3);
        QCOMPARE(h.readFile(QStringLiteral("old.htm")), kTemplate.toLatin1());
        QCOMPARE(h.window().mainModule().GetCurrentFileName(), target);
        QCOMPARE(h.window().windowTitle(), QStringLiteral("Vorni - ") + target);
        QCOMPARE(h.window().recentFiles(), QStringList{target});
        QCOMPARE(h.readFile(QStringLiteral("VorniR.Dat")), target.toUtf8() + "\r\n");
    }

    void saveAsCancelledChangesNothing()
    {
        Harness h;
        h.start();
        h.editor().setSelText(QStringLiteral("x"));
        h.window().click(QStringLiteral("mnuSaveAs"));
        QCOMPARE(h.fakes().pickers->calls.size(), 1);
        QCOMPARE(h.window().mainModule().GetCurrentFileName(), QStringLiteral("NoName.htm"));
        QVERIFY(h.window().IsModified());
        QCOMPARE(filesIn(h), QStringList{QStringLiteral("Autoload.htm")});
    }

    void print_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("printer");
        QTest::newRow("text") << "a\r\nb" << true;
        QTest::newRow("empty document still prints") << "" << true;
        QTest::newRow("no printer is silent") << "a" << false;
    }
    void print()
    {
        QFETCH(QString, text);
        QFETCH(bool, printer);
        Harness h;
        h.start();
        h.setText(text);
        h.fakes().printer->available = printer;
        h.window().click(QStringLiteral("mnuPrint"));
        QCOMPARE(h.fakes().printer->printed, printer ? QStringList{text} : QStringList());
        QVERIFY(h.fakes().messages->shown.isEmpty());
        QCOMPARE(h.editor().Text(), text);
        QCOMPARE(h.window().windowTitle(), QStringLiteral("Vorni - NoName.htm"));
    }

    // A refused close leaves the window and every dialog as they are; an accepted
    // one destroys the dialogs.
    void closeKeepsOrUnloadsDialogs_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<MsgAnswer>("answer");
        QTest::addColumn<bool>("closes");
        QTest::newRow("close box, Cancel") << "event" << MsgAnswer::Cancel << false;
        QTest::newRow("close box, No") << "event" << MsgAnswer::No << true;
        QTest::newRow("exit item, Cancel") << "mnuExit" << MsgAnswer::Cancel << false;
        QTest::newRow("exit item, No") << "mnuExit" << MsgAnswer::No << true;
    }
    void closeKeepsOrUnloadsDialogs()
    {
        QFETCH(QString, how);
        QFETCH(MsgAnswer, answer);
        QFETCH(bool, closes);
        Harness h;
        h.start();
        Quon3 &w = h.window();
        w.show();
        ProbeDialog &probe = w.dialogs().ensure<ProbeDialog>(w);
        probe.setWindowTitle(QStringLiteral("kept"));
        probe.show();
        h.editor().setSelText(QStringLiteral("x"));
        h.fakes().messages->answers << answer;
        if (how == QLatin1String("event")) {
            QCOMPARE(w.close(), closes);
        } else {
            w.click(QStringLiteral("mnuExit"));
        }
        QCOMPARE(h.fakes().messages->shown.size(), 1);
        QCOMPARE(w.isVisible(), !closes);
        QCOMPARE(w.dialogs().exists(DialogId::FindForm), !closes);
        if (!closes) {
            QVERIFY(probe.isVisible());
            QCOMPARE(probe.windowTitle(), QStringLiteral("kept"));
            QCOMPARE(h.editor().Text(), QStringLiteral("x") + kTemplate);
            QVERIFY(w.IsModified());
        }
    }

    void editorFillsTheWindowBelowTheToolbar()
    {
        Harness h;
        h.start();
        Quon3 &w = h.window();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        for (const QSize size : {QSize(699, 489), QSize(900, 300), QSize(120, 90)}) {
            w.resize(size);
            QCoreApplication::processEvents();
            const QRect e = h.editor().geometry();
            QCOMPARE(e.left(), 0);
            QCOMPARE(e.width(), w.width());
            QCOMPARE(e.top(), w.toolbar().geometry().bottom() + 1);
            QCOMPARE(e.bottom(), w.statusBar()->geometry().top() - 1);
            QCOMPARE(w.statusBar()->geometry().bottom(), w.height() - 1);
        }
        // Minimised, nothing is laid out; restored, the editor fills the window again.
        w.showMinimized();
        QCoreApplication::processEvents();
        w.showNormal();
        w.resize(640, 400);
        QCoreApplication::processEvents();
        QCOMPARE(h.editor().width(), w.width());
        QCOMPARE(h.editor().geometry().bottom(), w.statusBar()->geometry().top() - 1);
    }
};

QTEST_MAIN(DocumentsTest)
#include "test_documents.moc"
