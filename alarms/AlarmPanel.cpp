/*
 * Shows the alarm queue in a dockable table and turns the operator's commands into AlarmQueue
 * calls. AlarmTableModel serves the queue's entries to the QTableView. Each command gathers alarm
 * keys from the selected or current rows, filters them by the entry's state in the queue, and then
 * calls the queue inside MessageBoxes::runShowingErrors. When the model is reset, the selection is
 * saved as alarm keys just before the reset and mapped back to rows just after it. An event filter
 * on the list turns Enter into acknowledge and Delete into clear.
 */
#include "alarms/AlarmPanel.h"

#include "alarms/AckDialog.h"
#include "alarms/AlarmQueue.h"
#include "alarms/AlarmSettings.h"
#include "alarms/AlarmSound.h"
#include "alarms/AlarmTableModel.h"
#include "platform/catalogue/Translation.h"
#include "platform/dialogs/MessageBoxes.h"
#include "settings/FormStorage.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace tarnwick {

AlarmPanel::AlarmPanel(AlarmQueue &queue, AlarmSound *sound, const FormStorage &settings,
                       const Styles *styles, QWidget *parent)
    : QDockWidget(Tr::tr("Alarmi"), parent), m_queue(queue), m_sound(sound), m_settings(settings)
{
    setObjectName(QStringLiteral("pnlAlarms"));
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                QDockWidget::DockWidgetFloatable);
    auto *body = new QWidget(this);
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(2, 2, 2, 2);

    auto *bar = new QHBoxLayout;
    m_showHandled = new QCheckBox(Tr::tr("Prikaži obrađene (12 h)"), body);
    m_showHandled->setObjectName(QStringLiteral("chkShowHandled"));
    bar->addWidget(m_showHandled);
    m_flood = new QLabel(body);
    m_flood->setObjectName(QStringLiteral("lblFlood"));
    m_flood->setStyleSheet(QStringLiteral("color: red; font-weight: bold"));
    m_flood->hide();
    bar->addWidget(m_flood);
    bar->addStretch(1);
    m_mute = new QPushButton(Tr::tr("Utišaj"), body);
    m_mute->setObjectName(QStringLiteral("btnMute"));
    m_mute->setFocusPolicy(Qt::NoFocus);
    // The mute button is shown only when there is a sound, and its connections at the end of the
    // constructor are made only then too, so updateMute never runs with a null sound from those
    // signals.
    m_mute->setVisible(m_sound != nullptr);
    bar->addWidget(m_mute);
    layout->addLayout(bar);

    m_model = new AlarmTableModel(queue, styles, this);
    m_list = new QTableView(body);
    m_list->setObjectName(QStringLiteral("gridAlarms"));
    m_list->setModel(m_model);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setShowGrid(false);
    m_list->setWordWrap(false);
    m_list->verticalHeader()->hide();
    // Uniform rows: the view need not measure 100,000 of them.
    m_list->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_list->horizontalHeader()->setStretchLastSection(true);
    m_list->setColumnWidth(AlarmTableModel::ColPriority, 60);
    m_list->setColumnWidth(AlarmTableModel::ColTime, 140);
    m_list->setColumnWidth(AlarmTableModel::ColText, 200);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    // The filter lets eventFilter see Enter and Delete before the table handles them itself.
    m_list->installEventFilter(this);
    layout->addWidget(m_list, 1);
    setWidget(body);

    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("popAlarms"));
    // Acknowledge and clear act on every selected row, while the note and mask actions act only on
    // the current row.
    QAction *ack = m_menu->addAction(Tr::tr("Potvrdi..."), this, &AlarmPanel::acknowledgeSelected);
    ack->setObjectName(QStringLiteral("actAckAlarm"));
    QAction *note =
        m_menu->addAction(Tr::tr("Dodaj napomenu..."), this, &AlarmPanel::addNoteToCurrent);
    note->setObjectName(QStringLiteral("actNoteAlarm"));
    QAction *clear = m_menu->addAction(Tr::tr("Zatvori alarm"), this, &AlarmPanel::clearSelected);
    clear->setObjectName(QStringLiteral("actClearAlarm"));
    m_menu->addSeparator();
    QAction *mask =
        m_menu->addAction(Tr::tr("Maskiraj kontroler..."), this, &AlarmPanel::maskCurrentTerminal);
    mask->setObjectName(QStringLiteral("actMaskTerminal"));
    m_menu->addSeparator();
    // The lambda checks m_exportList again, because the action stays in the menu (hidden) even
    // when no export function is set.
    m_export = m_menu->addAction(QIcon(QStringLiteral(":/icons/excel.svg")),
                                 Tr::tr("Izvoz u Excel..."), this, [this] {
                                     if (m_exportList)
                                         m_exportList(m_model, this);
                                 });
    m_export->setObjectName(QStringLiteral("actExportAlarms"));
    m_export->setVisible(false);
    connect(m_list, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { m_menu->popup(m_list->viewport()->mapToGlobal(at)); });

    connect(m_showHandled, &QCheckBox::toggled, m_model, &AlarmTableModel::setShowHandled);
    // Row numbers do not survive a reset, so the selection is carried across it by alarm key:
    // rememberSelection runs before the reset and restoreSelection after it.
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this,
            &AlarmPanel::rememberSelection);
    connect(m_model, &QAbstractItemModel::modelReset, this, &AlarmPanel::restoreSelection);
    connect(&m_queue, &AlarmQueue::floodChanged, this, &AlarmPanel::updateFlood);
    if (m_sound) {
        connect(m_mute, &QPushButton::clicked, this, [this] { m_sound->mute(); });
        connect(m_sound, &AlarmSound::mutedChanged, this, &AlarmPanel::updateMute);
    }
}

