#pragma once

#include "intake/TRegistration.h"
#include "monitor/EventClass.h"
#include "monitor/EventDecoding.h"
#include "monitor/EventLookup.h"
#include "monitor/LiveEvent.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <functional>

namespace tarnwick {

class AlarmSink;
class DataGrid;
class FormStorage;
class MemDataset;
class QueryDataset;
class Styles;
class TADOConnectionMSSQL;
class WavePlayer;

// The live monitor: turns each registration handed over by the intake into one committed row of
// the live list adsRegs, in stages over one LiveEvent: decoded (decodeRegistration), looked up
// in the access-control database through qryReg (EventLookup), classified (classifyEvent), its
// alarm handed to the alarm sink and its sound played as the operator chose (reactToClass), and
// listed. It owns adsRegs and the lookup; everything else it is given, so that it runs in a test
// without the main window.
//
// Everything runs on the user-interface thread. The caller holds the ring's lock around
// process() and releases it on every path.
class LiveMonitor : public QObject
{
    Q_OBJECT
public:
    // Asked at every registration: null or closed when there is no database.
    using ConnectionProvider = EventLookup::ConnectionProvider;

    // The services must outlive the monitor.
    LiveMonitor(const FormStorage &storage, const Styles &styles, WavePlayer &player,
                AlarmSink &alarms, ConnectionProvider connection, QObject *parent = nullptr);
    ~LiveMonitor() override;

    // The live list, open and empty from the start; rows in arrival order, newest last.
    MemDataset *adsRegs() const { return m_adsRegs; }
    // The lookup; its parameters keep their values from one registration to the next.
    QueryDataset *qryReg() const { return m_lookup.qryReg(); }

    // The grid gridRegs shows the list: its columns, its colour rule and its model are set here,
    // and its repaints are held back while a row is built.
    void attachView(DataGrid *grid);

    // One registration, decoded, looked up, classified and listed. A failure (a FrameError for a
    // text that is not the number it must be or an impossible date or time, an Error of the
    // database) is thrown to the caller after the row has been committed with what it holds, the
    // list trimmed and the display resumed, so that the registration stays in the list and the next
    // one is processed as usual.
    void process(const TRegistration &reg);

    // The controller time of the last registration processed (invalid when its date or time
    // could not be read).
    QDateTime lastEventDateTime() const { return m_eventDateTime; }

    // While false (the operator paused the live view) rows are still appended and trimmed, but
    // the grid's focus stays where it is; true again focuses the newest row.
    void setFollowNewest(bool follow);

Q_SIGNALS:
    // A registration has been listed, with what its stages gave (also when one of them failed).
    void eventListed(const tarnwick::LiveEvent &event);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void beginRow();
    void commitRow(const LiveEvent &event);
    int maxListItems() const;

    const FormStorage &m_storage;
    const Styles &m_styles;
    WavePlayer &m_player;
    AlarmSink &m_alarms;
    EventLookup m_lookup;

    MemDataset *m_adsRegs = nullptr;
    QPointer<DataGrid> m_grid;
    QDateTime m_eventDateTime;
    bool m_focusWhenShown = false;
    bool m_followNewest = true;
};

} // namespace tarnwick
