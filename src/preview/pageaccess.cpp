#include "preview/pageaccess.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkInterface>
#include <QFile>
#include <optional>

namespace vorni {

namespace {

// Names the local network resolves, never the DNS of the world.
const QStringList kLocalSuffixes{QStringLiteral("localhost"), QStringLiteral("localdomain"), QStringLiteral("local"),
                                 QStringLiteral("lan"),       QStringLiteral("home"),        QStringLiteral("internal"),
                                 QStringLiteral("intranet"),  QStringLiteral("corp"),        QStringLiteral("home.arpa")};

const QList<QPair<QHostAddress, int>> &localSubnets()
{
    static const QList<QPair<QHostAddress, int>> subnets = [] {
        QList<QPair<QHostAddress, int>> list;
        for (const char *s : {"0.0.0.0/8", "10.0.0.0/8", "100.64.0.0/10", "127.0.0.0/8", "169.254.0.0/16", "172.16.0.0/12",
                              "192.168.0.0/16", "224.0.0.0/4", "240.0.0.0/4", "::/128", "::1/128", "fc00::/7", "fe80::/10",
                              "fec0::/10", "ff00::/8"})
            list << QHostAddress::parseSubnet(QString::fromLatin1(s));
        return list;
    }();
    return subnets;
}

// One part of an IPv4 number as the URL standard reads it: 0x for hexadecimal, a
// leading 0 for octal.
std::optional<quint64> ipv4Part(QStringView part)
{
    if (part.isEmpty())
        return std::nullopt;
    int base = 10;
    if (part.size() >= 2 && part[0] == u'0' && (part[1] == u'x' || part[1] == u'X')) {
        part = part.mid(2);
        base = 16;
        if (part.isEmpty())
            return 0;
    } else if (part.size() >= 2 && part[0] == u'0') {
        part = part.mid(1);
        base = 8;
    }
    if (part.size() > 20)
        return std::nullopt;
    bool ok = false;
    const quint64 value = part.toULongLong(&ok, base);
    return ok ? std::optional<quint64>(value) : std::nullopt;
}

bool endsInNumber(QStringView host)
{
    const qsizetype dot = host.lastIndexOf(u'.');
    const QStringView last = host.mid(dot + 1);
    if (last.isEmpty())
        return false;
    if (last.size() >= 2 && last[0] == u'0' && (last[1] == u'x' || last[1] == u'X'))
        return std::all_of(last.begin() + 2, last.end(), [](QChar c) { return isxdigit(c.unicode()) && c.unicode() < 128; });
    return std::all_of(last.begin(), last.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// The address a host of digits and dots stands for, as a browser reads it; nothing
// for one that is no valid number.
std::optional<QHostAddress> ipv4Number(QStringView host)
{
    const QList<QStringView> parts = host.split(u'.');
    if (parts.size() > 4)
        return std::nullopt;
    QList<quint64> values;
    for (QStringView part : parts) {
        const std::optional<quint64> v = ipv4Part(part);
        if (!v)
            return std::nullopt;
        values << *v;
    }
    quint64 address = values.last();
    const int leading = int(values.size()) - 1;
    if (address >= (quint64(1) << (8 * (4 - leading))))
        return std::nullopt;
    for (int i = 0; i < leading; ++i) {
        if (values[i] > 255)
            return std::nullopt;
        address |= values[i] << (8 * (3 - i));
    }
    return QHostAddress(quint32(address));
}

bool sameAddress(const QHostAddress &a, const QHostAddress &b)
{
    QHostAddress x = a, y = b;
    x.setScopeId(QString());
    y.setScopeId(QString());
    return x.isEqual(y, QHostAddress::TolerantConversion);
}

} // namespace

LocalHosts::LocalHosts(const QList<QHostAddress> &ownAddresses, const QByteArray &hostsFile) : m_own(ownAddresses)
{
    for (QByteArray line : hostsFile.split('\n')) {
        const qsizetype hash = line.indexOf('#');
        if (hash >= 0)
            line.truncate(hash);
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 2)
            continue;
        const QHostAddress address(QString::fromLatin1(fields[0]));
        if (address.isNull() || !(isLocalAddress(address) || std::any_of(m_own.begin(), m_own.end(), [&](const QHostAddress &o) {
                                      return sameAddress(o, address);
                                  })))
            continue;
        for (qsizetype i = 1; i < fields.size(); ++i) {
            QString name = QString::fromLatin1(fields[i]).toLower();
            while (name.endsWith(QLatin1Char('.')))
                name.chop(1);
            m_namedLocally.insert(name);
        }
    }
}

LocalHosts LocalHosts::ofThisMachine()
{
    QFile hosts(QStringLiteral("/etc/hosts"));
    QByteArray text;
    if (hosts.open(QIODevice::ReadOnly))
        text = hosts.read(1024 * 1024);
    return LocalHosts(QNetworkInterface::allAddresses(), text);
}

bool LocalHosts::isLocalAddress(const QHostAddress &address)
{
    if (address.isNull())
        return true;
    QHostAddress plain = address;
    plain.setScopeId(QString());
    if (plain.protocol() == QAbstractSocket::IPv6Protocol) {
        const Q_IPV6ADDR v6 = plain.toIPv6Address();
        const bool zeroPrefix = std::all_of(v6.c, v6.c + 10, [](quint8 b) { return b == 0; });
        const bool mapped = zeroPrefix && v6.c[10] == 0xff && v6.c[11] == 0xff;
        const bool compatible = zeroPrefix && v6.c[10] == 0 && v6.c[11] == 0;
        static const quint8 nat64[12] = {0x00, 0x64, 0xff, 0x9b, 0, 0, 0, 0, 0, 0, 0, 0};
        const bool translated = std::equal(v6.c, v6.c + 12, nat64);
        if (mapped || compatible || translated) {
            const quint32 v4 = (quint32(v6.c[12]) << 24) | (quint32(v6.c[13]) << 16) | (quint32(v6.c[14]) << 8) | v6.c[15];
            if (isLocalAddress(QHostAddress(v4)))
                return true;
        }
    }
    for (const auto &subnet : localSubnets())
        if (plain.isInSubnet(subnet))
            return true;
    return false;
}

namespace {

using Bits = unsigned __int128;

struct Block
{
    Bits base;
    int length;
};

Bits leading(Bits value, int length, int width)
{
    return length == 0 ? 0 : value >> (width - length);
}

// The parts of block that touch no excluded block, as few blocks as can be: a block
// holding an excluded one is halved until its halves hold none.
void coverOutside(Block block, int width, const QList<Block> &excluded, QList<Block> &out)
{
    bool holdsOne = false;
    for (const Block &e : excluded) {
        if (e.length <= block.length && leading(block.base, e.length, width) == leading(e.base, e.length, width))
            return;
        holdsOne = holdsOne || leading(e.base, block.length, width) == leading(block.base, block.length, width);
    }
    if (!holdsOne) {
        out << block;
        return;
    }
    const Block low{block.base, block.length + 1};
    coverOutside(low, width, excluded, out);
    coverOutside(Block{block.base | (Bits(1) << (width - block.length - 1)), block.length + 1}, width, excluded, out);
}

Bits bitsOf(const QHostAddress &address)
{
    if (address.protocol() == QAbstractSocket::IPv4Protocol)
        return address.toIPv4Address();
    const Q_IPV6ADDR v6 = address.toIPv6Address();
    Bits bits = 0;
    for (quint8 byte : v6.c)
        bits = (bits << 8) | byte;
    return bits;
}

QHostAddress addressOf(Bits bits, bool v4)
{
    if (v4)
        return QHostAddress(quint32(bits));
    Q_IPV6ADDR v6;
    for (int i = 15; i >= 0; --i, bits >>= 8)
        v6.c[i] = quint8(bits);
    return QHostAddress(v6);
}

} // namespace

QStringList LocalHosts::publicRanges() const
{
    QList<Block> v4, v6;
    for (const auto &subnet : localSubnets())
        (subnet.first.protocol() == QAbstractSocket::IPv4Protocol ? v4 : v6) << Block{bitsOf(subnet.first), subnet.second};
    for (QHostAddress own : m_own) {
        own.setScopeId(QString());
        bool isV4 = false;
        const quint32 asV4 = own.toIPv4Address(&isV4);
        if (isV4)
            v4 << Block{asV4, 32};
        else if (own.protocol() == QAbstractSocket::IPv6Protocol)
            v6 << Block{bitsOf(own), 128};
    }
    QList<Block> open4, open6;
    coverOutside(Block{0, 0}, 32, v4, open4);
    coverOutside(Block{Bits(1) << 125, 3}, 128, v6, open6);
    QStringList ranges;
    for (const Block &b : open4)
        ranges << QStringLiteral("%1/%2").arg(addressOf(b.base, true).toString()).arg(b.length);
    for (const Block &b : open6)
        ranges << QStringLiteral("%1/%2").arg(addressOf(b.base, false).toString()).arg(b.length);
    return ranges;
}

bool LocalHosts::contains(const QString &hostText) const
{
    QString host = hostText.toLower();
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    while (host.endsWith(QLatin1Char('.')))
        host.chop(1);
    if (host.isEmpty())
        return true;
    std::optional<QHostAddress> address;
    if (host.contains(QLatin1Char(':'))) {
        const QHostAddress v6(host);
        if (v6.isNull())
            return true;
        address = v6;
    } else if (endsInNumber(host)) {
        address = ipv4Number(host);
        if (!address)
            return true;
    }
    if (address)
        return isLocalAddress(*address)
               || std::any_of(m_own.begin(), m_own.end(), [&](const QHostAddress &o) { return sameAddress(o, *address); });
    // One label is looked up on the local network (search domains, mDNS, NetBIOS).
    if (!host.contains(QLatin1Char('.')))
        return true;
    for (const QString &suffix : kLocalSuffixes)
        if (host == suffix || host.endsWith(QLatin1Char('.') + suffix))
            return true;
    return m_namedLocally.contains(host);
}

QString servableFile(const QString &urlPath, const QString &folder, const QStringList &privateFolders)
{
    if (urlPath.isEmpty() || folder.isEmpty() || urlPath.contains(QChar(0)) || !QDir::isAbsolutePath(urlPath)
        || QDir::cleanPath(urlPath) != urlPath)
        return QString();
    const QString base = QDir::cleanPath(folder);
    const QString prefix = base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/');
    // Hidden steps below the folder, as asked for and as the links lead.
    auto hiddenBelow = [](const QString &path, const QString &under) {
        if (!path.startsWith(under))
            return true;
        const QStringList steps = path.mid(under.size()).split(QLatin1Char('/'));
        return std::any_of(steps.begin(), steps.end(), [](const QString &s) { return s.isEmpty() || s.startsWith(QLatin1Char('.')); });
    };
    if (hiddenBelow(urlPath, prefix))
        return QString();
    const QString canonicalBase = QFileInfo(base).canonicalFilePath();
    const QFileInfo file(urlPath);
    const QString canonical = file.canonicalFilePath();
    if (canonicalBase.isEmpty() || canonical.isEmpty())
        return QString();
    if (hiddenBelow(canonical, canonicalBase.endsWith(QLatin1Char('/')) ? canonicalBase : canonicalBase + QLatin1Char('/')))
        return QString();
    for (const QString &own : privateFolders) {
        const QString canonicalOwn = QFileInfo(own).canonicalFilePath();
        if (!canonicalOwn.isEmpty() && (canonical == canonicalOwn || canonical.startsWith(canonicalOwn + QLatin1Char('/'))
                                        || canonicalOwn == QLatin1String("/")))
            return QString();
    }
    const QFileInfo target(canonical);
    if (!target.isFile() || !target.isReadable())
        return QString();
    return canonical;
}

bool typeFitsUse(const QMimeType &type, PageUse use)
{
    const QString name = type.name();
    auto any = [&](std::initializer_list<const char *> names) {
        return std::any_of(names.begin(), names.end(), [&](const char *n) { return type.inherits(QString::fromLatin1(n)); });
    };
    switch (use) {
    case PageUse::Frame:
        return true;
    case PageUse::StyleSheet:
        return type.inherits(QStringLiteral("text/css"));
    case PageUse::Script:
        // Data that happens to parse as JavaScript is still data.
        return !type.inherits(QStringLiteral("application/json"))
               && any({"application/javascript", "text/javascript", "application/x-javascript", "application/ecmascript"});
    case PageUse::Image:
        return name.startsWith(QLatin1String("image/"));
    case PageUse::Font:
        return name.startsWith(QLatin1String("font/"))
               || any({"application/vnd.ms-fontobject", "application/x-font-ttf", "application/x-font-otf", "application/font-woff"});
    case PageUse::Media:
        return name.startsWith(QLatin1String("audio/")) || name.startsWith(QLatin1String("video/")) || type.inherits(QStringLiteral("text/vtt"));
    }
    return false;
}

} // namespace vorni
