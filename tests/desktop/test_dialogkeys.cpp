#include "editing/findform.h"
#include "harness.h"
#include "file/textformat.h"
#include "dialogkit/vornidialog.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

using namespace vorni;
using namespace vorni::test;

// Runs on a real X display under openbox (see tests/support/xsession.sh): Return and
// Escape are typed through the X server, as a keyboard types them.

namespace {

void press(const QString &key)
{
    if (QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), key}) != 0)
        throw std::runtime_error("xdotool failed");
}

// What a dialog shows and holds: visible or not, and the text of each of its fields
// and lists, in the order they were made.
QString dialogState(QWidget &dialog)
{
    QStringList parts{dialog.isVisible() ? QStringLiteral("shown") : QStringLiteral("hidden")};
    for (QWidget *w : dialog.findChildren<QWidget *>()) {
        if (auto *combo = qobject_cast<QComboBox *>(w))
            parts << w->objectName() + QLatin1Char('=') + combo->currentText();
        else if (auto *line = qobject_cast<QLineEdit *>(w); line && !qobject_cast<QComboBox *>(w->parentWidget()))
            parts << w->objectName() + QLatin1Char('=') + line->text();
        else if (auto *list = qobject_cast<QListWidget *>(w)) {
            QStringList items;
            for (int i = 0; i < list->count(); ++i)
                items << list->item(i)->text();
            parts << w->objectName() + QLatin1Char('=') + items.join(QLatin1Char('|'));
        }
    }
    return parts.join(QLatin1Char(' '));
}

// What the commands can change outside the dialog.
QString documentState(Harness &h)
{
    QString text = h.editor().Text();
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\\n"));
    return QStringLiteral("text=%1 sel=%2+%3 encoding=%4 messages=%5")
        .arg(text)
        .arg(h.editor().SelStart())
        .arg(h.editor().SelLength())
        .arg(encodingName(h.editor().encoding()))
        .arg(h.fakes().messages->texts().join(QLatin1Char('|')));
}

// A control by object name; the focus of an editable combo box is the box itself.
QWidget *control(QWidget &dialog, const QString &name)
{
    return dialog.findChild<QWidget *>(name);
}

// Makes the dialog the active window with the keyboard in field, as a user has it.
bool focus(QWidget &dialog, QWidget &field)
{
    dialog.activateWindow();
    if (!QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == dialog.windowHandle(); }, 5000))
        return false;
    field.setFocus(Qt::OtherFocusReason);
    return QTest::qWaitFor([&] { return QApplication::focusWidget() == &field; }, 5000);
}

// Puts text into a field as typed, or picks "#n", the n-th entry of a list box.
void fill(QDialog &dialog, QWidget &field, const QString &text)
{
    auto *combo = qobject_cast<QComboBox *>(&field);
    auto *find = qobject_cast<FindForm *>(&dialog);
    if (find && field.objectName() == QLatin1String("Combo1(0)"))
        find->setSearchText(text);
    else if (combo && text.startsWith(QLatin1Char('#')))
        combo->setCurrentIndex(text.mid(1).toInt());
    else if (combo)
        combo->setEditText(text);
    else if (auto *line = qobject_cast<QLineEdit *>(&field))
        line->setText(text);
}

// Fills the fields of "name=text;name=text", "%csv%" standing for the table file.
bool fillAll(QDialog &dialog, const QString &fills, const QString &csv)
{
    for (const QString &pair : fills.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        QWidget *field = control(dialog, pair.section(QLatin1Char('='), 0, 0));
        if (!field)
            return false;
        QString text = pair.section(QLatin1Char('='), 1);
        fill(dialog, *field, text.replace(QStringLiteral("%csv%"), csv));
    }
    return true;
}

// A shown main window over doc.htm, and a table file beside it.
struct Fixture
{
    Harness h;
    Fixture()
    {
        h.writeFile(QStringLiteral("doc.htm"), QStringLiteral("abc かな abc\r\n").toUtf8());
        h.writeFile(QStringLiteral("t.csv"), "a,b\r\n");
        h.start(h.path(QStringLiteral("doc.htm")));
        h.window().show();
        if (!QTest::qWaitForWindowActive(&h.window()))
            throw std::runtime_error("the main window did not become active");
    }
    ~Fixture()
    {
        for (QDialog *d : h.window().findChildren<QDialog *>())
            d->hide();
        h.window().hide();
    }

