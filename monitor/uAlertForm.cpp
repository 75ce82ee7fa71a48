#include "monitor/uAlertForm.h"

#include "ui_uAlertForm.h"

#include "i18n/ComponentTranslation.h"
#include "monitor/TextDateTimeFormat.h"
#include "platform/catalogue/Translation.h"
#include "platform/core/Error.h"
#include "platform/core/Trace.h"
#include "platform/dialogs/MessageBoxes.h"
#include "settings/FormStorage.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPushButton>
#include <QTimer>

namespace tarnwick {

TfAlert::TfAlert(RegistryStore *store, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), ui(std::make_unique<Ui::TfAlert>()),
      m_storage(new FormStorage(store, QStringLiteral("%FORM_NAME%\\"), this, false, this))
{
    ui->setupUi(this);
    // An alert must not take the keyboard from the window the operator is typing in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowTitle(Tr::tr("Tarnwick obaveštenje"));
    ui->btnAcknowledge->hide();
    connect(ui->btnAcknowledge, &QPushButton::clicked, this, [this] {
        if (m_acknowledge && m_hasAlarm)
            m_acknowledge(m_shown);
    });
    i18n::translateComponent(this);
    // Designer keeps point sizes only; the large text is 48 pixels high on every screen.
    QFont big = ui->lblClient->font();
    big.setPixelSize(48);
    ui->lblClient->setFont(big);
}

TfAlert::~TfAlert()
{
    // A window still open at the end of the run keeps the placement it had.
    if (m_storage->hasSaved())
        return;
    try {
        m_storage->save();
    } catch (const std::exception &e) {
        // The run is ending: nobody is left to read a message box.
        trace(QStringLiteral("Alert window placement not saved: %1").arg(messageOf(e)));
    }
}

QLabel *TfAlert::lblTop() const
{
    return ui->lblTop;
}

QLabel *TfAlert::lblClient() const
{
    return ui->lblClient;
}

void TfAlert::ShowAlert(const QString &title, const QString &text, const QDateTime &when)
{
    const QString time = formatTextDateTime(when, Tr::tr("dd.mm.yyyy. hh:nn:ss"));
    ui->lblTop->setText(time + QStringLiteral(" - ") + title);
    ui->lblClient->setText(text);
    QWidget *active = QApplication::activeWindow();
    m_keepActive = active != this ? active : nullptr;
    // Only the activation that follows this showing is handed back; the operator's own click on
    // the window later activates it as usual.
    const quint64 showing = ++m_showCount;
    QTimer::singleShot(500, this, [this, showing] {
        if (showing == m_showCount)
            m_keepActive = nullptr;
    });
    show();
    // A placement stored as minimised must not swallow an alert.
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    raise();
}

bool TfAlert::event(QEvent *event)
{
    // A window manager (or platform) that activates a new window whatever it is asked: the
    // activation goes back to where the operator was.
    if (event->type() == QEvent::WindowActivate && m_keepActive) {
        QPointer<QWidget> back = std::exchange(m_keepActive, nullptr);
        back->activateWindow();
    }
    return QWidget::event(event);
}

void TfAlert::raiseAlarm(const Alarm &alarm)
{
    m_shown = alarm;
    m_hasAlarm = true;
    const QString text = !alarm.text.isEmpty()       ? alarm.text
                         : !alarm.doorName.isEmpty() ? alarm.doorName
                                                     : alarm.termName;
    updateDetail();
    ShowAlert(alarm.title, text, alarm.eventDateTime);
}

void TfAlert::setOpenAlarmCount(int count)
{
    m_openCount = count;
    updateDetail();
}

void TfAlert::setAcknowledge(std::function<void(const Alarm &)> acknowledge)
{
    m_acknowledge = std::move(acknowledge);
    updateDetail();
}

QLabel *TfAlert::lblDetail() const
{
    return ui->lblDetail;
}

QPushButton *TfAlert::btnAcknowledge() const
{
    return ui->btnAcknowledge;
}

void TfAlert::updateDetail()
{
    QStringList parts;
    if (m_hasAlarm) {
        const QString door = m_shown.doorName.isEmpty() ? m_shown.termName : m_shown.doorName;
        if (!door.isEmpty())
            parts << Tr::tr("Vrata: %1").arg(door);
        const QString person =
            QString(m_shown.lastName + QLatin1Char(' ') + m_shown.firstName).trimmed();
        if (!person.isEmpty())
            parts << Tr::tr("Osoba: %1").arg(person);
        else if (!m_shown.mediaId.isEmpty())
            parts << Tr::tr("Kartica: %1").arg(m_shown.mediaId);
    }
    parts << Tr::tr("Otvorenih alarma: %1").arg(m_openCount);
    ui->lblDetail->setText(parts.join(QStringLiteral("  |  ")));
    ui->btnAcknowledge->setVisible(m_hasAlarm && bool(m_acknowledge));
}

void TfAlert::setVisible(bool visible)
{
    if (visible && !m_shownBefore) {
        m_shownBefore = true;
        MessageBoxes::runShowingErrors([this] { m_storage->restore(); });
    }
    QWidget::setVisible(visible);
}

void TfAlert::closeEvent(QCloseEvent *event)
{
    saveStorage();
    // The window stays for the next alert; closing only hides it.
    event->accept();
}

void TfAlert::saveStorage()
{
    MessageBoxes::runShowingErrors([this] { m_storage->save(); });
}

} // namespace tarnwick
