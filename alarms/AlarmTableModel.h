#pragma once

#include <QAbstractTableModel>
#include <QList>

namespace tarnwick {

class AlarmQueue;
struct AlarmEntry;
class Styles;

// The console's list: open alarms first, by priority and then newest first; then, when asked,
// the alarms handled in the last 12 hours, newest first, greyed. Rows coloured by class (the
// live list's styles), new ones bold; alarms of a masked terminal are left out until the mask
// ends.
class AlarmTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column
    {
        ColPriority,
        ColTime,
        ColClass,
        ColDoor,
        ColPerson,
        ColText,
        ColOccurrences,
        ColState,
        ColWorkstation,
        ColumnCount
    };
    static constexpr int KeyRole = Qt::UserRole + 1;

    AlarmTableModel(const AlarmQueue &queue, const Styles *styles, QObject *parent = nullptr);

    void setShowHandled(bool show);
    bool showHandled() const { return m_showHandled; }

    qint64 keyAt(int row) const { return m_keys.value(row); }
    int rowOf(qint64 key) const { return int(m_keys.indexOf(key)); }
    const AlarmEntry *entryAt(int row) const;

    // The class's name as the operator reads it ("Nasilan ulazak").
    static QString classLabel(const QString &eventClass);
    static QString stateLabel(const AlarmEntry &entry);
    static QString personOrCard(const AlarmEntry &entry);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // Rebuilds the rows from the queue.
    void refresh();

private:
    const AlarmQueue &m_queue;
    const Styles *m_styles;
    bool m_showHandled = false;
    QList<qint64> m_keys;
};

} // namespace tarnwick
