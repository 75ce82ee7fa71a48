/*
 * Status-bar label describing the main database. It refreshes whenever the data module's
 * connecting state changes and whenever connMain opens or closes. describeDatabase reads only the
 * data-source and catalog keys of the connection string: a file name for SQLite, otherwise the
 * server, the database or both.
 */
#include "db/DatabaseStatusLabel.h"

#include "db/ADOConnectionMSSQL.h"
#include "db/ConnectionString.h"
#include "db/uDMMain.h"
#include "platform/catalogue/Translation.h"
#include "platform/core/Error.h"

#include <QFileInfo>

namespace tarnwick {

QString describeDatabase(const QString &connectionString)
{
    ConnectionString cs;
    try {
        cs = ConnectionString::parse(connectionString);
    } catch (const Error &) {
        // An unparsable string yields empty, which refresh shows as the no-connection text.
        return {};
    }
    // For SQLite, Data Source holds a path and only its last part is shown, e.g. "C:/data/site.db"
    // gives "site.db".
    if (!cs.contains(QStringLiteral("Driver")) &&
        ConnectionString::isSqliteProvider(cs.value(ConnectionString::providerKeys())))
        return QFileInfo(cs.value(ConnectionString::dataSourceKeys()).trimmed()).fileName();
    // ODBC strings name the server and the database with these keys as well.
    const QString server = cs.value(ConnectionString::dataSourceKeys()).trimmed();
    const QString database = cs.value(ConnectionString::catalogKeys()).trimmed();
    // For example, server "srv" with database "db" gives "srv / db"; an empty server gives the
    // database alone, possibly empty.
    if (server.isEmpty())
        return database;
    return database.isEmpty() ? server : server + QStringLiteral(" / ") + database;
}

DatabaseStatusLabel::DatabaseStatusLabel(TdmMain *dm, QWidget *parent) : QLabel(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("lblDatabase"));
    connect(dm, &TdmMain::connectingChanged, this, &DatabaseStatusLabel::refresh);
    connect(dm->connMain, &TADOConnectionMSSQL::opened, this, &DatabaseStatusLabel::refresh);
    connect(dm->connMain, &TADOConnectionMSSQL::closed, this, &DatabaseStatusLabel::refresh);
    refresh();
}

void DatabaseStatusLabel::refresh()
{
    // Connecting takes precedence, so a connection still open while another opens shows the
    // connecting text.
    if (m_dm->isConnecting()) {
        setText(Tr::tr("Povezivanje sa bazom podataka..."));
        return;
    }
    const QString name = describeDatabase(m_dm->connMain->ConnectionString());
    // An open connection whose string names nothing still shows the no-connection text.
    if (m_dm->connMain->isOpen() && !name.isEmpty())
        setText(Tr::tr("Baza podataka: %1").arg(name));
    else
        setText(Tr::tr("Nema veze sa bazom podataka"));
}

} // namespace tarnwick
