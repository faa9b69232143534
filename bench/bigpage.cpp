/*
 * Makes large Japanese HTML pages on disk and describes them by byte, position and line counts.
 * bigPage answers from its map, then from a page and .info file that kept accepts, and only then
 * has generate write a new one. There one Random picks blocks, words and lengths, bodyLine builds
 * the text, and PageWriter counts each line before encoding it in chunks. The counts come from
 * that tally, so bytesOf must agree with the encoder.
 */
#include "bigpage.h"

#include "codec/cp932.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

namespace vorni::bench {

namespace {

// Changes with anything that changes the bytes, so that a kept page of an older kind is
// made again.
constexpr int kKind = 1;

// A generator of its own, so that every machine makes the same page.
struct Random
{
    quint64 state = 0x5eed2001;
    quint32 next()
    {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // The upper 31 bits: in a generator modulo a power of two the low bits repeat after short
        // periods, which the remainder in below would show.
        return quint32(state >> 33);
    }
    int below(int n) { return int(next() % quint32(n)); }
    int between(int low, int high) { return low + below(high - low + 1); }
};

// A code above 0xFF takes two bytes, so 2024年 counts 4 + 2 = 6.
int bytesOf(QStringView s)
{
    int n = 0;
    for (QChar c : s)
        n += Cp932::instance().codeOf(c.unicode()) > 0xFF ? 2 : 1;
    return n;
}

struct Word
{
    QString text;
    int bytes;
};

const std::vector<Word> &words()
{
    static const std::vector<Word> all = [] {
        const char16_t *const texts[] = {
            u"ホームページ", u"本文", u"東京都", u"大阪府", u"地図", u"写真", u"日本語", u"文章", u"段落",
            u"見出し", u"説明", u"案内", u"お知らせ", u"更新", u"記事", u"一覧", u"商品", u"価格", u"問い合わせ",
            u"会社概要", u"全角", u"半角", u"文字", u"表示", u"確認", u"天気予報", u"晴れ", u"雨", u"週末", u"旅行",
            u"温泉", u"料理", u"電車", u"駅前", u"図書館", u"の", u"を", u"に", u"は", u"が", u"と", u"です",
            u"ます", u"でした", u"、", u"。", u"「", u"」", u"（", u"）", u"ｶﾀｶﾅ", u"Vorni", u"HTML", u"CSS",
            u"2024年", u"12月", u"１２３", u"ＡＢＣ", u"〒100-0001", u"ご覧ください", u"詳しくは", u"こちら",
        };
        std::vector<Word> w;
        for (const char16_t *t : texts) {
            const QString s = QString::fromUtf16(t);
            for (QChar c : s) {
                // bytesOf would count a character without a code as one byte, whatever the encoder
                // wrote for it, so the run stops here.
                if (Cp932::instance().codeOf(c.unicode()) < 0) {
                    std::fprintf(stderr, "bigpage: %s has no CP932 code\n", qPrintable(s));
                    std::abort();
                }
            }
            w.push_back({s, bytesOf(s)});
        }
        return w;
    }();
    return all;
}

// Writes the page line by line, each as long as its markup and a few words make it.
class PageWriter
{
public:
    PageWriter(QFile &file, qint64 limit, BigPage &page) : m_file(file), m_limit(limit), m_page(page)
    {
        m_chunk.reserve(kChunk + 1024);
    }

    // Adds a line (its CR LF too) unless the page would then pass its limit.
    bool line(const QString &text, bool closing = false)
    {
        const int bytes = bytesOf(text) + 2;
        if (!closing && m_page.bytes + bytes > m_limit)
            return false;
        // Tested before this line is added, so the line's start is noted; 0 stands for not yet
        // set. For 200 MB the limit is 209715136, and the first line starting at byte 104857568 or
        // later is taken.
        if (m_page.middleLine == 0 && m_page.bytes >= m_limit / 2) {
            m_page.middleLine = m_page.textLength;
            m_page.middleLineByte = m_page.bytes;
        }
        m_chunk += text;
        m_chunk += QLatin1String("\r\n");
        m_page.bytes += bytes;
        m_page.textLength += text.size() + 2;
        ++m_page.lines;
        if (m_chunk.size() > kChunk)
            flush();
        return true;
    }

