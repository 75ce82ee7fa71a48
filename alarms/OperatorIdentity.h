#pragma once

#include <QString>

namespace tarnwick {

// Who does something at a workstation. Control rooms often share one account, so the name of
// the operator on duty is set in the program and recorded beside the account and the computer.
struct OperatorIdentity
{
    QString operatorName; // "Prijava operatera..."; empty until someone signs on
    QString osUser;
    QString workstation; // the computer's name

    // The account and computer of this process; no operator yet.
    static OperatorIdentity ofThisProcess();

    // The name recorded as who acknowledged or cleared: the operator, else the account.
    QString who() const { return operatorName.isEmpty() ? osUser : operatorName; }
};

} // namespace tarnwick
