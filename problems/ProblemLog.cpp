/*
 * A table model of received problems, newest row first and capped at maxRows, with a count of
 * problems appended but not yet marked seen. The last constructed log is registered as current
 * behind a mutex. add() may run on any thread: it traces the problem and passes it to that log,
 * directly on the log's own thread or queued from any other. append() is the only place rows
 * change.
 */
#include "problems/ProblemLog.h"

#include "platform/catalogue/Translation.h"
#include "platform/core/Clock.h"
#include "platform/core/Trace.h"

#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <mutex>

namespace tarnwick {

namespace {
// The mutex guards currentLog for add() on other threads; the QPointer becomes null once the log
// is destroyed.
std::mutex currentMutex;
QPointer<ProblemLog> currentLog;
} // namespace

ProblemLog::ProblemLog(QObject *parent) : QAbstractTableModel(parent)
{
    setObjectName(QStringLiteral("problemLog"));
    std::lock_guard lock(currentMutex);
    // A newer log replaces the current one, and destroying the older log afterwards does not
    // unregister the newer one.
    currentLog = this;
}

ProblemLog::~ProblemLog()
{
    std::lock_guard lock(currentMutex);
    if (currentLog == this)
        currentLog = nullptr;
}

ProblemLog *ProblemLog::current()
{
    std::lock_guard lock(currentMutex);
    return currentLog.data();
}

void ProblemLog::add(const QString &source, const QString &reason, const QString &text,
                     const QString &details)
{
    // Every problem is in the trace, listed or not.
    trace(QStringLiteral("Problem od %1: %2 [%3]%4")
              .arg(source, reason, text,
                   details.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(details)));
    // Built before taking the lock, with the text cut to maxTextLength.
    Problem p{Clock::now(), source, reason, text.left(maxTextLength), details};
    std::unique_lock lock(currentMutex);
    ProblemLog *log = currentLog.data();
    if (!log)
        return;
    if (QThread::currentThread() == log->thread()) {
        // Destroyed only on this thread: it outlives the call without the lock, which the
        // model's own signals must not find taken.
        lock.unlock();
        log->append(p);
        return;
    }
    // Under the lock: the log cannot go away before the call is queued.
    QMetaObject::invokeMethod(
        log, [log, p] { log->append(p); }, Qt::QueuedConnection);
}

void ProblemLog::append(const Problem &problem)
{
    // When full, the oldest rows from maxRows - 1 onwards are removed first, so the prepend leaves
    // exactly maxRows rows. m_total still counts every problem, including dropped ones.
    if (m_rows.size() >= maxRows) {
        beginRemoveRows({}, maxRows - 1, int(m_rows.size()) - 1);
        m_rows.resize(maxRows - 1);
        endRemoveRows();
    }
    beginInsertRows({}, 0, 0);
    m_rows.prepend(problem);
    endInsertRows();
    ++m_total;
    Q_EMIT unseenCountChanged(unseenCount());
}

void ProblemLog::markSeen()
{
    // Marks every problem so far as seen and signals only when that changes something.
    if (m_seen == m_total)
        return;
    m_seen = m_total;
    Q_EMIT unseenCountChanged(0);
}

int ProblemLog::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ProblemLog::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ProblemLog::data(const QModelIndex &index, int role) const
{
    // The tooltip role returns the same text as the display role, so a cut-off cell can be read in
    // full.
    if (!index.isValid() || index.row() >= m_rows.size() ||
        (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return {};
    const Problem &p = m_rows.at(index.row());
    switch (index.column()) {
    case ColTime:
        return QLocale().toString(p.time, QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    case ColSource:
        return p.source;
    case ColReason:
        return p.reason;
    case ColText:
        return p.text;
    case ColDetails:
        return p.details;
    default:
        return {};
    }
}

QVariant ProblemLog::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case ColTime:
        return Tr::tr("Vreme");
    case ColSource:
        return Tr::tr("Adresa");
    case ColReason:
        return Tr::tr("Šta se desilo");
    case ColText:
        return Tr::tr("Primljeni zapis");
    case ColDetails:
        return Tr::tr("Detalji");
    default:
        return {};
    }
}

} // namespace tarnwick
