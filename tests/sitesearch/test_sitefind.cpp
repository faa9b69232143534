#include "harness.h"
#include "sitefixture.h"

#include "app/commandline.h"
#include "base/messages.h"
#include "sitesearchui/sitefind.h"
#include "sitesearchui/sitefindform.h"
#include "sitesearchui/sitefindpane.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTreeView>
#include <QtTest>

using namespace vorni;
using namespace vorni::test;

namespace {

struct FakeFolderPicker : FolderPicker
{
    QList<std::optional<QString>> answers;
    QStringList asked;
    std::optional<QString> pickFolder(QWidget *, const QString &startFolder) override
    {
        asked << startFolder;
        return answers.isEmpty() ? std::nullopt : answers.takeFirst();
    }
};

struct FakeLauncher : ProgramLauncher
{
    QList<QStringList> opened; // the arguments of each process
    bool openInNewProcess(const QStringList &arguments) override
    {
        opened << arguments;
        return true;
    }
};

// The window with a page of the site open, the dialog's services faked.
struct Window
{
    SiteFolder site;
    Harness h;
    FakeFolderPicker *folders = nullptr;
    FakeLauncher *launcher = nullptr;

    explicit Window(const QString &page = QStringLiteral("sjis.htm"), const QString &settings = QString())
        : h(Harness::Options{.withTemplate = true, .templateBytes = QByteArray("<html>\r\n</html>\r\n"), .settingsFolder = settings})
    {
        h.start(site.path(page));
        SiteFind *siteFind = SiteFind::of(h.window());
        auto f = std::make_unique<FakeFolderPicker>();
        folders = f.get();
        siteFind->setFolderPicker(std::move(f));
        auto l = std::make_unique<FakeLauncher>();
        launcher = l.get();
        siteFind->setLauncher(std::move(l));
    }

    SiteFindForm &form()
    {
        if (!SiteFind::of(h.window())->formIfAny())
            h.window().click(QStringLiteral("mnuSiteFind"));
        return *SiteFind::of(h.window())->formIfAny();
    }
    SiteFindPane &pane() { return SiteFind::of(h.window())->pane(); }

    template <class T>
    T *control(const char *name)
    {
        return form().findChild<T *>(QLatin1String(name));
    }
    void type(const char *name, const QString &text) { control<QComboBox>(name)->setEditText(text); }
    void click(const char *name) { control<QPushButton>(name)->click(); }

    // Clicks the button and waits for the jobs it starts (a replace not preceded by
    // its search: two).
    void run(const char *button, int jobs = 1)
    {
        QSignalSpy finished(&pane().job(), &SiteJob::finished);
        click(button);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), jobs, 60000);
    }

    QStringList rows()
    {
        SiteResults &r = pane().results();
        QStringList out;
        for (int i = 0; i < r.size(); ++i) {
            const SiteResults::Row &row = r.at(i);
            const QString name = QDir(site.folder()).relativeFilePath(row.path);
            if (row.kind == SiteResults::Match)
                out << QStringLiteral("%1 %2:%3 %4").arg(name).arg(row.line).arg(row.column)
                            .arg(row.text.mid(row.markStart, row.markLength));
            else
                out << name + QLatin1Char(' ') + row.text;
        }
        return out;
    }
    int rowOf(const QString &name, SiteResults::Kind kind)
    {
        SiteResults &r = pane().results();
        for (int i = 0; i < r.size(); ++i)
            if (r.at(i).kind == kind && r.at(i).path == site.path(name))
                return i;
        return -1;
    }
};

} // namespace

