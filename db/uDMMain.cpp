#include "db/uDMMain.h"

#include "db/ADOConnectionMSSQL.h"
#include "i18n/ComponentTranslation.h"

namespace tarnwick {

TdmMain *dmMain = nullptr;

TdmMain::TdmMain(QObject *parent) : QObject(parent), connMain(new TADOConnectionMSSQL(this))
{
    setObjectName(QStringLiteral("dmMain"));
    connMain->setObjectName(QStringLiteral("connMain"));
    dmMain = this;
    i18n::translateComponent(this);
}

TdmMain::~TdmMain()
{
    connMain->close();
    if (dmMain == this)
        dmMain = nullptr;
}

void TdmMain::OpenConnection(const QString &connectionString)
{
    connMain->close();
    connMain->setConnectionString(connectionString);
    connMain->open();
}

} // namespace tarnwick
