// The undo record over a buffer: which edits make one step, what undo and redo give
// back, the clean point, and the order of a step's own actions.

#include "textbuffer/undostack.h"

#include <QRandomGenerator>
#include <QtTest>

using namespace vorni;

namespace {

QString unescape(QString text)
{
    return text.replace(QLatin1String("\\n"), QLatin1String("\n")).replace(QLatin1String("_"), QLatin1String(" "));
}

} // namespace

class TestUndoStack : public QObject
{
    Q_OBJECT

private slots:
    void script_data();
    void script();
    void actionsOrder();
    void largeGroup();
    void randomAgainstSnapshots();
};

void TestUndoStack::script_data()
{
    QTest::addColumn<QString>("initial");
    // One operation a line:
    //   type P TEXT, cmd P R TEXT     an edit typed or a command (TEXT: \n a break, _ a space, - none)
    //   del P R                       a deletion by a key (Backspace, Delete)
    //   undo S E, redo S E            the range expected
    //   break, begin, end, clean      breakTyping, beginGroup, endGroup, setClean
    //   text T, steps N, isclean B    checks on the way
    QTest::addColumn<QStringList>("ops");
    // What the clean listener heard, one letter a call: c clean, d modified.
    QTest::addColumn<QString>("heard");

    QTest::newRow("typing merges")
        << QString() << QStringList{"type 0 a", "type 1 b", "type 2 c", "steps 1", "undo 0 0", "text -", "redo 0 3", "text abc"} << "dcd";
    QTest::newRow("a typed break ends the step after it")
        << QString() << QStringList{"type 0 a", "type 1 \\n", "type 2 b", "steps 2", "undo 2 2", "text a\\n", "undo 0 0", "text -"} << "dc";
    QTest::newRow("caret move breaks typing")
        << QString() << QStringList{"type 0 a", "break", "type 1 b", "steps 2", "undo 1 1", "text a"} << "d";
    QTest::newRow("typing elsewhere is a new step")
        << "xy" << QStringList{"type 2 a", "type 0 b", "steps 2", "undo 0 0", "text xya"} << "d";
    QTest::newRow("typing over a selection starts a step")
        << "hello" << QStringList{"type 5 !", "cmd 0 5 -", "type 0 a", "type 1 b", "steps 3", "undo 0 0", "text !", "undo 0 5", "text hello!"} << "d";
    QTest::newRow("a command ends typing")
        << QString() << QStringList{"type 0 a", "cmd 1 0 X", "type 2 b", "steps 3"} << "d";
    QTest::newRow("commands are steps each")
        << QString() << QStringList{"cmd 0 0 a", "cmd 1 0 b", "steps 2", "undo 1 1", "text a", "undo 0 0", "redo 0 1", "redo 1 2"} << "dcd";
    QTest::newRow("a group is one step")
        << "abc" << QStringList{"begin", "cmd 0 1 X", "type 3 t", "cmd 1 1 -", "end", "steps 1", "text Xct", "undo 0 2", "text abc"} << "dc";
    QTest::newRow("nested groups: the outer pair counts")
        << QString() << QStringList{"begin", "cmd 0 0 a", "begin", "cmd 1 0 b", "end", "cmd 2 0 c", "end", "steps 1", "undo 0 0", "text -"} << "dc";
    QTest::newRow("an empty group is no step")
        << QString() << QStringList{"begin", "end", "steps 0", "isclean 1"} << "";
    QTest::newRow("typing after a group is a new step")
        << QString() << QStringList{"begin", "type 0 a", "end", "type 1 b", "steps 2"} << "d";
    QTest::newRow("undo of a replacement gives the old text's range")
        << "hello world" << QStringList{"cmd 6 5 there", "undo 6 11", "text hello_world", "redo 6 11", "text hello_there"} << "dcd";
    QTest::newRow("undo of a removal selects the text put back")
        << "hello" << QStringList{"cmd 1 3 -", "text ho", "undo 1 4", "redo 1 1"} << "dcd";
    QTest::newRow("undo of a group spans its edits")
        << "aaaa" << QStringList{"begin", "cmd 0 1 b", "cmd 3 1 bbb", "end", "undo 0 4", "redo 0 6", "text baabbb"} << "dcd";
    QTest::newRow("nothing to undo or redo")
        << "a" << QStringList{"undo -1 -1", "redo -1 -1", "isclean 1"} << "";
    QTest::newRow("a new edit drops the redo part")
        << QString() << QStringList{"cmd 0 0 a", "cmd 1 0 b", "undo 1 1", "cmd 1 0 c", "steps 2", "redo -1 -1", "text ac"} << "d";
    QTest::newRow("the clean point survives undo and redo")
        << QString() << QStringList{"cmd 0 0 a", "cmd 1 0 b", "undo 1 1", "clean", "redo 1 2", "isclean 0", "undo 1 1", "isclean 1", "undo 0 0", "isclean 0"} << "dcdcd";
    QTest::newRow("the clean point goes with the redo part")
        << QString() << QStringList{"cmd 0 0 a", "clean", "undo 0 0", "cmd 0 0 b", "isclean 0", "undo 0 0", "isclean 0", "redo 0 1", "isclean 0"} << "dcd";
    QTest::newRow("Backspaces merge")
        << "abcd" << QStringList{"del 3 1", "del 2 1", "del 1 1", "steps 1", "text a", "undo 1 4", "text abcd", "redo 1 1", "text a"} << "dcd";
    QTest::newRow("Deletes merge")
        << "abcd" << QStringList{"del 1 1", "del 1 1", "steps 1", "text ad", "undo 1 3", "text abcd"} << "dc";
    QTest::newRow("Delete, then Backspace, merge")
        << "abcd" << QStringList{"del 2 1", "del 1 1", "steps 1", "text ad", "undo 1 3"} << "dc";
    QTest::newRow("a deleted break is a step of its own")
        << "ab\ncd" << QStringList{"del 4 1", "del 3 1", "del 2 1", "del 1 1", "steps 3", "text a", "undo 1 2", "text ab", "undo 2 3", "text ab\n", "undo 3 5", "text ab\ncd"} << "dc";
    QTest::newRow("deleting elsewhere, a caret move, typing or a save end a run of deletions")
        << "abcdef" << QStringList{"del 5 1", "del 1 1", "steps 2", "break", "del 0 1", "steps 3", "type 0 x", "del 0 1", "steps 5",
                                   "clean", "del 2 1", "steps 6", "text cd"} << "dcd";
    QTest::newRow("deletions after typing are a step of their own")
        << QString() << QStringList{"type 0 a", "type 1 b", "del 1 1", "del 0 1", "steps 2", "undo 0 2", "text ab", "undo 0 0", "text -"} << "dc";
    QTest::newRow("typing after a save is a step of its own")
        << QString() << QStringList{"type 0 a", "clean", "type 1 b", "steps 2", "undo 1 1", "isclean 1"} << "dcdc";
    QTest::newRow("a group after a save in it is cut there")
        << QString() << QStringList{"begin", "cmd 0 0 a", "clean", "cmd 1 0 b", "end", "steps 2", "undo 1 1", "isclean 1"} << "dcdc";
}

