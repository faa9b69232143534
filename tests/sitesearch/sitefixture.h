#pragma once

#include "iconvtext.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QString>
#include <QTemporaryDir>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vorni::test {

// Root reads and writes any file whatever its mode. So that a file of mode 000 is
// really unreadable and one of mode 444 really read-only, a test run as root gives up
// the two capabilities that override file modes, for the whole process, before any
// thread starts (threads take their creator's). Returns false if that failed.
inline bool obeyFileModes()
{
    if (geteuid() != 0)
        return true;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (syscall(SYS_capget, &header, data) != 0)
        return false;
    for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
        const unsigned bit = 1u << (cap % 32);
        data[cap / 32].effective &= ~bit;
        data[cap / 32].permitted &= ~bit;
        data[cap / 32].inheritable &= ~bit;
    }
    return syscall(SYS_capset, &header, data) == 0;
}

// A site folder of pages in every encoding and line end the program reads, with the
// things a search meets on a real disk: a binary file, an unreadable one, a FIFO, a
// read-only page, links to a file and back up the tree, a subfolder, a file of
// another kind. Each page holds the word kOld; expected() gives every file's bytes
// once kOld has become kNew.
class SiteFolder
{
public:
    static inline const QString kOld = QStringLiteral("旧住所");
    static inline const QString kNew = QStringLiteral("新しい住所");

    SiteFolder()
    {
        QDir(m_dir.path()).mkpath(QStringLiteral("sub/deep"));
        page("sjis.htm", "CP932", QStringLiteral("<p>旧住所: 東京都</p>\r\n<p>電話と旧住所</p>\r\n"));
        page("utf8.html", "UTF-8", QStringLiteral("<p>旧住所 ✓</p>\n"));
        page("bom.css", "UTF-8", QStringLiteral("/* 旧住所 */\r\nbody {}\r\n"), "\xEF\xBB\xBF");
        page("euc.shtml", "EUC-JP", QStringLiteral("<p>ここは旧住所です</p>\n"));
        page("jis.txt", "ISO-2022-JP", QStringLiteral("旧住所\r\nかな\r\n"));
        page("mac.js", "CP932", QStringLiteral("// 旧住所\r// end\r"));
        // ∵ written with the NEC code 0x879A rather than the standard 0x81E6: kept as read.
        raw("dual.htm", iconvFromUtf8("CP932", QStringLiteral("<p>")) + QByteArray("\x87\x9A") +
                            iconvFromUtf8("CP932", QStringLiteral(" 旧住所</p>\r\n")));
        m_encodings.insert(QStringLiteral("dual.htm"), QStringLiteral("CP932"));
        // Mixed line ends: a rewrite would make them all of the first kind, so these
        // are left whole.
        raw("mixed.htm", iconvFromUtf8("CP932", QStringLiteral("一行目\r\n旧住所\n三行目\r\n")));
        raw("mixedutf8.html", QStringLiteral("一行目\r\n旧住所\n").toUtf8());
        page("readonly.htm", "UTF-8", QStringLiteral("<p>旧住所</p>\n"));
        ::chmod(QFile::encodeName(path("readonly.htm")).constData(), 0444);
        raw("data.txt", QByteArray("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR", 16) + kOld.toUtf8());
        raw("secret.htm", kOld.toUtf8());
        ::chmod(QFile::encodeName(path("secret.htm")).constData(), 0);
        mkfifo(QFile::encodeName(path("fifo.htm")).constData(), 0644);
        raw("image.png", kOld.toUtf8());
        QFile::link(QStringLiteral("sjis.htm"), path("link.htm"));
        QFile::link(QStringLiteral("."), path("loop"));
        page("sub/page.htm", "UTF-8", QStringLiteral("<a>旧住所</a>\r\n<b>旧住所旧住所</b>\r\n"));
        QFile::link(QStringLiteral(".."), path("sub/up"));
        page("sub/deep/last.htm", "UTF-8", QStringLiteral("末尾 旧住所"));
        m_original = files();
    }

    QString folder() const { return m_dir.path(); }
    QString path(const QString &name) const { return m_dir.filePath(name); }

    QByteArray bytes(const QString &name) const
    {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    }
    // Every page as written, by name.
    const QMap<QString, QByteArray> &original() const { return m_original; }
    // The bytes each page should hold once every kOld has become kNew.
    QByteArray expected(const QString &name) const
    {
        if (!m_encodings.contains(name))
            return m_original.value(name);
        const QString encoding = m_encodings.value(name);
        if (encoding == QLatin1String("ISO-2022-JP"))
            return iconvFromUtf8("ISO-2022-JP", m_texts.value(name).replace(kOld, kNew));
        QByteArray b = m_original.value(name);
        return b.replace(iconvFromUtf8(encoding.toLatin1().constData(), kOld),
                         iconvFromUtf8(encoding.toLatin1().constData(), kNew));
    }
    // The pages with kOld, by name, and how many each holds.
    static QMap<QString, int> pages()
    {
        return {{"bom.css", 1},      {"dual.htm", 1},      {"euc.shtml", 1},   {"jis.txt", 1},
                {"mac.js", 1},       {"mixed.htm", 1},     {"mixedutf8.html", 1}, {"readonly.htm", 1},
                {"sjis.htm", 2},     {"utf8.html", 1},     {"sub/page.htm", 3}, {"sub/deep/last.htm", 1}};
    }

private:
    void raw(const char *name, const QByteArray &bytes)
    {
        QFile f(path(QString::fromUtf8(name)));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    }
    void page(const char *name, const char *encoding, const QString &text, const QByteArray &prefix = QByteArray())
    {
        raw(name, prefix + iconvFromUtf8(encoding, text));
        m_encodings.insert(QString::fromUtf8(name), QString::fromLatin1(encoding));
        m_texts.insert(QString::fromUtf8(name), text);
    }
    QMap<QString, QByteArray> files() const
    {
        QMap<QString, QByteArray> all;
        for (const char *name : {"sjis.htm", "utf8.html", "bom.css", "euc.shtml", "jis.txt", "mac.js", "dual.htm",
                                 "mixed.htm", "mixedutf8.html", "readonly.htm", "data.txt", "image.png",
                                 "sub/page.htm", "sub/deep/last.htm"})
            all.insert(QString::fromUtf8(name), bytes(QString::fromUtf8(name)));
        return all;
    }

    QTemporaryDir m_dir;
    QMap<QString, QString> m_encodings;
    QMap<QString, QString> m_texts;
    QMap<QString, QByteArray> m_original;
};

} // namespace vorni::test
