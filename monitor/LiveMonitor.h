#pragma once

#include "intake/TRegistration.h"
#include "monitor/EventClass.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <functional>

namespace tarnwick {

class AlertTarget;
class DataGrid;
class FormStorage;
class MemDataset;
class QueryDataset;
class Styles;
class TADOConnectionMSSQL;
class WavePlayer;

// The live monitor: turns each registration handed over by the intake into one committed row of
// the live list adsRegs, looked up in the access-control database through qryReg, classified,
// and alerted and sounded as the operator chose. It owns adsRegs and qryReg; everything else it
// is given, so that it runs in a test without the main window.
//
// Everything runs on the user-interface thread. The caller holds the ring's lock around
// process() and releases it on every path.
class LiveMonitor : public QObject
{
    Q_OBJECT
public:
    // Asked at every registration: null or closed when there is no database.
    using ConnectionProvider = std::function<TADOConnectionMSSQL *()>;

    // The services must outlive the monitor.
    LiveMonitor(const FormStorage &storage, const Styles &styles, WavePlayer &player,
                AlertTarget &alert, ConnectionProvider connection, QObject *parent = nullptr);
    ~LiveMonitor() override;

    // The live list, open and empty from the start; rows in arrival order, newest last.
    MemDataset *adsRegs() const { return m_adsRegs; }
    // The lookup; its parameters keep their values from one registration to the next.
    QueryDataset *qryReg() const { return m_qryReg; }

    // The grid gridRegs shows the list: its columns, its colour rule and its model are set here,
    // and its repaints are held back while a row is built.
    void attachView(DataGrid *grid);

    // One registration, decoded, looked up, classified and listed. A failure (a text that is not
    // the number it must be, an impossible date or time, a database error) is thrown to the
    // caller after the row has been committed with what it holds, the list trimmed and the
    // display resumed, so that the registration stays in the list and the next one is processed
    // as usual.
    void process(const TRegistration &reg);

    // The controller time of the last registration processed (invalid when its date or time
    // could not be read).
    QDateTime lastEventDateTime() const { return m_eventDateTime; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class PendingRow;

    void prepareLookup(TADOConnectionMSSQL *conn);
    void beginRow();
    void commitRow(PendingRow &row);
    int maxListItems() const;

    const FormStorage &m_storage;
    const Styles &m_styles;
    WavePlayer &m_player;
    AlertTarget &m_alert;
    ConnectionProvider m_connection;

    MemDataset *m_adsRegs = nullptr;
    QueryDataset *m_qryReg = nullptr;
    QPointer<DataGrid> m_grid;
    QPointer<TADOConnectionMSSQL> m_preparedOn;
    QString m_dialect;
    QDateTime m_eventDateTime;
    bool m_focusWhenShown = false;
};

// The decoding rules of the registrations, apart so that each can be checked on its own. Each
// throws Error with the runtime's message when the text does not read as it must.
namespace decoding {

// A decimal integer: digits with an optional sign, nothing else.
int decimal(const QString &text);
// A hexadecimal integer: digits and letters a..f in either case, nothing else.
int hexadecimal(const QString &text);
// Upper-case hexadecimal with at least two digits: 15 gives 0F, 138 gives 8A.
QString hexText(int value);
// A REG2 code text marks a controller event when it is not below "80" by character codes.
bool isReg2Event(const QString &eventCode);
// The controller time: regDate day.month.year-from-2000, regTime hours:minutes:seconds; further
// pieces are ignored.
QDateTime eventDateTime(const QString &regDate, const QString &regTime);
// "yyyy-mm-dd HH:MM:SS", as the lookup takes it.
QString eventDateTimeText(const QDateTime &when);

} // namespace decoding

} // namespace tarnwick
