#include "editing/findform.h"
#include "findformfixture.h"
#include "harness.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace vorni;
using namespace vorni::test;

class FindFormTest : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { QCOMPARE(QApplication::topLevelWidgets().size(), 0); }

    void controlsAtFirstOpening()
    {
        Fixture f(QStringLiteral("abc"));
        FindForm &form = f.open();
        QVERIFY(form.isVisible());
        QVERIFY(!form.isModal());
        QCOMPARE(f.h.fakes().modal->runs, 0);
        QCOMPARE(form.windowTitle(), QStringLiteral("検索 / 置換"));
        QVERIFY(form.windowFlags() & Qt::WindowStaysOnTopHint);

        const QList<std::pair<const char *, QString>> captions{
            {"Label1(0)", QStringLiteral("検索する文字列")},
            {"Label1(1)", QStringLiteral("置換後の文字列")},
            {"Label1(2)", QStringLiteral("検索する方向")},
        };
        const QList<QWidget *> buddies{f.search(), f.replacement(), f.direction()};
        for (int i = 0; i < captions.size(); ++i) {
            QLabel *l = f.control<QLabel>(captions[i].first);
            QCOMPARE(l->text(), captions[i].second);
            QCOMPARE(l->buddy(), buddies[i]);
        }
        QCOMPARE(f.control<QGroupBox>("Frame1")->title(), QStringLiteral("検索方法の指定"));
        QCheckBox *words = f.control<QCheckBox>("Check1(0)");
        QCheckBox *matchCase = f.control<QCheckBox>("Check1(1)");
        QCOMPARE(words->text(), QStringLiteral("完全に一致する単語だけを検索(&O)"));
        QCOMPARE(matchCase->text(), QStringLiteral("大文字と小文字を区別する(&S)"));
        QCOMPARE(words->parentWidget(), f.control<QGroupBox>("Frame1"));
        QVERIFY(!words->isChecked() && !matchCase->isChecked());

        for (QComboBox *field : {f.search(), f.replacement()}) {
            QVERIFY(field->isEditable());
            QCOMPARE(field->currentText(), QString());
            QCOMPARE(field->count(), 0);
        }
        QVERIFY(!f.direction()->isEditable());
        QCOMPARE(Fixture::items(f.direction()), (QStringList{QStringLiteral("全体"), QStringLiteral("下方向"), QStringLiteral("上方向")}));
        QCOMPARE(f.direction()->currentText(), QStringLiteral("全体"));
        QCOMPARE(f.searchStart(), 0);
        QCOMPARE(f.searchEnd(), 3);

        // Find Next, Cancel, Replace, Replace All: one column at the right, top to bottom.
        const QList<std::pair<const char *, QString>> buttons{
            {"Command1(0)", QStringLiteral("次を検索(&N)")},
            {"Command2", QStringLiteral("キャンセル")},
            {"Command1(1)", QStringLiteral("置換(&R)")},
            {"Command1(2)", QStringLiteral("すべて置換(&L)")},
        };
        int lastTop = -1;
        for (const auto &[name, caption] : buttons) {
            QPushButton *b = f.control<QPushButton>(name);
            QCOMPARE(b->text(), caption);
            QCOMPARE(b->isEnabled(), QLatin1String(name) == QLatin1String("Command2"));
            QVERIFY2(b->geometry().top() > lastTop, name);
            QVERIFY2(b->geometry().left() > f.search()->geometry().right(), name);
            QCOMPARE(b->geometry().left(), f.findNext()->geometry().left());
            lastTop = b->geometry().top();
        }
    }

    // Each row clicks Find Next until the search ends; found and starts list each
    // click's selection and the SearchStart it leaves.
    void findNextSequence_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("search");
        QTest::addColumn<int>("direction");
        QTest::addColumn<int>("caret");
        QTest::addColumn<QList<qsizetype>>("found");
        QTest::addColumn<QList<qsizetype>>("starts");
        using L = QList<qsizetype>;
        QTest::newRow("whole text") << "abcabc" << "bc" << 0 << 5 << L{1, 4} << L{3, 6};
        QTest::newRow("downward from the caret") << "abcabc" << "bc" << 1 << 2 << L{4} << L{6};
        // Upward, an occurrence must end by SearchStart; stepping back by the length
        // leaves one that reaches past it alone.
        QTest::newRow("upward from the end") << "ab ab" << "ab" << 2 << 5 << L{3} << L{1};
        QTest::newRow("upward onto position 0") << "abab" << "ab" << 2 << 4 << L{2} << L{0};
        QTest::newRow("upward from inside an occurrence") << "abab" << "ab" << 2 << 3 << L{0} << L{-2};
        QTest::newRow("Japanese counts one") << "日本語の日本" << "日本" << 0 << 0 << L{0, 4} << L{2, 6};
    }
    void findNextSequence()
    {
        QFETCH(QString, text);
        QFETCH(QString, search);
        QFETCH(int, direction);
        QFETCH(int, caret);
        QFETCH(QList<qsizetype>, found);
        QFETCH(QList<qsizetype>, starts);
        Fixture f(text);
        f.h.editor().setSelStart(caret);
        f.open();
        Fixture::type(f.search(), search);
        Fixture::pick(f.direction(), direction);
        for (int i = 0; i < found.size(); ++i) {
            f.findNext()->click();
            QCOMPARE(f.h.editor().SelStart(), found[i]);
            QCOMPARE(f.h.editor().SelText(), search);
            QCOMPARE(f.searchStart(), starts[i]);
        }
        QVERIFY(f.messages().isEmpty());
        f.findNext()->click();
        QCOMPARE(f.messages(), QStringList{kEnded});
        QVERIFY(f.messagesAreInformation());
        QCOMPARE(f.searchStart(), starts.last());
        QCOMPARE(f.h.editor().SelStart(), found.last());
        // Until the range is taken anew, the search stays ended.
        f.findNext()->click();
        QCOMPARE(f.messages().size(), 2);
        QCOMPARE(f.h.editor().Text(), text);
    }

    void replaceSequence()
    {
        Fixture f(QStringLiteral("abcabc"));
        f.open();
        Fixture::type(f.search(), QStringLiteral("bc"));
        Fixture::type(f.replacement(), QStringLiteral("X"));
        f.replace()->click();
        QCOMPARE(f.h.editor().Text(), QStringLiteral("aXabc"));
        QCOMPARE(f.searchStart(), 2);
        QCOMPARE(f.h.editor().SelStart(), 2);
        QCOMPARE(f.h.editor().SelLength(), 0);
        f.replace()->click();
        QCOMPARE(f.h.editor().Text(), QStringLiteral("aXaX"));
        QVERIFY(f.messages().isEmpty());
        f.replace()->click();
        QCOMPARE(f.messages(), QStringList{kEnded});
        QCOMPARE(f.h.editor().Text(), QStringLiteral("aXaX"));
        QCOMPARE(Fixture::items(f.replacement()), QStringList{QStringLiteral("X")});
    }

    void replaceAll_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<int>("direction");
        QTest::addColumn<int>("caret");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("message");
        QTest::newRow("whole text") << "abcabc" << "bc" << "X" << 0 << 0 << "aXaX" << "2個を置換しました";
        QTest::newRow("nothing found") << "abcabc" << "q" << "X" << 0 << 0 << "abcabc" << "検索が終了しました";
        QTest::newRow("the end bound stays") << "a a a" << "a" << "bb" << 0 << 0 << "bb bb a" << "2個を置換しました";
        QTest::newRow("replacement holds the search text") << "a a a" << "a" << "aa" << 0 << 0 << "aa aa a" << "2個を置換しました";
        QTest::newRow("start carried past the end") << "xa" << "a" << "aaa" << 0 << 0 << "xaaa" << "1個を置換しました";
        QTest::newRow("downward") << "abcabc" << "bc" << "X" << 1 << 2 << "abcaX" << "1個を置換しました";
        QTest::newRow("upward, replacement holds the search text") << "a a" << "a" << "aa" << 2 << 3 << "a aa" << "1個を置換しました";
        QTest::newRow("upward, adjacent occurrences") << "ababab" << "ab" << "X" << 2 << 6 << "XabX" << "2個を置換しました";
        QTest::newRow("case ignored") << "Ab aB" << "ab" << "c" << 0 << 0 << "c c" << "2個を置換しました";
    }
    void replaceAll()
    {
        QFETCH(QString, text);
        QFETCH(QString, search);
        QFETCH(QString, replacement);
        QFETCH(int, direction);
        QFETCH(int, caret);
        QFETCH(QString, expected);
        QFETCH(QString, message);
        Fixture f(text);
        f.h.editor().setSelStart(caret);
        f.open();
        Fixture::type(f.search(), search);
        Fixture::type(f.replacement(), replacement);
        Fixture::pick(f.direction(), direction);
        f.replaceAll()->click();
        QCOMPARE(f.h.editor().Text(), expected);
        QCOMPARE(f.messages(), QStringList{message});
        QVERIFY(f.messagesAreInformation());
        const bool replaced = message != kEnded;
        QCOMPARE(Fixture::items(f.replacement()), replaced ? QStringList{replacement} : QStringList());
        QCOMPARE(Fixture::items(f.search()), replaced ? QStringList{search} : QStringList());
        QVERIFY(f.h.editor().updatesEnabled() && f.h.editor().viewport()->updatesEnabled());
    }

    void replaceAllIsOneUndoStep()
    {
        const QString text = QStringLiteral("<p>a</p>\r\n<p>b</p>\r\n<p>c</p>\r\n");
        Fixture f(text);
        f.h.editor().setSelStart(0);
        f.h.editor().setSelText(QStringLiteral("<!-- -->"));
        const QString before = f.h.editor().Text();
        f.open();
        Fixture::type(f.search(), QStringLiteral("<p>"));
        Fixture::type(f.replacement(), QStringLiteral("<P>"));
        f.control<QCheckBox>("Check1(1)")->setChecked(true);
        f.h.select(0, 4);
        QVERIFY(f.h.window().action(QStringLiteral("mnuCopy"))->isEnabled());
        f.replaceAll()->click();
        QCOMPARE(f.messages(), QStringList{QStringLiteral("3個を置換しました")});
        QCOMPARE(f.h.editor().Text(), QStringLiteral("<!-- --><P>a</p>\r\n<P>b</p>\r\n<P>c</p>\r\n"));
        // The caret ends after the last replacement, and the edit menu knows it.
        QCOMPARE(f.h.editor().SelStart(), 31);
        QVERIFY(!f.h.editor().hasSelection());
        QVERIFY(!f.h.window().action(QStringLiteral("mnuCopy"))->isEnabled());
        f.h.window().click(QStringLiteral("mnuUndo"));
        QCOMPARE(f.h.editor().Text(), before);
        f.h.window().click(QStringLiteral("mnuUndo"));
        QCOMPARE(f.h.editor().Text(), text);
    }

    // Documents beyond 32,767 characters: positions and the count are not cut short.
    void longDocument()
    {
        Fixture f(QString(40000, QLatin1Char('a')) + QStringLiteral("needle"));
        f.open();
        Fixture::type(f.search(), QStringLiteral("needle"));
        f.findNext()->click();
        QCOMPARE(f.h.editor().SelStart(), 40000);
        QCOMPARE(f.searchStart(), 40006);
        QCOMPARE(f.searchEnd(), 40006);

        Fixture::erase(f.search(), 6);
        Fixture::type(f.search(), QStringLiteral("a"));
        Fixture::type(f.replacement(), QStringLiteral("b"));
        f.replaceAll()->click();
        QCOMPARE(f.messages(), QStringList{QStringLiteral("40000個を置換しました")});
        QCOMPARE(f.h.editor().Text(), QString(40000, QLatin1Char('b')) + QStringLiteral("needle"));
    }

    // Whole words and letter case reach the editor's search: each row's first
    // occurrence differs.
    void options_data()
    {
        QTest::addColumn<bool>("wholeWord");
        QTest::addColumn<bool>("matchCase");
        QTest::addColumn<int>("options");
        QTest::addColumn<qsizetype>("found");
        QTest::newRow("0") << false << false << 0 << qsizetype(0);
        QTest::newRow("2 whole words") << true << false << 2 << qsizetype(10);
        QTest::newRow("4 match case") << false << true << 4 << qsizetype(5);
        QTest::newRow("6 both") << true << true << 6 << qsizetype(14);
    }
    void options()
    {
        QFETCH(bool, wholeWord);
        QFETCH(bool, matchCase);
        QFETCH(int, options);
        QFETCH(qsizetype, found);
        Fixture f(QStringLiteral("Abc_ abcd ABC abc"));
        f.open();
        Fixture::type(f.search(), QStringLiteral("abc"));
        f.control<QCheckBox>("Check1(0)")->setChecked(wholeWord);
        f.control<QCheckBox>("Check1(1)")->setChecked(matchCase);
        f.findNext()->click();
        QCOMPARE(f.form()->searchOptions(), options);
        QCOMPARE(f.h.editor().SelStart(), found);
    }

    void optionsAreReadOnEveryClick()
    {
        Fixture f(QStringLiteral("Abc abcd abc"));
        f.open();
        Fixture::type(f.search(), QStringLiteral("abc"));
        f.control<QCheckBox>("Check1(0)")->setChecked(true);
        f.control<QCheckBox>("Check1(1)")->setChecked(true);
        f.findNext()->click();
        QCOMPARE(f.form()->searchOptions(), 6);
        QCOMPARE(f.h.editor().SelStart(), 9);
        f.control<QCheckBox>("Check1(0)")->setChecked(false);
        f.control<QCheckBox>("Check1(1)")->setChecked(false);
        Fixture::pick(f.direction(), 0); // chosen anew: the search starts over
        QCOMPARE(f.searchStart(), 0);
        f.findNext()->click();
        QCOMPARE(f.form()->searchOptions(), 0);
        QCOMPARE(f.h.editor().SelStart(), 0);
    }

    void buttonRule()
    {
        Fixture f(QStringLiteral("abc"));
        f.open();
        QCOMPARE(f.buttons(), QStringLiteral("000"));
        Fixture::type(f.search(), QStringLiteral("b"));
        QCOMPARE(f.buttons(), QStringLiteral("100"));
        Fixture::erase(f.search(), 1);
        QCOMPARE(f.buttons(), QStringLiteral("000"));
        Fixture::type(f.replacement(), QStringLiteral("x"));
        QCOMPARE(f.buttons(), QStringLiteral("000"));
        Fixture::type(f.search(), QStringLiteral("b"));
        QCOMPARE(f.buttons(), QStringLiteral("111"));
        Fixture::erase(f.replacement(), 1);
        QCOMPARE(f.buttons(), QStringLiteral("100"));
    }

    void everyEditTakesTheRangeAnew()
    {
        Fixture f(QStringLiteral("abcabc"));
        f.open();
        Fixture::pick(f.direction(), 1);
        QCOMPARE(f.searchStart(), 0);
        f.h.editor().setSelStart(2);
        QCOMPARE(f.searchStart(), 0); // a caret move alone changes nothing
        Fixture::type(f.replacement(), QStringLiteral("x"));
        QCOMPARE(f.searchStart(), 2);
        QCOMPARE(f.searchEnd(), 6);
        Fixture::pick(f.direction(), 2);
        QCOMPARE(f.searchStart(), 2);
        QCOMPARE(f.searchEnd(), 0);
        f.h.editor().setSelStart(5);
        Fixture::type(f.search(), QStringLiteral("b"));
        QCOMPARE(f.searchStart(), 5);
    }

    void histories()
    {
        Fixture f(QStringLiteral("abc ABC xyz qqqqqqqq"));
        f.open();
        // Return is a click on 次を検索: it finds and lists the text, and adds nothing
        // by itself.
        Fixture::type(f.search(), QStringLiteral("abc"));
        QTest::keyClick(f.search()->lineEdit(), Qt::Key_Return);
        QCOMPARE(Fixture::items(f.search()), QStringList{QStringLiteral("abc")});
        QVERIFY(f.messages().isEmpty());
        QCOMPARE(f.h.editor().SelText(), QStringLiteral("abc"));
        const auto searchFor = [&](const QString &text) {
            f.search()->lineEdit()->selectAll();
            Fixture::type(f.search(), text);
            f.findNext()->click();
        };
        searchFor(QStringLiteral("bc"));
        searchFor(QStringLiteral("nowhere"));
        searchFor(QStringLiteral("xyz"));
        searchFor(QStringLiteral("bc"));
        searchFor(QStringLiteral("BC"));
        QCOMPARE(Fixture::items(f.search()), (QStringList{QStringLiteral("abc"), QStringLiteral("bc"), QStringLiteral("xyz"), QStringLiteral("BC")}));
        QCOMPARE(f.messages(), QStringList{kEnded});

        const auto replaceWith = [&](const QString &text, QPushButton *button) {
            f.replacement()->lineEdit()->selectAll();
            Fixture::type(f.replacement(), text);
            f.search()->lineEdit()->selectAll();
            Fixture::type(f.search(), QStringLiteral("q"));
            button->click();
        };
        for (const char *text : {"1", "2", "1", "3"})
            replaceWith(QLatin1String(text), f.replace());
        replaceWith(QStringLiteral("4"), f.replaceAll());
        QCOMPARE(f.h.editor().Text(), QStringLiteral("abc ABC xyz 12134444"));
        // Nothing left to replace: the text is not used and not listed.
        replaceWith(QStringLiteral("5"), f.replace());
        QCOMPARE(Fixture::items(f.replacement()),
                 (QStringList{QStringLiteral("4"), QStringLiteral("3"), QStringLiteral("2"), QStringLiteral("1")}));
        QCOMPARE(Fixture::items(f.search()),
                 (QStringList{QStringLiteral("abc"), QStringLiteral("bc"), QStringLiteral("xyz"), QStringLiteral("BC"), QStringLiteral("q")}));
        QCOMPARE(f.messages(), (QStringList{kEnded, QStringLiteral("4個を置換しました"), kEnded}));
    }

    void pickingIsNotAnEdit()
    {
        Fixture f(QStringLiteral("abc abc"));
        f.open();
        Fixture::type(f.search(), QStringLiteral("bc"));
        f.findNext()->click();
        QCOMPARE(Fixture::items(f.search()), QStringList{QStringLiteral("bc")});
        Fixture::erase(f.search(), 2);
        QCOMPARE(f.buttons(), QStringLiteral("000"));
        QCOMPARE(f.searchStart(), 0);
        f.h.editor().setSelStart(3);
        Fixture::pick(f.direction(), 1);
        QCOMPARE(f.searchStart(), 3);
        f.h.editor().setSelStart(5);

        Fixture::pick(f.search(), 0);
        QCOMPARE(f.search()->currentText(), QStringLiteral("bc"));
        QCOMPARE(f.buttons(), QStringLiteral("000"));
        QCOMPARE(f.searchStart(), 3);
        Fixture::type(f.search(), QStringLiteral("c"));
        QCOMPARE(f.buttons(), QStringLiteral("100"));
        QCOMPARE(f.searchStart(), 5);
    }

    // Up and Down in a field walk its list: picks too, not edits.
    void keyboardPickIsNotAnEdit()
    {
        Fixture f(QStringLiteral("a a a a"));
        f.open();
        Fixture::pick(f.direction(), 1);
        Fixture::type(f.search(), QStringLiteral("a"));
        Fixture::type(f.replacement(), QStringLiteral("1"));
        f.replace()->click();
        f.replacement()->lineEdit()->selectAll();
        Fixture::type(f.replacement(), QStringLiteral("2"));
        f.replace()->click();
        QCOMPARE(f.h.editor().Text(), QStringLiteral("1 2 a a"));
        QCOMPARE(Fixture::items(f.replacement()), (QStringList{QStringLiteral("2"), QStringLiteral("1")}));
        f.replacement()->lineEdit()->selectAll();
        Fixture::type(f.replacement(), QStringLiteral("3"));
        QCOMPARE(f.searchStart(), 3);
        f.h.editor().setSelStart(0);
        QTest::keyClick(f.replacement(), Qt::Key_Up);
        QCOMPARE(f.replacement()->currentText(), QStringLiteral("2"));
        QTest::keyClick(f.replacement(), Qt::Key_Down);
        QCOMPARE(f.replacement()->currentText(), QStringLiteral("1"));
        QCOMPARE(f.searchStart(), 3);
        f.replace()->click();
        QCOMPARE(f.h.editor().Text(), QStringLiteral("1 2 1 a"));
    }

    void openingTakesTheSelection()
    {
        Fixture f(QStringLiteral("abcabc"));
        f.open();
        Fixture::type(f.search(), QStringLiteral("zz"));
        Fixture::pick(f.direction(), 1);
        f.control<QPushButton>("Command2")->click();
        QVERIFY(!f.form()->isVisible());

        f.h.select(1, 2);
        f.open();
        QCOMPARE(f.search()->currentText(), QStringLiteral("bc"));
        QCOMPARE(f.buttons(), QStringLiteral("100"));
        QCOMPARE(f.searchStart(), 1);
        f.findNext()->click();
        QCOMPARE(f.h.editor().SelStart(), 1);
        QCOMPARE(f.searchStart(), 3);

        f.h.editor().setSelStart(0);
        f.open();
        QCOMPARE(f.search()->currentText(), QStringLiteral("bc"));
        QCOMPARE(f.searchStart(), 3);
    }

    void reopeningKeepsEverything()
    {
        Fixture f(QStringLiteral("abc abc abc"));
        FindForm *first = &f.open();
        Fixture::type(f.search(), QStringLiteral("abc"));
        Fixture::type(f.replacement(), QStringLiteral("x"));
        f.replace()->click();
        f.control<QCheckBox>("Check1(0)")->setChecked(true);
        Fixture::pick(f.direction(), 1);
        f.findNext()->click();
        const SearchRange range = f.form()->range();
        QTest::keyClick(f.form(), Qt::Key_Escape); // Escape is Cancel
        QVERIFY(!f.form()->isVisible());

        f.h.editor().setSelStart(0);
        QCOMPARE(&f.open(), first);
        QVERIFY(f.form()->isVisible());
        QCOMPARE(f.search()->currentText(), QStringLiteral("abc"));
        QCOMPARE(f.replacement()->currentText(), QStringLiteral("x"));
        QCOMPARE(Fixture::items(f.search()), QStringList{QStringLiteral("abc")});
        QCOMPARE(Fixture::items(f.replacement()), QStringList{QStringLiteral("x")});
        QVERIFY(f.control<QCheckBox>("Check1(0)")->isChecked());
        QCOMPARE(f.direction()->currentIndex(), 1);
        QCOMPARE(f.form()->range().start, range.start);
        QCOMPARE(f.form()->range().end, range.end);
        QCOMPARE(f.buttons(), QStringLiteral("111"));
    }

    void closeBoxStartsAfresh()
    {
        Fixture f(QStringLiteral("abc abc"));
        FindForm *first = &f.open();
        QPointer<FindForm> guard(first);
        Fixture::type(f.search(), QStringLiteral("abc"));
        Fixture::type(f.replacement(), QStringLiteral("x"));
        f.replace()->click();
        f.control<QCheckBox>("Check1(1)")->setChecked(true);
        Fixture::pick(f.direction(), 2);
        first->close();
        QVERIFY(!f.form());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(guard.isNull());

        f.open();
        QCOMPARE(f.search()->currentText(), QString());
        QCOMPARE(f.replacement()->currentText(), QString());
        QCOMPARE(f.search()->count() + f.replacement()->count(), 0);
        QVERIFY(!f.control<QCheckBox>("Check1(1)")->isChecked());
        QCOMPARE(f.direction()->currentIndex(), 0);
        QCOMPARE(f.searchStart(), 0);
        QCOMPARE(f.searchEnd(), f.h.editor().TextLength());
        QCOMPARE(f.buttons(), QStringLiteral("000"));
    }

    // The user edits the document while the dialog is open; the range stays as taken.
    void editsMeanwhileLeaveTheRange()
    {
        Fixture f(QStringLiteral("abc abc abc"));
        f.open();
        Fixture::type(f.search(), QStringLiteral("abc"));
        f.h.editor().setSelStart(0);
        f.h.editor().setSelLength(4);
        f.h.editor().setSelText(QString());
        QCOMPARE(f.searchEnd(), 11);
        f.findNext()->click();
        QCOMPARE(f.h.editor().SelStart(), 0);
        f.findNext()->click();
        QCOMPARE(f.h.editor().SelStart(), 4);
        f.findNext()->click();
        QCOMPARE(f.messages(), QStringList{kEnded});
    }
};

QTEST_MAIN(FindFormTest)
#include "test_findform.moc"
