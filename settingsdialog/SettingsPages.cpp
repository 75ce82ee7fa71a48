// The pages of the settings dialog beyond the colours, the photo folder and the service list:
// the per-class rows of "Boje", the number editors with their ranges, the services by address
// and the allowed senders, the doors of the photo check, and what keeps "Prihvati" refused.
#include "settingsdialog/uDlgSettingsTW.h"

#include "ui_uDlgSettingsTW.h"

#include "db/ADOConnectionMSSQL.h"
#include "intake/IntakeLimits.h"
#include "platform/catalogue/Translation.h"
#include "platform/core/Trace.h"
#include "resources/ResourcesInit.h"
#include "settings/FormStorage.h"
#include "settings/MainWindowValues.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QHostAddress>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QStyle>
#include <QTableWidget>

namespace tarnwick {

namespace {
// An address or a network ("10.0.0.0/8") as the intake compares senders with it.
bool isAddressOrNetwork(const QString &text)
{
    // The text counts as valid only when SenderFilter::parse leaves nothing in invalid. The parsed
    // result itself is discarded.
    QStringList invalid;
    SenderFilter::parse(text, &invalid);
    return invalid.isEmpty();
}

// The listener listens on IPv4 only.
bool isIPv4Address(const QString &text)
{
    // Text that does not parse, including an empty string, has no IPv4 protocol and fails. An IPv6
    // address fails too.
    return QHostAddress(text).protocol() == QAbstractSocket::IPv4Protocol;
}

QStringList nonEmptyLines(const QString &text)
{
    QStringList out;
    for (const QString &line : text.split(QRegularExpression(QStringLiteral("[\\n;,]")))) {
        if (!line.trimmed().isEmpty())
            out << line.trimmed();
    }
    return out;
}
} // namespace

// Builds the per-class grid in pnlColorRows, with header labels in row 0. Each colourRows entry
// then gets a row: label, swatch, sound file with a browse action, play button, alert switch, and
// the four alarm editors from column 5. Each editor's object name is the stored value name from
// storedvalues. tag is the row's index, kept on the sound editor and the play button.
void TDlgSettingsTW::setUpColourRows()
{
    auto *grid = new QGridLayout(ui->pnlColorRows);
    grid->setHorizontalSpacing(6);
    auto header = [&](const char *name, const QString &text, int column) {
        auto *label = new QLabel(text, ui->pnlColorRows);
        label->setObjectName(QString::fromLatin1(name));
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
        grid->addWidget(label, 0, column);
    };
    // Column 0 holds the row labels and column 3 the play buttons; neither column has a header.
    header("lblColor", QStringLiteral("Boja"), 1);
    header("lblWavFile", QStringLiteral("WAV fajl"), 2);
    header("lblAlert", QStringLiteral("Prikaz obaveštenja"), 4);
    header("lblPriority", QStringLiteral("Prioritet"), 5);
    header("lblSoundRepeat", QStringLiteral("Zvuk"), 6);
    header("lblNoteRequired", QStringLiteral("Potvrda"), 7);
    header("lblInstruction", QStringLiteral("Uputstvo pri potvrdi"), 8);
    // These two headers are found again by the object names the header lambda just gave them, and
    // are made to wrap.
    for (const char *name : {"lblAlert", "lblInstruction"})
        findChild<QLabel *>(QString::fromLatin1(name))->setWordWrap(true);

    const QIcon openIcon = style()->standardIcon(QStyle::SP_DialogOpenButton);
    int tag = 0;
    for (const ColourRow &row : colourRows()) {
        const QString suffix = QString::fromLatin1(row.suffix);
        // Rows start at 1, below the headers. Play button names also count from 1, so the first
        // row has btnPlay1 and tag 0.
        const int r = tag + 1;
        QWidget *parent = ui->pnlColorRows;

        auto *label = new QLabel(QString::fromUtf8(row.label), parent);
        label->setObjectName(QStringLiteral("lblColor") + suffix);
        grid->addWidget(label, r, 0);

        auto *swatch = new QFrame(parent);
        swatch->setObjectName(QString::fromLatin1(row.swatch));
        swatch->setFrameShape(QFrame::Box);
        swatch->setAutoFillBackground(true);
        swatch->setCursor(Qt::PointingHandCursor);
        swatch->setFixedSize(40, 22);
        // A QFrame has no click signal of its own, so the swatch's events are routed to the
        // dialog's eventFilter.
        swatch->installEventFilter(this);
        grid->addWidget(swatch, r, 1);

        const QString soundName = storedvalues::soundFileValue(suffix);
        auto *sound = new QLineEdit(parent);
        sound->setObjectName(soundName);
        sound->setProperty(tagProperty, tag);
        sound->setMinimumWidth(130);
        QAction *browse = sound->addAction(openIcon, QLineEdit::TrailingPosition);
        browse->setObjectName(soundName + QStringLiteral("Browse"));
        browse->setToolTip(QStringLiteral("WAV fajl"));
        // The lambda captures the value name, so browseSoundFile receives the editor's value name
        // rather than a widget pointer.
        connect(browse, &QAction::triggered, this,
                [this, soundName] { browseSoundFile(soundName); });
        // The field shows the start of a long path; the whole of it is in the tooltip.
        connect(sound, &QLineEdit::textChanged, sound, &QWidget::setToolTip);
        grid->addWidget(sound, r, 2);
        m_soundEditors << soundName;

        auto *play = new QToolButton(parent);
        play->setObjectName(QStringLiteral("btnPlay%1").arg(tag + 1));
        play->setText(QStringLiteral("▶"));
        play->setToolTip(QStringLiteral("Pusti"));
        play->setProperty(tagProperty, tag);
        connect(play, &QAbstractButton::clicked, this, [this, play] { OnPreviewSound(play); });
        grid->addWidget(play, r, 3);

        auto *alert = new QCheckBox(parent);
        alert->setObjectName(storedvalues::alertSwitchValue(suffix));
        grid->addWidget(alert, r, 4, Qt::AlignCenter);

        addAlarmEditors(grid, r, 5, suffix, parent);
        // These names, together with the four added in addAlarmEditors, are the names of the
        // per-class values this row edits.
        m_classValueNames << soundName << alert->objectName();
        ++tag;
    }
    // The sound path and instruction columns take the spare width. The stretch on the row after
    // the last one keeps the rows packed at the top.
    grid->setColumnStretch(2, 1);
    grid->setColumnStretch(8, 2);
    grid->setRowStretch(int(colourRows().size()) + 1, 1);
}

// Adds a class's priority, sound-repeat, note switch and instruction editors in four consecutive
// columns starting at column. Both the colour rows and the supervision row use it. The combo boxes
// carry the stored numbers as item data: priorities 1 to 3, and repeat modes 0 and 1.
void TDlgSettingsTW::addAlarmEditors(QGridLayout *grid, int row, int column, const QString &suffix,
                                     QWidget *parent)
{
    auto *priority = new QComboBox(parent);
    priority->setObjectName(storedvalues::priorityValue(suffix));
    for (int p = storedvalues::highestPriority; p <= storedvalues::lowestPriority; ++p)
        priority->addItem(QString::number(p), p);
    priority->setToolTip(QStringLiteral("1 je najviši prioritet"));
    grid->addWidget(priority, row, column);

    auto *repeat = new QComboBox(parent);
    repeat->setObjectName(storedvalues::soundRepeatValue(suffix));
    repeat->addItem(QStringLiteral("jednom"), storedvalues::soundOnce);
    repeat->addItem(QStringLiteral("do potvrde"), storedvalues::soundUntilAcknowledged);
    grid->addWidget(repeat, row, column + 1);

    auto *note = new QCheckBox(QStringLiteral("beleška obavezna"), parent);
    note->setObjectName(storedvalues::noteRequiredValue(suffix));
    grid->addWidget(note, row, column + 2);

    auto *instruction = new QLineEdit(parent);
    instruction->setObjectName(storedvalues::instructionValue(suffix));
    instruction->setMinimumWidth(150);
    instruction->setPlaceholderText(QStringLiteral("npr. Pozovite dežurnog"));
    grid->addWidget(instruction, row, column + 3);

    // Supervision's editors are added to m_classValueNames as well, because setUpSupervisionAlarm
    // also calls this method.
    m_classValueNames << priority->objectName() << repeat->objectName() << note->objectName()
                      << instruction->objectName();
}

// Gives the Supervision class its own small grid, with headers in row 0 and the four alarm editors
// in row 1.
void TDlgSettingsTW::setUpSupervisionAlarm()
{
    // The services' own alarms (a service that signs off or goes silent) have no colour, sound
    // file or alert switch of a class, only the console's settings.
    auto *grid = new QGridLayout(ui->grpSupervisionAlarm);
    const auto header = [&](const QString &text, int column) {
        grid->addWidget(new QLabel(text, ui->grpSupervisionAlarm), 0, column);
    };
    header(QStringLiteral("Prioritet"), 0);
    header(QStringLiteral("Zvuk"), 1);
    header(QStringLiteral("Potvrda"), 2);
    header(QStringLiteral("Uputstvo pri potvrdi"), 3);
    // The suffix must be exactly "Supervision", the last entry of alarmClassSuffixes, so the
    // editor names match the values declare adds.
    addAlarmEditors(grid, 1, 0, QStringLiteral("Supervision"), ui->grpSupervisionAlarm);
    // Column 3, the instruction, takes the spare width.
    grid->setColumnStretch(3, 1);
}

// Sets each number editor's range and default from numberRange and shows the range in an optional
// lbl<Name>Range label. It also registers each editor for validation. The port editor gets its
// 1024 to 65535 range here as well, even though declare gives storage no range for the port.
void TDlgSettingsTW::setUpNumberEditors()
{
    const QList<std::pair<QSpinBox *, QString>> editors = {
        {ui->edtLocalIPPort, storedvalues::LocalIPPort},
        {ui->edtMaxListItems, storedvalues::MaxListItems},
        {ui->edtIntakeMaxConnections, storedvalues::IntakeMaxConnections},
        {ui->edtIntakeMaxPerAddress, storedvalues::IntakeMaxPerAddress},
        {ui->edtIntakeReadLimit, storedvalues::IntakeReadLimit},
        {ui->edtLookupTimeLimit, storedvalues::LookupTimeLimit},
        {ui->edtAlarmRetentionDays, storedvalues::AlarmRetentionDays},
    };
    for (const auto &[edit, name] : editors) {
        // This is never null, because every name here is in numberRanges.
        const storedvalues::NumberRange *range = storedvalues::numberRange(name);
        edit->setRange(range->lowest, range->highest);
        edit->setValue(range->defaultValue);
        edit->setMinimumWidth(90);
        edit->setMaximumWidth(140);
        // The range stays in view: a value outside it is refused, not silently replaced.
        if (auto *hint = findChild<QLabel *>(QStringLiteral("lbl%1Range").arg(name)))
            hint->setText(QStringLiteral("(%1–%2)").arg(range->lowest).arg(range->highest));
        edit->installEventFilter(this);
        // The spin box signals only texts it accepts; its line edit signals every keystroke.
        if (auto *line = edit->findChild<QLineEdit *>())
            connect(line, &QLineEdit::textChanged, this, &TDlgSettingsTW::updateAcceptance);
        // invalidReason and updateAcceptance walk this list in this order, so the first bad editor
        // in it is the one reported.
        m_numberEditors.append({edit, name});
    }
    // The listen address has no number range, so its label shows an example instead. invalidReason
    // checks its text.
    ui->lblListenAddressRange->setText(QStringLiteral("(npr. 192.168.1.5)"));
    connect(ui->edtListenAddress, &QLineEdit::textChanged, this, &TDlgSettingsTW::updateAcceptance);
    ui->lblMiscNotice->hide();
    // The editors keep their size; the room to spare goes to the right of the ranges.
    ui->edtListenAddress->setMaximumWidth(220);
    ui->layMisc->setColumnStretch(3, 1);
    ui->laySupervision->setColumnStretch(3, 1);
}

// Sets up the table of silence limits and the allowed-senders box, re-evaluating acceptance on
// each edit. The minutes spin boxes are not connected: their range keeps them valid, and only the
// addresses are checked.
void TDlgSettingsTW::setUpServicesByAddress()
{
    QTableWidget *table = ui->tblSilenceLimits;
    table->setHorizontalHeaderLabels({QStringLiteral("Adresa"), QStringLiteral("Minuta")});
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    table->verticalHeader()->hide();
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    connect(table, &QTableWidget::itemChanged, this, &TDlgSettingsTW::updateAcceptance);
    // A new row starts with an empty address, which invalidReason refuses, and its address cell
    // opens for editing at once.
    connect(ui->btnSilenceAdd, &QPushButton::clicked, this, [this] {
        addSilenceRow(QString(), 0);
        ui->tblSilenceLimits->editItem(
            ui->tblSilenceLimits->item(ui->tblSilenceLimits->rowCount() - 1, 0));
    });
    connect(ui->btnSilenceRemove, &QPushButton::clicked, this, [this] {
        // Nothing is removed unless a row is current. Acceptance is re-evaluated afterwards, since
        // the row just removed may have been the invalid one.
        const int row = ui->tblSilenceLimits->currentRow();
        if (row >= 0)
            ui->tblSilenceLimits->removeRow(row);
        updateAcceptance();
    });
    connect(ui->edtAllowedSenders, &QPlainTextEdit::textChanged, this,
            &TDlgSettingsTW::updateAcceptance);
}

// Appends a row with the address as an editable item and the minutes in a spin box limited to 0 to
// 1440, where 0 shows as off. The spin box brings a value outside that range into it, so 2000
// becomes 1440.
void TDlgSettingsTW::addSilenceRow(const QString &address, int minutes)
{
    QTableWidget *table = ui->tblSilenceLimits;
    const int row = table->rowCount();
    table->insertRow(row);
    table->setItem(row, 0, new QTableWidgetItem(address));
    auto *limit = new QSpinBox(table);
    // The name is numbered by the row index at the time of insertion.
    limit->setObjectName(QStringLiteral("edtSilenceLimit%1").arg(row));
    limit->setRange(0, 1440);
    limit->setSpecialValueText(Tr::tr("isključeno"));
    limit->setValue(minutes);
    table->setCellWidget(row, 1, limit);
}

// Returns the first problem found, checking in this order: number editors, listen address, allowed
// senders, then silence-limit addresses. An empty string means the dialog may be accepted.
QString TDlgSettingsTW::invalidReason() const
{
    for (const auto &[edit, name] : m_numberEditors) {
        if (!edit->hasAcceptableInput())
            return Tr::tr("Vrednost „%1“ nije između %2 i %3: ispravite je ili izaberite "
                          "„Odustani“.")
                .arg(edit->text())
                .arg(edit->minimum())
                .arg(edit->maximum());
    }
    const QString listen = ui->edtListenAddress->text().trimmed();
    // An empty listen address is allowed and stands for all addresses.
    if (!listen.isEmpty() && !isIPv4Address(listen))
        return Tr::tr("„%1“ nije IP adresa: upišite adresu ovog računara ili ostavite prazno "
                      "(sve adrese).")
            .arg(listen);
    for (const QString &line : nonEmptyLines(ui->edtAllowedSenders->toPlainText())) {
        if (!isAddressOrNetwork(line))
            return Tr::tr("„%1“ nije adresa ni mreža: upišite npr. 192.168.1.20 ili 10.0.0.0/8.")
                .arg(line);
    }
    // Every row is checked. A row with no address item, or with an empty address, fails as not an
    // IPv4 address.
    for (int r = 0; r < ui->tblSilenceLimits->rowCount(); ++r) {
        const QTableWidgetItem *item = ui->tblSilenceLimits->item(r, 0);
        const QString address = item ? item->text().trimmed() : QString();
        if (!isIPv4Address(address))
            return Tr::tr("„%1“ u listi servisa po adresi nije IP adresa: ispravite je ili "
                          "uklonite red.")
                .arg(address);
    }
    return {};
}

// Runs after any edit that could change validity. OK is enabled only when invalidReason finds
// nothing, and the reason is shown in red. Each number editor with unacceptable text is coloured
// red on its own, even when an earlier problem is the one reported.
void TDlgSettingsTW::updateAcceptance()
{
    const QString reason = invalidReason();
    ui->btnOK->setEnabled(reason.isEmpty());
    ui->lblInvalid->setText(reason);
    ui->lblInvalid->setStyleSheet(reason.isEmpty() ? QString() : QStringLiteral("color: #b00000;"));
    for (const auto &[edit, name] : m_numberEditors)
        edit->setStyleSheet(edit->hasAcceptableInput() ? QString()
                                                       : QStringLiteral("color: #b00000;"));
}

void TDlgSettingsTW::loadServicesByAddress()
{
    // Requires m_ctx.storForm to be set.
    const FormStorage &values = *m_ctx.storForm;
    for (const QString &pair :
         nonEmptyLines(values.readValue(storedvalues::SilenceLimits).toString())) {
        const qsizetype eq = pair.lastIndexOf(u'=');
        addSilenceRow(eq < 0 ? pair : pair.left(eq).trimmed(),
                      eq < 0 ? 0 : pair.mid(eq + 1).trimmed().toInt());
    }
    // Allowed senders are shown one per line, whatever separator they were stored with.
    ui->edtAllowedSenders->setPlainText(
        nonEmptyLines(values.readValue(storedvalues::AllowedSenders).toString()).join(u'\n'));
}

void TDlgSettingsTW::storeServicesByAddress()
{
    FormStorage &values = *m_ctx.storForm;
    values.writeValue(storedvalues::SilenceLimits, silenceLimitsText());
    values.writeValue(storedvalues::AllowedSenders,
                      nonEmptyLines(ui->edtAllowedSenders->toPlainText()).join(u';'));
}

// Builds the stored "address=minutes" list from the table. Rows with a blank address, or without
// an item or spin box, are skipped. A limit of 0 minutes is kept as "=0".
QString TDlgSettingsTW::silenceLimitsText() const
{
    QStringList pairs;
    for (int r = 0; r < ui->tblSilenceLimits->rowCount(); ++r) {
        const QTableWidgetItem *item = ui->tblSilenceLimits->item(r, 0);
        const auto *limit = qobject_cast<QSpinBox *>(ui->tblSilenceLimits->cellWidget(r, 1));
        if (item && limit && !item->text().trimmed().isEmpty())
            pairs << QStringLiteral("%1=%2").arg(item->text().trimmed()).arg(limit->value());
    }
    return pairs.join(u';');
}

// When the all-doors switch is on, an empty string is stored, which loadDoors reads back as all
// doors. Otherwise the ids of the checked doors are stored, taken from each item's UserRole data
// and joined by ';'.
QString TDlgSettingsTW::followedDoorsText() const
{
    if (ui->chkFollowAllDoors->isChecked())
        return {};
    QStringList ids;
    for (int i = 0; i < ui->lstFollowedDoors->count(); ++i) {
        const QListWidgetItem *item = ui->lstFollowedDoors->item(i);
        if (item->checkState() == Qt::Checked)
            ids << item->data(Qt::UserRole).toString();
    }
    return ids.join(u';');
}

// Fills the door list. When the main connection is open, doors come from the doors_list query
// (column 0 id, column 1 name). Any stored id the query did not return is added afterwards, so a
// choice survives an unreachable database. Each item is checkable, and it starts checked when its
// id is in the stored list.
void TDlgSettingsTW::loadDoors()
{
    const QStringList followed =
        nonEmptyLines(m_ctx.storForm->readValue(storedvalues::FollowedDoors).toString());
    // An empty stored list means all doors, so the switch is set and the list disabled.
    ui->chkFollowAllDoors->setChecked(followed.isEmpty());
    ui->lstFollowedDoors->setDisabled(followed.isEmpty());
    QStringList listed;
    auto add = [&](const QString &id, const QString &name) {
        // A door with a name shows as "name (id)", and one without shows its id alone. The id is
        // kept as UserRole data for followedDoorsText.
        auto *item = new QListWidgetItem(
            name.isEmpty() ? id : QStringLiteral("%1 (%2)").arg(name, id), ui->lstFollowedDoors);
        item->setData(Qt::UserRole, id);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(followed.contains(id) ? Qt::Checked : Qt::Unchecked);
        listed << id;
    };
    if (m_ctx.connMain && m_ctx.connMain->isOpen()) {
        QSqlQuery q(m_ctx.connMain->database());
        if (q.prepare(sqlText(m_ctx.connMain->dialect(), QStringLiteral("doors_list"))) &&
            q.exec()) {
            while (q.next())
                add(q.value(0).toString().trimmed(), q.value(1).toString().trimmed());
        } else {
            // A failed prepare or exec is only traced; the stored ids below are still listed.
            trace(QStringLiteral("Lista vrata nije pročitana: %1").arg(q.lastError().text()));
        }
    }
    // Doors chosen earlier stay chosen even while the database cannot list them.
    for (const QString &id : followed) {
        // listed keeps a stored id that the query already returned from appearing twice.
        if (!listed.contains(id))
            add(id, QString());
    }
}

} // namespace tarnwick
