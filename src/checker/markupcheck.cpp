#include "checker/markupcheck.h"

#include "checker/textlines.h"
#include "markup/documentkind.h"
#include "base/messages.h"

#include <tidy/tidy.h>
#include <tidy/tidybuffio.h>

#include <QScopeGuard>
#include <QStringList>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <vector>

namespace vorni {

namespace {

bool isSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

bool startsWithAt(QStringView text, qsizetype i, QLatin1StringView word)
{
    return text.mid(i, word.size()).compare(word, Qt::CaseInsensitive) == 0;
}

// The doctype at the top of text, past white space, comments and an XML
// declaration, as documentKind reads it; empty when there is none.
QStringView leadingDoctype(QStringView text)
{
    qsizetype i = !text.isEmpty() && text[0] == QChar(0xFEFF) ? 1 : 0;
    for (;;) {
        while (i < text.size() && isSpace(text[i]))
            ++i;
        QLatin1StringView close;
        if (startsWithAt(text, i, QLatin1StringView("<!--")))
            close = QLatin1StringView("-->");
        else if (startsWithAt(text, i, QLatin1StringView("<?")))
            close = QLatin1StringView(">");
        else
            break;
        const qsizetype end = text.indexOf(close, i + 2);
        if (end < 0)
            return {};
        i = end + close.size();
    }
    if (!startsWithAt(text, i, QLatin1StringView("<!doctype")))
        return {};
    const qsizetype end = text.indexOf(u'>', i);
    return text.mid(i, end < 0 ? -1 : end - i + 1);
}

// "HTML 4.01 Transitional" out of a doctype's public identifier
// "-//W3C//DTD HTML 4.01 Transitional//EN"; empty without one.
QString dtdName(QStringView doctype)
{
    const qsizetype publicAt = doctype.indexOf(QLatin1StringView("public"), 0, Qt::CaseInsensitive);
    if (publicAt < 0)
        return {};
    qsizetype q = publicAt + 6;
    while (q < doctype.size() && isSpace(doctype[q]))
        ++q;
    if (q >= doctype.size() || (doctype[q] != u'"' && doctype[q] != u'\''))
        return {};
    const qsizetype close = doctype.indexOf(doctype[q], q + 1);
    const QStringView identifier = doctype.mid(q + 1, close < 0 ? -1 : close - q - 1);
    for (QStringView part : identifier.split(u"//")) {
        part = part.trimmed();
        if (part.startsWith(QLatin1StringView("DTD "), Qt::CaseInsensitive))
            return part.mid(4).trimmed().toString();
    }
    return {};
}

// Everything the check sets: the rest is tidy's default, as the command-line tool has it.
QList<std::pair<QByteArray, QByteArray>> commonOptions()
{
    return {
        {"input-encoding", "utf8"},
        // All of them: tidy shows only the first six errors by default.
        {"show-errors", "1000000000"},
    };
}

struct Collected
{
    QList<Finding> findings;
    // Tidy's line and column of each finding, in the same order.
    std::vector<std::pair<int, int>> places;
};

QString argumentText(TidyMessage message, TidyMessageArgument *argument)
{
    switch (tidyGetArgType(message, argument)) {
    case tidyFormatType_STRING:
        return QString::fromUtf8(tidyGetArgValueString(message, argument));
    case tidyFormatType_UINT:
        return QString::number(tidyGetArgValueUInt(message, argument));
    case tidyFormatType_INT:
        return QString::number(tidyGetArgValueInt(message, argument));
    case tidyFormatType_DOUBLE:
        return QString::number(tidyGetArgValueDouble(message, argument));
    default:
        return {};
    }
}

QStringList argumentsOf(TidyMessage message)
{
    QStringList arguments;
    for (TidyIterator it = tidyGetMessageArguments(message); it;) {
        TidyMessageArgument argument = tidyGetNextMessageArgument(message, &it);
        arguments << argumentText(message, &argument);
    }
    return arguments;
}

QString findingText(TidyMessage message, const char *key)
{
    const QStringList arguments = argumentsOf(message);
    for (const messages::TidyFindingText &t : messages::kTidyFindingTexts) {
        if (qstrcmp(t.key, key) != 0)
            continue;
        if (arguments.size() < t.arguments)
            break; // not the message the words were written for
        const QString words = QString::fromUtf16(t.text);
        switch (t.arguments) {
        case 0:
            return words;
        case 1:
            return words.arg(arguments[0]);
        case 2:
            return words.arg(arguments[0], arguments[1]);
        default:
            return words.arg(arguments[0], arguments[1], arguments[2]);
        }
    }
    return QString::fromUtf8(tidyGetMessageDefault(message)).trimmed();
}

bool declaresCharset(TidyMessage message)
{
    const QStringList arguments = argumentsOf(message);
    return arguments.size() >= 2 && arguments[0] == QLatin1String("<meta>")
        && arguments[1].compare(QLatin1String("charset"), Qt::CaseInsensitive) == 0;
}

Bool TIDY_CALL collect(TidyMessage message)
{
    auto *into = static_cast<Collected *>(tidyGetAppData(tidyGetMessageDoc(message)));
    const char *key = tidyGetMessageKey(message);
    const TidyReportLevel level = tidyGetMessageLevel(message);
    FindingKind kind;
    switch (level) {
    case TidyInfo:
        kind = FindingKind::Info;
        break;
    case TidyWarning:
    case TidyAccess:
        kind = FindingKind::Warning;
        break;
    case TidyError:
    case TidyBadDocument:
    case TidyFatal:
        kind = FindingKind::Error;
        break;
    default:
        return no; // summaries, footnotes, our own options
    }
    const int line = tidyGetMessageLine(message);
    // Notes without a place are on the document as a whole: which markup it looks
    // like, the doctype it gives. The pane's title says which rules were used.
    if (kind == FindingKind::Info && line <= 0)
        return no;
    // Tidy reads the text as UTF-8, which it is only on its way to tidy: the charset
    // a page declares is checked against the document's own encoding instead.
    if (qstrcmp(key, "ATTRIBUTE_VALUE_REPLACED") == 0 && declaresCharset(message))
        return no;
    Finding f;
    f.kind = kind;
    f.code = QString::fromLatin1(key);
    f.message = findingText(message, key);
    into->findings << f;
    into->places.emplace_back(line, tidyGetMessageColumn(message));
    return no; // nothing of it goes to tidy's own output
}

// The text's bytes, fed to tidy one at a time so that a check can be cut short.
struct Source
{
    const QByteArray *bytes;
    qsizetype at = 0;
    const std::atomic_bool *cancel;
    std::vector<uint> pushedBack;
};

bool cancelled(const Source *s)
{
    return s->cancel && s->cancel->load(std::memory_order_relaxed);
}

int TIDY_CALL getByte(void *data)
{
    auto *s = static_cast<Source *>(data);
    if (!s->pushedBack.empty()) {
        const uint b = s->pushedBack.back();
        s->pushedBack.pop_back();
        return int(b);
    }
    if (s->at >= s->bytes->size() || cancelled(s))
        return int(EndOfStream);
    return uchar(s->bytes->at(s->at++));
}

void TIDY_CALL ungetByte(void *data, byte b)
{
    static_cast<Source *>(data)->pushedBack.push_back(b);
}

Bool TIDY_CALL isEof(void *data)
{
    auto *s = static_cast<Source *>(data);
    return s->pushedBack.empty() && (s->at >= s->bytes->size() || cancelled(s)) ? yes : no;
}


// Tidy's memory for one document, kept in a list so that what tidy itself loses (5.6
// drops the attributes of an XML declaration cut short) goes when the check ends.
struct alignas(std::max_align_t) Block
{
    Block *prev;
    Block *next;
};

struct Allocator
{
    TidyAllocator base; // first: tidy hands back a pointer to it
    Block blocks{&blocks, &blocks};

