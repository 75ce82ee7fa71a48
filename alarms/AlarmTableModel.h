#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <optional>
#include <vector>

namespace tarnwick {

class AlarmQueue;
struct AlarmEntry;
class Styles;

// The console's list: open alarms first, by priority and then newest first; then, when asked,
// the alarms handled in the last 12 hours, newest first, greyed. Rows coloured by class (the
// live list's styles), new ones bold; alarms of a masked terminal are left out until the mask
// ends.
//
// The queue names the entries that changed; each moves, appears or goes on its own (rows inserted,
// moved, removed, changed), so a selection stays where it was and a change among a hundred
// thousand alarms costs a search, not a sort. A whole rebuild only when the queue asks for one.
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

    qint64 keyAt(int row) const;
    int rowOf(qint64 key) const; // -1 when not listed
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
    // These entries changed (or left the queue).
    void update(const QList<qint64> &keys);

private:
    // A row's place: open alarms (group 0) by priority, then newest raised; handled ones
    // (group 1) newest cleared first; the key last, so that no two rows are equal.
    struct Place
    {
        int group;
        int priority;
        qint64 time;
        qint64 key;
        bool operator<(const Place &o) const;
        bool operator==(const Place &o) const = default;
    };
    // Up to this many changes are told to the view one by one.
    static constexpr int oneByOneUpTo = 100;

    std::optional<Place> placeOf(const AlarmEntry &entry) const;
    int indexOf(const Place &place) const;
    void updateOne(qint64 key);

    const AlarmQueue &m_queue;
    const Styles *m_styles;
    bool m_showHandled = false;
    std::vector<Place> m_rows;
    QHash<qint64, Place> m_placed; // the listed keys and where they stand
};

} // namespace tarnwick
