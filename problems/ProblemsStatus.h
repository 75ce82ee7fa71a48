#pragma once

#include <QToolButton>

namespace tarnwick {

class ProblemLog;

// The status bar's door to "Problemi": it shows how many problems came since the list was last
// looked at, and opens the list when clicked. Hidden while there has never been one.
class ProblemsStatus : public QToolButton
{
    Q_OBJECT
public:
    ProblemsStatus(ProblemLog *log, QWidget *parent);

Q_SIGNALS:
    void listRequested();

private:
    void update(qint64 unseen);
    ProblemLog *m_log;
};

} // namespace tarnwick
