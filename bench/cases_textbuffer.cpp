#include "benchregistry.h"

#include "textbuffer/undostack.h"

#include <QRandomGenerator>
#include <QString>
#include <cstdio>
#include <malloc.h>

namespace {

using namespace vorni;

constexpr qsizetype kChunk = 4 * 1024 * 1024;

// 200 MB of text (characters) in lines of 60 characters: about 3.3 million lines.
const QString &bigText()
{
    static const QString text = [] {
        QString t;
        const qsizetype size = 200 * 1000 * 1000;
        t.reserve(size + 100);
        const QString line = QStringLiteral("<tr><td class=\"cell\">%1</td><td>ホームページの本文</td></tr>\n");
        for (int i = 0; t.size() < size; ++i)
            t += line.arg(i, 8, 10, QLatin1Char('0')).right(61);
        t.truncate(size);
        return t;
    }();
    return text;
}

qsizetype allocated()
{
    return qsizetype(mallinfo2().uordblks + mallinfo2().hblkhd);
}

void appendInChunks(TextBuffer &buffer, const QString &text)
{
    for (qsizetype at = 0; at < text.size(); at += kChunk)
        buffer.append(QStringView(text).mid(at, kChunk));
}

// A 200 MB file going into the buffer as the reader hands it over, a few MB at a time;
// the floor puts the same chunks into one QString, as a plain editor would hold them.
// Also tells what the buffer costs beyond the text's UTF-16.
vorni::bench::Register appendCase("textbuffer-append-200mb", [] {
    const QString &text = bigText();
    qsizetype extra = 0;
    int lines = 0;
    int blocks = 0;
    const auto r = vorni::bench::bestOf(
        3,
        [&] {
            const qsizetype before = allocated();
            TextBuffer buffer;
            appendInChunks(buffer, text);
            extra = allocated() - before - text.size() * qsizetype(sizeof(QChar));
            lines = buffer.lineCount();
            blocks = buffer.blockCount();
        },
        [&] {
            QString plain;
            for (qsizetype at = 0; at < text.size(); at += kChunk)
                plain.append(QStringView(text).mid(at, kChunk));
        });
    std::printf("textbuffer-append-200mb: %d lines in %d blocks, %.2f bytes a line beyond the characters\n", lines,
                blocks, double(extra) / lines);
    return r;
});

struct Loaded
{
    TextBuffer buffer;
    QString plain;
    Loaded()
    {
        appendInChunks(buffer, bigText());
        plain = bigText();
    }
};

// Keys typed and deleted at scattered places of a 200 MB buffer; the floor makes the
// same edits in one QString of the same text.
vorni::bench::Register replaceCase("textbuffer-replace-200mb", [] {
    Loaded loaded;
    constexpr int kEdits = 50;
    QRandomGenerator random(1);
    std::vector<qsizetype> at(kEdits);
    for (qsizetype &p : at)
        p = random.bounded(int(bigText().size() - 10));
    const auto r = vorni::bench::bestOf(
        3,
        [&] {
            for (int i = 0; i < kEdits; ++i) {
                loaded.buffer.replace(at[i], 0, i % 8 == 7 ? u"\n" : u"x");
                loaded.buffer.replace(at[i], 1, u"");
            }
        },
        [&] {
            for (int i = 0; i < kEdits; ++i) {
                loaded.plain.insert(at[i], i % 8 == 7 ? u'\n' : u'x');
                loaded.plain.remove(at[i], 1);
            }
        });
    std::printf("textbuffer-replace-200mb: %.4f ms an edit (floor %.4f ms)\n", r.ms / (2 * kEdits), r.floorMs / (2 * kEdits));
    return r;
});

// Typing into the middle of a 10 MB line (minified markup): a character, a line break
// that cuts the line in two, both taken out again; the floor makes the same edits in a
// QString of the line.
vorni::bench::Register longLineCase("textbuffer-long-line-10mb", [] {
    const QString line = bigText().left(10 * 1000 * 1000).replace(u'\n', u' ');
    TextBuffer buffer;
    appendInChunks(buffer, line);
    QString plain = line;
    constexpr int kEdits = 50;
    const qsizetype middle = line.size() / 2;
    const auto r = vorni::bench::bestOf(
        3,
        [&] {
            for (int i = 0; i < kEdits; ++i) {
                buffer.replace(middle + i, 0, i % 2 ? u"\n" : u"x");
                buffer.replace(middle + i, 1, u"");
            }
        },
        [&] {
            for (int i = 0; i < kEdits; ++i) {
                plain.insert(middle + i, i % 2 ? u'\n' : u'x');
                plain.remove(middle + i, 1);
            }
        });
    std::printf("textbuffer-long-line-10mb: %.3f ms an edit (floor %.3f ms)\n", r.ms / (2 * kEdits), r.floorMs / (2 * kEdits));
    return r;
});

// A replace-all of 100,000 edits over 20 MB as one step, undone and redone; the floor
// replaces the same word with QString::replace there and back.
vorni::bench::Register undoCase("textbuffer-undo-replace-all", [] {
    const QString text = bigText().left(20 * 1000 * 1000);
    const QString word = QStringLiteral("cell");
    TextBuffer buffer;
    appendInChunks(buffer, text);
    UndoStack undo(buffer);
    undo.beginGroup();
    qsizetype shift = 0;
    int edits = 0;
    for (qsizetype at = text.indexOf(word); at >= 0 && edits < 100000; at = text.indexOf(word, at + 4), ++edits) {
        undo.replace(at + shift, 4, u"cells\n");
        shift += 2;
    }
    undo.endGroup();
    const auto r = vorni::bench::bestOf(
        3,
        [&] {
            undo.undo();
            undo.redo();
        },
        [&] {
            QString plain = text;
            plain.replace(word, QStringLiteral("cells\n"));
            plain.replace(QStringLiteral("cells\n"), word);
        });
    std::printf("textbuffer-undo-replace-all: %d edits undone and redone\n", edits);
    return r;
});

// Lines found by position and positions by line over 200 MB, as the view and the
// status line ask; the floor counts the line breaks before each position in a QString
// from the last one asked, as a plain text walk would.
vorni::bench::Register lookupCase("textbuffer-lookup-200mb", [] {
    Loaded loaded;
    constexpr int kLookups = 100000;
    QRandomGenerator random(2);
    std::vector<qsizetype> at(kLookups);
    for (qsizetype &p : at)
        p = random.bounded(int(bigText().size()));
    std::sort(at.begin(), at.end());
    qsizetype sink = 0;
    const auto r = vorni::bench::bestOf(
        3,
        [&] {
            for (qsizetype p : at)
                sink += loaded.buffer.lineStart(loaded.buffer.lineAt(p));
        },
        [&] {
            qsizetype from = 0;
            qsizetype line = 0;
            for (qsizetype p : at) {
                line += QStringView(loaded.plain).sliced(from, p - from).count(u'\n');
                from = p;
                sink += line;
            }
        });
    if (sink == 42)
        std::printf("\n");
    return r;
});

} // namespace