void AlarmPanel::setExportList(ExportList exportList)
{
    m_exportList = std::move(exportList);
    // An empty function hides the action again.
    m_export->setVisible(bool(m_exportList));
}

void AlarmPanel::showAndFocus()
{
    show();
    raise();
    m_list->setFocus(Qt::ShortcutFocusReason);
    // An empty list gets focus but no selection.
    if (m_model->rowCount() > 0)
        selectRow(0);
}

void AlarmPanel::selectRow(int row)
{
    const QModelIndex index = m_model->index(row, 0);
    // ClearAndSelect together with Rows replaces the whole selection with this one row and makes
    // it the current row.
    m_list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                         QItemSelectionModel::Rows);
    m_list->scrollTo(index);
}

void AlarmPanel::selectNextNew()
{
    // The scan follows the model's row order and selects the first new alarm it finds. When no
    // alarm is new, the selection stays as it is.
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (m_model->entryAt(row)->alarm.state == AlarmState::New) {
            selectRow(row);
            return;
        }
    }
}

QList<qint64> AlarmPanel::selectedKeys() const
{
    QList<qint64> keys;
    for (const QModelIndex &index : m_list->selectionModel()->selectedRows())
        keys << m_model->keyAt(index.row());
    return keys;
}

void AlarmPanel::rememberSelection()
{
    m_selection = selectedKeys();
    const QModelIndex current = m_list->currentIndex();
    // A key of 0 means there was no current row, and restoreSelection skips it.
    m_current = current.isValid() ? m_model->keyAt(current.row()) : 0;
}

void AlarmPanel::restoreSelection()
{
    QItemSelectionModel *selection = m_list->selectionModel();
    QItemSelection rows;
    for (qint64 key : std::as_const(m_selection)) {
        // A remembered key whose alarm has left the model gets a negative row and is dropped from
        // the restored selection.
        const int row = m_model->rowOf(key);
        if (row >= 0)
            rows.select(m_model->index(row, 0),
                        m_model->index(row, AlarmTableModel::ColumnCount - 1));
    }
    const int current = m_current ? m_model->rowOf(m_current) : -1;
    if (current >= 0)
        selection->setCurrentIndex(m_model->index(current, 0), QItemSelectionModel::NoUpdate);
    selection->select(rows, QItemSelectionModel::ClearAndSelect);
}

void AlarmPanel::acknowledgeSelected()
{
    acknowledge(selectedKeys());
}

