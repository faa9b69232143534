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

qsizetype countBreaks(QStringView text)
{
    return text.count(u'\n');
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
    m_blocks = std::move(other.m_blocks);
    m_starts = std::move(other.m_starts);
    m_firstLines = std::move(other.m_firstLines);
    m_shiftFrom = other.m_shiftFrom;
    m_shiftPosition = other.m_shiftPosition;
    m_shiftLines = other.m_shiftLines;
    m_length = other.m_length;
    m_lines = other.m_lines;
    other.reset();
    return *this;
}

void TextBuffer::reset()
{
    m_blocks.clear();
    m_blocks.push_back(std::make_unique<Block>());
    m_blocks.back()->lines.push_back({0, -1});
    m_starts.assign(1, 0);
    m_firstLines.assign(1, 0);
    m_shiftFrom = 1;
    m_shiftPosition = 0;
    m_shiftLines = 0;
    m_length = 0;
    m_lines = 1;
}

void TextBuffer::clear()
{
    reset();
}

int TextBuffer::blockOfPosition(qsizetype position) const
{
    int lo = 0, hi = int(m_blocks.size()) - 1;
    while (lo < hi) {
        const int mid = (lo + hi + 1) / 2;
        if (blockStart(mid) <= position)
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

int TextBuffer::blockOfLine(int line) const
{
    int lo = 0, hi = int(m_blocks.size()) - 1;
    while (lo < hi) {
        const int mid = (lo + hi + 1) / 2;
        if (blockFirstLine(mid) <= line)
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

// Makes the starts of the blocks before upTo the real ones.
void TextBuffer::settle(int upTo)
{
    const int n = int(m_blocks.size());
    upTo = std::min(upTo, n);
    for (int i = m_shiftFrom; i < upTo; ++i) {
        m_starts[i] += m_shiftPosition;
        m_firstLines[i] += m_shiftLines;
    }
    if (upTo > m_shiftFrom)
        m_shiftFrom = upTo;
    if (m_shiftFrom >= n) {
        m_shiftFrom = n;
        m_shiftPosition = 0;
        m_shiftLines = 0;
    }
}

// Every block from index from on moved by characters and lines. The blocks before from
// must be settled.
void TextBuffer::moveFollowing(int from, qsizetype characters, int lines)
{
    const int n = int(m_blocks.size());
    if (from >= n || (characters == 0 && lines == 0))
        return;
    Q_ASSERT(m_shiftFrom >= from);
    if (m_shiftFrom - from > n - m_shiftFrom) {
        // Cheaper to settle the tail and shift from here.
        settle(n);
        m_shiftFrom = from;
        m_shiftPosition = characters;
        m_shiftLines = lines;
        return;
    }
    for (int i = from; i < m_shiftFrom; ++i) {
        m_starts[i] += characters;
        m_firstLines[i] += lines;
    }
    if (m_shiftFrom < n) {
        m_shiftPosition += characters;
        m_shiftLines += lines;
    }
}

// Blocks [first, first + count) give way to blocks (their text the same share of the
// flat text, edited); the starts after them move by the difference.
void TextBuffer::setBlocks(int first, int count, Blocks blocks)
{
    settle(first + count);
    qsizetype oldSize = 0;
    int oldLines = 0;
    for (int i = first; i < first + count; ++i) {
        oldSize += m_blocks[i]->size();
        oldLines += m_blocks[i]->count();
    }
    qsizetype position = 0;
    int line = 0;
    if (first < int(m_blocks.size())) {
        position = m_starts[first];
        line = m_firstLines[first];
    } else if (first > 0) {
        position = m_starts[first - 1] + m_blocks[first - 1]->size();
        line = m_firstLines[first - 1] + m_blocks[first - 1]->count();
    }
    const int added = int(blocks.size());
    const bool tailShifted = m_shiftFrom < int(m_blocks.size());
    if (added == count) {
        std::move(blocks.begin(), blocks.end(), m_blocks.begin() + first);
    } else {
        const int common = std::min(added, count);
        std::move(blocks.begin(), blocks.begin() + common, m_blocks.begin() + first);
        if (added > count) {
            m_blocks.insert(m_blocks.begin() + first + common, std::make_move_iterator(blocks.begin() + common),
                            std::make_move_iterator(blocks.end()));
            m_starts.insert(m_starts.begin() + first + common, added - count, 0);
            m_firstLines.insert(m_firstLines.begin() + first + common, added - count, 0);
        } else {
            m_blocks.erase(m_blocks.begin() + first + common, m_blocks.begin() + first + count);
            m_starts.erase(m_starts.begin() + first + common, m_starts.begin() + first + count);
            m_firstLines.erase(m_firstLines.begin() + first + common, m_firstLines.begin() + first + count);
        }
        if (tailShifted)
            m_shiftFrom += added - count;
        else
            m_shiftFrom = int(m_blocks.size());
    }
    qsizetype newSize = 0;
    int newLines = 0;
    for (int i = first; i < first + added; ++i) {
        m_starts[i] = position + newSize;
        m_firstLines[i] = line + newLines;
        newSize += m_blocks[i]->size();
        newLines += m_blocks[i]->count();
    }
    moveFollowing(first + added, newSize - oldSize, newLines - oldLines);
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
    const int n = int(m_blocks.size());
    if (block->tiny() && n > count) {
        auto fitsWith = [&](const Block &other) {
            return block->count() + other.count() <= kMaxLines && block->size() + other.size() <= kMaxChars;
        };
        if (first > 0 && fitsWith(*m_blocks[first - 1])) {
            const Block &prev = *m_blocks[first - 1];
            const qint32 shift = qint32(prev.size());
            block->text.prepend(prev.text);
            std::vector<Block::Line> lines;
            lines.reserve(prev.count() + block->count());
            lines.insert(lines.end(), prev.lines.begin(), prev.lines.end());
            for (const Block::Line &l : block->lines)
                lines.push_back({l.start + shift, l.state});
            block->lines = std::move(lines);
            --first;
            ++count;
        } else if (first + count < n && fitsWith(*m_blocks[first + count])) {
            const Block &next = *m_blocks[first + count];
            const qint32 shift = qint32(block->size());
            block->text.append(next.text);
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
    return blockStart(b) + m_blocks[b]->lines[line - blockFirstLine(b)].start;
}

qsizetype TextBuffer::lineLength(int line) const
{
    if (line < 0 || line >= m_lines)
        return 0;
    const int b = blockOfLine(line);
    const Block &block = *m_blocks[b];
    const int i = line - blockFirstLine(b);
    return block.lineEnd(i) - block.lines[i].start;
}

int TextBuffer::lineAt(qsizetype position) const
{
    position = std::clamp<qsizetype>(position, 0, m_length);
    const int b = blockOfPosition(position);
    return blockFirstLine(b) + m_blocks[b]->lineAt(position - blockStart(b));
}

QStringView TextBuffer::lineView(int line) const
{
    if (line < 0 || line >= m_lines)
        return {};
    const int b = blockOfLine(line);
    const Block &block = *m_blocks[b];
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
        const Block &block = *m_blocks[b];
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
    for (const auto &block : m_blocks) {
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
    return m_blocks[b]->text.at(position - blockStart(b));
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
    Block &first = *m_blocks[b0];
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
        first.text.replace(off0, removed, text.data(), text.size());
        for (int i = l0 + 1; i < first.count(); ++i)
            first.lines[i].start += qint32(delta);
        settle(b0 + 1);
        moveFollowing(b0 + 1, delta, 0);
    } else {
        const Block &last = *m_blocks[b1];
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
    const int lastIndex = int(m_blocks.size()) - 1;
    settle(lastIndex + 1);
    Block *cur = m_blocks.back().get();
    m_length += text.size();
    qsizetype p = text.indexOf(u'\n');
    if (p < 0) {
        // The text joins the last line.
        cur->text.append(text);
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
            if (cur == m_blocks.back().get()) {
                cur->text.append(text.sliced(segment, upTo - segment));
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
    if (!m_blocks[lastIndex]->fits())
        rebuild(lastIndex, 1, std::make_unique<Block>(*m_blocks[lastIndex]));
}

void TextBuffer::append(TextBuffer &&other)
{
    if (&other == this)
        return;
    if (other.m_length == 0) {
        other.reset();
        return;
    }
    const int lastIndex = int(m_blocks.size()) - 1;
    settle(lastIndex + 1);
    other.settle(int(other.m_blocks.size()));
    // Other's first line joins this last one, which keeps its state.
    auto joined = std::make_unique<Block>(*m_blocks[lastIndex]);
    const Block &head = *other.m_blocks.front();
    const qint32 shift = qint32(joined->size());
    joined->text.append(head.text);
    joined->lines.reserve(joined->count() + head.count() - 1);
    for (int i = 1; i < head.count(); ++i)
        joined->lines.push_back({head.lines[i].start + shift, head.lines[i].state});
    Blocks blocks = split(std::move(joined));
    std::move(other.m_blocks.begin() + 1, other.m_blocks.end(), std::back_inserter(blocks));
    m_length += other.m_length;
    m_lines += other.m_lines - 1;
    setBlocks(lastIndex, 1, std::move(blocks));
    other.reset();
}

int TextBuffer::lineState(int line) const
{
    if (line < 0 || line >= m_lines)
        return -1;
    const int b = blockOfLine(line);
    return m_blocks[b]->lines[line - blockFirstLine(b)].state;
}

void TextBuffer::setLineState(int line, int state)
{
    if (line < 0 || line >= m_lines)
        return;
    const int b = blockOfLine(line);
    m_blocks[b]->lines[line - blockFirstLine(b)].state = state;
}

void TextBuffer::forEachRun(qsizetype position,
                            const std::function<bool(qsizetype, QStringView, bool endsLine)> &visit) const
{
    position = std::clamp<qsizetype>(position, 0, m_length);
    const int n = int(m_blocks.size());
    int b = blockOfPosition(position);
    qsizetype offset = position - blockStart(b);
    int i = m_blocks[b]->lineAt(offset);
    for (;;) {
        const Block &block = *m_blocks[b];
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
    const int n = int(m_blocks.size());
    if (n == 0)
        return QStringLiteral("no block");
    if (int(m_starts.size()) != n || int(m_firstLines.size()) != n)
        return QStringLiteral("start lists of %1 and %2 for %3 blocks").arg(m_starts.size()).arg(m_firstLines.size()).arg(n);
    if (m_shiftFrom < 0 || m_shiftFrom > n)
        return QStringLiteral("shift from %1 of %2 blocks").arg(m_shiftFrom).arg(n);
    qsizetype position = 0;
    int line = 0;
    for (int b = 0; b < n; ++b) {
        const Block &block = *m_blocks[b];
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