    // Words for about budget bytes, at least one.
    QString fill(Random &random, int budget)
    {
        QString s;
        int used = 0;
        do {
            const Word &w = words()[random.below(int(words().size()))];
            // The first word is taken whatever the budget, even a negative one; a later word that
            // would pass it ends the text. With budget 10, 文章 (4) followed by ホームページ (12) gives 文章
            // alone.
            if (!s.isEmpty() && used + w.bytes > budget)
                break;
            s += w.text;
            used += w.bytes;
        } while (used < budget);
        return s;
    }

    bool flush()
    {
        QByteArray bytes;
        Cp932::instance().encode(m_chunk, bytes, false);
        m_chunk.clear();
        return m_file.write(bytes) == bytes.size();
    }

private:
    static constexpr qsizetype kChunk = 1 << 20;
    QFile &m_file;
    qint64 m_limit;
    BigPage &m_page;
    QString m_chunk;
};

QString number(int n)
{
    return QString::number(n);
}

// One line of a block's body: its markup around words enough for 60 to 120 bytes.
QString bodyLine(PageWriter &w, Random &r, int kind, int n)
{
    const int length = r.between(60, 120);
    switch (kind) {
    case 1: { // a list of links
        const QString open = QStringLiteral("<li><a href=\"page") + number(n) + QStringLiteral(".htm\">");
        // The 10 is the closing markup and the space between the two texts. Length 100 with n = 7
        // leaves 100 - 24 - 10 = 66, so 33 for each fill.
        const int budget = length - int(open.size()) - 10;
        return open + w.fill(r, budget / 2) + QStringLiteral("</a> ") + w.fill(r, budget - budget / 2) + QStringLiteral("</li>");
    }
    case 2: { // a table of prices
        const QString open = QStringLiteral("<tr><td>") + number(n) + QStringLiteral("</td><td>");
        const QString close = QStringLiteral("</td><td class=\"yen\">") + number(100 + r.below(9900)) + QStringLiteral("円</td></tr>");
        // close holds 円, one character but two bytes, hence bytesOf. The budget can fall below
        // zero: length 60 with a seven-digit n and a four-digit price gives 60 - 24 - 37 = -1, and
        // fill still returns one word.
        return open + w.fill(r, length - int(open.size()) - bytesOf(close)) + close;
    }
    case 3: // inside a comment
        // No word holds two hyphens or a closing angle bracket, so the text cannot end the comment
        // early.
        return w.fill(r, length);
    default:
        break;
    }
    switch (r.below(8)) {
    case 0:
        return QStringLiteral("<p class=\"note\">") + w.fill(r, (length - 30) / 2) + QStringLiteral(" <b>")
               + w.fill(r, 12) + QStringLiteral("</b>") + w.fill(r, (length - 30) / 2 - 12) + QStringLiteral("</p>");
    case 1:
        return w.fill(r, length - 4) + QStringLiteral("<br>");
    case 2:
        return QStringLiteral("<p>") + w.fill(r, (length - 40) / 2) + QStringLiteral("<a href=\"page") + number(n)
               + QStringLiteral(".htm\">") + w.fill(r, 10) + QStringLiteral("</a>&amp;") + w.fill(r, (length - 40) / 2 - 10)
               + QStringLiteral("</p>");
    case 3:
        return QStringLiteral("<img src=\"img/photo") + number(n) + QStringLiteral(".jpg\" alt=\"")
               + w.fill(r, length - 60) + QStringLiteral("\" width=\"320\" height=\"240\">");
    case 4:
        return QStringLiteral("<h2 id=\"h") + number(n) + QStringLiteral("\">") + w.fill(r, length - 25)
               + QStringLiteral("</h2>");
    default:
        return QStringLiteral("<p>") + w.fill(r, length - 7) + QStringLiteral("</p>");
    }
}

BigPage generate(const QString &path, int megabytes)
{
    BigPage page;
    page.path = path;
    // Written under another name and renamed when complete, so that a run cut short leaves no half
    // page at path.
    const QString part = path + QStringLiteral(".part");
    QFile file(part);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "bigpage: cannot write %s\n", qPrintable(part));
        std::abort();
    }
    // The last lines (the open block's end, the body's and the page's) always fit.
    const qint64 size = qint64(megabytes) << 20;
    // The longest block end takes 10 bytes, the body's and the page's 9 each: 28 of the 64 held
    // back.
    PageWriter w(file, size - 64, page);
    Random r;
    w.line(QStringLiteral("<!DOCTYPE html>"));
    w.line(QStringLiteral("<html lang=\"ja\">"));
    w.line(QStringLiteral("<head>"));
    w.line(QStringLiteral("<meta charset=\"Shift_JIS\">"));
    w.line(QStringLiteral("<title>大きなページ %1 MB</title>").arg(megabytes));
    w.line(QStringLiteral("</head>"));
    w.line(QStringLiteral("<body>"));
    int n = 0;
    bool room = true;
    for (int block = 0; room; ++block) {
        // One block in twenty is a comment; the rest sections, lists and tables.
        const int kind = r.below(20) == 0 ? 3 : r.below(3);
        // All four openers are built for every block, so the comment's words are drawn from r even
        // when kind is not 3. Building only the one needed would shift the later draws and change
        // the page.
        const QString opener[] = {QStringLiteral("<div class=\"section\" id=\"s%1\">").arg(block),
                                  QStringLiteral("<ul class=\"links\">"), QStringLiteral("<table class=\"price\">"),
                                  QStringLiteral("<!-- ") + w.fill(r, 40)};
        const QString closer[] = {QStringLiteral("</div>"), QStringLiteral("</ul>"), QStringLiteral("</table>"),
                                  QStringLiteral("-->")};
        if (!w.line(opener[kind]))
            break;
        const int body = kind == 3 ? r.between(2, 4) : r.between(20, 60);
        for (int i = 0; i < body && room; ++i)
            room = w.line(bodyLine(w, r, kind, n++));
        // Passes the limit, so a block cut short in its body is still closed.
        w.line(closer[kind], true);
    }
    w.line(QStringLiteral("</body>"), true);
    w.line(QStringLiteral("</html>"), true);
    // The first flush writes the last chunk, the second empties QFile's own buffer, so that a full
    // disk shows before the old page is removed.
    if (!w.flush() || !file.flush()) {
        std::fprintf(stderr, "bigpage: cannot write %s\n", qPrintable(part));
        std::abort();
    }
    file.close();
    // QFile::rename does not replace a file that is there.
    QFile::remove(path);
    QFile::rename(part, path);
    return page;
}

