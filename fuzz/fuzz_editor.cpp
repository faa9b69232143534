// The editing area's CR LF position mapping: random writes of SelStart, SelLength and
// SelText (and undos) on a real EditorControl, checked after every step against a
// plain string with CR LF line ends.

#include "fuzztext.h"
#include "platform/editorcontrol.h"

#include <QApplication>

using namespace vorni;
using namespace vorni::fuzz;

namespace {

QApplication *app = nullptr;
EditorControl *editor = nullptr;

// What the editor makes of inserted text: every CR LF, lone CR and lone LF is one line
// break, and so are U+2029 and U+2028, the paragraph and line separators; Qt's two
// frame marks, which no text can hold, become U+FFFD.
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

bool wellFormed(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('\r') && (i + 1 >= text.size() || text[i + 1] != QLatin1Char('\n')))
            return false;
        if (text[i] == QLatin1Char('\n') && (i == 0 || text[i - 1] != QLatin1Char('\r')))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    app = new QApplication(*argc, *argv);
    editor = new EditorControl;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    EditorControl &e = *editor;
    // No event loop runs here: without this the widget's posted update events pile up
    // (about 400 bytes per input) until the process runs out of memory.
    QCoreApplication::sendPostedEvents();
    e.ClearText();
    QString model;
    qsizetype start = 0;
    qsizetype length = 0;
    QString story;

    for (int step = 0; step < 64 && in.remaining_bytes() > 0; ++step) {
        const qsizetype size = model.size();
        switch (in.ConsumeIntegral<uint8_t>() % 6) {
        case 0: {
            const qsizetype pos = in.ConsumeIntegralInRange<qsizetype>(-2, size + 2);
            e.setSelStart(pos);
            story += QStringLiteral("SelStart=%1; ").arg(pos);
            start = std::clamp<qsizetype>(pos, 0, size);
            if (insideLineEnd(model, start))
                --start;
            length = 0;
            break;
        }
        case 1: {
            const qsizetype want = in.ConsumeIntegralInRange<qsizetype>(-2, size + 2);
            e.setSelLength(want);
            story += QStringLiteral("SelLength=%1; ").arg(want);
            qsizetype end = std::min(start + std::max<qsizetype>(0, want), size);
            if (insideLineEnd(model, end))
                ++end;
            length = end - start;
            break;
        }
        case 2:
        case 3: {
            const QString text = consumeText(in, 16);
            e.setSelText(text);
            story += QStringLiteral("SelText=\"%1\"; ").arg(visible(text));
            const QString inserted = asInserted(text);
            model = model.left(start) + inserted + model.mid(start + length);
            start += inserted.size();
            length = 0;
            break;
        }
        case 4:
            e.ClearText();
            story += QStringLiteral("Text=\"\"; ");
            model.clear();
            start = length = 0;
            break;
        case 5:
            // Undo's extent is Qt's to choose; what it leaves must still map cleanly.
            e.Undo();
            story += QStringLiteral("Undo; ");
            model = e.Text();
            FUZZ_CHECK(wellFormed(model), story + QStringLiteral("\ntext: ") + visible(model));
            start = e.SelStart();
            length = e.SelLength();
            FUZZ_CHECK(start >= 0 && length >= 0 && start + length <= model.size(), story);
            FUZZ_CHECK(!insideLineEnd(model, start) && !insideLineEnd(model, start + length), story);
            break;
        }
        const auto detail = [&] {
            return story + QStringLiteral("\nmodel: ") + visible(model) + QStringLiteral(" [%1,%2]").arg(start).arg(length)
                               + QStringLiteral("\neditor: ") + visible(e.Text())
                               + QStringLiteral(" [%1,%2]").arg(e.SelStart()).arg(e.SelLength());
        };
        FUZZ_CHECK(e.Text() == model, detail());
        FUZZ_CHECK(e.TextLength() == model.size(), detail());
        FUZZ_CHECK(e.SelStart() == start, detail());
        FUZZ_CHECK(e.SelLength() == length, detail());
        FUZZ_CHECK(e.SelText() == model.mid(start, length), detail());
        FUZZ_CHECK(e.hasSelection() == (length > 0), detail());
        // Every contract position maps into Qt's and back, a line end's middle to its start.
        const qsizetype probe = in.ConsumeIntegralInRange<qsizetype>(0, model.size());
        FUZZ_CHECK(e.fromQt(e.toQt(probe)) == (insideLineEnd(model, probe) ? probe - 1 : probe), detail() + QStringLiteral("\nprobe %1").arg(probe));
        FUZZ_CHECK(e.fromQt(e.toQt(probe, true)) == (insideLineEnd(model, probe) ? probe + 1 : probe), detail() + QStringLiteral("\nprobe up %1").arg(probe));
    }
    return 0;
}
