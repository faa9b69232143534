#include "file/textformat.h"
#include "markup/markupmodule.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace vorni;

namespace {

const QString crlf = QStringLiteral("\r\n");

QString s(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

QString cells(const QStringList &texts)
{
    QString out;
    for (const QString &t : texts)
        out += s("<td>") + t + s("</td>") + crlf;
    return out;
}

// A table of rows of cells with the " Border" attributes and no caption.
QString table(const QList<QStringList> &rows)
{
    QString out = s("<table Border>") + crlf;
    for (const QStringList &row : rows)
        out += cells(row) + s("<tr>") + crlf;
    return out + s("</table>") + crlf;
}

} // namespace

class CsvTableTest : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { QCOMPARE(QApplication::topLevelWidgets().size(), 0); }

    void lineToCells_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("plain") << s("a,b,c") << QStringList{s("a"), s("b"), s("c")};
        QTest::newRow("comma inside quotes") << s("\"x,y\",z") << QStringList{s("x,y"), s("z")};
        QTest::newRow("doubled quote is one quote") << s("\"say \"\"hi\"\"\",1") << QStringList{s("say \"hi\""), s("1")};
        QTest::newRow("empty middle cell") << s("a,,b") << QStringList{s("a"), QString(), s("b")};
        QTest::newRow("trailing comma gives no cell") << s("a,b,") << QStringList{s("a"), s("b")};
        QTest::newRow("empty quoted pair first") << s("\"\",x") << QStringList{QString(), s("x")};
        QTest::newRow("empty quoted pair last") << s("x,\"\"") << QStringList{s("x")};
        QTest::newRow("empty line") << QString() << QStringList{};
        QTest::newRow("lone comma") << s(",") << QStringList{QString()};
        QTest::newRow("two commas") << s(",,") << QStringList{QString(), QString()};
        QTest::newRow("quote mid-cell never closed") << s("ab\"c,d") << QStringList{s("abc,d")};
        QTest::newRow("cell goes on after closing quote") << s("\"ab\"cd") << QStringList{s("abcd")};
        QTest::newRow("quote opens mid-cell and closes") << s("a\"b\"\"c\",d") << QStringList{s("ab\"c"), s("d")};
        QTest::newRow("doubled quote outside quotes is an empty stretch") << s("a\"\"b") << QStringList{s("ab")};
        QTest::newRow("doubled quote at the end of a stretch") << s("\"a\"\"\"") << QStringList{s("a\"")};
        QTest::newRow("four quotes") << s("\"\"\"\"") << QStringList{s("\"")};
        QTest::newRow("three quotes") << s("\"\"\"") << QStringList{s("\"")};
        QTest::newRow("quote as the last character") << s("x\"") << QStringList{s("x")};
        QTest::newRow("unclosed runs to the end") << s("\"a,b,c") << QStringList{s("a,b,c")};
        QTest::newRow("spaces kept") << s(" a , b ") << QStringList{s(" a "), s(" b ")};
        QTest::newRow("markup not escaped") << s("<b>&amp;,a<b") << QStringList{s("<b>&amp;"), s("a<b")};
        QTest::newRow("Japanese") << s("名前,\"価格, 税込\"") << QStringList{s("名前"), s("価格, 税込")};
    }
    void lineToCells()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, expected);
        QCOMPARE(MarkupModule::CsvLineToCells(line), cells(expected));
    }

    void fileToTable_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("attributes");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("alignment");
        QTest::addColumn<QString>("expected");

        const QString worked = s("<table Border>\r\n"
                                 "<caption align = \"Bottom\">Fruit</caption>\r\n"
                                 "<td>Name</td>\r\n"
                                 "<td>Price</td>\r\n"
                                 "<tr>\r\n"
                                 "<td>Apple, red</td>\r\n"
                                 "<td>100</td>\r\n"
                                 "<tr>\r\n"
                                 "</table>\r\n");
        QTest::newRow("two rows, caption at the bottom") << QByteArray("Name,Price\r\n\"Apple, red\",100\r\n") << s(" Border")
                                        << s("Fruit") << s("Bottom") << worked;
        QTest::newRow("last line without a line end") << QByteArray("Name,Price\r\n\"Apple, red\",100") << s(" Border")
                                                      << s("Fruit") << s("Bottom") << worked;
        QTest::newRow("empty file") << QByteArray() << QString() << QString() << QString()
                                    << s("<table>\r\n</table>\r\n");
        QTest::newRow("empty file with caption") << QByteArray() << s(" Border Align = \"Left\"") << s("C") << QString()
                                                 << s("<table Border Align = \"Left\">\r\n<caption>C</caption>\r\n</table>\r\n");
        QTest::newRow("alignment without caption writes no caption") << QByteArray("a") << s(" Border") << QString()
                                                                     << s("Bottom") << table({{s("a")}});
        QTest::newRow("caption without alignment")
            << QByteArray("a") << s(" Border") << s("Fruit") << QString()
            << s("<table Border>\r\n<caption>Fruit</caption>\r\n<td>a</td>\r\n<tr>\r\n</table>\r\n");
        QTest::newRow("lone LF ends a line") << QByteArray("a,b\nc") << s(" Border") << QString() << QString()
                                             << table({{s("a"), s("b")}, {s("c")}});
        QTest::newRow("lone CR ends a line") << QByteArray("a\rb") << s(" Border") << QString() << QString()
                                             << table({{s("a")}, {s("b")}});
        QTest::newRow("mixed line ends") << QByteArray("a\r\nb\rc\nd\r\r\ne") << s(" Border") << QString() << QString()
                                         << table({{s("a")}, {s("b")}, {s("c")}, {s("d")}, {}, {s("e")}});
        QTest::newRow("empty line is a bare row") << QByteArray("a\r\n\r\nb\r\n") << s(" Border") << QString() << QString()
                                                  << table({{s("a")}, {}, {s("b")}});
        QTest::newRow("trailing empty line") << QByteArray("a\r\n\r\n") << s(" Border") << QString() << QString()
                                             << table({{s("a")}, {}});
        QTest::newRow("one line end only") << QByteArray("\r\n") << s(" Border") << QString() << QString() << table({{}});
        QTest::newRow("quote does not run past the line end") << QByteArray("\"a,b\r\nc,d") << s(" Border") << QString()
                                                              << QString() << table({{s("a,b")}, {s("c"), s("d")}});
        // 表 and ソ end in 0x5C, a backslash in ASCII; ｱ is one byte.
        QTest::newRow("CP932") << QByteArray("\x95\x5C,\"\x83\x5C,\xB1\"\r\n") << s(" Border") << QString() << QString()
                               << table({{s("表"), s("ソ,ｱ")}});
        QTest::newRow("UTF-8 with BOM") << (QByteArray("\xEF\xBB\xBF") + s("名前,価格\r\n").toUtf8()) << s(" Border")
                                        << QString() << QString() << table({{s("名前"), s("価格")}});
        QTest::newRow("UTF-8 that is no CP932") << s("名前,😀\r\n").toUtf8() << s(" Border") << QString() << QString()
                                                << table({{s("名前"), s("😀")}});

        // Far more cells than characters: the table outgrows its first estimate.
        QByteArray commas;
        QList<QStringList> commaRows;
        for (int i = 0; i < 2000; ++i) {
            commas += QByteArray(20, ',') + "\r\n";
            commaRows.append(QStringList(20, QString()));
        }
        QTest::newRow("mostly commas") << commas << s(" Border") << QString() << QString() << table(commaRows);
        QTest::newRow("one long line of commas") << QByteArray(50000, ',') << s(" Border") << QString() << QString()
                                                 << table({QStringList(50000, QString())});

        // A 100,000-character line with a quoted stretch well past 32,767.
        const QString a(40000, QLatin1Char('a'));
        const QString b(30000, QLatin1Char('b'));
        const QString c(29990, QLatin1Char('c'));
        const QString longLine = a + s(",\"") + b + s(",\"\"x\"\"\",") + c;
        QVERIFY(longLine.size() >= 100000);
        QTest::newRow("100,000-character line") << (longLine + s("\r\nz")).toLatin1() << s(" Border") << QString()
                                                << QString() << table({{a, b + s(",\"x\""), c}, {s("z")}});
    }
    void fileToTable()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, attributes);
        QFETCH(QString, caption);
        QFETCH(QString, alignment);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath(s("t.csv"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(bytes), bytes.size());
        f.close();
        QCOMPARE(MarkupModule::CsvFileToTable(path, attributes, caption, alignment), expected);
    }

    void unreadableFileThrows_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes"); // written under name unless it is a folder
        QTest::addColumn<int>("kind");
        QTest::newRow("missing") << s("none.csv") << QByteArray() << int(FileError::Unreadable);
        QTest::newRow("folder") << s("folder") << QByteArray() << int(FileError::NotRegularFile);
        QTest::newRow("neither CP932 nor UTF-8") << s("bad.csv") << QByteArray("a,\x81\x20") << int(FileError::BadBytes);
    }
    void unreadableFileThrows()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(int, kind);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        if (name == s("folder")) {
            QVERIFY(QDir(dir.path()).mkdir(name));
        } else if (!bytes.isEmpty()) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        try {
            MarkupModule::CsvFileToTable(path, s(" Border"), s("c"), QString());
            QFAIL("no FileError");
        } catch (const FileError &e) {
            QCOMPARE(int(e.kind()), kind);
            QVERIFY(e.message().contains(path));
        }
    }
};

QTEST_MAIN(CsvTableTest)
#include "test_csvtable.moc"
