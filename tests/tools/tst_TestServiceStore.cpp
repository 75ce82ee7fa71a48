// The test communication service stores each registration it sends in the database it was
// given, as an installation's services do: the rows it adds are exactly the frames a listener
// received, decoded as the report reads them.

#include "tools/demodb/DemoDatabase.h"

#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

using namespace tarnwick;

// Runs the external test service against a freshly built demo database, then compares the rows it
// stored with the frames a local listener received from it.
class TestServiceStore : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void storedRowsAreTheFramesSent();
};

namespace {
// "card,dd.mm.yy,hh:mm:ss,event,terminal" of a REG1/REG2 frame as the report's row reads it:
// card, yyyy-mm-dd hh:mm:ss, IDHACTHex, RegType, terminal number.
QString expectedRow(const QByteArray &frame)
{
    // Only token 5 is looked at; it names the format (REG1 or REG2), and everything after it is
    // the comma-separated data.
    const QList<QByteArray> tokens = frame.split(' ');
    const bool reg2 = tokens.value(5) == "REG2";
    // The offset 5 skips the four characters of REG1 or REG2 and the one after them, and
    // chopped(1) drops the frame's last byte, leaving "card,date,time,event,terminal".
    const QByteArray data = frame.mid(frame.indexOf(tokens.value(5)) + 5).chopped(1);
    const QList<QByteArray> f = data.split(',');
    const QDate d = QDate::fromString(QString::fromLatin1(f[1]), QStringLiteral("dd.MM.yy"));
    // Qt reads "yy" as 19yy, so the year is moved into 20yy: "05.03.24" becomes 2024-03-05.
    const QString day = QDate(2000 + d.year() % 100, d.month(), d.day()).toString(Qt::ISODate);
    // REG2 carries event and terminal in hex, REG1 in decimal. So REG1 event "1" gives IDHACTHex
    // "01" and RegType 0, while REG2 event "AE" stays "AE" and terminal "0A" becomes 10.
    const int code = f[3].toInt(nullptr, reg2 ? 16 : 10);
    const QString hex = reg2 ? QString::fromLatin1(f[3])
                             : QString::number(code, 16).toUpper().rightJustified(2, u'0');
    return QStringList{QString::fromLatin1(f[0]), day + u' ' + QString::fromLatin1(f[2]), hex,
                       reg2 ? QStringLiteral("1") : QStringLiteral("0"),
                       QString::number(f[4].toInt(nullptr, reg2 ? 16 : 10))}
        .join(u'|');
}
} // namespace

void TestServiceStore::storedRowsAreTheFramesSent()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    demo::DemoOptions o;
    o.outputFile = dir.filePath(QStringLiteral("demo.db"));
    o.people = 10;
    o.registrations = 50;
    o.months = 1;
    o.until = QDate(2024, 3, 31);
    // The demo database already holds 50 registrations, so the query below takes the 60 highest
    // IDReg values as the service's.
    demo::buildDemoDatabase(o);

    // A listener that keeps every frame whole, one per connection.
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    QList<QByteArray> frames;
    // Each connection gets its own heap buffer, which is freed when the peer disconnects, so a
    // frame is everything one connection delivered.
    connect(&server, &QTcpServer::newConnection, this, [&] {
        while (QTcpSocket *s = server.nextPendingConnection()) {
            auto *buffer = new QByteArray;
            connect(s, &QTcpSocket::readyRead, s, [s, buffer] { buffer->append(s->readAll()); });
            // The last readAll picks up bytes that came with the close and were not read yet.
            connect(s, &QTcpSocket::disconnected, s, [&frames, s, buffer] {
                buffer->append(s->readAll());
                frames << *buffer;
                delete buffer;
                s->deleteLater();
            });
        }
    });

    QProcess service;
    service.start(qEnvironmentVariable("TARNWICK_BINARY_DIR") +
                      QStringLiteral("/tools/testservice/tarnwick-testservice"),
                  {QStringLiteral("--port"), QString::number(server.serverPort()),
                   QStringLiteral("--db"), o.outputFile, QStringLiteral("--mix"),
                   QStringLiteral("heavy"), QStringLiteral("--count"), QStringLiteral("60"),
                   QStringLiteral("--senders"), QStringLiteral("3"), QStringLiteral("--quiet")});
    // The process exiting does not mean the listener has handled every disconnect, so the frame
    // count is awaited on its own below.
    QTRY_VERIFY_WITH_TIMEOUT(service.state() == QProcess::NotRunning, 30000);
    QCOMPARE(service.exitCode(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(frames.size(), 60, 10000);

    QStringList expected;
    for (const QByteArray &f : frames)
        expected << expectedRow(f);
    {
        // The connection is named so it can be removed at the end. db and q die with this block
        // first, so removeDatabase finds no connection still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("t"));
        db.setDatabaseName(o.outputFile);
        QVERIFY(db.open());
        QSqlQuery q(db);
        // IDReg > max - 60 picks the last 60 rows, which relies on the service's rows taking
        // consecutive IDs after the demo's.
        QVERIFY2(q.exec(QStringLiteral(
                     "SELECT IDNo, TerminalskoVremeRegistracije, IDHACTHex, RegType, IDTerminala, "
                     "IDLogickeAktivnosti FROM tblReg WHERE IDReg > (SELECT max(IDReg) - 60 FROM "
                     "tblReg)")),
                 qPrintable(q.lastError().text()));
        QStringList stored;
        int withActivity = 0;
        while (q.next()) {
            stored << QStringList{q.value(0).toString(), q.value(1).toString(),
                                  q.value(2).toString(), q.value(3).toString(),
                                  q.value(4).toString()}
                          .join(u'|');
            // Counts the rows whose IDLogickeAktivnosti is not NULL.
            withActivity += q.value(5).isNull() ? 0 : 1;
        }
        QCOMPARE(stored.size(), 60);
        // Three senders deliver in no fixed order, so both lists are sorted before they are
        // compared.
        stored.sort();
        expected.sort();
        QCOMPARE(stored, expected);
        // Card reads on a door of the demo get the activity of the door assignment in force.
        QVERIFY(withActivity > 0);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("t"));
}

QTEST_MAIN(TestServiceStore)
#include "tst_TestServiceStore.moc"
