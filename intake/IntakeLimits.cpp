/*
 * Parses a list of IPv4 addresses and networks into address–mask pairs and tests a host-order peer
 * address against them; an empty list lets every address through.
 */
#include "intake/IntakeLimits.h"

#include <QRegularExpression>
#include <arpa/inet.h>

namespace tarnwick {

namespace {
bool parseAddress(const QString &text, std::uint32_t &out)
{
    in_addr a = {};
    if (::inet_pton(AF_INET, text.toLatin1().constData(), &a) != 1)
        return false;
    out = ntohl(a.s_addr);
    return true;
}
} // namespace

SenderFilter SenderFilter::parse(const QString &text, QStringList *invalid)
{
    SenderFilter filter;
    static const QRegularExpression separators(QStringLiteral("[,;\\s]+"));
    for (const QString &entry : text.split(separators, Qt::SkipEmptyParts)) {
        const qsizetype slash = entry.indexOf(u'/');
        std::uint32_t address = 0;
        int bits = 32;
        bool ok = parseAddress(slash < 0 ? entry : entry.left(slash), address);
        if (ok && slash >= 0) {
            bits = entry.mid(slash + 1).toInt(&ok);
            ok = ok && bits >= 0 && bits <= 32;
        }
        if (!ok) {
            if (invalid)
                *invalid << entry;
            continue;
        }
        const std::uint32_t mask = bits == 0 ? 0 : ~std::uint32_t(0) << (32 - bits);
        filter.m_networks.push_back({address & mask, mask});
    }
    return filter;
}

bool SenderFilter::allows(std::uint32_t address) const
{
    if (m_networks.empty())
        return true;
    for (const Network &n : m_networks)
        if ((address & n.mask) == n.address)
            return true;
    return false;
}

bool SenderFilter::allows(const QString &dottedAddress) const
{
    std::uint32_t address = 0;
    // Text that is not a dotted IPv4 address is refused even by an empty filter.
    return parseAddress(dottedAddress, address) && allows(address);
}

} // namespace tarnwick
