#include "editor/editoraccessibleevents.h"

#include "document/blockstate.h"
#include "document/document.h"
#include "editor/editorcontrol.h"

#include <QAccessible>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

namespace vorni {

namespace {

// Where each piece of a long line starts, in Qt positions; the separator before it, one
// less, is no character of the accessible text.
std::vector<int> pieceStarts(const EditorControl &editor, const QTextDocument &document)
{
    std::vector<int> out;
    if (!editor.textDocument().holdsPieces())
        return out;
    int position = 0;
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next()) {
        if (position > 0 && blockstate::continuesLine(b))
            out.push_back(position);
        position += b.length();
    }
    return out;
}

int piecesUpTo(const std::vector<int> &pieces, int qtPosition)
{
    return int(std::upper_bound(pieces.begin(), pieces.end(), qtPosition) - pieces.begin());
}

// A change of the accessible text, and the Qt positions of the new text it puts in.
struct FlatChange
{
    int position = 0;
    int removed = 0;
    int added = 0;
    int qtBegin = 0;
    int qtEnd = 0;
};

// Qt's change (from, removed, added) as a change of the accessible text, given where the
// pieces started before it and where they start after it. The two Qt texts agree before
// from and after the change, but the mark of a piece there may differ (Qt gives a block
// joined to another that one's mark for a moment), which moves where the accessible
// texts part.
FlatChange flatChange(int from, int removed, int added, const std::vector<int> &before, const std::vector<int> &after)
{
    const int delta = added - removed;
    int begin = from;
    auto a = before.begin();
    auto b = after.begin();
    while (a != before.end() && b != after.end() && *a <= from && *a == *b) {
        ++a;
        ++b;
    }
    const bool markedBefore = a != before.end() && *a <= from;
    const bool markedAfter = b != after.end() && *b <= from;
    if (markedBefore || markedAfter)
        begin = std::min(markedBefore ? *a : INT_MAX, markedAfter ? *b : INT_MAX) - 1;

    int endAfter = from + added;
    auto ra = before.rbegin();
    auto rb = after.rbegin();
    while (ra != before.rend() && rb != after.rend() && *ra > from + removed && *ra + delta == *rb) {
        ++ra;
        ++rb;
    }
    const bool tailBefore = ra != before.rend() && *ra > from + removed;
    const bool tailAfter = rb != after.rend() && *rb > from + added;
    if (tailBefore || tailAfter)
        endAfter = std::max(tailBefore ? *ra + delta : INT_MIN, tailAfter ? *rb : INT_MIN);
    const int endBefore = endAfter - delta;

    FlatChange c;
    c.position = begin - piecesUpTo(after, begin);
    c.removed = endBefore - piecesUpTo(before, endBefore) - c.position;
    c.added = endAfter - piecesUpTo(after, endAfter) - c.position;
    c.qtBegin = begin;
    c.qtEnd = endAfter;
    return c;
}

// The accessible text between two Qt positions, line breaks as Qt's events give them.
QString flatRange(QTextDocument &document, int begin, int end, const std::vector<int> &pieces)
{
    end = std::min(end, document.characterCount() - 1);
    if (end <= begin)
        return QString();
    QTextCursor c(&document);
    c.setPosition(begin);
    c.setPosition(end, QTextCursor::KeepAnchor);
    const QString raw = c.selectedText();
    QString out;
    out.reserve(raw.size());
    qsizetype from = 0;
    for (auto it = std::upper_bound(pieces.begin(), pieces.end(), begin); it != pieces.end() && *it - 1 < end; ++it) {
        const qsizetype separator = *it - 1 - begin;
        out.append(QStringView(raw).sliced(from, separator - from));
        from = separator + 1;
    }
    out.append(QStringView(raw).sliced(from));
    return out;
}

int changePosition(const QAccessibleEvent &event)
{
    switch (event.type()) {
    case QAccessible::TextInserted:
        return static_cast<const QAccessibleTextInsertEvent &>(event).changePosition();
    case QAccessible::TextRemoved:
        return static_cast<const QAccessibleTextRemoveEvent &>(event).changePosition();
    default:
        return static_cast<const QAccessibleTextUpdateEvent &>(event).changePosition();
    }
}

// Hears each change of the document before Qt's text control does and works out what it
// is in the accessible text; Qt's event for it is then told in this account's place.
class ChangeTracker : public QObject
{
    Q_OBJECT
public:
    ChangeTracker(EditorControl &editor, QTextDocument &document)
        : QObject(&editor), m_editor(editor), m_document(document)
    {
        connect(&document, &QTextDocument::contentsChange, this, &ChangeTracker::changed);
    }

