#include "document/piecemap.h"

#include "document/blockstate.h"
#include "document/linebreaks.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

namespace vorni {

std::vector<qsizetype> PieceMap::cuts(QStringView run)
{
    std::vector<qsizetype> at;
    if (run.size() <= kLongestPiece)
        return at;
    qsizetype from = 0;
    while (run.size() - from > kLongestPiece) {
        qsizetype cut = from + kPiece;
        for (qsizetype i = cut; i > cut - 256; --i) {
            if (run[i - 1] == QLatin1Char('>') || run[i - 1] == QLatin1Char(' ')) {
                cut = i;
                break;
            }
        }
        if (run[cut - 1].isHighSurrogate() && run[cut].isLowSurrogate())
            --cut;
        at.push_back(cut);
        from = cut;
    }
    return at;
}

bool PieceMap::continuesLine(int blockNumber) const
{
    if (!m_hasPieces || blockNumber <= 0)
        return false;
    return m_doc.findBlockByNumber(blockNumber).blockFormat().boolProperty(blockstate::kContinues);
}

const std::vector<int> &PieceMap::pieceBlocks() const
{
    // Known until the document changes; a count that moved means a change not heard of.
    if (!m_known) {
        m_pieceBlocks.clear();
        if (m_hasPieces) {
            int number = 1;
            for (QTextBlock b = m_doc.begin().next(); b.isValid(); b = b.next(), ++number) {
                if (b.blockFormat().boolProperty(blockstate::kContinues))
                    m_pieceBlocks.push_back(number);
            }
        }
        m_known = true;
    }
    return m_pieceBlocks;
}

int PieceMap::piecesThrough(int blockNumber) const
{
    const std::vector<int> &v = pieceBlocks();
    return int(std::upper_bound(v.begin(), v.end(), blockNumber) - v.begin());
}

qsizetype PieceMap::contractStart(int blockNumber) const
{
    // Every separator before the block counts one in Qt: a line break one more, a
    // piece boundary one less.
    return qsizetype(m_doc.findBlockByNumber(blockNumber).position()) + blockNumber
           - 2 * qsizetype(piecesThrough(blockNumber));
}

int PieceMap::toFlat(int qtPos) const
{
    if (!m_hasPieces)
        return qtPos;
    return qtPos - piecesThrough(m_doc.findBlock(qtPos).blockNumber());
}

int PieceMap::fromFlat(int flatPos) const
{
    if (!m_hasPieces)
        return flatPos;
    // The last piece starting at or before flatPos: a position on a boundary is the
    // next piece's start.
    const std::vector<int> &v = pieceBlocks();
    const QTextDocument *doc = &m_doc;
    int lo = 0;
    int hi = int(v.size());
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (doc->findBlockByNumber(v[mid]).position() - (mid + 1) <= flatPos)
            lo = mid + 1;
        else
            hi = mid;
    }
    return flatPos + lo;
}

int PieceMap::flatEnd() const
{
    return m_doc.characterCount() - 1 - (m_hasPieces ? int(pieceBlocks().size()) : 0);
}

QString PieceMap::flatText(int begin, int end, const QString &lineBreak) const
{
    const QTextDocument *doc = &m_doc;
    const int qBegin = fromFlat(begin);
    const int qEnd = fromFlat(end);
    QString raw;
    if (qBegin == 0 && qEnd == doc->characterCount() - 1) {
        raw = doc->toRawText();
    } else {
        QTextCursor scan(const_cast<QTextDocument *>(doc));
        scan.setPosition(qBegin);
        scan.setPosition(qEnd, QTextCursor::KeepAnchor);
        raw = scan.selectedText();
    }
    QString out;
    if (m_hasPieces) {
        // Drop the separator before every piece that starts inside the range.
        const std::vector<int> &v = pieceBlocks();
        const int first = doc->findBlock(qBegin).blockNumber();
        out.reserve(raw.size());
        qsizetype from = 0;
        for (auto it = std::upper_bound(v.begin(), v.end(), first); it != v.end(); ++it) {
            const int separator = doc->findBlockByNumber(*it).position() - 1 - qBegin;
            if (separator >= raw.size())
                break;
            out.append(QStringView(raw).sliced(from, separator - from));
            from = separator + 1;
        }
        out.append(QStringView(raw).sliced(from));
    } else {
        out = std::move(raw);
    }
    if (lineBreak.size() != 1 || lineBreak[0] != QChar(kParagraphSeparator))
        out.replace(QChar(kParagraphSeparator), lineBreak);
    return out;
}

QChar PieceMap::flatCharAt(int flatPos) const
{
    return m_doc.characterAt(fromFlat(flatPos));
}

int PieceMap::characterCount() const
{
    return m_doc.characterCount();
}

qsizetype PieceMap::textLength() const
{
    const QTextDocument *doc = &m_doc;
    const qsizetype pieces = m_hasPieces ? qsizetype(pieceBlocks().size()) : 0;
    return qsizetype(doc->characterCount() - 1) + qsizetype(doc->blockCount() - 1) - 2 * pieces;
}

