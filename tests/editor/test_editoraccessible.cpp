#include "editor/editorcontrol.h"
#include "harness.h"
#include "markup/markupmodule.h"

#include <QAccessible>
#include <QApplication>
#include <QDBusConnection>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QtTest>

using namespace vorni;
using namespace vorni::test;

namespace {

// Qt's AT-SPI bridge comes on once the session bus offers an accessibility bus and a
// client asks for it. The test offers that service itself, naming the session bus, and
// QT_LINUX_ACCESSIBILITY_ALWAYS_ON asks; no screen reader needs to run.
class AccessibilityBus : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.a11y.Bus")
public slots:
    QString GetAddress() const { return QString::fromLocal8Bit(qgetenv("DBUS_SESSION_BUS_ADDRESS")); }
};

// An event as an accessibility client is told it. Text events: the position, how many
// characters went and the text that came (line breaks as Qt sends them, U+2029); caret
// and selection events: the caret and the selection's ends.
struct Heard
{
    int type = 0;
    int position = -1;
    int removed = 0;
    QString inserted;
    int selectionStart = -1;
    int selectionEnd = -1;
};

QHash<const QObject *, QList<Heard>> &heard()
{
    static QHash<const QObject *, QList<Heard>> events;
    return events;
}

bool isTextChange(int type)
{
    return type == QAccessible::TextInserted || type == QAccessible::TextRemoved || type == QAccessible::TextUpdated;
}

void hear(QAccessibleEvent *event)
{
    Heard h;
    h.type = event->type();
    switch (event->type()) {
    case QAccessible::TextInserted: {
        const auto *e = static_cast<QAccessibleTextInsertEvent *>(event);
        h.position = e->changePosition();
        h.inserted = e->textInserted();
        break;
    }
    case QAccessible::TextRemoved: {
        const auto *e = static_cast<QAccessibleTextRemoveEvent *>(event);
        h.position = e->changePosition();
        h.removed = int(e->textRemoved().size());
        break;
    }
    case QAccessible::TextUpdated: {
        const auto *e = static_cast<QAccessibleTextUpdateEvent *>(event);
        h.position = e->changePosition();
        h.removed = int(e->textRemoved().size());
        h.inserted = e->textInserted();
        break;
    }
    case QAccessible::TextCaretMoved:
        h.position = static_cast<QAccessibleTextCursorEvent *>(event)->cursorPosition();
        break;
    case QAccessible::TextSelectionChanged: {
        const auto *e = static_cast<QAccessibleTextSelectionEvent *>(event);
        h.position = e->cursorPosition();
        h.selectionStart = e->selectionStart();
        h.selectionEnd = e->selectionEnd();
        break;
    }
    default:
        return;
    }
    heard()[event->object()] << h;
}

QString shortened(const QString &text)
{
    if (text.size() <= 120)
        return text;
    return QStringLiteral("%1...(%2 characters, hash %3)...%4")
        .arg(text.left(40))
        .arg(text.size())
        .arg(qHash(text))
        .arg(text.right(40));
}

// The events heard from object since the last call.
QList<Heard> takeHeard(const QObject *object)
{
    return heard().take(object);
}

QStringList described(const QList<Heard> &events)
{
    QStringList out;
    for (const Heard &h : events)
        out << QStringLiteral("%1 at %2 -%3 +'%4' sel %5..%6")
                   .arg(h.type)
                   .arg(h.position)
                   .arg(h.removed)
                   .arg(shortened(h.inserted))
                   .arg(h.selectionStart)
                   .arg(h.selectionEnd);
    return out;
}

// The text a client holds after applying the text events it heard to the one it had.
QString applied(QString text, const QList<Heard> &events)
{
    for (const Heard &h : events) {
        if (!isTextChange(h.type))
            continue;
        if (h.position < 0 || h.position + h.removed > text.size())
            return QStringLiteral("<change at %1 of %2 outside the text>").arg(h.position).arg(h.removed);
        text.replace(h.position, h.removed, QString(h.inserted).replace(QChar(0x2029), QLatin1Char('\n')));
    }
    return text;
}

