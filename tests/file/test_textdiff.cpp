// The shortest edit between two texts: what it keeps is as long as the longest common
// subsequence (counted here the slow way), in order, character for character.

#include "file/textdiff.h"

#include <QRandomGenerator>
#include <QtTest>

#include <vector>

using namespace vorni;

namespace {

qsizetype longestCommon(QStringView a, QStringView b)
{
    std::vector<qsizetype> row(size_t(b.size() + 1), 0);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        qsizetype diagonal = 0;
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const qsizetype above = row[size_t(j)];
            row[size_t(j)] = a[i - 1] == b[j - 1] ? diagonal + 1 : std::max(above, row[size_t(j - 1)]);
            diagonal = above;
        }
    }
    return row[size_t(b.size())];
}

// Runs in order, apart, inside both texts and matching; returns how much they keep.
qsizetype checkedLength(const QList<KeptRun> &runs, QStringView a, QStringView b, const QString &story)
{
    qsizetype kept = 0;
    qsizetype endA = 0;
    qsizetype endB = 0;
    for (const KeptRun &r : runs) {
        if (r.length <= 0 || r.before < endA || r.after < endB || r.before + r.length > a.size()
            || r.after + r.length > b.size() || a.sliced(r.before, r.length) != b.sliced(r.after, r.length)) {
            qWarning("%s: bad run %lld %lld %lld", qPrintable(story), qlonglong(r.before), qlonglong(r.after),
                     qlonglong(r.length));
            return -1;
        }
        endA = r.before + r.length;
        endB = r.after + r.length;
        kept += r.length;
    }
    return kept;
}

QString randomText(QRandomGenerator &random, int alphabet)
{
    QString text;
    for (int n = random.bounded(24); n > 0; --n)
        text += QChar(u'a' + random.bounded(alphabet));
    return text;
}

} // namespace

class TextDiffTest : public QObject
{
    Q_OBJECT
private slots:
    void keepsTheLongestCommonPart_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::newRow("same") << QStringLiteral("abc") << QStringLiteral("abc");
        QTest::newRow("both empty") << QString() << QString();
        QTest::newRow("all new") << QString() << QStringLiteral("abc");
        QTest::newRow("all gone") << QStringLiteral("abc") << QString();
        QTest::newRow("nothing shared") << QStringLiteral("abc") << QStringLiteral("xyz");
        QTest::newRow("inserted in the middle") << QStringLiteral("abcdef") << QStringLiteral("abcXYdef");
        QTest::newRow("changed on both sides of one") << QStringLiteral("a-b") << QStringLiteral("x-y");
        QTest::newRow("Myers' example") << QStringLiteral("abcabba") << QStringLiteral("cbabac");
        QTest::newRow("repeats") << QStringLiteral("aaaaab") << QStringLiteral("baaaaa");
    }
    void keepsTheLongestCommonPart()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        const std::optional<QList<KeptRun>> runs = keptRuns(before, after, 1000, 1 << 20);
        QVERIFY(runs);
        QCOMPARE(checkedLength(*runs, before, after, QString::fromLatin1(QTest::currentDataTag())),
                 longestCommon(before, after));
    }

    // Short texts over two to four letters, where many shortest edits tie.
    void randomTextsKeepTheLongestCommonPart()
    {
        QRandomGenerator random(13);
        for (int i = 0; i < 3000; ++i) {
            const int alphabet = 2 + i % 3;
            const QString a = randomText(random, alphabet);
            const QString b = randomText(random, alphabet);
            const std::optional<QList<KeptRun>> runs = keptRuns(a, b, 1000, 1 << 20);
            QVERIFY(runs);
            const QString story = a + QLatin1String(" / ") + b;
            QVERIFY2(checkedLength(*runs, a, b, story) == longestCommon(a, b), qPrintable(story));
        }
    }

    // Past either bound the walk gives up rather than take its time.
    void givesUpPastItsBounds()
    {
        const QString a(400, QLatin1Char('a'));
        const QString b(400, QLatin1Char('b'));
        QVERIFY(!keptRuns(a, b, 799, 1 << 20));
        QVERIFY(keptRuns(a, b, 800, 1 << 20));
        QVERIFY(!keptRuns(a, b, 800, 1000));
    }
};

QTEST_GUILESS_MAIN(TextDiffTest)
#include "test_textdiff.moc"