void AlarmPanel::acknowledge(const QList<qint64> &candidates)
{
    QList<qint64> keys;
    QStringList instructions;
    bool required = false;
    for (qint64 key : candidates) {
        const AlarmEntry *e = m_queue.entry(key);
        // The model's keys may be stale, so the queue's entry is checked again: keys with no
        // entry, or whose alarm is no longer new, are skipped.
        if (!e || e->alarm.state != AlarmState::New)
            continue;
        keys << key;
        const QString text = alarmsettings::instruction(m_settings, e->alarm.eventClass);
        // Each instruction text appears once. For example, three selected alarms of one class with
        // a single instruction text show that text on one line.
        if (!text.isEmpty() && !instructions.contains(text))
            instructions << text;
        // A note is required as soon as any one of the alarms' classes requires it.
        required = required || alarmsettings::noteRequired(m_settings, e->alarm.eventClass);
    }
    // When none of the candidates is still new, no dialog opens.
    if (keys.isEmpty())
        return;
    AckDialog dialog(AckDialog::Purpose::Acknowledge, instructions.join(QLatin1Char('\n')),
                     required, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString note = dialog.note();
    MessageBoxes::runShowingErrors([&] { m_queue.acknowledge(keys, note); });
    // The next Enter goes to the next alarm waiting.
    selectNextNew();
    m_list->setFocus();
}

void AlarmPanel::addNoteToCurrent()
{
    const QModelIndex current = m_list->currentIndex();
    if (!current.isValid())
        return;
    const qint64 key = m_model->keyAt(current.row());
    // A note always requires text and shows no instruction.
    AckDialog dialog(AckDialog::Purpose::Note, QString(), true, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString note = dialog.note();
    MessageBoxes::runShowingErrors([&] { m_queue.addNote(key, note); });
}

void AlarmPanel::clearSelected()
{
    QList<qint64> keys;
    for (qint64 key : selectedKeys()) {
        const AlarmEntry *e = m_queue.entry(key);
        // Only acknowledged alarms are passed on, which matches the rule that clear applies to
        // acknowledged alarms only.
        if (e && e->alarm.state == AlarmState::Acknowledged)
            keys << key;
    }
    if (keys.isEmpty())
        return;
    MessageBoxes::runShowingErrors([&] { m_queue.clear(keys); });
}

void AlarmPanel::maskCurrentTerminal()
{
    // A missing entry or a negative terminal id leaves nothing to mask, and the method returns
    // quietly.
    const AlarmEntry *e = m_model->entryAt(m_list->currentIndex().row());
    if (!e || e->alarm.termId < 0)
        return;
    const int termId = e->alarm.termId;
    const QString name = e->alarm.termName.isEmpty() ? QString::number(termId) : e->alarm.termName;
    bool ok = false;
    // The operator may choose 0 to 10080 minutes (seven days), in steps of 1, starting at 60.
    // Choosing 0 makes maskTerminal write an end at the current time, which lifts the mask.
    const int minutes = QInputDialog::getInt(
        this, Tr::tr("Maskiranje kontrolera"),
        Tr::tr("Alarmi kontrolera %1 se ne prikazuju i ne oglašavaju narednih minuta (0 ukida "
               "maskiranje):")
            .arg(name),
        60, 0, 7 * 24 * 60, 1, &ok);
    if (ok)
        MessageBoxes::runShowingErrors([&] { m_queue.maskTerminal(termId, minutes); });
}

void AlarmPanel::updateFlood(bool flooding, int rate)
{
    // The text is refreshed on every signal, and the label stays visible only while the queue
    // reports a flood.
    m_flood->setText(Tr::tr("Poplava alarma: %1 u 10 minuta").arg(rate));
    m_flood->setVisible(flooding);
}

void AlarmPanel::updateMute()
{
    // While muted, the button shows when the silence ends, as hours and minutes; otherwise it
    // shows its plain label again.
    const bool muted = m_sound && m_sound->isMuted();
    m_mute->setText(
        muted ? Tr::tr("Utišano do %1").arg(m_sound->mutedUntil().toString(QStringLiteral("HH:mm")))
              : Tr::tr("Utišaj"));
}

bool AlarmPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Both Return and the keypad Enter acknowledge. Returning true consumes the key, so the
        // table does not also move its current row.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            acknowledgeSelected();
            return true;
        }
        if (key->key() == Qt::Key_Delete) {
            clearSelected();
            return true;
        }
    }
    // Every other event and object goes to the dock widget's own filter.
    return QDockWidget::eventFilter(watched, event);
}

} // namespace tarnwick