QString describe(const QString &text, int start, int end)
{
    return QStringLiteral("[%1,%2] '%3'").arg(start).arg(end).arg(shortened(text));
}

// A line of minified markup of exactly length characters: font elements, each with a
// word, a kanji and a sentence's end, so that words, sentences and segment boundaries meet anywhere.
QString fontLine(int length, const QString &kanji = QStringLiteral("語"))
{
    QString line;
    for (int i = 0; line.size() < length; ++i)
        line += QStringLiteral("<Font Size=%1>%2%3 word. </Font>").arg(i % 7 + 1).arg(kanji).arg(i);
    line.truncate(length);
    return line;
}

// A picture given in the page itself: one word of about length characters, which the
// editor can only cut anywhere.
QString pictureLine(int length)
{
    QString data;
    for (int i = 0; data.size() < length; ++i)
        data += QLatin1Char("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"[i * 7 % 62]);
    return QStringLiteral("<img src=\"data:image/png;base64,") + data + QStringLiteral("\">");
}

// The line in a page, as one line or as short lines of the same characters.
QString page(const QString &line, bool shortLines)
{
    QString body = line;
    if (shortLines) {
        QStringList parts;
        for (qsizetype i = 0; i < line.size(); i += 64)
            parts << line.mid(i, 64);
        body = parts.join(QStringLiteral("\r\n"));
    }
    return QStringLiteral("<html>\r\n") + body + QStringLiteral("\r\n</html>\r\n");
}

// The editing area shown with a page opened from a file and, beside it, Qt's own plain
// text edit with the same text, font and size: what the editing area told accessibility
// clients before it had a view of its own, and what one line in one block tells.
struct Shown
{
    QTemporaryDir dir;
    EditorControl editor;
    QPlainTextEdit reference;
    QString crlf;
    // What clients are to read: one "\n" for each line break.
    QString text;
    QAccessibleInterface *mine = nullptr;
    QAccessibleInterface *qts = nullptr;
    bool exposed = false;

    explicit Shown(const QString &page) : crlf(page), text(QString(page).replace(QStringLiteral("\r\n"), QStringLiteral("\n")))
    {
        const QString path = dir.filePath(QStringLiteral("page.htm"));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(page.toUtf8());
        f.close();
        editor.LoadFile(path, TextEncoding::Utf8);
        reference.setFont(editor.font());
        reference.setPlainText(text);
        // The reference's characters in the editor's font, so that both tell the font the
        // text is shown in.
        QTextCursor all(reference.document());
        all.select(QTextCursor::Document);
        QTextCharFormat format;
        format.setFont(editor.font());
        all.setCharFormat(format);
        reference.move(700, 0);
        for (QWidget *w : {static_cast<QWidget *>(&editor), static_cast<QWidget *>(&reference)}) {
            w->resize(640, 480);
            w->show();
        }
        exposed = QTest::qWaitForWindowExposed(&editor) && QTest::qWaitForWindowExposed(&reference);
        QCoreApplication::processEvents();
        mine = QAccessible::queryAccessibleInterface(&editor);
        qts = QAccessible::queryAccessibleInterface(&reference);
        heard().clear();
    }
    ~Shown() { heard().clear(); }

    QAccessibleTextInterface &myText() const { return *mine->textInterface(); }
    QAccessibleTextInterface &qtText() const { return *qts->textInterface(); }

    // The editor's position of an offset into text: CR LF counts two.
    qsizetype contract(int offset) const { return offset + text.left(offset).count(QLatin1Char('\n')); }