    void link(Block *b)
    {
        b->prev = &blocks;
        b->next = blocks.next;
        blocks.next->prev = b;
        blocks.next = b;
    }
    static void unlink(Block *b)
    {
        b->prev->next = b->next;
        b->next->prev = b->prev;
    }
    ~Allocator()
    {
        for (Block *b = blocks.next; b != &blocks;) {
            Block *next = b->next;
            std::free(b);
            b = next;
        }
    }
};

void *TIDY_CALL allocate(TidyAllocator *self, size_t bytes)
{
    auto *b = static_cast<Block *>(std::malloc(sizeof(Block) + bytes));
    if (!b)
        return nullptr;
    reinterpret_cast<Allocator *>(self)->link(b);
    return b + 1;
}

void *TIDY_CALL reallocate(TidyAllocator *self, void *block, size_t bytes)
{
    if (!block)
        return allocate(self, bytes);
    Block *b = static_cast<Block *>(block) - 1;
    Allocator::unlink(b);
    auto *moved = static_cast<Block *>(std::realloc(b, sizeof(Block) + bytes));
    // A failed realloc leaves the block where it was: it stays in the list.
    reinterpret_cast<Allocator *>(self)->link(moved ? moved : b);
    return moved ? moved + 1 : nullptr;
}

void TIDY_CALL release(TidyAllocator *, void *block)
{
    if (!block)
        return;
    Block *b = static_cast<Block *>(block) - 1;
    Allocator::unlink(b);
    std::free(b);
}

void TIDY_CALL panic(TidyAllocator *, ctmbstr)
{
    // Out of memory inside tidy, which cannot go on: neither can the program.
    std::abort();
}

const TidyAllocatorVtbl kAllocatorFunctions = {allocate, reallocate, release, panic};

Finding failure(const QString &reason)
{
    Finding f;
    f.kind = FindingKind::Error;
    f.code = kCheckFailedCode;
    f.message = messages::checkerFailed(reason);
    return f;
}

} // namespace

MarkupRules markupRules(const QString &text)
{
    MarkupRules rules;
    rules.tidyOptions = commonOptions();
    if (documentKind(text) == DocumentKind::Html5) {
        rules.name = QStringLiteral("HTML5");
        return rules;
    }
    const QStringView doctype = leadingDoctype(text);
    if (doctype.isEmpty()) {
        rules.name = QStringLiteral("HTML 4.01 Transitional");
        rules.tidyOptions.append(std::pair<QByteArray, QByteArray>("doctype", "transitional"));
        return rules;
    }
    // Tidy reads the page's own doctype.
    rules.name = dtdName(doctype);
    if (rules.name.isEmpty())
        rules.name = messages::checkerRulesOfDoctype();
    return rules;
}

QList<Finding> checkMarkup(const QString &text, const MarkupRules &rules, const std::atomic_bool *cancel)
{
    // Whatever tidy would still write as its own output goes here and no further.
    TidyBuffer sink;
    tidyBufInit(&sink);
    const auto freeSink = qScopeGuard([&sink] { tidyBufFree(&sink); });
    Collected collected;
    Allocator memory{{&kAllocatorFunctions}};
    TidyDoc doc = tidyCreateWithAllocator(&memory.base);
    if (!doc)
        return {failure(QStringLiteral("tidyCreate"))};
    const auto releaseDoc = qScopeGuard([doc] { tidyRelease(doc); });
    tidySetAppData(doc, &collected);
    tidySetMessageCallback(doc, collect);
    tidySetErrorBuffer(doc, &sink);
    for (const auto &[name, value] : rules.tidyOptions) {
        if (!tidyOptParseValue(doc, name.constData(), value.constData()))
            return {failure(QStringLiteral("%1 %2").arg(QString::fromLatin1(name), QString::fromLatin1(value)))};
    }

    const QByteArray bytes = text.toUtf8();
    Source source{&bytes, 0, cancel, {}};
    TidyInputSource input;
    tidyInitSource(&input, &source, getByte, ungetByte, isEof);
    int status = tidyParseSource(doc, &input);
    if (status >= 0)
        status = tidyCleanAndRepair(doc);
    if (status >= 0)
        status = tidyRunDiagnostics(doc);
    if (status < 0)
        return {failure(QStringLiteral("tidy %1").arg(status))};

    const std::vector<qsizetype> positions =
        TextLines(text).tidyPositions(collected.places, int(tidyOptGetInt(doc, TidyTabSize)));
    for (qsizetype i = 0; i < collected.findings.size(); ++i)
        collected.findings[i].position = positions[size_t(i)];
    return collected.findings;
}

} // namespace vorni
