#pragma once

#include "monitor/Alarm.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

namespace Ui {
class TfAlert;
}

class QLabel;
class QPushButton;

namespace tarnwick {

class FormStorage;
class RegistryStore;

// The alert window: an always-on-top tool window with the registration's time and title in its
// header line and the alert's text in large red letters below. One for the whole program; each
// alert replaces the texts of the one before. Closing it only hides it; its position, size and
// state are saved at every close and restored at its first showing in a run. As an alarm sink it
// shows each alarm it is given, the newest replacing the one before.
class TfAlert : public QWidget, public AlarmSink
{
    Q_OBJECT
public:
    // store is the program's settings store (the main window's); it must outlive the window.
    explicit TfAlert(RegistryStore *store, QWidget *parent = nullptr);
    ~TfAlert() override;

    // Header "dd.mm.yyyy. hh:nn:ss - title", the text below; shown without waiting and brought to
    // the front, also when already visible.
    void ShowAlert(const QString &title, const QString &text, const QDateTime &when);
    // The alarm's title and text at its controller time, as ShowAlert shows them; an empty text
    // gives way to the door's name (else the terminal's). The line below names the door, the
    // person or card and the number of open alarms, with "Potvrdi" for this alarm.
    void raiseAlarm(const Alarm &alarm) override;

    // The number of open alarms the line under the text gives.
    void setOpenAlarmCount(int count);
    // What "Potvrdi" does with the alarm shown; without it the button is hidden.
    void setAcknowledge(std::function<void(const Alarm &)> acknowledge);
    QLabel *lblDetail() const;
    QPushButton *btnAcknowledge() const;

    QLabel *lblTop() const;
    QLabel *lblClient() const;
    FormStorage *storage() const { return m_storage; }

    void setVisible(bool visible) override;

protected:
    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;

private:
    void saveStorage();
    void updateDetail();

    std::unique_ptr<Ui::TfAlert> ui;
    FormStorage *m_storage;
    bool m_shownBefore = false;
    Alarm m_shown;
    bool m_hasAlarm = false;
    int m_openCount = 0;
    std::function<void(const Alarm &)> m_acknowledge;
    // The window that was active when an alert came: an alert never takes the keyboard from it.
    QPointer<QWidget> m_keepActive;
    quint64 m_showCount = 0;
};

} // namespace tarnwick
