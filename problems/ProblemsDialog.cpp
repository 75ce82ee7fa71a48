#include "problems/ProblemsDialog.h"

#include "platform/catalogue/Translation.h"
#include "problems/ProblemLog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

namespace tarnwick {

ProblemsDialog::ProblemsDialog(ProblemLog *log, QWidget *parent)
    : QDialog(parent), m_log(log), m_view(new QTableView(this))
{
    setObjectName(QStringLiteral("dlgProblems"));
    setWindowTitle(Tr::tr("Problemi"));
    setModal(false);
    auto *layout = new QVBoxLayout(this);
    auto *hint = new QLabel(
        Tr::tr("Zapisi i greške koje su stigle sa mreže, najnoviji prvi. Nijedan ne zaustavlja "
               "prijem registracija; ako se ponavljaju, proverite servis na navedenoj adresi."),
        this);
    hint->setWordWrap(true);
    layout->addWidget(hint);
    m_view->setObjectName(QStringLiteral("vwProblems"));
    m_view->setModel(log);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->verticalHeader()->hide();
    m_view->horizontalHeader()->setStretchLastSection(true);
    m_view->setWordWrap(false);
    layout->addWidget(m_view, 1);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(Tr::tr("Zatvori"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::hide);
    layout->addWidget(buttons);
    // What arrives while the operator looks is seen.
    connect(log, &ProblemLog::unseenCountChanged, this, [this](qint64 count) {
        if (isVisible() && count > 0)
            m_log->markSeen();
    });
    resize(820, 360);
}

void ProblemsDialog::showEvent(QShowEvent *event)
{
    m_log->markSeen();
    m_view->resizeColumnsToContents();
    // The received text and the reason can be long (the reason is the same for many rows): the
    // start of each in the list, all of it in the tooltip, so that both stay in view.
    for (const int column : {int(ProblemLog::ColText), int(ProblemLog::ColReason)})
        m_view->setColumnWidth(column, std::min(m_view->columnWidth(column), 300));
    QDialog::showEvent(event);
}

} // namespace tarnwick
