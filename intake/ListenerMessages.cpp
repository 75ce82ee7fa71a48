/*
 * Builds the operator's text for a listener port that is refused or cannot be opened, choosing the
 * wording by the system error number and filling in the port, the retry wait and the listening
 * address.
 */
#include "intake/ListenerMessages.h"

#include "platform/catalogue/Translation.h"

#include <cerrno>

namespace tarnwick {

namespace {
// The lower bound also refuses 0, which the listener itself takes as a request for a free port.
constexpr int lowestPort = 1024;
constexpr int highestPort = 65535;
} // namespace

QString refusedListenerPort(int port)
{
    if (port >= lowestPort && port <= highestPort)
        return {};
    // Example: port 80 gives the text with 80, 1024 and 65535 filled in.
    return Tr::tr("Port %1 nije između %2 i %3: registracije se ne primaju. Upišite port u "
                  "Fajl → Podešavanja... → Razno.")
        .arg(port)
        .arg(lowestPort)
        .arg(highestPort);
}

QString listenerFailureText(int port, int errorCode, int retrySeconds, const QString &address)
{
    switch (errorCode) {
    case EADDRINUSE:
        return Tr::tr("Port %1 je zauzet (koristi ga drugi program): novi pokušaj za %2 s. "
                      "Zatvorite taj program ili izaberite drugi port u Fajl → Podešavanja... → "
                      "Razno.")
            .arg(port)
            .arg(retrySeconds);
    case EACCES:
        return Tr::tr("Port %1 nije dozvoljen ovom korisniku: novi pokušaj za %2 s. Izaberite "
                      "drugi port u Fajl → Podešavanja... → Razno.")
            .arg(port)
            .arg(retrySeconds);
    // The listener throws EINVAL for a listening address inet_pton rejects, and bind gives
    // EADDRNOTAVAIL for one this machine lacks; with an empty address both fall through to the
    // general text.
    case EADDRNOTAVAIL:
    case EINVAL:
        if (!address.isEmpty())
            return Tr::tr("Adresa „%1“ za prijem registracija ne postoji na ovom računaru: "
                          "novi pokušaj za %2 s. Proverite adresu u Fajl → Podešavanja... → "
                          "Razno.")
                .arg(address)
                .arg(retrySeconds);
        [[fallthrough]];
    default:
        return Tr::tr("Port %1 se ne može otvoriti: novi pokušaj za %2 s. Izaberite drugi port u "
                      "Fajl → Podešavanja... → Razno; ako se ponovi, pogledajte trag programa.")
            .arg(port)
            .arg(retrySeconds);
    }
}

} // namespace tarnwick
