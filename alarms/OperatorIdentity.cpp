#include "alarms/OperatorIdentity.h"

#include <QSysInfo>

#include <pwd.h>
#include <unistd.h>

namespace tarnwick {

OperatorIdentity OperatorIdentity::ofThisProcess()
{
    OperatorIdentity identity;
    // The account the process runs under, not what the environment claims.
    if (const passwd *pw = ::getpwuid(::geteuid()))
        identity.osUser = QString::fromLocal8Bit(pw->pw_name);
    else
        identity.osUser = QString::number(::geteuid());
    identity.workstation = QSysInfo::machineHostName();
    return identity;
}

} // namespace tarnwick
