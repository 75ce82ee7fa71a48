#pragma once

#include <QDockWidget>
#include <functional>

class QAbstractItemModel;
class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;
class QTableView;

namespace tarnwick {

class AlarmQueue;
class AlarmSound;
class AlarmTableModel;
class FormStorage;
class Styles;

// The panel "Alarmi": the queue's list with its commands. Enter acknowledges the selected new
// alarms, Delete clears the selected acknowledged ones; the context menu acknowledges, adds a
// note, clears, masks a terminal for a while and exports the list. "Utišaj" silences for five
// minutes; a flood shows its rate above the list.
class AlarmPanel : public QDockWidget
{
    Q_OBJECT
public:
    // The export of the list is the caller's (the exporter lives above this library): a panel
    // without one offers no export.
    using ExportList = std::function<void(QAbstractItemModel *model, QWidget *parent)>;

    AlarmPanel(AlarmQueue &queue, AlarmSound *sound, const FormStorage &settings,
               const Styles *styles, QWidget *parent = nullptr);

    void setExportList(ExportList exportList);

    QTableView *list() const { return m_list; }
    AlarmTableModel *model() const { return m_model; }

    // Shows the panel, puts the keyboard focus in the list and selects its first row.
    void showAndFocus();

    // The commands, on the selected rows.
    void acknowledgeSelected();
    // The acknowledgement dialog for these alarms (the new ones among them).
    void acknowledge(const QList<qint64> &keys);
    void addNoteToCurrent();
    void clearSelected();
    void maskCurrentTerminal();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QList<qint64> selectedKeys() const;
    void updateFlood(bool flooding, int rate);
    void updateMute();
    void selectRow(int row);
    void selectNextNew();
    void rememberSelection();
    void restoreSelection();

    AlarmQueue &m_queue;
    AlarmSound *m_sound;
    const FormStorage &m_settings;
    AlarmTableModel *m_model;
    QTableView *m_list;
    QCheckBox *m_showHandled;
    QPushButton *m_mute;
    QLabel *m_flood;
    QMenu *m_menu;
    QAction *m_export;
    ExportList m_exportList;
    QList<qint64> m_selection;
    qint64 m_current = 0;
};

} // namespace tarnwick