// The dialog and the results pane on the real main window: the menu item, the rows as
// the search finds them, opening a row, replacing after the question, the open
// document, Stop.
class SiteFindTest : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { QCOMPARE(QApplication::topLevelWidgets().size(), 0); }

    void menuOpensTheDialog()
    {
        Window w;
        w.h.select(3, 3); // 旧住所
        SiteFindForm &form = w.form();
        QVERIFY(form.isVisible());
        QCOMPARE(form.windowTitle(), QStringLiteral("フォルダ内を検索 / 置換"));
        QVERIFY(!form.isModal());
        QCOMPARE(w.control<QComboBox>("Combo1(0)")->currentText(), SiteFolder::kOld);
        QCOMPARE(w.control<QLineEdit>("Text1(0)")->text(), w.site.folder());
        QCOMPARE(w.control<QLineEdit>("Text1(1)")->text(), QStringLiteral("*.htm;*.html;*.shtml;*.css;*.js;*.txt"));
        QVERIFY(w.control<QCheckBox>("Check1(0)")->isChecked());
        QVERIFY(w.control<QPushButton>("Command1(0)")->isEnabled());
        w.type("Combo1(0)", QString());
        QVERIFY(!w.control<QPushButton>("Command1(0)")->isEnabled());
        QVERIFY(!w.control<QPushButton>("Command1(1)")->isEnabled());

        // The folder button: a pick replaces the folder, a cancel keeps it.
        w.folders->answers = {w.site.path(QStringLiteral("sub")), std::nullopt};
        w.click("Command3");
        QCOMPARE(w.control<QLineEdit>("Text1(0)")->text(), w.site.path(QStringLiteral("sub")));
        w.click("Command3");
        QCOMPARE(w.control<QLineEdit>("Text1(0)")->text(), w.site.path(QStringLiteral("sub")));
        QCOMPARE(w.folders->asked, (QStringList{w.site.folder(), w.site.path(QStringLiteral("sub"))}));
        w.h.window().close();
    }

    void searchListsRowsAndSkips()
    {
        QTemporaryDir settings;
        auto window = std::make_unique<Window>(QStringLiteral("sjis.htm"), settings.path());
        Window &w = *window;
        w.type("Combo1(0)", SiteFolder::kOld);
        w.control<QLineEdit>("Text1(1)")->setText(QStringLiteral("*.htm *.txt"));
        w.control<QCheckBox>("Check1(0)")->setChecked(false);
        w.run("Command1(0)");
        QCOMPARE(w.rows(), (QStringList{
            "data.txt " + messages::siteSkipped(messages::siteBinary()),
            "dual.htm 1:6 旧住所",
            "fifo.htm " + messages::siteSkipped(messages::siteNotRegular()),
            "jis.txt 1:1 旧住所",
            "mixed.htm 2:1 旧住所",
            "readonly.htm 1:4 旧住所",
            "secret.htm " + messages::siteSkipped(messages::siteUnreadable(QString::fromLocal8Bit(strerror(EACCES)))),
            "sjis.htm 1:4 旧住所",
            "sjis.htm 2:7 旧住所",
            "link.htm " + messages::siteSkipped(messages::siteSameFile(w.site.path(QStringLiteral("sjis.htm")))),
        }));
        QCOMPARE(w.pane().statusText(), messages::siteSearched(9) + QStringLiteral("、") + messages::siteFound(5, 6)
                                            + QStringLiteral("、") + messages::siteSkippedCount(4));
        QVERIFY(!w.pane().parentWidget()->isHidden());
        QCOMPARE(w.pane().parentWidget()->objectName(), QStringLiteral("SiteFindDock"));
        QVERIFY(w.control<QPushButton>("Command1(0)")->isEnabled());
        QVERIFY(!w.pane().findChild<QPushButton *>(QStringLiteral("Command1"))->isEnabled());
        // Kept for the next run.
        w.h.window().close();
        const QString folder = w.site.folder();
        Harness again(Harness::Options{.withTemplate = true, .templateBytes = QByteArray(), .settingsFolder = settings.path()});
        again.start();
        again.window().click(QStringLiteral("mnuSiteFind"));
        SiteFindForm *form = SiteFind::of(again.window())->formIfAny();
        QCOMPARE(form->findChild<QLineEdit *>(QStringLiteral("Text1(1)"))->text(), QStringLiteral("*.htm *.txt"));
        QCOMPARE(form->findChild<QLineEdit *>(QStringLiteral("Text1(0)"))->text(), folder);
        QVERIFY(!form->findChild<QCheckBox *>(QStringLiteral("Check1(0)"))->isChecked());
        again.window().close();
        window.reset();
    }

    void badPatternIsRefused_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<QString>("message");
        QTest::newRow("pattern") << "(旧住所" << "" << messages::siteBadPattern(QStringLiteral("missing closing parenthesis"), 5);
        QTest::newRow("replacement") << "(旧)住所" << "\\2" << messages::siteBadReplacement(QStringLiteral("no group 2 in the pattern"), 1);
    }
    void badPatternIsRefused()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, replacement);
        QFETCH(QString, message);
        Window w;
        w.control<QCheckBox>("Check1(3)")->setChecked(true);
        w.type("Combo1(0)", pattern);
        w.type("Combo1(1)", replacement);
        w.click(replacement.isEmpty() ? "Command1(0)" : "Command1(1)");
        QCOMPARE(w.h.fakes().messages->texts(), QStringList{message});
        QVERIFY(!SiteFind::of(w.h.window())->paneIfAny());
        w.h.window().close();
    }

    // Enter on a row opens its file at the occurrence, after the save-changes
    // question; Ctrl+Enter hands the file to a process of its own.
    void activatingARowOpensTheFile()
    {
        Window w;
        w.h.editor().setSelText(QStringLiteral("x")); // unsaved
        w.type("Combo1(0)", SiteFolder::kOld);
        w.run("Command1(0)");
        QTreeView &view = w.pane().view();
        const int row = w.rowOf(QStringLiteral("sub/page.htm"), SiteResults::Match) + 2; // its third occurrence
        view.setCurrentIndex(w.pane().results().index(row, 0));
        QTest::keyClick(&view, Qt::Key_Return, Qt::ControlModifier);
        // The process is told the file and the occurrence to select, where Enter selects it below.
        QCOMPARE(w.launcher->opened.size(), 1);
        const CommandLine asked = parseCommandLine(QStringList{QStringLiteral("vorni")} + w.launcher->opened[0]);
        QCOMPARE(asked.action, CommandLine::Open);
        QCOMPARE(asked.first, w.site.path(QStringLiteral("sub/page.htm")));
        QCOMPARE(asked.others, QStringList());
        QVERIFY(asked.selection);
        QCOMPARE(asked.selection->start, qsizetype(18));
        QCOMPARE(asked.selection->length, SiteFolder::kOld.size());
        QCOMPARE(w.h.window().mainModule().GetCurrentFileName(), w.site.path(QStringLiteral("sjis.htm")));
        QVERIFY(w.h.fakes().messages->shown.isEmpty());

        w.h.fakes().messages->answers = {MsgAnswer::No};
        QTest::keyClick(&view, Qt::Key_Return);
        QCOMPARE(w.h.fakes().messages->texts(), QStringList{messages::saveChanges(w.site.path(QStringLiteral("sjis.htm")))});
        QCOMPARE(w.h.window().mainModule().GetCurrentFileName(), w.site.path(QStringLiteral("sub/page.htm")));
        EditorControl &editor = w.h.editor();
        QCOMPARE(editor.SelText(), SiteFolder::kOld);
        QCOMPARE(editor.SelStart(), qsizetype(18));
        QCOMPARE(editor.lineColumn(editor.SelStart()).column, qsizetype(7));

        // A row of the document already open selects without reading it again.
        editor.setSelText(QStringLiteral("旧住所")); // modified, same text
        w.pane().activateRow(w.rowOf(QStringLiteral("sub/page.htm"), SiteResults::Match), false);
        QCOMPARE(editor.SelStart(), qsizetype(3));
        QCOMPARE(editor.SelText(), SiteFolder::kOld);
        QVERIFY(editor.isModifiedFlag());
        QCOMPARE(w.h.fakes().messages->shown.size(), 1);
        w.h.window().close();
    }

    void replaceAllAsksFirst()
    {
        Window w(QStringLiteral("utf8.html"));
        w.type("Combo1(0)", SiteFolder::kOld);
        w.type("Combo1(1)", SiteFolder::kNew);
        w.control<QLineEdit>("Text1(1)")->setText(QStringLiteral("*.htm;*.html"));
        w.control<QCheckBox>("Check1(0)")->setChecked(false);
        const QString ask = messages::siteReplaceAsk(6, 7);
        // No: nothing is written.
        w.h.fakes().messages->answers = {MsgAnswer::No};
        w.run("Command1(1)");
        QCOMPARE(w.h.fakes().messages->texts(), QStringList{ask});
        QCOMPARE(w.site.bytes(QStringLiteral("sjis.htm")), w.site.original().value(QStringLiteral("sjis.htm")));

        // Yes, with the rows still those of this search: asked again, and replaced.
        w.h.fakes().messages->shown.clear();
        w.h.fakes().messages->answers = {MsgAnswer::Yes};
        w.run("Command1(1)");
        const QString failed = messages::siteFailed(
            messages::cannotSave(w.site.path(QStringLiteral("readonly.htm")), messages::fileReadOnly()).replace(QLatin1String("\r\n"), QLatin1String(" ")));
        QCOMPARE(w.h.fakes().messages->texts(),
                 (QStringList{ask, messages::siteReplaced(3, 4) + QStringLiteral("\r\n") + messages::siteNotReplaced(3)}));
        QCOMPARE(w.rows(), (QStringList{"dual.htm " + messages::siteReplacedRow(1),
                                        "mixed.htm " + messages::siteFailed(messages::siteMixedLineEnds()),
                                        "mixedutf8.html " + messages::siteFailed(messages::siteMixedLineEnds()),
                                        "readonly.htm " + failed, "sjis.htm " + messages::siteReplacedRow(2),
                                        "utf8.html " + messages::siteReplacedRow(1)}));
        for (const char *name : {"dual.htm", "sjis.htm", "utf8.html", "mixed.htm", "readonly.htm", "mixedutf8.html", "jis.txt"})
            QCOMPARE(w.site.bytes(QString::fromLatin1(name)),
                     std::string_view(name) == "dual.htm" || std::string_view(name) == "sjis.htm" || std::string_view(name) == "utf8.html"
                         ? w.site.expected(QString::fromLatin1(name))
                         : w.site.original().value(QString::fromLatin1(name)));
        // The open page had no unsaved changes: it is read again, as rewritten.
        EditorControl &editor = w.h.editor();
        QCOMPARE(editor.Text(), QStringLiteral("<p>新しい住所 ✓</p>\r\n"));
        QVERIFY(!editor.isModifiedFlag());
        QVERIFY(!editor.changedOnDisk(w.site.path(QStringLiteral("utf8.html"))));
        QCOMPARE(w.pane().statusText(), messages::siteReplaced(3, 4) + QStringLiteral("、") + messages::siteNotReplaced(3));
        w.h.window().close();
    }

    // The open page with unsaved changes is replaced in the editor as one undo step,
    // and its file left as it is.
    void openDocumentReplacedInTheEditor()
    {
        Window w(QStringLiteral("sub/page.htm"));
        EditorControl &editor = w.h.editor();
        editor.setSelStart(editor.TextLength());
        editor.setSelText(QStringLiteral("<i>旧住所</i>\r\n"));
        const QString before = editor.Text();
        w.type("Combo1(0)", SiteFolder::kOld);
        w.type("Combo1(1)", SiteFolder::kNew);
        w.control<QLineEdit>("Text1(0)")->setText(w.site.path(QStringLiteral("sub")));
        w.h.fakes().messages->answers = {MsgAnswer::Yes};
        w.run("Command1(1)", 2);
        // Counted as the editor holds it: four in the page, one in the page below.
        QCOMPARE(w.h.fakes().messages->texts().value(0), messages::siteReplaceAsk(2, 5));
        QCOMPARE(w.h.fakes().messages->texts().value(1), messages::siteReplaced(1, 1) + QStringLiteral("\r\n")
                                                            + messages::siteReplacedInEditor(4));
        QCOMPARE(w.site.bytes(QStringLiteral("sub/page.htm")), w.site.original().value(QStringLiteral("sub/page.htm")));
        QCOMPARE(w.site.bytes(QStringLiteral("sub/deep/last.htm")), w.site.expected(QStringLiteral("sub/deep/last.htm")));
        QString after = before;
        QCOMPARE(editor.Text(), after.replace(SiteFolder::kOld, SiteFolder::kNew));
        QCOMPARE(w.rows().value(0), "sub/page.htm " + messages::siteReplacedInEditorRow(4));
        editor.Undo();
        QCOMPARE(editor.Text(), before);
        w.h.fakes().messages->answers = {MsgAnswer::No};
        w.h.window().close();
    }

    // Stop while a file is worked on: the rows stop there and the dialog can search again.
    void stopMidway()
    {
        Window w;
        SiteFindPane &pane = w.pane();
        QSemaphore go;
        QAtomicInt reached{0};
        constexpr qsizetype kPauseAt = 4;
        pane.job().setBeforeFile([&](qsizetype index, const QString &) {
            if (index == kPauseAt) {
                reached.storeRelease(1);
                go.acquire();
            }
        });
        w.type("Combo1(0)", SiteFolder::kOld);
        w.click("Command1(0)");
        QPushButton *stop = pane.findChild<QPushButton *>(QStringLiteral("Command1"));
        QVERIFY(stop->isEnabled());
        QVERIFY(!w.control<QPushButton>("Command1(0)")->isEnabled());
        // The first file's rows come in while the fifth is held.
        QTRY_VERIFY(reached.loadAcquire() && !w.rows().isEmpty());
        QSignalSpy finished(&pane.job(), &SiteJob::finished);
        stop->click();
        go.release();
        QVERIFY(finished.wait(60000));
        QCOMPARE(finished.first().first().toBool(), true);
        // The walk's first four: bom.css, data.txt, dual.htm, euc.shtml.
        const QStringList first{"bom.css", "data.txt", "dual.htm", "euc.shtml"};
        const QStringList rows = w.rows();
        QVERIFY(!rows.isEmpty());
        for (const QString &row : rows)
            QVERIFY2(first.contains(row.section(QLatin1Char(' '), 0, 0)), qPrintable(row));
        QVERIFY2(pane.statusText().startsWith(QStringLiteral("中止しました")), qPrintable(pane.statusText()));
        QVERIFY(!stop->isEnabled());
        QVERIFY(w.control<QPushButton>("Command1(0)")->isEnabled());
        pane.job().setBeforeFile({});
        w.h.window().close();
    }
};

int main(int argc, char *argv[])
{
    if (!vorni::test::obeyFileModes()) {
        std::fprintf(stderr, "cannot give up the capabilities that override file modes\n");
        return 1;
    }
    QApplication app(argc, argv);
    SiteFindTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_sitefind.moc"
