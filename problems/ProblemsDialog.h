#pragma once

#include <QDialog>

class QTableView;

namespace tarnwick {

class ProblemLog;

// The list "Problemi": every problem of the log, newest first, with time, source address, what
// happened, the received text and the details. Not modal: the operator keeps working beside it.
// While it is shown, the log counts nothing as unseen.
class ProblemsDialog : public QDialog
{
    Q_OBJECT
public:
    ProblemsDialog(ProblemLog *log, QWidget *parent);
    QTableView *view() const { return m_view; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    ProblemLog *m_log;
    QTableView *m_view;
};

} // namespace tarnwick