// The order and the count of six must match what kept reads.
QString infoOf(const BigPage &p)
{
    return QStringLiteral("%1 %2 %3 %4 %5 %6")
        .arg(kKind)
        .arg(p.bytes)
        .arg(p.textLength)
        .arg(p.lines)
        .arg(p.middleLine)
        .arg(p.middleLineByte);
}

// The page kept from an earlier run, when its description and its size still agree.
bool kept(const QString &path, BigPage &page)
{
    QFile info(path + QStringLiteral(".info"));
    if (!info.open(QIODevice::ReadOnly))
        return false;
    const QStringList f = QString::fromLatin1(info.readAll()).split(QLatin1Char(' '));
    if (f.size() != 6 || f[0].toInt() != kKind)
        return false;
    page.path = path;
    page.bytes = f[1].toLongLong();
    page.textLength = f[2].toLongLong();
    page.lines = f[3].toLongLong();
    page.middleLine = f[4].toLongLong();
    page.middleLineByte = f[5].toLongLong();
    // Only the length is compared; the content is not read. On a mismatch page is already filled
    // in, and bigPage then overwrites it whole.
    return QFileInfo(path).size() == page.bytes;
}

} // namespace

QString bigFolder()
{
    static const QString folder = [] {
        const QString asked = qEnvironmentVariable("VORNI_BENCH_BIG");
        if (!asked.isEmpty()) {
            QDir().mkpath(asked);
            return asked;
        }
        // Made only when the variable is unset or empty; being static, it lasts until the program
        // ends and then removes the folder with its pages.
        static QTemporaryDir dir;
        return dir.path();
    }();
    return folder;
}

const BigPage &bigPage(int megabytes)
{
    // A page keeps its address for the run, which callers rely on: Fixture::shown is compared with
    // it.
    static std::map<int, std::unique_ptr<BigPage>> made;
    auto &slot = made[megabytes];
    if (!slot) {
        slot = std::make_unique<BigPage>();
        const QString path = QDir(bigFolder()).filePath(QStringLiteral("page-%1mb.htm").arg(megabytes));
        if (!kept(path, *slot)) {
            *slot = generate(path, megabytes);
            // Written after generate has renamed the page, so it describes a finished one.
            QFile info(path + QStringLiteral(".info"));
            if (info.open(QIODevice::WriteOnly))
                info.write(infoOf(*slot).toLatin1());
        }
    }
    return *slot;
}

} // namespace vorni::bench
