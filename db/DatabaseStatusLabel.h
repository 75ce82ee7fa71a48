#pragma once

#include <QLabel>

namespace tarnwick {

class TdmMain;

// The status bar's permanent note of the database: "Povezivanje sa bazom podataka..." while a
// connection opens, the open database (server and database, or the file's name) once it is open,
// "Nema veze sa bazom podataka" otherwise. Never any part of the login.
class DatabaseStatusLabel : public QLabel
{
    Q_OBJECT
public:
    explicit DatabaseStatusLabel(TdmMain *dm, QWidget *parent = nullptr);

private:
    void refresh();
    TdmMain *m_dm;
};

// "server / database", "server" or the SQLite file's name for a connection string; empty when
// the string does not say.
QString describeDatabase(const QString &connectionString);

} // namespace tarnwick
