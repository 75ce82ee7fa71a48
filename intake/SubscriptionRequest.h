#pragma once

#include <QString>

namespace tarnwick {

// What the subscription worker needs to answer one QUIT frame. The worker gets a copy of its own.
struct SubscriptionRequest
{
    static constexpr qsizetype fieldLength = 30;

    QString serviceHost;  // the sender's name by reverse lookup, at most 30 characters
    QString servicePort;  // the QUIT frame's port text, at most 30 characters
    QString commandToken; // the command's fifth token: always "4"
    // The sender's address: reached instead when the name is empty or does not resolve (a
    // service on a computer without a reverse name would otherwise never be subscribed).
    QString serviceAddress;
};

// The request for a QUIT frame from peerName / peerAddress carrying portText.
SubscriptionRequest makeSubscriptionRequest(const QString &peerName, const QString &peerAddress,
                                            const QString &portText);

} // namespace tarnwick
