#include "textbuffer/textbuffer.h"

#include <algorithm>
#include <cstring>

namespace vorni {

namespace {

// Small enough that an edit's copy is cheap, large enough that the block list stays
// short (about 50,000 blocks for 200 MB of 60-character lines).
constexpr int kMaxLines = TextBuffer::kBlockLines;
constexpr qsizetype kMaxChars = TextBuffer::kBlockChars;
// A block this small after an edit is merged with a neighbour where the two fit.
constexpr int kTinyLines = kMaxLines / 4;
constexpr qsizetype kTinyChars = kMaxChars / 4;

// The room a block's string may keep beyond its characters: a little, so that typing
// reallocates now and then only, never so much that the text's memory grows with it
// (a string left to grow as Qt grows it ends at up to twice its size).
qsizetype slack(qsizetype size)
{
    return std::max<qsizetype>(size / 16, 64);
}

// Makes room in s for extra more characters, with the slack above.
void reserveFor(QString &s, qsizetype extra)
{
    const qsizetype need = s.size() + extra;
    if (s.capacity() < need)
        s.reserve(need + slack(need));
}

void appendTo(QString &s, QStringView more)
{
    reserveFor(s, more.size());
    s.append(more);
}

// Gives back room an edit left beyond the slack.
void trim(QString &s)
{
    if (s.capacity() > s.size() + 2 * slack(s.size()))
        s.squeeze();
}

qsizetype countBreaks(QStringView text)
{
    return text.count(u'\n');
}

// The last of count blocks whose start (as startOf gives it) is at or before value.
template <typename Value, typename StartOf>
int lastStartingBy(int count, Value value, StartOf startOf)
{
    int lo = 0, hi = count - 1;
    while (lo < hi) {
        const int mid = (lo + hi + 1) / 2;
        if (startOf(mid) <= value)
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

} // namespace

// A text given as up to three pieces back to back (what an edit leaves of a block, the
// new text, what it leaves of the next), copied out without putting them together first.
struct TextBuffer::Parts
{
    QStringView a, b, c;

    qsizetype size() const { return a.size() + b.size() + c.size(); }
    QString copy(qsizetype from, qsizetype length) const
    {
        QString out(length, Qt::Uninitialized);
        QChar *to = out.data();
        for (QStringView part : {a, b, c}) {
            if (from >= part.size()) {
                from -= part.size();
                continue;
            }
            const qsizetype take = std::min(length, part.size() - from);
            std::memcpy(to, part.data() + from, take * sizeof(QChar));
            to += take;
            length -= take;
            from = 0;
            if (length == 0)
                break;
        }
        return out;
    }
};

// The lines of a block back to back, each but the text's very last followed by its '\n':
// every block but the last ends with a line break, so a block's characters are its share
// of the flat text as they are.
struct TextBuffer::Block
{
    using Line = BlockLine;
    QString text;
    std::vector<Line> lines;

    int count() const { return int(lines.size()); }
    qsizetype size() const { return text.size(); }
    // The line the block offset lies in (an offset at a break belongs to the line it ends).
    int lineAt(qsizetype offset) const
    {
        auto it = std::upper_bound(lines.begin(), lines.end(), offset,
                                   [](qsizetype o, const Line &l) { return o < l.start; });
        return int(it - lines.begin()) - 1;
    }
    // Where line i's characters end, its break not included.
    qsizetype lineEnd(int i) const
    {
        if (i + 1 < count())
            return lines[i + 1].start - 1;
        // The last line of a block is followed by a break unless it is the text's last.
        return (lines[i].start < text.size() && text.back() == u'\n') ? text.size() - 1 : text.size();
    }
    // The characters line i takes, its break included.
    qsizetype extent(int i) const
    {
        return (i + 1 < count() ? lines[i + 1].start : text.size()) - lines[i].start;
    }
    bool fits() const { return count() <= kMaxLines && (size() <= kMaxChars || count() == 1); }
    bool tiny() const { return count() <= kTinyLines && size() <= kTinyChars; }
};

TextBuffer::TextBuffer()
{
    reset();
}

TextBuffer::~TextBuffer() = default;

TextBuffer::TextBuffer(TextBuffer &&other) noexcept
{
    *this = std::move(other);
}

TextBuffer &TextBuffer::operator=(TextBuffer &&other) noexcept
{
    if (this == &other)
        return *this;
    m_index = std::move(other.m_index);
    m_gapStart = other.m_gapStart;
    m_gapLength = other.m_gapLength;
    m_length = other.m_length;
    m_lines = other.m_lines;
    other.reset();
    return *this;
}

void TextBuffer::reset()
{
    m_index.clear();
    m_index.resize(1);
    m_index[0].block = std::make_unique<Block>();
    m_index[0].block->lines.push_back({0, -1});
    m_gapStart = 1;
    m_gapLength = 0;
    m_length = 0;
    m_lines = 1;
}

void TextBuffer::clear()
{
    reset();
}

int TextBuffer::blockOfPosition(qsizetype position) const
{
    return lastStartingBy(blockCount(), position, [this](int b) { return blockStart(b); });
}

int TextBuffer::blockOfLine(int line) const
{
    return lastStartingBy(blockCount(), line, [this](int b) { return blockFirstLine(b); });
}

// Puts the gap before block to, turning the entries it passes from one way of counting
// to the other. Needs m_length and m_lines to agree with the blocks.
void TextBuffer::moveGap(int to)
{
    while (m_gapStart > to) {
        Entry &from = m_index[m_gapStart - 1];
        Entry &into = m_index[m_gapStart - 1 + m_gapLength];
        const qsizetype start = m_length - from.start;
        const int line = m_lines - from.firstLine;
        if (&into != &from)
            into.block = std::move(from.block);
        into.start = start;
        into.firstLine = line;
        --m_gapStart;
    }
    while (m_gapStart < to) {
        Entry &from = m_index[m_gapStart + m_gapLength];
        Entry &into = m_index[m_gapStart];
        const qsizetype start = m_length - from.start;
        const int line = m_lines - from.firstLine;
        if (&into != &from)
            into.block = std::move(from.block);
        into.start = start;
        into.firstLine = line;
        ++m_gapStart;
    }
}

// Blocks [first, first + count) give way to blocks, the same share of the text edited.
// Called before m_length and m_lines take the edit in: the blocks after the gap count
// from the end, which the edit does not move.
void TextBuffer::setBlocks(int first, int count, Blocks blocks)
{
    moveGap(first + count);
    qsizetype position = 0;
    int line = 0;
    if (first > 0) {
        position = blockStart(first - 1) + blockAt(first - 1).size();
        line = blockFirstLine(first - 1) + blockAt(first - 1).count();
    }
    for (int i = first; i < first + count; ++i)
        m_index[i].block.reset();
    m_gapStart = first;
    m_gapLength += count;
    const int added = int(blocks.size());
    if (m_gapLength < added) {
        // A new gap, room for a quarter more blocks, so that a file appended block by
        // block grows the index as a vector grows.
        const int kept = int(m_index.size()) - m_gapLength;
        const int gap = added + std::max(16, kept / 4);
        std::vector<Entry> index(kept + gap);
        std::move(m_index.begin(), m_index.begin() + m_gapStart, index.begin());
        std::move(m_index.begin() + m_gapStart + m_gapLength, m_index.end(), index.begin() + m_gapStart + gap);
        m_index = std::move(index);
        m_gapLength = gap;
    }
    for (auto &block : blocks) {
        Entry &e = m_index[m_gapStart++];
        --m_gapLength;
        e.start = position;
        e.firstLine = line;
        position += block->size();
        line += block->count();
        e.block = std::move(block);
    }
}

// A block's lines cut into blocks that keep the limits, each as many whole lines as fit.
TextBuffer::Blocks TextBuffer::split(std::unique_ptr<Block> block)
{
    if (block->fits()) {
        Blocks out;
        out.push_back(std::move(block));
        return out;
    }
    return cut(Parts{block->text, {}, {}}, block->lines);
}

// The lines of a text given in parts (lines' starts counted from the first part's
// start), cut into blocks that keep the limits: every character is copied once, into
// the block it ends up in.
TextBuffer::Blocks TextBuffer::cut(const Parts &parts, const std::vector<BlockLine> &lines)
{
    Blocks out;
    const int n = int(lines.size());
    const qsizetype total = parts.size();
    auto extent = [&](int i) { return (i + 1 < n ? lines[i + 1].start : total) - lines[i].start; };
    for (int a = 0; a < n;) {
        qsizetype chars = extent(a);
        int e = a + 1;
        while (e < n && e - a < kMaxLines && chars + extent(e) <= kMaxChars)
            chars += extent(e++);
        auto piece = std::make_unique<Block>();
        const qint32 base = lines[a].start;
        piece->text = parts.copy(base, chars);
        piece->lines.reserve(e - a);
        for (int i = a; i < e; ++i)
            piece->lines.push_back({lines[i].start - base, lines[i].state});
        out.push_back(std::move(piece));
        a = e;
    }
    return out;
}

// Puts block in place of blocks [first, first + count): merged with a neighbour when it
// is tiny, split when it is too large.
void TextBuffer::rebuild(int first, int count, std::unique_ptr<Block> block)
{
    const int n = blockCount();
    if (block->tiny() && n > count) {
        auto fitsWith = [&](const Block &other) {
            return block->count() + other.count() <= kMaxLines && block->size() + other.size() <= kMaxChars;
        };
        if (first > 0 && fitsWith(*entry(first - 1).block)) {
            const Block &prev = *entry(first - 1).block;
            const qint32 shift = qint32(prev.size());
            QString text;
            text.reserve(prev.size() + block->size());
            text.append(prev.text);
            text.append(block->text);
            block->text = std::move(text);
            std::vector<Block::Line> lines;
            lines.reserve(prev.count() + block->count());
            lines.insert(lines.end(), prev.lines.begin(), prev.lines.end());
            for (const Block::Line &l : block->lines)
                lines.push_back({l.start + shift, l.state});
            block->lines = std::move(lines);
            --first;
            ++count;
        } else if (first + count < n && fitsWith(*entry(first + count).block)) {
            const Block &next = *entry(first + count).block;
            const qint32 shift = qint32(block->size());
            appendTo(block->text, next.text);
            block->lines.reserve(block->count() + next.count());
            for (const Block::Line &l : next.lines)
                block->lines.push_back({l.start + shift, l.state});
            ++count;
        }
    }
    setBlocks(first, count, split(std::move(block)));
}

qsizetype TextBuffer::lineStart(int line) const
{
    if (line < 0 || line >= m_lines)
        return line < 0 ? 0 : m_length;
    const int b = blockOfLine(line);
    return blockStart(b) + entry(b).block->lines[line - blockFirstLine(b)].start;
}

qsizetype TextBuffer::lineLength(int line) const
{
    if (line < 0 || line >= m_lines)
        return 0;
    const int b = blockOfLine(line);
    const Block &block = *entry(b).block;
    const int i = line - blockFirstLine(b);
    return block.lineEnd(i) - block.lines[i].start;
}

int TextBuffer::lineAt(qsizetype position) const
{
    position = std::clamp<qsizetype>(position, 0, m_length);
    const int b = blockOfPosition(position);
    return blockFirstLine(b) + entry(b).block->lineAt(position - blockStart(b));
}

QStringView TextBuffer::lineView(int line) const
{
    if (line < 0 || line >= m_lines)
        return {};
    const int b = blockOfLine(line);
    const Block &block = *entry(b).block;
    const int i = line - blockFirstLine(b);
    const qsizetype start = block.lines[i].start;
    return QStringView(block.text).sliced(start, block.lineEnd(i) - start);
}

QString TextBuffer::text(qsizetype position, qsizetype length) const
{
    position = std::clamp<qsizetype>(position, 0, m_length);
    length = std::clamp<qsizetype>(length, 0, m_length - position);
    QString out(length, Qt::Uninitialized);
    QChar *to = out.data();
    for (int b = blockOfPosition(position); length > 0; ++b) {
        const Block &block = *entry(b).block;
        const qsizetype offset = position - blockStart(b);
        const qsizetype take = std::min(length, block.size() - offset);
        std::memcpy(to, block.text.constData() + offset, take * sizeof(QChar));
        to += take;
        position += take;
        length -= take;
    }
    return out;
}

QString TextBuffer::joined(QStringView separator) const
{
    QString out(m_length + qsizetype(m_lines - 1) * (separator.size() - 1), Qt::Uninitialized);
    QChar *to = out.data();
    const bool plain = separator.size() == 1 && separator.front() == u'\n';
    for (int b = 0; b < blockCount(); ++b) {
        const Block *block = entry(b).block.get();
        if (plain) {
            std::memcpy(to, block->text.constData(), block->size() * sizeof(QChar));
            to += block->size();
            continue;
        }
        const QChar *text = block->text.constData();
        for (int i = 0; i < block->count(); ++i) {
            const qsizetype start = block->lines[i].start;
            const qsizetype end = block->lineEnd(i);
            std::memcpy(to, text + start, (end - start) * sizeof(QChar));
            to += end - start;
            if (end < block->size()) {
                std::memcpy(to, separator.data(), separator.size() * sizeof(QChar));
                to += separator.size();
            }
        }
    }
    Q_ASSERT(to == out.constData() + out.size());
    return out;
}

QChar TextBuffer::at(qsizetype position) const
{
    if (position < 0 || position >= m_length)
        return QChar();
    const int b = blockOfPosition(position);
    return entry(b).block->text.at(position - blockStart(b));
}

void TextBuffer::replace(qsizetype position, qsizetype removed, QStringView text)
{
    position = std::clamp<qsizetype>(position, 0, m_length);
    removed = std::clamp<qsizetype>(removed, 0, m_length - position);
    if (removed == 0 && text.isEmpty())
        return;
    const qsizetype end = position + removed;
    const int b0 = blockOfPosition(position);
    const int b1 = end == position ? b0 : blockOfPosition(end);
    Block &first = *entry(b0).block;
    const qsizetype off0 = position - blockStart(b0);
    const int l0 = first.lineAt(off0);
    Change change;
    change.position = position;
    change.removed = removed;
    change.added = text.size();
    change.line = blockFirstLine(b0) + l0;
    change.linesAdded = int(countBreaks(text));

    const qsizetype delta = text.size() - removed;
    if (b0 == b1 && change.linesAdded == 0 && off0 + removed <= first.lineEnd(l0)
        && !(first.size() + delta > kMaxChars && first.count() > 1) && !(delta < 0 && first.tiny())) {
        // Within one line of one block: the block's string is edited in place.
        // The blocks after the gap count from the end and so stay where they are.
        moveGap(b0 + 1);
        if (delta > 0)
            reserveFor(first.text, delta);
        first.text.replace(off0, removed, text.data(), text.size());
        trim(first.text);
        for (int i = l0 + 1; i < first.count(); ++i)
            first.lines[i].start += qint32(delta);
    } else {
        const Block &last = *entry(b1).block;
        const qsizetype off1 = end - blockStart(b1);
        const int l1 = last.lineAt(off1);
        change.linesRemoved = blockFirstLine(b1) + l1 - change.line;
        const Parts parts{QStringView(first.text).first(off0), text, QStringView(last.text).sliced(off1)};
        std::vector<Block::Line> lines;
        lines.reserve(l0 + 1 + change.linesAdded + last.count() - l1 - 1);
        lines.insert(lines.end(), first.lines.begin(), first.lines.begin() + l0 + 1);
        for (qsizetype i = text.indexOf(u'\n'); i >= 0; i = text.indexOf(u'\n', i + 1))
            lines.push_back({qint32(off0 + i + 1), -1});
        const qint32 shift = qint32(off0 + text.size() - off1);
        for (int i = l1 + 1; i < last.count(); ++i)
            lines.push_back({last.lines[i].start + shift, last.lines[i].state});
        const qsizetype size = parts.size();
        if (int(lines.size()) <= kMaxLines && (size <= kMaxChars || lines.size() == 1)) {
            auto block = std::make_unique<Block>();
            block->text = parts.copy(0, size);
            block->lines = std::move(lines);
            rebuild(b0, b1 - b0 + 1, std::move(block));
        } else {
            setBlocks(b0, b1 - b0 + 1, cut(parts, lines));
        }
    }
    m_length += delta;
    m_lines += change.linesAdded - change.linesRemoved;
    if (m_listener)
        m_listener(change);
}

void TextBuffer::append(QStringView text)
{
    if (text.isEmpty())
        return;
    // With the gap at the end every start counts from the text's start, which appending
    // does not move.
    const int lastIndex = blockCount() - 1;
    moveGap(lastIndex + 1);
    Block *const oldLast = entry(lastIndex).block.get();
    Block *cur = oldLast;
    m_length += text.size();
    qsizetype p = text.indexOf(u'\n');
    if (p < 0) {
        // The text joins the last line.
        appendTo(cur->text, text);
    } else {
        // The text up to its first break joins the last line; the lines after it fill the
        // last block and then new ones, each block's string made once.
        Blocks added;
        std::vector<Block::Line> lines;
        qsizetype segment = 0;          // start of text not yet copied into cur
        qsizetype size = cur->size();   // cur's size with what is not yet copied
        ++p;
        size += p;
        auto flush = [&](qsizetype upTo) {
            if (cur == oldLast) {
                appendTo(cur->text, text.sliced(segment, upTo - segment));
                cur->lines.insert(cur->lines.end(), lines.begin(), lines.end());
            } else {
                cur->text = text.sliced(segment, upTo - segment).toString();
                cur->lines.assign(lines.begin(), lines.end());
            }
            lines.clear();
            segment = upTo;
        };
        for (;;) {
            const qsizetype e = text.indexOf(u'\n', p);
            const qsizetype next = e < 0 ? text.size() : e + 1;
            const qsizetype extent = next - p;
            const int count = cur->count() + int(lines.size());
            if (count > 0 && (count >= kMaxLines || size + extent > kMaxChars)) {
                flush(p);
                added.push_back(std::make_unique<Block>());
                cur = added.back().get();
                size = 0;
            }
            lines.push_back({qint32(size), -1});
            size += extent;
            ++m_lines;
            if (e < 0)
                break;
            p = next;
        }
        flush(text.size());
        if (!added.empty())
            setBlocks(lastIndex + 1, 0, std::move(added));
    }
    // The old last block's last line may have grown past the limits.
    if (!entry(lastIndex).block->fits())
        rebuild(lastIndex, 1, std::make_unique<Block>(*entry(lastIndex).block));
}

void TextBuffer::append(TextBuffer &&other)
{
    if (&other == this)
        return;
    if (other.m_length == 0) {
        other.reset();
        return;
    }
    const int lastIndex = blockCount() - 1;
    moveGap(lastIndex + 1);
    // Other's first line joins this last one, which keeps its state. The last block's
    // string is taken, not copied, so that a long line put together from many parts
    // grows as one string does; no block follows it whose start would need its size.
    auto joined = std::make_unique<Block>(std::move(*entry(lastIndex).block));
    const Block &head = other.blockAt(0);
    const qint32 shift = qint32(joined->size());
    appendTo(joined->text, head.text);
    joined->lines.reserve(joined->count() + head.count() - 1);
    for (int i = 1; i < head.count(); ++i)
        joined->lines.push_back({head.lines[i].start + shift, head.lines[i].state});
    Blocks blocks = split(std::move(joined));
    for (int i = 1; i < other.blockCount(); ++i)
        blocks.push_back(std::move(other.m_index[i < other.m_gapStart ? i : i + other.m_gapLength].block));
    setBlocks(lastIndex, 1, std::move(blocks));
    m_length += other.m_length;
    m_lines += other.m_lines - 1;
    other.reset();
}

int TextBuffer::lineState(int line) const
{
    if (line < 0 || line >= m_lines)
        return -1;
    const int b = blockOfLine(line);
    return entry(b).block->lines[line - blockFirstLine(b)].state;
}

void TextBuffer::setLineState(int line, int state)
{
    if (line < 0 || line >= m_lines)
        return;
    const int b = blockOfLine(line);
    entry(b).block->lines[line - blockFirstLine(b)].state = state;
}

void TextBuffer::forEachRun(qsizetype position,
                            const std::function<bool(qsizetype, QStringView, bool endsLine)> &visit) const
{
    position = std::clamp<qsizetype>(position, 0, m_length);
    const int n = blockCount();
    int b = blockOfPosition(position);
    qsizetype offset = position - blockStart(b);
    int i = entry(b).block->lineAt(offset);
    for (;;) {
        const Block &block = *entry(b).block;
        const qsizetype start = blockStart(b);
        for (; i < block.count(); ++i) {
            const qsizetype from = std::max<qsizetype>(offset, block.lines[i].start);
            const qsizetype to = block.lineEnd(i);
            const bool endsLine = to < block.size();
            if (!visit(start + from, QStringView(block.text).sliced(from, to - from), endsLine) || !endsLine)
                return;
        }
        if (++b >= n)
            return;
        offset = 0;
        i = 0;
    }
}

QString TextBuffer::checkInvariants() const
{
    const int n = blockCount();
    if (n == 0)
        return QStringLiteral("no block");
    if (m_gapStart < 0 || m_gapLength < 0 || m_gapStart > n)
        return QStringLiteral("a gap of %1 at %2 in %3 entries").arg(m_gapLength).arg(m_gapStart).arg(m_index.size());
    for (int i = 0; i < int(m_index.size()); ++i)
        if (bool(m_index[i].block) != (i < m_gapStart || i >= m_gapStart + m_gapLength))
            return QStringLiteral("entry %1 %2 a block").arg(i).arg(m_index[i].block ? "holds" : "lacks");
    qsizetype position = 0;
    int line = 0;
    for (int b = 0; b < n; ++b) {
        const Block &block = *entry(b).block;
        const QString where = QStringLiteral("block %1: ").arg(b);
        if (blockStart(b) != position)
            return where + QStringLiteral("starts at %1, not %2").arg(blockStart(b)).arg(position);
        if (blockFirstLine(b) != line)
            return where + QStringLiteral("first line %1, not %2").arg(blockFirstLine(b)).arg(line);
        if (block.lines.empty() || block.lines[0].start != 0)
            return where + QStringLiteral("no line at its start");
        if (block.count() > kMaxLines)
            return where + QStringLiteral("%1 lines").arg(block.count());
        if (block.size() > kMaxChars && block.count() > 1)
            return where + QStringLiteral("%1 characters in %2 lines").arg(block.size()).arg(block.count());
        if (block.text.capacity() > block.size() + 2 * slack(block.size()))
            return where + QStringLiteral("room for %1 characters, %2 held").arg(block.text.capacity()).arg(block.size());
        if (b + 1 < n && (block.text.isEmpty() || block.text.back() != u'\n'))
            return where + QStringLiteral("does not end with a line break");
        // The breaks are exactly those before each line but the first, and the last one.
        int i = 1;
        for (qsizetype k = block.text.indexOf(u'\n'); k >= 0; k = block.text.indexOf(u'\n', k + 1)) {
            if (i < block.count()) {
                if (block.lines[i].start != k + 1)
                    return where + QStringLiteral("line %1 starts at %2, the break is at %3").arg(i).arg(block.lines[i].start).arg(k);
            } else if (!(b + 1 < n && k == block.size() - 1)) {
                return where + QStringLiteral("a break at %1 starts no line").arg(k);
            }
            ++i;
        }
        if (i < block.count())
            return where + QStringLiteral("line %1 starts at %2 without a break").arg(i).arg(block.lines[i].start);
        position += block.size();
        line += block.count();
    }
    if (position != m_length)
        return QStringLiteral("length %1, blocks hold %2").arg(m_length).arg(position);
    if (line != m_lines)
        return QStringLiteral("%1 lines, blocks hold %2").arg(m_lines).arg(line);
    return QString();
}

} // namespace vorni
