#include "platform/sound/SoundHealth.h"

namespace tarnwick {

SoundHealth::SoundHealth(QObject *parent) : QObject(parent) {}

void SoundHealth::report(Problem problem, const QString &file, const QString &detail)
{
    // The same cause again says nothing new; for a missing or unreadable file the file is part
    // of the cause, as another class's file may be the one at fault.
    const bool fileMatters = problem == Problem::FileMissing || problem == Problem::FileUnreadable;
    if (problem == m_problem && (!fileMatters || file == m_file))
        return;
    m_problem = problem;
    m_file = problem == Problem::None ? QString() : file;
    m_detail = problem == Problem::None ? QString() : detail;
    Q_EMIT changed();
}

} // namespace tarnwick
