#include "intake/ListenerMessages.h"

#include "i18n/Translation.h"

#include <cerrno>

namespace tarnwick {

namespace {
constexpr int lowestPort = 1024;
constexpr int highestPort = 65535;
} // namespace

QString refusedListenerPort(int port)
{
    if (port >= lowestPort && port <= highestPort)
        return {};
    return Tr::tr("Port %1 nije između %2 i %3: registracije se ne primaju. Upišite port u "
                  "Fajl → Podešavanja... → Razno.")
        .arg(port)
        .arg(lowestPort)
        .arg(highestPort);
}

QString listenerFailureText(int port, int errorCode)
{
    switch (errorCode) {
    case EADDRINUSE:
        return Tr::tr("Port %1 je zauzet (koristi ga drugi program): registracije se ne primaju. "
                      "Zatvorite taj program ili izaberite drugi port u Fajl → Podešavanja... → "
                      "Razno.")
            .arg(port);
    case EACCES:
        return Tr::tr("Port %1 nije dozvoljen ovom korisniku: registracije se ne primaju. "
                      "Izaberite drugi port u Fajl → Podešavanja... → Razno.")
            .arg(port);
    case EADDRNOTAVAIL:
        return Tr::tr("Adresa za prijem registracija ne postoji na ovom računaru: registracije se "
                      "ne primaju. Proverite adresu u Fajl → Podešavanja... → Razno.");
    default:
        return Tr::tr("Port %1 se ne može otvoriti: registracije se ne primaju. Izaberite drugi "
                      "port u Fajl → Podešavanja... → Razno; ako se ponovi, pogledajte detalje.")
            .arg(port);
    }
}

} // namespace tarnwick
