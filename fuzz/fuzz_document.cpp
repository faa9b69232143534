// The editor contract's positions on a Document alone, no view and no widget: random
// replacements (long runs of one character among them, so that lines are held in
// pieces), replacements around piece boundaries, undos and finds, checked after every
// step against a plain string with CR LF line ends: the text, its length, every
// mapping into Qt's positions and back, the line and column, the flat text.

#include "document/document.h"
#include "fuzztext.h"

#include <QGuiApplication>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

using namespace vorni;
using namespace vorni::fuzz;

namespace {

QGuiApplication *app = nullptr;
Document *document = nullptr;
// Enough for a few long lines held in pieces; more only slows the target down.
constexpr qsizetype kMaxText = 80000;

QString asInserted(const QString &text)
{
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    t.replace(QChar(0x2029), QLatin1Char('\n'));
    t.replace(QChar(0x2028), QLatin1Char('\n'));
    t.replace(QChar(0xFDD0), QChar(0xFFFD));
    t.replace(QChar(0xFDD1), QChar(0xFFFD));
    t.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return t;
}

bool insideLineEnd(const QString &text, qsizetype pos)
{
    return pos > 0 && pos < text.size() && text[pos - 1] == QLatin1Char('\r') && text[pos] == QLatin1Char('\n');
}

qsizetype whole(const QString &text, qsizetype pos)
{
    pos = std::clamp<qsizetype>(pos, 0, text.size());
    return insideLineEnd(text, pos) ? pos - 1 : pos;
}

// The model's line and column of pos, counted the plain way.
Document::LineColumn lineColumnIn(const QString &text, qsizetype pos)
{
    Document::LineColumn lc;
    for (qsizetype i = 0; i < pos; ++i) {
        if (text[i] == QLatin1Char('\n')) {
            ++lc.line;
            lc.column = 1;
        } else if (text[i] != QLatin1Char('\r') && !text[i].isLowSurrogate()) {
            ++lc.column;
        }
    }
    return lc;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    app = new QGuiApplication(*argc, *argv);
    document = new Document;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    Document &d = *document;
    d.clear();
    QString model;
    QString story;

    const auto replace = [&](qsizetype from, qsizetype to, const QString &text) {
        QTextCursor c(d.document());
        c.setPosition(d.toQt(from));
        c.setPosition(d.toQt(to, true), QTextCursor::KeepAnchor);
        d.replace(c, text, in.ConsumeBool());
        model = model.left(from) + asInserted(text) + model.mid(to);
    };

    for (int step = 0; step < 64 && in.remaining_bytes() > 0; ++step) {
        const qsizetype length = model.size();
        switch (in.ConsumeIntegral<uint8_t>() % 6) {
        case 0: {
            const qsizetype from = whole(model, in.ConsumeIntegralInRange<qsizetype>(0, length));
            const qsizetype to = whole(model, from + in.ConsumeIntegralInRange<qsizetype>(0, 12));
            const QString text = consumeText(in, 16);
            story += QStringLiteral("replace %1..%2 \"%3\"; ").arg(from).arg(to).arg(visible(text));
            replace(from, to, text);
            break;
        }
        case 1: {
            const qsizetype room = std::max<qsizetype>(0, kMaxText - length);
            const qsizetype n = std::min(room, in.ConsumeIntegralInRange<qsizetype>(0, 40000));
            const QChar c = consumeChar(in);
            const qsizetype at = whole(model, in.ConsumeIntegralInRange<qsizetype>(0, length));
            story += QStringLiteral("insert %1*\"%2\" at %3; ").arg(n).arg(visible(QString(c))).arg(at);
            replace(at, at, QString(n, c));
            break;
        }
        case 2: {
            // Around a piece boundary: random positions seldom land there.
            std::vector<qsizetype> cuts;
            for (QTextBlock b = d.document()->begin(); b.isValid(); b = b.next())
                if (d.continuesLine(b.blockNumber()))
                    cuts.push_back(d.fromQt(b.position()));
            const uint8_t which = in.ConsumeIntegral<uint8_t>();
            const qsizetype before = in.ConsumeIntegralInRange<qsizetype>(0, 3);
            const qsizetype after = in.ConsumeIntegralInRange<qsizetype>(0, 3);
            const QString text = consumeText(in, 8);
            if (cuts.empty())
                break;
            const qsizetype cut = cuts[which % cuts.size()];
            const qsizetype from = whole(model, cut - before);
            const qsizetype to = whole(model, cut + after);
            story += QStringLiteral("replace %1..%2 \"%3\" (a piece boundary); ").arg(from).arg(to).arg(visible(text));
            replace(from, to, text);
            break;
        }
        case 3:
            d.document()->undo();
            d.pieces().forget();
            story += QStringLiteral("undo; ");
            model = d.Text();
            break;
        case 4: {
            qsizetype from = whole(model, in.ConsumeIntegralInRange<qsizetype>(0, length));
            qsizetype to = std::min(length, from + in.ConsumeIntegralInRange<qsizetype>(1, 12));
            if (insideLineEnd(model, to))
                ++to;
            const QString needle = model.mid(from, to - from);
            const qsizetype begin = in.ConsumeIntegralInRange<qsizetype>(-2, length + 2);
            story += QStringLiteral("find \"%1\" from %2; ").arg(visible(needle)).arg(begin);
            const auto found = d.find(needle, begin, length + 2, TextSearch::MatchCase, false);
            qsizetype lo = std::clamp<qsizetype>(begin, 0, length);
            if (insideLineEnd(model, lo))
                ++lo;
            const qsizetype expected = needle.isEmpty() ? -1 : model.indexOf(needle, lo);
            FUZZ_CHECK((found ? d.fromQt(found->first) : -1) == expected, story);
            break;
        }
        case 5: {
            const QString text = consumeText(in, 16);
            story += QStringLiteral("Text=\"%1\"; ").arg(visible(text));
            d.setText(asInserted(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
            model = asInserted(text);
            break;
        }
        }
        const auto detail = [&] {
            return story + QStringLiteral("\nmodel: ") + visible(model) + QStringLiteral("\ndocument: ") + visible(d.Text());
        };
        FUZZ_CHECK(d.Text() == model, detail());
        FUZZ_CHECK(d.TextLength() == model.size(), detail());
        QString flat = model;
        flat.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        FUZZ_CHECK(d.pieces().flatText(0, d.pieces().flatEnd(), QStringLiteral("\n")) == flat, detail());
        const qsizetype probe = in.ConsumeIntegralInRange<qsizetype>(0, model.size());
        const bool middle = insideLineEnd(model, probe);
        FUZZ_CHECK(d.fromQt(d.toQt(probe)) == (middle ? probe - 1 : probe), detail() + QStringLiteral("\nprobe %1").arg(probe));
        FUZZ_CHECK(d.fromQt(d.toQt(probe, true)) == (middle ? probe + 1 : probe), detail() + QStringLiteral("\nprobe up %1").arg(probe));
        const Document::LineColumn lc = d.lineColumn(whole(model, probe));
        const Document::LineColumn expected = lineColumnIn(model, whole(model, probe));
        FUZZ_CHECK(lc.line == expected.line && lc.column == expected.column, detail() + QStringLiteral("\nline and column at %1: %2:%3, model %4:%5").arg(whole(model, probe)).arg(lc.line).arg(lc.column).arg(expected.line).arg(expected.column));
        for (QTextBlock b = d.document()->begin(); b.isValid(); b = b.next())
            FUZZ_CHECK(b.length() - 1 <= PieceMap::kLongestPiece, detail());
    }
    return 0;
}