    // The dialog's state and the document's, the fixture's folder spelt "%dir%".
    QString state(QWidget &dialog)
    {
        QString s = dialogState(dialog) + QStringLiteral(" | ") + documentState(h);
        return s.replace(h.folder(), QStringLiteral("%dir%"));
    }

    // Opens the dialog of menu and runs act on it once it is shown. Returns the state
    // right after act and the document's once the command is over.
    std::pair<QString, QString> run(const QString &menu, const std::function<void(QDialog &)> &act)
    {
        QString inner;
        bool modal = false;
        h.fakes().modal->scripts << [&](QDialog &d) {
            modal = true;
            act(d);
            inner = state(d);
        };
        h.window().click(menu);
        if (!modal) {
            h.fakes().modal->scripts.clear();
            QDialog *shown = nullptr;
            for (QDialog *d : h.window().findChildren<QDialog *>())
                shown = d->isVisible() ? d : shown;
            if (!shown)
                return {QStringLiteral("no dialog"), QString()};
            act(*shown);
            inner = state(*shown);
        }
        QString after = documentState(h);
        return {inner, after.replace(h.folder(), QStringLiteral("%dir%"))};
    }
};

// A dialog of the frame with a multi-line field; notes whether its OK ran.
class NotesDialog : public VorniDialog
{
public:
    NotesDialog() : VorniDialog(nullptr)
    {
        notes = new QPlainTextEdit(this);
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(notes);
        layout->addLayout(okCancelRow(QStringLiteral("Command1"), [this] {
            okRan = true;
            hide();
        }));
        fixSize();
    }
    QPlainTextEdit *notes = nullptr;
    bool okRan = false;
};

} // namespace

