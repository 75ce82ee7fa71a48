#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QEventLoop;

namespace tarnwick {

class TADOConnectionMSSQL;

// The main data module: owner of connMain, the connection every query and table of the program
// runs on. Created and owned by the main window.
class TdmMain : public QObject
{
    Q_OBJECT
public:
    explicit TdmMain(QObject *parent = nullptr);
    ~TdmMain() override;

    // Closes connMain, gives it the string and opens it, then makes sure the database holds the
    // tables the program reads. Errors of the open reach the caller unchanged, a database
    // without those tables gives the program's own message; connMain is then closed and keeps
    // the new string.
    void OpenConnection(const QString &connectionString);

    // As OpenConnection, but the login is first tried on a worker thread while this thread's
    // events go on, so that the windows stay alive and can be closed while a server takes its
    // time. Returns false, with connMain closed on the new string, when the wait was given up
    // because the application is quitting.
    bool OpenConnectionWaiting(const QString &connectionString);
    bool isConnecting() const { return m_connecting; }
    // Gives up a running OpenConnectionWaiting at once, as the application's end does.
    void cancelConnecting();

    // The tables and views the program's statements use; a database without one of them is not
    // the installation's.
    static const QStringList &requiredTables();
    // The same for the statements of one dialect ("sqlite", "mssql").
    static const QStringList &requiredTables(const QString &dialect);

    TADOConnectionMSSQL *connMain = nullptr;

Q_SIGNALS:
    void connectingChanged(bool connecting);

private:
    bool m_connecting = false;
    QEventLoop *m_waiting = nullptr;
};

// The one data module of the run (null outside it).
extern TdmMain *dmMain;

// The message shown when the chosen database is not the installation's.
QString wrongDatabaseMessage();

} // namespace tarnwick
