#pragma once

#include "tools/testservice/Frames.h"

#include <QString>
#include <mutex>

struct sqlite3;
struct sqlite3_stmt;

namespace testservice {

// Stores each registration the service sends in tblReg of the installation's database, as the
// installation's communication services do, so that the report lists what the monitor was sent.
// Safe to call from several sender threads.
class RegistrationStore
{
public:
    RegistrationStore() = default;
    ~RegistrationStore();
    RegistrationStore(const RegistrationStore &) = delete;
    RegistrationStore &operator=(const RegistrationStore &) = delete;

    bool open(const QString &databaseFile);
    bool isOpen() const { return m_db != nullptr; }
    // One registration as the frame carries it (REG1 or REG2, "card,dd.mm.yy,hh:mm:ss,event,
    // terminal"). False, with error(), when it does not read or cannot be written.
    bool add(const FrameParts &parts);
    QString error() const;

private:
    mutable std::mutex m_mutex;
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_insert = nullptr;
    QString m_error;
};

} // namespace testservice