    // Whether Qt's event for the change just heard gives way to this account.
    bool takesOver(const QAccessibleEvent &qtEvent) const { return m_takesOver && changePosition(qtEvent) == m_from; }
    // The account, once; none where the accessible text did not change.
    std::unique_ptr<QAccessibleEvent> take()
    {
        m_takesOver = false;
        return std::move(m_event);
    }

private:
    void changed(int from, int removed, int added)
    {
        m_takesOver = false;
        m_event.reset();
        // No one listens: Qt's control tells nothing either, and the pieces' walk waits.
        if (!QAccessible::isActive()) {
            m_known = false;
            return;
        }
        std::vector<int> now = pieceStarts(m_editor, m_document);
        if (!m_known) {
            // Not followed since: taken to be as now outside the change.
            m_before.clear();
            for (int s : now) {
                if (s <= from)
                    m_before.push_back(s);
                else if (s > from + added)
                    m_before.push_back(s - (added - removed));
            }
        }
        // Without pieces, before or after, Qt's own account is the right one.
        if (!m_before.empty() || !now.empty()) {
            const FlatChange c = flatChange(from, removed, added, m_before, now);
            m_takesOver = true;
            m_from = from;
            const QString text = flatRange(m_document, c.qtBegin, c.qtEnd, now);
            // Qt's events give the count of what went, as blanks.
            if (c.removed == 0 && c.added > 0)
                m_event = std::make_unique<QAccessibleTextInsertEvent>(&m_editor, c.position, text);
            else if (c.added == 0 && c.removed > 0)
                m_event = std::make_unique<QAccessibleTextRemoveEvent>(&m_editor, c.position, QString(c.removed, QLatin1Char(' ')));
            else if (c.added > 0)
                m_event = std::make_unique<QAccessibleTextUpdateEvent>(&m_editor, c.position, QString(c.removed, QLatin1Char(' ')), text);
        }
        m_before = std::move(now);
        m_known = true;
    }

    EditorControl &m_editor;
    QTextDocument &m_document;
    // Where the pieces started after the last change heard, and whether that is known.
    std::vector<int> m_before;
    bool m_known = true;
    bool m_takesOver = false;
    int m_from = -1;
    std::unique_ptr<QAccessibleEvent> m_event;
};

QAccessible::UpdateHandler g_next = nullptr;

void tell(QAccessibleEvent *event)
{
    if (g_next) {
        g_next(event);
        return;
    }
    if (event->type() == QAccessible::TableModelChanged) {
        // Qt has brought the table's account of its cells up to date before handing the
        // event over, and does again when it is sent anew: the account is cleared first, as
        // for a new model, so that the second time finds nothing to move.
        QAccessibleInterface *table = event->accessibleInterface();
        if (table && table->tableInterface()) {
            QAccessibleTableModelChangeEvent reset(event->object(), QAccessibleTableModelChangeEvent::ModelReset);
            table->tableInterface()->modelChange(&reset);
        }
    }
    // Qt hands an event to the platform's bridge only while no handler is installed.
    const QAccessible::UpdateHandler self = QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(self);
}

void update(QAccessibleEvent *event)
{
    auto *editor = qobject_cast<EditorControl *>(event->object());
    if (!editor) {
        tell(event);
        return;
    }
    const PieceMap &pieces = editor->textDocument().pieces();
    switch (event->type()) {
    case QAccessible::TextInserted:
    case QAccessible::TextRemoved:
    case QAccessible::TextUpdated:
        if (auto *tracker = editor->findChild<ChangeTracker *>(QString(), Qt::FindDirectChildrenOnly);
            tracker && tracker->takesOver(*event)) {
            if (const std::unique_ptr<QAccessibleEvent> ours = tracker->take())
                tell(ours.get());
            return;
        }
        break;
    case QAccessible::TextCaretMoved: {
        auto *e = static_cast<QAccessibleTextCursorEvent *>(event);
        e->setCursorPosition(pieces.toFlat(e->cursorPosition()));
        break;
    }
    case QAccessible::TextSelectionChanged: {
        auto *e = static_cast<QAccessibleTextSelectionEvent *>(event);
        if (e->selectionStart() >= 0)
            e->setSelection(pieces.toFlat(e->selectionStart()), pieces.toFlat(e->selectionEnd()));
        e->setCursorPosition(pieces.toFlat(e->cursorPosition()));
        break;
    }
    default:
        break;
    }
    tell(event);
}

} // namespace

void installEventMapping()
{
    g_next = QAccessible::installUpdateHandler(update);
}

void trackChanges(EditorControl &editor, QTextDocument &document)
{
    new ChangeTracker(editor, document);
}

} // namespace vorni

#include "editoraccessibleevents.moc"