void TestUndoStack::script()
{
    QFETCH(QString, initial);
    QFETCH(QStringList, ops);
    QFETCH(QString, heard);

    TextBuffer buffer;
    buffer.append(initial);
    UndoStack undo(buffer);
    QString calls;
    undo.setCleanListener([&](bool clean) {
        QCOMPARE(clean, undo.isClean());
        calls += clean ? u'c' : u'd';
    });
    for (const QString &op : ops) {
        const QStringList w = op.split(u' ');
        const QString &name = w[0];
        auto text = [&](int i) { return w[i] == u"-" ? QString() : unescape(w[i]); };
        if (name == u"type") {
            undo.replace(w[1].toLongLong(), 0, text(2), UndoStack::Kind::Typing);
        } else if (name == u"del") {
            undo.replace(w[1].toLongLong(), w[2].toLongLong(), QString(), UndoStack::Kind::Deleting);
        } else if (name == u"cmd") {
            undo.replace(w[1].toLongLong(), w[2].toLongLong(), text(3));
        } else if (name == u"undo" || name == u"redo") {
            const UndoStack::Range r = name == u"undo" ? undo.undo() : undo.redo();
            QVERIFY2(r.start == w[1].toLongLong() && r.end == w[2].toLongLong(),
                     qPrintable(QStringLiteral("%1: %2 %3").arg(op).arg(r.start).arg(r.end)));
        } else if (name == u"break") {
            undo.breakTyping();
        } else if (name == u"begin") {
            undo.beginGroup();
        } else if (name == u"end") {
            undo.endGroup();
        } else if (name == u"clean") {
            undo.setClean();
        } else if (name == u"text") {
            QCOMPARE(buffer.text(), text(1));
        } else if (name == u"steps") {
            QCOMPARE(undo.steps(), w[1].toInt());
        } else if (name == u"isclean") {
            QCOMPARE(undo.isClean(), w[1] == u"1");
        } else {
            QFAIL(qPrintable(QStringLiteral("unknown op ") + op));
        }
        QVERIFY2(buffer.checkInvariants().isEmpty(), qPrintable(op));
    }
    QCOMPARE(calls, heard);

    // Whatever the steps, undoing them all gives the first text, and redoing them the last.
    while (undo.canRedo())
        undo.redo();
    const QString last = buffer.text();
    while (undo.canUndo())
        undo.undo();
    QCOMPARE(buffer.text(), initial);
    while (undo.canRedo())
        undo.redo();
    QCOMPARE(buffer.text(), last);
}