    // The offsets where the view starts a segment of a long line.
    QList<int> segmentStarts() const
    {
        QList<int> out;
        int lineStart = 0;
        for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
            // Never between the halves of a surrogate pair: the pair starts the segment.
            for (qsizetype at = EditorControl::kSegment; at < line.size(); at += EditorControl::kSegment)
                out << int(lineStart + (line[at].isLowSurrogate() ? at - 1 : at));
            lineStart += int(line.size()) + 1;
        }
        return out;
    }

    // The places to look around: every segment boundary; where no line is that long, the
    // line breaks near every 2,048 characters of the line, and the line's start.
    QList<int> probes() const
    {
        QList<int> out = segmentStarts();
        if (out.isEmpty()) {
            out << 7;
            for (qsizetype at = 7 + 2048; at < text.size(); at += 2048) {
                const qsizetype lineBreak = text.indexOf(QLatin1Char('\n'), at);
                if (lineBreak > 0 && !out.contains(int(lineBreak)))
                    out << int(lineBreak);
            }
            const int lineEnd = int(text.indexOf(QStringLiteral("\n</html>")));
            if (!out.contains(lineEnd))
                out << lineEnd;
        }
        return out;
    }
};

using TextCall = QString (QAccessibleTextInterface::*)(int, QAccessible::TextBoundaryType, int *, int *) const;

QString callAt(const QAccessibleTextInterface &t, TextCall call, int offset, QAccessible::TextBoundaryType type)
{
    int start = -2;
    int end = -2;
    const QString text = (t.*call)(offset, type, &start, &end);
    return describe(text, start, end);
}

const QAccessible::TextBoundaryType kBoundaries[] = {QAccessible::CharBoundary, QAccessible::WordBoundary,
                                                     QAccessible::SentenceBoundary, QAccessible::ParagraphBoundary,
                                                     QAccessible::LineBoundary, QAccessible::NoBoundary};

void rowsOfLines()
{
    QTest::addColumn<QString>("text");
    for (int length : {100, 4096, 4097, 8192, 8193, 10000, 80000}) {
        const QString line = fontLine(length);
        QTest::addRow("one line of %d", length) << page(line, false);
        QTest::addRow("short lines, %d characters", length) << page(line, true);
    }
    QTest::newRow("one word of 10000") << page(pictureLine(10000), false);
    QTest::newRow("short lines of a word of 10000") << page(pictureLine(10000), true);
}

} // namespace

class EditorAccessibleTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
        QDBusConnection bus = QDBusConnection::sessionBus();
        QVERIFY2(bus.isConnected(), "this test needs a session bus: run it under dbus-run-session");
        QVERIFY(bus.registerObject(QStringLiteral("/org/a11y/bus"), &m_bus, QDBusConnection::ExportAllSlots));
        QVERIFY(bus.registerService(QStringLiteral("org.a11y.Bus")));
        // Every event Qt and the editors send comes here in place of the bridge.
        QAccessible::installUpdateHandler(hear);
        QTRY_VERIFY_WITH_TIMEOUT(QAccessible::isActive(), 20000);
    }
    void cleanup() { QCOMPARE(QApplication::topLevelWidgets().size(), 0); }

    // What a client reads around every boundary: a line laid out in segments reads as the
    // line held in one block does, its offsets running on across each segment boundary;
    // short lines read as Qt's plain text edit reads them.
    void reading_data()
    {
        rowsOfLines();
        QString line = fontLine(10000);
        line.replace(EditorControl::kSegment - 1, 2, QStringLiteral("\U0001F600"));
        QTest::newRow("one line of 10000, a pair of surrogates across a segment's size") << page(line, false);
    }
    void reading()
    {
        QFETCH(QString, text);
        Shown s(text);
        QVERIFY(s.exposed);
        QAccessibleTextInterface &mine = s.myText();
        QAccessibleTextInterface &qts = s.qtText();
        QCOMPARE(mine.characterCount(), s.text.size());
        QCOMPARE(mine.text(0, mine.characterCount()), s.text);
        QCOMPARE(s.mine->text(QAccessible::Value), s.qts->text(QAccessible::Value));
        const bool segments = !s.segmentStarts().isEmpty();
        for (int probe : s.probes()) {
            for (int k = probe - 1; k <= probe + 1; ++k) {
                const QString where = QStringLiteral("at %1: ").arg(k);
                QCOMPARE(where + mine.text(k - 3, k + 3), where + qts.text(k - 3, k + 3));
                int a = -2, b = -2, c = -2, d = -2;
                const QString myAttributes = mine.attributes(k, &a, &b);
                const QString qtAttributes = qts.attributes(k, &c, &d);
                QCOMPARE(where + describe(myAttributes, a, b), where + describe(qtAttributes, c, d));
                for (QAccessible::TextBoundaryType type : kBoundaries) {
                    // Qt's rows of one block of thousands of characters run on where the
                    // view starts a row at a segment; the rows there are looked at below.
                    if (segments && type == QAccessible::LineBoundary)
                        continue;
                    const QString what = where + QStringLiteral("boundary %1, ").arg(int(type));
                    QCOMPARE(what + callAt(mine, &QAccessibleTextInterface::textAtOffset, k, type),
                             what + callAt(qts, &QAccessibleTextInterface::textAtOffset, k, type));
                    QCOMPARE(what + callAt(mine, &QAccessibleTextInterface::textBeforeOffset, k, type),
                             what + callAt(qts, &QAccessibleTextInterface::textBeforeOffset, k, type));
                    QCOMPARE(what + callAt(mine, &QAccessibleTextInterface::textAfterOffset, k, type),
                             what + callAt(qts, &QAccessibleTextInterface::textAfterOffset, k, type));
                }
            }
            if (!segments)
                continue;
            // The screen starts a row where a segment starts: the row before ends there,
            // the row after starts there, and neither holds a line break.
            int start = -1;
            int end = -1;
            const QString before = mine.textAtOffset(probe - 1, QAccessible::LineBoundary, &start, &end);
            QCOMPARE(end, probe);
            QCOMPARE(before, s.text.mid(start, end - start));
            QVERIFY(!before.contains(QLatin1Char('\n')));
            const QString beforeRow = describe(before, start, end);
            const QString after = mine.textAtOffset(probe, QAccessible::LineBoundary, &start, &end);
            QCOMPARE(start, probe);
            QCOMPARE(after, s.text.mid(start, end - start));
            QVERIFY(!after.contains(QLatin1Char('\n')));
            const QString afterRow = describe(after, start, end);
            QCOMPARE(callAt(mine, &QAccessibleTextInterface::textBeforeOffset, probe, QAccessible::LineBoundary), beforeRow);
            QCOMPARE(callAt(mine, &QAccessibleTextInterface::textAfterOffset, probe - 1, QAccessible::LineBoundary), afterRow);
        }
    }

    // Caret and selection set through the interface land where the client put them, in
    // the editor's positions too, and the events say so in the client's offsets.
    void selecting_data() { rowsOfLines(); }
    void selecting()
    {
        QFETCH(QString, text);
        Shown s(text);
        QVERIFY(s.exposed);
        QAccessibleTextInterface &mine = s.myText();
        QAccessibleTextInterface &qts = s.qtText();
        const auto same = [&](const QString &step) {
            int a = -1, b = -1, c = -1, d = -1;
            mine.selection(0, &a, &b);
            qts.selection(0, &c, &d);
            QCOMPARE(step + QStringLiteral(": %1..%2 caret %3 of %4").arg(a).arg(b).arg(mine.cursorPosition()).arg(mine.selectionCount()),
                     step + QStringLiteral(": %1..%2 caret %3 of %4").arg(c).arg(d).arg(qts.cursorPosition()).arg(qts.selectionCount()));
            QCOMPARE(QStringList(step) + described(takeHeard(&s.editor)), QStringList(step) + described(takeHeard(&s.reference)));
        };
        for (int probe : s.probes()) {
            const QString where = QStringLiteral("at %1").arg(probe);
            for (QAccessibleTextInterface *t : {&mine, &qts})
                t->setSelection(0, probe - 3, probe + 3);
            same(where + QStringLiteral(", selected across"));
            if (QTest::currentTestFailed())
                return;
            QCOMPARE(s.editor.SelStart(), s.contract(probe - 3));
            QCOMPARE(s.editor.SelLength(), s.contract(probe + 3) - s.contract(probe - 3));
            QCOMPARE(s.editor.SelText(), s.crlf.mid(s.contract(probe - 3), s.editor.SelLength()));
            QCOMPARE(mine.text(probe - 3, probe + 3), s.text.mid(probe - 3, 6));

            for (QAccessibleTextInterface *t : {&mine, &qts})
                t->setSelection(0, probe + 2, probe - 2);
            same(where + QStringLiteral(", selected backwards"));
            if (QTest::currentTestFailed())
                return;
            QCOMPARE(s.editor.SelStart(), s.contract(probe - 2));

            for (QAccessibleTextInterface *t : {&mine, &qts})
                t->setCursorPosition(probe);
            same(where + QStringLiteral(", caret"));
            if (QTest::currentTestFailed())
                return;
            QCOMPARE(s.editor.SelStart(), s.contract(probe));
            QCOMPARE(s.editor.SelLength(), 0);

            for (QAccessibleTextInterface *t : {&mine, &qts})
                t->addSelection(probe - 1, probe + 1);
            same(where + QStringLiteral(", added"));
            if (QTest::currentTestFailed())
                return;
            QCOMPARE(s.editor.SelText(), s.crlf.mid(s.contract(probe - 1), s.contract(probe + 1) - s.contract(probe - 1)));
            for (QAccessibleTextInterface *t : {&mine, &qts})
                t->removeSelection(0);
            same(where + QStringLiteral(", removed"));
            if (QTest::currentTestFailed())
                return;
            QVERIFY(!s.editor.hasSelection());
        }
    }

    // Writing through the interface at a boundary: the text and the caret as Qt's edit
    // has them, the document modified, one Undo taking it back, and events that bring a
    // client's copy of the text to the editor's.
    void editing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("edit");
        for (const char *edit : {"insert", "delete", "delete before the selection", "replace", "value"}) {
            for (int length : {100, 4096, 4097, 10000, 80000}) {
                const QString line = fontLine(length);
                QTest::addRow("%s in one line of %d", edit, length) << page(line, false) << QString::fromLatin1(edit);
                QTest::addRow("%s in short lines, %d characters", edit, length) << page(line, true) << QString::fromLatin1(edit);
            }
            QTest::addRow("%s in one word of 10000", edit) << page(pictureLine(10000), false) << QString::fromLatin1(edit);
        }
    }
    void editing()
    {
        QFETCH(QString, text);
        QFETCH(QString, edit);
        Shown s(text);
        QVERIFY(s.exposed);
        const QList<int> probes = s.probes();
        const int at = probes[probes.size() / 2];
        QAccessibleTextInterface &mine = s.myText();
        QAccessibleTextInterface &qts = s.qtText();
        // A selection the edit moves: the caret, then the selection, as Qt tells it.
        const bool selected = edit == QLatin1String("delete before the selection");
        for (QAccessibleTextInterface *t : {&mine, &qts}) {
            if (selected)
                t->setSelection(0, at + 3, at + 6);
            else
                t->setCursorPosition(at + 5);
        }
        heard().clear();

        QString expected = s.text;
        if (edit == QLatin1String("insert")) {
            s.mine->editableTextInterface()->insertText(at, QStringLiteral("表"));
            s.qts->editableTextInterface()->insertText(at, QStringLiteral("表"));
            expected.insert(at, QStringLiteral("表"));
        } else if (edit.startsWith(QLatin1String("delete"))) {
            s.mine->editableTextInterface()->deleteText(at - 2, at + 2);
            s.qts->editableTextInterface()->deleteText(at - 2, at + 2);
            expected.remove(at - 2, 4);
        } else if (edit == QLatin1String("replace")) {
            s.mine->editableTextInterface()->replaceText(at - 1, at + 1, QStringLiteral("x\ny"));
            s.qts->editableTextInterface()->replaceText(at - 1, at + 1, QStringLiteral("x\ny"));
            expected.replace(at - 1, 2, QStringLiteral("x\ny"));
        } else {
            // The whole text: an edit like the others, where Qt's edit starts a new document.
            expected = QStringLiteral("<p>\n短い</p>");
            s.mine->setText(QAccessible::Value, expected);
            s.qts->setText(QAccessible::Value, expected);
        }
        QCOMPARE(mine.text(0, mine.characterCount()), expected);
        QCOMPARE(s.editor.Text(), QString(expected).replace(QLatin1Char('\n'), QStringLiteral("\r\n")));
        if (edit != QLatin1String("value")) {
            int a = -1, b = -1, c = -1, d = -1;
            mine.selection(0, &a, &b);
            qts.selection(0, &c, &d);
            QCOMPARE(QStringLiteral("%1..%2 caret %3").arg(a).arg(b).arg(mine.cursorPosition()),
                     QStringLiteral("%1..%2 caret %3").arg(c).arg(d).arg(qts.cursorPosition()));
        }
        QVERIFY(s.editor.isModifiedFlag());
        const QList<Heard> told = takeHeard(&s.editor);
        QCOMPARE(applied(s.text, told), expected);
        // In the same steps as Qt's plain text edit tells them.
        if (edit == QLatin1String("insert") || edit.startsWith(QLatin1String("delete"))) {
            QCOMPARE(described(told), described(takeHeard(&s.reference)));
        } else if (edit == QLatin1String("replace")) {
            // One change, as typing over a selection gives, where Qt's own edit gave two.
            QList<Heard> changes;
            for (const Heard &h : told) {
                if (isTextChange(h.type))
                    changes << h;
            }
            QCOMPARE(changes.size(), 1);
            QCOMPARE(changes[0].type, int(QAccessible::TextUpdated));
            QCOMPARE(changes[0].position, at - 1);
            QCOMPARE(changes[0].removed, 2);
        }

        // Like typing: one step, and the events of the undo bring the client back.
        heard().clear();
        s.editor.Undo();
        QCOMPARE(s.editor.Text(), s.crlf);
        QCOMPARE(applied(expected, takeHeard(&s.editor)), s.text);
    }

    // Where a character is shown and which character is at a point of the screen.
    void geometry_data() { rowsOfLines(); }
    void geometry()
    {
        QFETCH(QString, text);
        Shown s(text);
        QVERIFY(s.exposed);
        QAccessibleTextInterface &mine = s.myText();
        const QRect viewport(s.editor.viewport()->mapToGlobal(QPoint(0, 0)), s.editor.viewport()->size());
        for (int probe : s.probes()) {
            for (int k = probe - 1; k <= probe + 1; ++k) {
                if (s.text[k] == QLatin1Char('\n'))
                    continue;
                mine.setCursorPosition(k);
                QCoreApplication::processEvents();
                const QRect r = mine.characterRect(k);
                const QString where = QStringLiteral("at %1: ").arg(k);
                QVERIFY2(viewport.contains(r), qPrintable(where + QStringLiteral("outside the view")));
                QCOMPARE(where + QString::number(mine.offsetAtPoint(r.center())), where + QString::number(k));
            }
        }
    }

    // A text longer than the view, scrolled to its end: a line above the screen has no
    // rectangle on it (Qt's edit puts it above the view too), the lines shown are where
    // the screen shows them, and a line off the screen reads as any other.
    void scrolled()
    {
        QStringList lines;
        for (int i = 0; i < 200; ++i)
            lines << QStringLiteral("<p>line %1</p>").arg(i);
        Shown s(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
        QVERIFY(s.exposed);
        QAccessibleTextInterface &mine = s.myText();
        QAccessibleTextInterface &qts = s.qtText();
        for (QAccessibleTextInterface *t : {&mine, &qts})
            t->setCursorPosition(t->characterCount());
        QCoreApplication::processEvents();
        QVERIFY(s.editor.firstShownLine() > 100);
        const auto viewportOf = [](QAbstractScrollArea &area) {
            return QRect(area.viewport()->mapToGlobal(QPoint(0, 0)), area.viewport()->size());
        };
        const QRect viewport = viewportOf(s.editor);
        for (int k : {1, 20}) {
            const QString where = QStringLiteral("at %1: ").arg(k);
            QVERIFY2(!mine.characterRect(k).intersects(viewport), qPrintable(where + QStringLiteral("on the screen")));
            QVERIFY2(!qts.characterRect(k).intersects(viewportOf(s.reference)), qPrintable(where + QStringLiteral("on Qt's screen")));
            QCOMPARE(callAt(mine, &QAccessibleTextInterface::textAtOffset, k, QAccessible::LineBoundary),
                     callAt(qts, &QAccessibleTextInterface::textAtOffset, k, QAccessible::LineBoundary));
        }
        const int last = int(s.text.indexOf(QStringLiteral("<p>line 199")));
        for (int k : {last + 1, last + 9}) {
            const QRect r = mine.characterRect(k);
            const QString where = QStringLiteral("at %1: ").arg(k);
            QVERIFY2(viewport.contains(r), qPrintable(where + QStringLiteral("outside the view")));
            QCOMPARE(where + QString::number(mine.offsetAtPoint(r.center())), where + QString::number(k));
        }
    }

    // A change of a large text is told as one change, and what the event carries is cut
    // short: a file of hundreds of megabytes is never copied into an event.
    void largeChange()
    {
        Shown s(page(fontLine(100), true));
        QVERIFY(s.exposed);
        QAccessibleTextInterface &mine = s.myText();
        const int small = mine.characterCount();
        const QString large = fontLine(3 << 20);
        QFile f(s.dir.filePath(QStringLiteral("large.htm")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(large.toUtf8());
        f.close();
        const auto onlyChange = [&s] {
            QList<Heard> changes;
            for (const Heard &h : takeHeard(&s.editor)) {
                if (isTextChange(h.type))
                    changes << h;
            }
            return changes;
        };

        s.editor.LoadFile(f.fileName(), TextEncoding::Utf8);
        QCOMPARE(mine.characterCount(), large.size());
        QList<Heard> changes = onlyChange();
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes[0].type, int(QAccessible::TextUpdated));
        QCOMPARE(changes[0].position, 0);
        QCOMPARE(changes[0].removed, small);
        QVERIFY(changes[0].inserted.size() < large.size());
        QVERIFY(large.startsWith(changes[0].inserted));
        QVERIFY(!changes[0].inserted.isEmpty());

        s.mine->setText(QAccessible::Value, QStringLiteral("<p>\n短い</p>"));
        QCOMPARE(mine.text(0, mine.characterCount()), QStringLiteral("<p>\n短い</p>"));
        changes = onlyChange();
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes[0].type, int(QAccessible::TextUpdated));
        QCOMPARE(changes[0].position, 0);
        QVERIFY(changes[0].removed > 0);
        QVERIFY(changes[0].removed < large.size());
        QCOMPARE(changes[0].inserted, QStringLiteral("<p>\u2029短い</p>"));
    }

    // The colour command wraps what a client selected at 10,000 characters into a long
    // line of font elements, exactly.
    void colourWrapsTheSelection()
    {
        const QString selected = QStringLiteral("selected words");
        QString line = fontLine(10000 - 13, QStringLiteral("x")) + QStringLiteral("<Font Size=3>") + selected
                       + QStringLiteral("</Font>");
        line += fontLine(4000, QStringLiteral("x"));
        Harness h;
        h.writeFile(QStringLiteral("long.htm"), line.toLatin1());
        h.start(h.path(QStringLiteral("long.htm")));
        QCOMPARE(h.editor().Text(), line);
        h.window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&h.window()));
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(&h.editor());
        iface->textInterface()->setSelection(0, 10000, 10000 + int(selected.size()));
        QCOMPARE(h.editor().SelText(), selected);
        h.fakes().pickers->colors << 255;
        h.window().click(QStringLiteral("mnuFontColor"));
        QCOMPARE(h.editor().Text(), line.left(10000) + MarkupModule::FontColorTag(selected, 255) + line.mid(10000 + selected.size()));
        h.window().close();
    }

private:
    AccessibilityBus m_bus;
};

QTEST_MAIN(EditorAccessibleTest)
#include "test_editoraccessible.moc"
