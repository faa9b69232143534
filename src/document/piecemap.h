#pragma once

#include <QString>
#include <QStringView>
#include <vector>

class QTextDocument;

namespace vorni {

// Qt lays out a whole block on every change and repaint, which a line of megabytes
// makes take seconds. So no block is kept much longer than kPiece characters: a
// longer line is held as several blocks, "pieces", each after the first marked as
// continuing its line (blockstate.h). The separator before such a block is no
// character of the text: it is never counted, saved, copied or found. Three position
// spaces follow from this:
//   contract  what the editor contract speaks: CR LF counts two, pieces nothing;
//   Qt        the document's: every separator counts one;
//   flat      Qt's without the piece separators (a line break is one U+2029);
//             the search runs in it, so matches run across pieces.
// This map keeps the pieces of one QTextDocument and converts between the spaces.
class PieceMap
{
public:
    explicit PieceMap(QTextDocument &document) : m_doc(document) {}

    // Lines longer than kLongestPiece are cut into pieces of about kPiece characters.
    static constexpr int kPiece = 2048;
    static constexpr int kLongestPiece = 2 * kPiece;
    // Where to cut a run of text into pieces: about every kPiece characters, preferably
    // after a '>' or a blank close before, never inside a surrogate pair. Offsets from
    // the run's start, ascending; none when the run is short enough.
    static std::vector<qsizetype> cuts(QStringView run);

    // False while every line is one block: a block's end is then a line's end. Set
    // once a piece may exist; until then every mapping is the plain one.
    bool holdsPieces() const { return m_hasPieces; }
    void setHoldsPieces(bool on) { m_hasPieces = on; }
    // The pieces known are forgotten (the document changed) or vouched for again.
    void forget() { m_known = false; }
    bool isKnown() const { return m_known; }
    void setKnown(bool known) { m_known = known; }

    // Whether the separator before block number is a piece boundary.
    bool continuesLine(int blockNumber) const;
    // Pieces before block number, that block included.
    int piecesThrough(int blockNumber) const;
    // The numbers of the blocks that continue a line, ascending.
    const std::vector<int> &pieceBlocks() const;

    // Qt's count: every character and separator, and the end.
    int characterCount() const;

    // Contract positions.
    qsizetype textLength() const;
    int toQt(qsizetype pos, bool roundUp = false) const;
    qsizetype fromQt(int qtPos) const;
    qsizetype contractStart(int blockNumber) const;

    // Flat positions.
    int toFlat(int qtPos) const;
    int fromFlat(int flatPos) const;
    int flatEnd() const;
    // The text between two flat positions, line breaks as lineBreak.
    QString flatText(int begin, int end, const QString &lineBreak) const;
    QChar flatCharAt(int flatPos) const;

    // Edits of the marks, inside the caller's edit block.
    // Gives block number the mark continues (or takes it away).
    void keepMark(int blockNumber, bool continues);
    // Line breaks typed or inserted in a piece make blocks that inherit its mark.
    void unmarkBlocks(int firstBlock, int lastBlock);
    // Cuts every block between the two Qt positions that grew past kLongestPiece.
    void cutLongBlocks(int from, int to);

private:
    QTextDocument &m_doc;
    bool m_hasPieces = false;
    mutable std::vector<int> m_pieceBlocks;
    mutable bool m_known = false;
};

} // namespace vorni
