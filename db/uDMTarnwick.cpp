/*
 * Builds tblPorvik and publishes the module as the global dmTarnwick. The dataset fetches its
 * database and its four statements through lambdas on dmMain's connection at each use, so it
 * follows whatever database and dialect that connection currently has. New rows get the default
 * ports, and the dataset closes whenever the connection is about to close.
 */
#include "db/uDMTarnwick.h"

#include "db/ADOConnectionMSSQL.h"
#include "db/uDMMain.h"
#include "i18n/ComponentTranslation.h"
#include "platform/dataset/TableDataset.h"
#include "resources/ResourcesInit.h"

namespace tarnwick {

TdmTarnwick *dmTarnwick = nullptr;

TdmTarnwick::TdmTarnwick(TdmMain *main, QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("dmTarnwick"));
    tblPorvik = new TableDataset(
        {
            {QStringLiteral("Computer"), FieldType::Text, 100},
            {QStringLiteral("IPPort"), FieldType::Integer},
            {QStringLiteral("ComPort"), FieldType::Integer},
        },
        this);
    tblPorvik->setObjectName(QStringLiteral("tblPorvik"));
    TADOConnectionMSSQL *conn = main->connMain;
    // Asked at each use, so a connection reopened on another database is picked up without
    // rebuilding the dataset.
    tblPorvik->setConnection([conn] { return conn->database(); });
    tblPorvik->setStatements([conn] {
        // The dialect is read at each call, so the SQL text matches the database currently open.
        const QString dialect = conn->dialect();
        return TableDataset::Statements{
            sqlText(dialect, QStringLiteral("porvik_select")),
            sqlText(dialect, QStringLiteral("porvik_insert")),
            sqlText(dialect, QStringLiteral("porvik_update")),
            sqlText(dialect, QStringLiteral("porvik_delete")),
        };
    });
    // A new row starts with IPPort 15027 and ComPort 1.
    tblPorvik->setNewRecord([this](TableDataset &table) { tblPorvikNewRecord(table); });
    // Rows read from one database mean nothing on the next.
    connect(conn, &TADOConnectionMSSQL::aboutToClose, tblPorvik, &TableDataset::close);
    i18n::translateComponent(this);
    // Published last, once the dataset is fully wired.
    dmTarnwick = this;
}

TdmTarnwick::~TdmTarnwick()
{
    if (dmTarnwick == this)
        dmTarnwick = nullptr;
}

void TdmTarnwick::tblPorvikNewRecord(TableDataset &table)
{
    table.setFieldValue(QStringLiteral("IPPort"), defaultIPPort);
    table.setFieldValue(QStringLiteral("ComPort"), defaultComPort);
}

} // namespace tarnwick
