/*
 * Reads the newest rows of tblReg from an SQLite database and turns each one into a TRegistration
 * frame shaped like those the communication services deliver. framesFrom opens its own named
 * connection, runs one query newest first, maps each row to a frame and then drops the connection.
 * It stops the process with qFatal if the database cannot be opened, if the query fails or if no
 * row comes back.
 */
#pragma once

// The newest registrations of a demo database as the communication services would send them,
// for the live benchmarks that feed the monitor without a network.
#include "intake/TRegistration.h"

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>

namespace tarnwick::bench {

inline QList<TRegistration> framesFrom(const QString &path, int count)
{
    QList<TRegistration> frames;
    {
        // The inner block lets db and q go out of scope before removeDatabase below, so the
        // connection "src" is no longer in use when it is removed.
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("src"));
        db.setDatabaseName(path);
        if (!db.open())
            qFatal("cannot open %s", qPrintable(path));
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT IDNo, TerminalskoVremeRegistracije, IDHACT, IDHACTHex, "
                                 "RegType, IDTerminala FROM tblReg ORDER BY IDReg DESC LIMIT ?"));
        q.addBindValue(count);
        if (!q.exec())
            qFatal("%s", qPrintable(q.lastError().text()));
        while (q.next()) {
            TRegistration r;
            // left(19) keeps the "yyyy-MM-dd HH:mm:ss" part and drops any longer tail. A value
            // that does not parse gives an invalid QDateTime, and then both regDate and regTime
            // come out empty.
            const QDateTime t = QDateTime::fromString(q.value(1).toString().left(19),
                                                      QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            // RegType 1 selects message format 2. That format takes the event code from IDHACTHex
            // and writes the terminal id as uppercase hex, so IDTerminala 26 becomes "1A". Any
            // other RegType uses IDHACT and the terminal id as stored.
            const bool reg2 = q.value(4).toInt() == 1;
            r.sourceKind = 1;
            r.messageFormat = reg2 ? 2 : 1;
            r.mediaId = q.value(0).toString();
            r.regDate = t.toString(QStringLiteral("dd.MM.yy"));
            r.regTime = t.toString(QStringLiteral("HH:mm:ss"));
            r.eventCode = reg2 ? q.value(3).toString() : q.value(2).toString();
            r.terminalId =
                reg2 ? QString::number(q.value(5).toInt(), 16).toUpper() : q.value(5).toString();
            r.comPort = QStringLiteral("1");
            r.remoteComputerName = QStringLiteral("PORVIK-1");
            r.remoteComputerIp = QStringLiteral("127.0.0.1");
            frames << r;
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("src"));
    if (frames.isEmpty())
        qFatal("no registrations in %s", qPrintable(path));
    return frames;
}

} // namespace tarnwick::bench
