/*
 * A status-bar button that follows the log's unseen count and emits listRequested when clicked.
 */
#include "problems/ProblemsStatus.h"

#include "platform/catalogue/Translation.h"
#include "problems/ProblemLog.h"

namespace tarnwick {

ProblemsStatus::ProblemsStatus(ProblemLog *log, QWidget *parent) : QToolButton(parent), m_log(log)
{
    setObjectName(QStringLiteral("btnProblems"));
    setAutoRaise(true);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    // A click only: a problem must never take the keyboard from the operator's work.
    setFocusPolicy(Qt::NoFocus);
    setToolTip(Tr::tr("Prikaži listu problema"));
    connect(this, &QToolButton::clicked, this, &ProblemsStatus::listRequested);
    connect(log, &ProblemLog::unseenCountChanged, this, &ProblemsStatus::update);
    // Run once here, because the signal only reports later changes.
    update(log->unseenCount());
}

void ProblemsStatus::update(qint64 unseen)
{
    // Visibility follows the total, not the unseen count: once anything has been logged, the
    // button stays after the list is seen, plain and without a number.
    setVisible(m_log->totalCount() > 0);
    setText(unseen > 0 ? Tr::tr("Problemi: %1 novih").arg(unseen) : Tr::tr("Problemi"));
    setStyleSheet(unseen > 0 ? QStringLiteral("color: #b00000; font-weight: bold;") : QString());
}

} // namespace tarnwick