int PieceMap::toQt(qsizetype pos, bool roundUp) const
{
    const QTextDocument *doc = &m_doc;
    if (pos <= 0)
        return 0;
    const qsizetype length = textLength();
    if (pos >= length)
        return doc->characterCount() - 1;
    if (m_hasPieces && !pieceBlocks().empty()) {
        // The last block starting at or before pos; on a piece boundary, the later piece.
        int lo = 0;
        int hi = doc->blockCount() - 1;
        while (lo < hi) {
            const int mid = lo + (hi - lo + 1) / 2;
            if (contractStart(mid) <= pos)
                lo = mid;
            else
                hi = mid - 1;
        }
        const QTextBlock block = doc->findBlockByNumber(lo);
        const qsizetype offset = pos - contractStart(lo);
        const int textLength = block.length() - 1;
        if (offset > textLength) // between the CR and the LF of a line end
            return roundUp ? block.position() + block.length() : block.position() + textLength;
        return block.position() + int(offset);
    }
    // The contract position of block b's start is b's Qt position plus b (one extra
    // character for each CR LF before it): find the last block starting at or before pos.
    int lo = 0;
    int hi = doc->blockCount() - 1;
    // The block holding Qt position pos - b bounds the answer from above when b bounds
    // it from below, and from below when b bounds it from above. A few rounds close in
    // on it as fast as lines are long; the search below finishes the rest.
    const int last = doc->characterCount() - 1;
    const auto blockAt = [doc, last](qsizetype q) {
        return doc->findBlock(int(std::clamp<qsizetype>(q, 0, last))).blockNumber();
    };
    for (int round = 0; round < 3 && lo < hi; ++round) {
        hi = std::min(hi, blockAt(pos - lo));
        lo = std::max(lo, blockAt(pos - hi));
    }
    while (lo < hi) {
        const int mid = lo + (hi - lo + 1) / 2;
        if (qsizetype(doc->findBlockByNumber(mid).position()) + mid <= pos)
            lo = mid;
        else
            hi = mid - 1;
    }
    const QTextBlock block = doc->findBlockByNumber(lo);
    const qsizetype offset = pos - (qsizetype(block.position()) + lo);
    const int textLength = block.length() - 1;
    if (offset > textLength) // between the CR and the LF of a line end
        return roundUp ? block.position() + block.length() : block.position() + textLength;
    return block.position() + int(offset);
}

qsizetype PieceMap::fromQt(int qtPos) const
{
    const QTextBlock block = m_doc.findBlock(qtPos);
    if (!block.isValid())
        return textLength();
    const int number = block.blockNumber();
    return qsizetype(qtPos) + number - (m_hasPieces ? 2 * qsizetype(piecesThrough(number)) : 0);
}

void PieceMap::keepMark(int blockNumber, bool continues)
{
    const QTextBlock b = m_doc.findBlockByNumber(blockNumber);
    if (!b.isValid() || b.blockFormat().boolProperty(blockstate::kContinues) == continues)
        return;
    QTextCursor c(b);
    c.setBlockFormat(blockstate::withContinues(b.blockFormat(), continues));
    m_known = false;
}

void PieceMap::unmarkBlocks(int firstBlock, int lastBlock)
{
    QTextCursor c(&m_doc);
    for (QTextBlock b = m_doc.findBlockByNumber(firstBlock); b.isValid() && b.blockNumber() <= lastBlock;
         b = b.next()) {
        if (!b.blockFormat().boolProperty(blockstate::kContinues))
            continue;
        c.setPosition(b.position());
        c.setBlockFormat(blockstate::withContinues(b.blockFormat(), false));
    }
    m_known = false;
}

void PieceMap::cutLongBlocks(int from, int to)
{
    QTextDocument *doc = &m_doc;
    QTextCursor c(doc);
    // By position: every cut moves what follows it one on. The walk steps from block
    // to block and counts positions itself, since asking a block for its position or
    // finding one costs a search of the document, which an insertion of a million
    // short lines would pay a million times.
    int end = to;
    QTextBlock b = doc->findBlock(from);
    for (int start = b.isValid() ? b.position() : 0; b.isValid() && start <= end;) {
        int next = start + b.length();
        if (b.length() - 1 > kLongestPiece) {
            const QTextBlockFormat piece = blockstate::withContinues(b.blockFormat(), true);
            const std::vector<qsizetype> at = cuts(b.text());
            // From the end, so that the earlier cuts' positions still hold.
            for (auto it = at.rbegin(); it != at.rend(); ++it) {
                c.setPosition(start + int(*it));
                c.insertBlock(piece, c.charFormat());
            }
            next += int(at.size());
            end += int(at.size());
            m_hasPieces = true;
            m_known = false;
            b = doc->findBlock(next);
        } else {
            b = b.next();
        }
        start = next;
    }
}

} // namespace vorni
