#pragma once

// The bytes of a file as read, kept beside its text so that saving writes again the
// bytes of everything the user left as it was. Used by textfile.cpp only.

#include "file/textformat.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace vorni {

class OriginalText
{
public:
    // The ISO-2022-JP character set in use (always Ascii in the other encodings).
    enum class Shift : quint8 { Ascii, Roman, Jis1978, Jis1983 };
    struct Line
    {
        qsizetype textBegin = 0;
        qsizetype textLength = 0;
        qsizetype byteBegin = 0;
        qsizetype byteLength = 0;
        // The set in use where the line starts and where it ends.
        Shift startShift = Shift::Ascii;
        Shift endShift = Shift::Ascii;
        bool startsPlain() const { return startShift == Shift::Ascii; }
        bool endsPlain() const { return endShift == Shift::Ascii; }
    };
    TextEncoding encoding = TextEncoding::Cp932;
    // As read, with U+2029 (the editor's line break) for every line end, so that it
    // compares directly with the editor's text.
    QString text;
    QByteArray bytes;
    QList<Line> lines;

    QStringView lineText(qsizetype i) const { return QStringView(text).mid(lines[i].textBegin, lines[i].textLength); }
    QByteArrayView lineBytes(qsizetype i) const { return QByteArrayView(bytes).sliced(lines[i].byteBegin, lines[i].byteLength); }

    // Pairs the lines of text (with the file's own CR LF, CR and LF) and bytes. Nothing
    // when they do not pair up.
    static std::shared_ptr<OriginalText> pair(QStringView text, const QByteArray &bytes, TextEncoding encoding);
    // The same for a text already with U+2029 for each line end and nowhere else
    // (a reader that holds the lines apart builds it so, without a copy in between).
    static std::shared_ptr<OriginalText> pairLines(QString text, const QByteArray &bytes, TextEncoding encoding);
};

// Appends the standard bytes of a piece of new text holding no line break, which
// starts at index at of the text being written; throws FileError where it cannot.
using FreshBytes = std::function<void(QStringView piece, qsizetype at, QByteArray &out)>;

// The bytes of text (U+2029 between lines, every line end written as eol): the
// characters a shortest edit from original's text keeps are written with the bytes
// they were read from, ISO-2022-JP shifts included where the characters around still
// need them; new characters through fresh. Nothing when lining the two texts up
// would take too long, or the bytes cannot be walked character by character.
std::optional<QByteArray> writeKeepingBytes(const OriginalText &original, QStringView text, QByteArrayView eol,
                                            const FreshBytes &fresh);

} // namespace vorni
