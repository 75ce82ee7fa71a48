#pragma once

#include <QAbstractTableModel>
#include <QDateTime>
#include <QList>
#include <QString>

namespace tarnwick {

// What went wrong because of something outside the operator's hands (a malformed frame from the
// network, a service that failed, a sender not allowed): one row each, newest first, counted.
// Nothing here ever opens a window: a remote sender must not be able to put boxes on the
// operator's screen or take the keyboard. The operator looks at the list when he chooses
// (ProblemsDialog, from the status bar).
//
// add() may be called from any thread; rows are added on the log's own thread in the order of
// the calls. The list keeps the newest maxRows rows (a flood must not fill the memory); the count
// goes on.
class ProblemLog : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column
    {
        ColTime,
        ColSource,
        ColText,
        ColReason,
        ColDetails,
        ColumnCount
    };
    static constexpr int maxRows = 1000;
    static constexpr int maxTextLength = 300;

    struct Problem
    {
        QDateTime time;
        QString source;  // the sender's address, or the part of the program
        QString reason;  // what happened and what to do, in the interface's language
        QString text;    // the frame's text (cut to maxTextLength)
        QString details; // the library's own text
    };

    explicit ProblemLog(QObject *parent = nullptr);
    ~ProblemLog() override;

    // The log of the running program (the last one created, until it is destroyed); add() goes
    // to it. Without one, a problem only reaches the trace.
    static ProblemLog *current();
    static void add(const QString &source, const QString &reason, const QString &text,
                    const QString &details = QString());

    // Adds a row now; on the log's thread only.
    void append(const Problem &problem);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    const Problem &problem(int row) const { return m_rows.at(row); } // 0 is the newest
    // Every problem since the start, also those no longer listed.
    qint64 totalCount() const { return m_total; }
    // Problems since the operator last looked at the list.
    qint64 unseenCount() const { return m_total - m_seen; }
    void markSeen();

Q_SIGNALS:
    void unseenCountChanged(qint64 count);

private:
    QList<Problem> m_rows; // newest first
    qint64 m_total = 0;
    qint64 m_seen = 0;
};

} // namespace tarnwick