class DialogKeysTest : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { QCOMPARE(QApplication::topLevelWidgets().size(), 0); }

    // Each dialog's main button is its default: the one Return presses.
    void mainButtonIsTheDefault_data()
    {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("button");
        QTest::newRow("rule") << "mnuHr" << "Command1(0)";
        QTest::newRow("list") << "mnuList" << "Command2(0)";
        QTest::newRow("table") << "mnuTableMake" << "Command2(0)";
        QTest::newRow("font size") << "mnuFontSize" << "Command1(0)";
        QTest::newRow("base font") << "mnuBaseFont" << "Command1(0)";
        QTest::newRow("address") << "mnuLinkURL" << "Command1(0)";
        QTest::newRow("jump target") << "mnuLinkJump" << "Command1(0)";
        QTest::newRow("image") << "mnuImage" << "Command1(0)";
        QTest::newRow("text box") << "mnuTextBox" << "Command1(0)";
        QTest::newRow("command button") << "mnuCommand" << "Command1(0)";
        QTest::newRow("radio buttons") << "mnuSelect" << "Command2(0)";
        QTest::newRow("select box") << "mnuCombo" << "Command2(0)";
        QTest::newRow("phrases") << "mnuRegistPiece" << "Command2(0)";
        QTest::newRow("reopen in an encoding") << "mnuReopenEncoding" << "Command1(0)";
        QTest::newRow("find") << "mnuFind" << "Command1(0)";
    }
    void mainButtonIsTheDefault()
    {
        QFETCH(QString, menu);
        QFETCH(QString, button);
        Fixture f;
        QStringList defaults;
        f.run(menu, [&](QDialog &d) {
            for (QPushButton *b : d.findChildren<QPushButton *>())
                if (b->isDefault())
                    defaults << b->objectName();
        });
        QCOMPARE(defaults, QStringList{button});
    }

    // A real Return (or Escape) in a control does what a click on the named button
    // does: the same dialog afterwards, the same document.
    void keyActsAsTheButton_data()
    {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("field");  // where the keyboard is
        QTest::addColumn<QString>("fills");  // "name=text;...": fields filled first
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("button"); // the click it stands for
        QTest::newRow("rule: number box") << "mnuHr" << "Text1(0)" << "Text1(0)=5" << "Return" << "Command1(0)";
        QTest::newRow("rule: check box") << "mnuHr" << "Check1" << "" << "Return" << "Command1(0)";
        QTest::newRow("rule: keypad Enter") << "mnuHr" << "Text1(1)" << "Text1(1)=50" << "KP_Enter" << "Command1(0)";
        QTest::newRow("rule: focused Cancel") << "mnuHr" << "Command1(1)" << "" << "Return" << "Command1(1)";
        QTest::newRow("rule: Escape") << "mnuHr" << "Text1(0)" << "Text1(0)=5" << "Escape" << "Command1(1)";
        QTest::newRow("list: option") << "mnuList" << "Option1(0)" << "" << "Return" << "Command2(0)";
        QTest::newRow("list: entry adds") << "mnuList" << "Text1" << "Text1=item" << "Return" << "Command1";
        QTest::newRow("list: focused Add") << "mnuList" << "Command1" << "Text1=item" << "Return" << "Command1";
        QTest::newRow("table: file field") << "mnuTableMake" << "Text1" << "Text1=%csv%" << "Return" << "Command2(0)";
        QTest::newRow("table: caption field") << "mnuTableMake" << "Text2" << "Text1=%csv%;Text2=cap" << "Return" << "Command2(0)";
        QTest::newRow("font size: option") << "mnuFontSize" << "Option1(1)" << "" << "Return" << "Command1(0)";
        QTest::newRow("font size: Escape") << "mnuFontSize" << "Slider1" << "" << "Escape" << "Command1(1)";
        QTest::newRow("base font: slider") << "mnuBaseFont" << "Slider1" << "" << "Return" << "Command1(0)";
        QTest::newRow("address: field") << "mnuLinkURL" << "Combo1" << "Combo1=http://a.example/" << "Return" << "Command1(0)";
        QTest::newRow("jump target: field") << "mnuLinkJump" << "Combo1" << "Combo1=top" << "Return" << "Command1(0)";
        QTest::newRow("text box: name field") << "mnuTextBox" << "Text1(0)" << "Text1(0)=nm" << "Return" << "Command1(0)";
        QTest::newRow("text box: check box") << "mnuTextBox" << "Check1" << "" << "Return" << "Command1(0)";
        QTest::newRow("command button: text") << "mnuCommand" << "Text1" << "Text1=go" << "Return" << "Command1(0)";
        QTest::newRow("radio buttons: option") << "mnuSelect" << "Option1(1)" << "" << "Return" << "Command2(0)";
        QTest::newRow("radio buttons: entry adds") << "mnuSelect" << "Text1" << "Text1=one" << "Return" << "Command1";
        QTest::newRow("phrases: entry registers") << "mnuRegistPiece" << "Text1" << "Text1=hello" << "Return" << "Command1";
        QTest::newRow("phrases: Escape") << "mnuRegistPiece" << "Text1" << "Text1=hello" << "Escape" << "Command2(1)";
        QTest::newRow("reopen in an encoding: list") << "mnuReopenEncoding" << "Combo1" << "Combo1=#2" << "Return" << "Command1(0)";
        QTest::newRow("reopen in an encoding: Escape") << "mnuReopenEncoding" << "Combo1" << "Combo1=#2" << "Escape" << "Command1(1)";
        QTest::newRow("find: search field") << "mnuFind" << "Combo1(0)" << "Combo1(0)=かな" << "Return" << "Command1(0)";
        QTest::newRow("find: replacement field") << "mnuFind" << "Combo1(1)" << "Combo1(0)=かな" << "Return" << "Command1(0)";
        QTest::newRow("find: Escape") << "mnuFind" << "Combo1(0)" << "Combo1(0)=かな" << "Escape" << "Command2";
    }
    void keyActsAsTheButton()
    {
        QFETCH(QString, menu);
        QFETCH(QString, field);
        QFETCH(QString, fills);
        QFETCH(QString, key);
        QFETCH(QString, button);
        QString before;
        const auto prepare = [&](Fixture &f, QDialog &d) -> QWidget * {
            QWidget *w = control(d, field);
            if (!w || !fillAll(d, fills, f.h.path(QStringLiteral("t.csv"))) || !focus(d, *w))
                return nullptr;
            before = f.state(d);
            return w;
        };

        Fixture clicked;
        const auto byClick = clicked.run(menu, [&](QDialog &d) {
            if (prepare(clicked, d))
                qobject_cast<QAbstractButton *>(control(d, button))->click();
        });
        QVERIFY2(byClick.first != before, "the button changes nothing: no row to compare with");

        Fixture keyed;
        bool prepared = false;
        QString seen;
        const auto byKey = keyed.run(menu, [&](QDialog &d) {
            prepared = prepare(keyed, d) != nullptr;
            if (!prepared)
                return;
            press(key);
            // Handled once the dialog is as the click left it; a key that does
            // nothing leaves it as it was.
            (void)QTest::qWaitFor([&] { return keyed.state(d) == byClick.first; }, 5000);
            seen = keyed.state(d);
        });
        QVERIFY(prepared);
        QCOMPARE(seen, byClick.first);
        QCOMPARE(byKey.second, byClick.second);
    }

    // Return during a composition, and the Return that commits it, belong to the input
    // method; the next Return presses the button.
    void inputMethodReturnPressesNothing_data()
    {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("fills");
        QTest::addColumn<QString>("button"); // what the Return after the commit stands for
        QTest::newRow("find") << "mnuFind" << "Combo1(0)" << "" << "Command1(0)";
        QTest::newRow("address") << "mnuLinkURL" << "Combo1" << "" << "Command1(0)";
        QTest::newRow("text box name") << "mnuTextBox" << "Text1(0)" << "" << "Command1(0)";
        QTest::newRow("command button text") << "mnuCommand" << "Text1" << "" << "Command1(0)";
        QTest::newRow("list entry") << "mnuList" << "Text1" << "" << "Command1";
        QTest::newRow("phrase entry") << "mnuRegistPiece" << "Text1" << "" << "Command1";
        QTest::newRow("table caption") << "mnuTableMake" << "Text2" << "Text1=%csv%" << "Command2(0)";
    }
    void inputMethodReturnPressesNothing()
    {
        QFETCH(QString, menu);
        QFETCH(QString, field);
        QFETCH(QString, fills);
        QFETCH(QString, button);
        const QString word = QStringLiteral("かな");

        QString before;
        Fixture clicked;
        const auto byClick = clicked.run(menu, [&](QDialog &d) {
            QWidget *w = control(d, field);
            if (!w || !fillAll(d, fills, clicked.h.path(QStringLiteral("t.csv"))) || !focus(d, *w))
                return;
            before = clicked.state(d);
            fill(d, *w, QStringLiteral("ab") + word);
            qobject_cast<QAbstractButton *>(control(d, button))->click();
        });
        QVERIFY2(byClick.first != before, "the button changes nothing: no row to compare with");

        Fixture keyed;
        QString composing, committed, seen;
        const auto byKey = keyed.run(menu, [&](QDialog &d) {
            QWidget *w = control(d, field);
            if (!w || !fillAll(d, fills, keyed.h.path(QStringLiteral("t.csv"))) || !focus(d, *w))
                return;
            // Text already there: a Return that pressed anything would show.
            fill(d, *w, QStringLiteral("ab"));
            QInputMethodEvent preedit(word, {});
            QApplication::sendEvent(w, &preedit);
            const QString start = keyed.state(d);
            // A Return the input method lets through while it composes.
            QTest::keyClick(w, Qt::Key_Return);
            composing = keyed.state(d) == start ? QStringLiteral("nothing") : keyed.state(d);
            QInputMethodEvent commit;
            commit.setCommitString(word);
            QApplication::sendEvent(w, &commit);
            committed = dialogState(d);
            press(QStringLiteral("Return"));
            (void)QTest::qWaitFor([&] { return keyed.state(d) == byClick.first; }, 5000);
            seen = keyed.state(d);
        });
        QCOMPARE(composing, QStringLiteral("nothing"));
        QVERIFY2(committed.startsWith(QStringLiteral("shown")) && committed.contains(word), qPrintable(committed));
        QCOMPARE(seen, byClick.first);
        QCOMPARE(byKey.second, byClick.second);
    }

    // Return in a field of several lines is a line break, not OK.
    void returnInAMultiLineFieldIsALineBreak()
    {
        NotesDialog d;
        d.show();
        QVERIFY(focus(d, *d.notes));
        QVERIFY(d.findChild<QPushButton *>(QStringLiteral("Command1(0)"))->isDefault());
        press(QStringLiteral("a"));
        press(QStringLiteral("Return"));
        press(QStringLiteral("b"));
        QTRY_COMPARE(d.notes->toPlainText(), QStringLiteral("a\nb"));
        QVERIFY(!d.okRan);
        QVERIFY(d.isVisible());
        d.hide();
    }
};

QTEST_MAIN(DialogKeysTest)
#include "test_dialogkeys.moc"
