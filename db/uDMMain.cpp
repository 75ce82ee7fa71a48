/*
 * Owns connMain and publishes itself as the global dmMain. OpenConnection closes the connection,
 * sets the string, opens it and then checks that every required table is present, closing it again
 * if one is missing. OpenConnectionWaiting first runs a ConnectionProbe under a nested event loop,
 * and calls OpenConnection only after the probe reports success. m_waiting points to that loop
 * only while it runs, which lets cancelConnecting end it.
 */
#include "db/uDMMain.h"

#include "db/ADOConnectionMSSQL.h"
#include "db/ConnectionProbe.h"
#include "i18n/ComponentTranslation.h"
#include "platform/catalogue/Translation.h"
#include "platform/core/Error.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSet>
#include <QSqlDatabase>

namespace tarnwick {

TdmMain *dmMain = nullptr;

QString wrongDatabaseMessage()
{
    return Tr::tr("Nije izabrana odgovarajuća baza podataka. Potrebno je izabrati QZ bazu (min. "
                  "ver. 3.11.0)");
}

TdmMain::TdmMain(QObject *parent) : QObject(parent), connMain(new TADOConnectionMSSQL(this))
{
    setObjectName(QStringLiteral("dmMain"));
    connMain->setObjectName(QStringLiteral("connMain"));
    // The newest module becomes the global, and the destructor clears it only if it still points
    // here.
    dmMain = this;
    i18n::translateComponent(this);
}

TdmMain::~TdmMain()
{
    connMain->close();
    if (dmMain == this)
        dmMain = nullptr;
}

const QStringList &TdmMain::requiredTables()
{
    static const QStringList tables{
        QStringLiteral("tblReg"),           QStringLiteral("viewMediaIDActive"),
        QStringLiteral("Zaposleni"),        QStringLiteral("Sektor"),
        QStringLiteral("Terminal"),         QStringLiteral("TerminalHACT"),
        QStringLiteral("LogickaAktivnost"), QStringLiteral("tblDoors"),
        QStringLiteral("tblDoorsDet"),      QStringLiteral("tblNonIDEvents"),
        QStringLiteral("tblZone"),          QStringLiteral("tblZoneVrata"),
        QStringLiteral("tblPorvik")};
    return tables;
}

void TdmMain::OpenConnection(const QString &connectionString)
{
    connMain->close();
    connMain->setConnectionString(connectionString);
    connMain->open();
    // A database of some other program opens just as well; what it lacks would only show as a
    // missing table at the first report or registration.
    QSet<QString> present;
    for (const QString &t : connMain->database().tables(QSql::AllTables))
        present.insert(t.section(u'.', -1).toCaseFolded());
    for (const QString &t : requiredTables()) {
        // The first missing table closes connMain and throws, and the connection keeps the new
        // string.
        if (!present.contains(t.toCaseFolded())) {
            connMain->close();
            throw Error(wrongDatabaseMessage());
        }
    }
}

void TdmMain::cancelConnecting()
{
    // Null outside OpenConnectionWaiting, so the call does nothing then.
    if (m_waiting)
        m_waiting->quit();
}

bool TdmMain::OpenConnectionWaiting(const QString &connectionString)
{
    connMain->close();
    connMain->setConnectionString(connectionString);

    ConnectionProbe probe;
    QEventLoop loop;
    // Stays false when the loop ends by quit() instead of by the probe, and that case is reported
    // as a false return.
    bool done = false;
    bool ok = false;
    QString message;
    connect(&probe, &ConnectionProbe::finished, &loop, [&](bool success, const QString &text) {
        done = true;
        ok = success;
        message = text;
        loop.quit();
    });
    m_connecting = true;
    // Set before exec() so that cancelConnecting can reach the running loop.
    m_waiting = &loop;
    Q_EMIT connectingChanged(true);
    probe.start(connectionString, connMain->loginTimeout());
    // Ends with the probe, or when the application quits (which ends every event loop of this
    // thread): a window closed meanwhile is not kept waiting for the server.
    loop.exec();
    m_waiting = nullptr;
    m_connecting = false;
    Q_EMIT connectingChanged(false);
    if (!done)
        return false;
    if (!ok)
        throw Error(message);
    // The probe only showed that the login works; the real open and the table check happen here
    // and may still throw.
    OpenConnection(connectionString);
    return true;
}

} // namespace tarnwick
