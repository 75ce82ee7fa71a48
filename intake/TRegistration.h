#pragma once

#include <QString>
#include <QtGlobal>

namespace tarnwick {

// One registration as a communication service framed it: the two numbers read from the frame's
// source and format tokens and the texts exactly as received. The user-interface thread decodes
// them; nothing here is interpreted yet.
struct TRegistration
{
    quint8 sourceKind = 0;    // 1 "Prvk", 2 "Dvnt", 0 any other source token
    quint8 messageFormat = 0; // 1 "REG1", 2 "REG2", 0 any other format token
    QString mediaId;
    QString regDate;
    QString regTime;
    QString eventCode;
    QString terminalId;
    QString comPort;
    QString remoteComputerName;
    QString remoteComputerIp;
};

} // namespace tarnwick