// A step's actions: undo puts the text back and then undoes the actions, the last
// first; redo redoes the actions, the first first, and then the text.
void TestUndoStack::actionsOrder()
{
    TextBuffer buffer;
    buffer.append(u"old");
    UndoStack undo(buffer);
    QStringList log;
    auto action = [&](const char *name) {
        return std::make_pair(std::function<void()>([&, name] { log << QStringLiteral("undo %1: %2").arg(name, buffer.text()); }),
                              std::function<void()>([&, name] { log << QStringLiteral("redo %1: %2").arg(name, buffer.text()); }));
    };
    undo.beginGroup();
    auto [undoA, redoA] = action("A");
    undo.addAction(undoA, redoA);
    undo.replace(0, 3, u"new");
    auto [undoB, redoB] = action("B");
    undo.addAction(undoB, redoB);
    undo.endGroup();
    QCOMPARE(undo.steps(), 1);
    QVERIFY(!undo.isClean());
    QVERIFY(log.isEmpty()); // adding runs nothing

    undo.undo();
    QCOMPARE(log, (QStringList{"undo B: old", "undo A: old"}));
    log.clear();
    undo.redo();
    QCOMPARE(log, (QStringList{"redo A: old", "redo B: old"}));
    log.clear();

    // Outside a group an action is a step of its own, which ends a run of typing and
    // drops the redo part.
    undo.replace(3, 0, u"x", UndoStack::Kind::Typing);
    auto [undoC, redoC] = action("C");
    undo.addAction(undoC, redoC);
    undo.replace(4, 0, u"y", UndoStack::Kind::Typing);
    QCOMPARE(undo.steps(), 4);
    undo.undo();
    const UndoStack::Range r = undo.undo();
    QCOMPARE(log, QStringList{"undo C: newx"});
    // An action alone puts no text back and has no place to show.
    QCOMPARE(r.start, qsizetype(-1));
    QCOMPARE(r.end, qsizetype(-1));
    undo.replace(0, 0, u"z");
    QCOMPARE(undo.steps(), 3);
}

