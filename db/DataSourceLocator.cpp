/*
 * Asks the operator for a new or an edited connection string through a modal DataSourceDialog and
 * keeps an accepted string in m_result. A process-wide answerer hook, once set, replaces the
 * dialog completely: its empty answer counts as a cancel, and any other answer becomes the result.
 */
#include "db/DataSourceLocator.h"

#include "db/DataSourceDialog.h"

#include <QPointer>

namespace tarnwick {

namespace {
// One hook shared by every locator in the process; setAnswerer replaces it for all of them.
TDataSourceLocator::Answerer answererHook;
} // namespace

TDataSourceLocator::TDataSourceLocator(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("dsLoc"));
}

void TDataSourceLocator::setAnswerer(Answerer answerer)
{
    answererHook = std::move(answerer);
}

bool TDataSourceLocator::PromptNew(QWidget *owner)
{
    return prompt(owner, std::nullopt);
}

bool TDataSourceLocator::PromptEdit(QWidget *owner, const QString &connectionString)
{
    return prompt(owner, connectionString);
}

bool TDataSourceLocator::prompt(QWidget *owner, const std::optional<QString> &editing)
{
    // Cleared first, so every path that returns false leaves the result empty.
    m_result.clear();
    if (answererHook) {
        const std::optional<QString> answer = answererHook(editing);
        if (!answer)
            return false;
        m_result = *answer;
        return true;
    }

    // Created per use; the guard covers an owner that goes away while the dialog runs.
    QPointer<DataSourceDialog> dialog = new DataSourceDialog(owner);
    dialog->setObjectName(QStringLiteral("dlgDataSource"));
    // A new prompt starts from an empty string.
    dialog->setConnectionString(editing.value_or(QString()));
    const int result = dialog->exec();
    // The owner's deletion during exec also deletes its child dialog; the guard then reads null
    // and the prompt counts as cancelled.
    if (!dialog)
        return false;
    // Read before the explicit delete, which frees each per-prompt dialog even when the owner is
    // null and no parent would.
    const QString text = dialog->connectionString();
    delete dialog.data();
    if (result != QDialog::Accepted)
        return false;
    m_result = text;
    return true;
}

} // namespace tarnwick
