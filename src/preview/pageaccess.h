#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMimeType>
#include <QSet>
#include <QString>
#include <QStringList>

// What a page in the preview may reach, as rules of their own (QtCore and QtNetwork
// only), so that they are tested without the engine. The pane applies them to every
// request its page makes.
namespace vorni {

// This machine and the networks next to it, as a page's addresses name them.
class LocalHosts
{
public:
    // ownAddresses: the machine's own addresses; hostsFile: the text of /etc/hosts,
    // whose names for local addresses count as local.
    LocalHosts(const QList<QHostAddress> &ownAddresses, const QByteArray &hostsFile);
    // The rules with this machine's addresses and /etc/hosts as they are now.
    static LocalHosts ofThisMachine();

    // True for a host a page may not reach: a loopback, local-network, link-local,
    // multicast or unspecified address in any of its spellings (IPv4 numbers in
    // decimal, octal or hexadecimal, IPv4 inside IPv6), one of the machine's own
    // addresses, localhost and names under it, names of the local network (one label,
    // .local, .lan, .home.arpa, ...), a name /etc/hosts gives a local address, and
    // anything that is no valid host. A name that only the DNS resolves to such an
    // address is not known here.
    bool contains(const QString &host) const;

    // True for a loopback, local-network, link-local, multicast or unspecified address,
    // also inside IPv6 (mapped, compatible, NAT64).
    static bool isLocalAddress(const QHostAddress &address);

    // The address blocks a page may reach, as CIDR text ("8.0.0.0/7"): all of IPv4
    // and the IPv6 unicast space (2000::/3) but the blocks isLocalAddress names and
    // the machine's own addresses. Together with the local ranges they cover IPv4
    // whole; no block holds a local address.
    QStringList publicRanges() const;

private:
    QList<QHostAddress> m_own;
    QSet<QString> m_namedLocally;
};

// The file a page's local address stands for: the canonical path of a readable
// regular file, or "" when it is not to be served. urlPath is the absolute path the
// address names; it must already be clean (no ".", ".." or empty steps) and lie in
// folder, without a step below folder that begins with a dot, also once links are
// followed; nothing in or under a folder of privateFolders is ever served.
QString servableFile(const QString &urlPath, const QString &folder, const QStringList &privateFolders);

// What a page asks a local file for.
enum class PageUse { Frame, StyleSheet, Script, Image, Font, Media };

// Whether a file of this type serves that use: a frame takes any file (it shows in a
// frame of its own origin); a style sheet must be CSS, a script JavaScript, an image
// an image, a font a font, media audio, video or text tracks. So a text file is never
// run as a script, whose error would tell its words.
bool typeFitsUse(const QMimeType &type, PageUse use);

} // namespace vorni