// A replace-all of thousands of edits: one step, and undo and redo give each text back.
void TestUndoStack::largeGroup()
{
    QString model;
    for (int i = 0; i < 20000; ++i)
        model += QStringLiteral("line %1 with a word\n").arg(i);
    TextBuffer buffer;
    buffer.append(model);
    UndoStack undo(buffer);
    undo.beginGroup();
    // Forward, as a replace-all goes: each replacement moves the following ones.
    qsizetype shift = 0;
    for (qsizetype at = model.indexOf(u"word"); at >= 0; at = model.indexOf(u"word", at + 4)) {
        undo.replace(at + shift, 4, u"longer\nwords");
        shift += 8;
    }
    undo.endGroup();
    QString replaced = model;
    replaced.replace(QStringLiteral("word"), QStringLiteral("longer\nwords"));
    QCOMPARE(buffer.text(), replaced);
    QCOMPARE(undo.steps(), 1);
    const UndoStack::Range back = undo.undo();
    QCOMPARE(buffer.text(), model);
    QCOMPARE(back.start, model.indexOf(u"word"));
    QCOMPARE(back.end, model.lastIndexOf(u"word") + 4);
    QVERIFY(buffer.checkInvariants().isEmpty());
    undo.redo();
    QCOMPARE(buffer.text(), replaced);
    QVERIFY(buffer.checkInvariants().isEmpty());
}

// Random edits, typing, groups, undos and redos from a fixed seed, against the text
// kept after every step.
void TestUndoStack::randomAgainstSnapshots()
{
    QRandomGenerator random(77);
    TextBuffer buffer;
    buffer.append(u"start\n");
    UndoStack undo(buffer);
    // snapshots[i]: the text with i steps done.
    QStringList snapshots{buffer.text()};
    int done = 0;
    qsizetype caret = 0;
    for (int round = 0; round < 3000; ++round) {
        const int what = random.bounded(10);
        if (what < 2 && undo.canUndo()) {
            undo.undo();
            --done;
            QCOMPARE(buffer.text(), snapshots[done]);
            caret = std::min(caret, buffer.length());
        } else if (what < 3 && undo.canRedo()) {
            undo.redo();
            ++done;
            QCOMPARE(buffer.text(), snapshots[done]);
            caret = std::min(caret, buffer.length());
        } else if (what < 7) {
            // Typing at the caret, sometimes moved first.
            if (random.bounded(4) == 0) {
                caret = random.bounded(int(buffer.length() + 1));
                undo.breakTyping();
            }
            const QString typed = random.bounded(6) == 0 ? QStringLiteral("\n") : QString(QChar(u'a' + random.bounded(26)));
            const int stepsBefore = undo.steps();
            const bool redoPart = undo.canRedo();
            undo.replace(caret, 0, typed, UndoStack::Kind::Typing);
            caret += typed.size();
            if (undo.steps() > stepsBefore || redoPart) {
                snapshots.resize(done + 1);
                snapshots << buffer.text();
                ++done;
            } else {
                snapshots[done] = buffer.text();
            }
        } else {
            // A group of a few commands (which may change nothing, and so be no step).
            const int stepsBefore = undo.steps();
            const bool redoPart = undo.canRedo();
            undo.beginGroup();
            for (int i = random.bounded(1, 4); i > 0; --i) {
                const qsizetype at = random.bounded(int(buffer.length() + 1));
                const qsizetype removed = random.bounded(int(std::min<qsizetype>(buffer.length() - at, 10) + 1));
                undo.replace(at, removed, random.bounded(2) ? QStringLiteral("xy\nz") : QString());
            }
            undo.endGroup();
            if (undo.steps() != stepsBefore || (redoPart && !undo.canRedo())) {
                snapshots.resize(done + 1);
                snapshots << buffer.text();
                ++done;
            }
            caret = std::min(caret, buffer.length());
        }
        QCOMPARE(undo.steps(), int(snapshots.size()) - 1);
    }
    while (undo.canUndo())
        undo.undo();
    QCOMPARE(buffer.text(), snapshots.front());
}

QTEST_APPLESS_MAIN(TestUndoStack)
#include "test_undostack.moc"
