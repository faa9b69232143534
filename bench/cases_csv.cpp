#include "benchregistry.h"
#include "benchwindow.h"
#include "procmemory.h"

#include "app/quon3.h"
#include "codec/cp932.h"
#include "markup/markupmodule.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <cstdio>
#include <string>

namespace {

using namespace vorni;

constexpr qint64 kTargetBytes = 50LL * 1024 * 1024;

// About 50 MB of CP932 CSV with CR LF: quoted cells, commas inside quotes, doubled
// quotes, Japanese and ASCII text, an empty cell and a trailing empty field.
QByteArray makeCsv()
{
    const QString row = QStringLiteral(
        "%1,\"山田, 太郎\",東京都千代田区丸の内%2丁目,\"彼は\"\"こんにちは\"\"と言った\",,"
        "\"メモ: a,b,c\",ﾊﾝｶｸｶﾅ,12345.%3,\"複数の\"\"引用\"\"符, そしてカンマ\",\r\n");
    QByteArray bytes;
    bytes.reserve(kTargetBytes + 4096);
    QString chunk;
    for (int i = 0; bytes.size() < kTargetBytes;) {
        chunk.clear();
        for (int j = 0; j < 1000; ++j, ++i)
            chunk += row.arg(i).arg(i % 9 + 1).arg(i % 100, 2, 10, QLatin1Char('0'));
        Cp932::instance().encode(chunk, bytes, false);
    }
    return bytes;
}

using bench::resetPeak;
using bench::statusKb;

// The same table built the plainest way, a line and a cell at a time, for the floor:
// the builder has no more to do than this.
QString plainTable(const QString &text, const QString &attributes, const QString &caption, const QString &alignment)
{
    QString out = QStringLiteral("<table") + attributes + QStringLiteral(">\r\n");
    if (!caption.isEmpty())
        out += QStringLiteral("<caption align = \"") + alignment + QStringLiteral("\">") + caption
               + QStringLiteral("</caption>\r\n");
    QStringView body(text);
    if (body.endsWith(u"\r\n"))
        body.chop(2);
    for (QStringView line : body.tokenize(u"\r\n")) {
        QString cell;
        bool quoted = false;
        for (qsizetype i = 0; i < line.size(); ++i) {
            const QChar c = line[i];
            if (quoted && c == u'"' && i + 1 < line.size() && line[i + 1] == u'"') {
                cell += c;
                ++i;
            } else if (c == u'"') {
                quoted = !quoted;
            } else if (c == u',' && !quoted) {
                out += QStringLiteral("<td>") + cell + QStringLiteral("</td>\r\n");
                cell.clear();
            } else {
                cell += c;
            }
        }
        if (!cell.isEmpty())
            out += QStringLiteral("<td>") + cell + QStringLiteral("</td>\r\n");
        out += QStringLiteral("<tr>\r\n");
    }
    out += QStringLiteral("</table>\r\n");
    return out;
}

bench::Result csvCase()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.csv"));
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(makeCsv());
    }
    const QString attributes = QStringLiteral(" Border Align = \"Left\"");
    const QString caption = QStringLiteral("住所録");
    const QString alignment = QStringLiteral("Bottom");

    // Peak memory of one conversion, with nothing else held.
    qint64 growthKb = -1;
    qint64 outputKb = 0;
    if (resetPeak()) {
        const qint64 before = statusKb("VmRSS");
        {
            const QString table = MarkupModule::CsvFileToTable(path, attributes, caption, alignment);
            growthKb = statusKb("VmHWM") - before;
            outputKb = table.size() * qint64(sizeof(QChar)) / 1024;
        }
    }

    // What the user waits for is the table in the shown editor. The floor reads and
    // decodes the file, builds the same table the plainest way and puts it in Qt's own
    // plain text editor, shown as large: the same text, as many lines.
    bool sameTable = false;
    {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        QString text;
        Cp932::instance().decode(file.readAll(), text, false);
        sameTable = plainTable(text, attributes, caption, alignment)
                    == MarkupModule::CsvFileToTable(path, attributes, caption, alignment);
    }
    qsizetype tableLength = 0;
    qsizetype floorLength = 0;
    QTemporaryDir home;
    {
        bench::writeTemplate(home.path());
    }
    Quon3 window(makeQtPlatform(), home.path());
    window.startup(QString());
    window.show();
    QApplication::processEvents();
    EditorControl &editor = window.editor();
    // Qt's own editor, shown as large, takes the floor's table.
    QPlainTextEdit bare;
    bare.resize(editor.size());
    bare.show();
    bench::Result r{1e300, 1e300};
    for (int run = 0; run < 2; ++run) {
        editor.ClearText();
        bare.clear();
        QApplication::processEvents();
        r.floorMs = std::min(r.floorMs, bench::timeMs([&] {
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            const QByteArray bytes = file.readAll();
            QString text;
            Cp932::instance().decode(bytes, text, false);
            bare.textCursor().insertText(plainTable(text, attributes, caption, alignment));
            QApplication::processEvents();
        }));
        // Its positions count a line break as one; the editor's as CR LF.
        floorLength = bare.document()->characterCount() - 1 + bare.document()->blockCount() - 1;
        bare.clear();
        editor.ClearText();
        QApplication::processEvents();
        r.ms = std::min(r.ms, bench::timeMs([&] {
            editor.setSelText(MarkupModule::CsvFileToTable(path, attributes, caption, alignment));
            QApplication::processEvents();
        }));
        tableLength = editor.TextLength();
    }
    editor.ClearText();
    editor.clearModified();
    // A floor with another table would measure other work; a table no longer than its
    // source means the conversion went wrong.
    if (!sameTable || floorLength != tableLength || tableLength <= QFileInfo(path).size())
        r.ms = -1;

    if (growthKb >= 0) {
        std::printf("csv-50mb memory: peak growth %lld MB for a table of %lld MB (ratio %.2f)\n",
                    growthKb / 1024, outputKb / 1024, outputKb > 0 ? double(growthKb) / double(outputKb) : 0.0);
    } else {
        std::printf("csv-50mb memory: not measured (VmHWM cannot be reset here)\n");
    }
    return r;
}

bench::Register csvReg("csv-50mb", csvCase);

} // namespace
