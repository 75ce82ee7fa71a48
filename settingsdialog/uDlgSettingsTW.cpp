#include "settingsdialog/uDlgSettingsTW.h"

#include "ui_uDlgSettingsTW.h"

#include "db/ADOConnectionMSSQL.h"
#include "i18n/ComponentTranslation.h"
#include "intake/IntakeLimits.h"
#include "monitor/Styles.h"
#include "platform/catalogue/Translation.h"
#include "platform/core/Error.h"
#include "platform/core/Trace.h"
#include "platform/dataset/QueryDataset.h"
#include "platform/dataset/TableDataset.h"
#include "platform/dialogs/DialogPlacement.h"
#include "platform/dialogs/FileDialogs.h"
#include "platform/dialogs/MessageBoxes.h"
#include "platform/grid/DataGrid.h"
#include "platform/sound/WavePlayer.h"
#include "resources/ResourcesInit.h"
#include "settings/FormStorage.h"
#include "settings/MainWindowValues.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QHostAddress>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScreen>
#include <QSqlError>
#include <QSqlQuery>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tarnwick {

namespace {
void setSwatchColour(QWidget *swatch, const QColor &colour)
{
    QPalette p = swatch->palette();
    p.setColor(QPalette::Window, colour);
    swatch->setPalette(p);
}

const char *const tagProperty = "Tag";
} // namespace

QColor swatchColour(const QWidget *swatch)
{
    return swatch->palette().color(QPalette::Window);
}

const QList<TDlgSettingsTW::ColourRow> &TDlgSettingsTW::colourRows()
{
    static const QList<ColourRow> rows = {
        {"pnlColorUnknown", "stUnknownPerson", "Unknown", "Nepoznata osoba"},
        {"pnlColorSensor", "stSensor", "Sensor", "Senzori"},
        {"pnlColorEgress", "stEgress", "Egress", "Egresi"},
        {"pnlColorDOTL", "stDoorTooLong", "DOTL", "Predugo otvorena vrata"},
        {"pnlColorForcedEntry", "stForcedEntry", "ForcedEntry", "Nasilan ulazak"},
        {"pnlColorTimeEvent", "stTimeEvent", "TimeEvent", "Vremenski događaj"},
        {"pnlColorDirCmd", "stDirectCmd", "DirCmd", "Direktna komanda"},
        {"pnlColorVoltageFail", "stVoltageFail", "VoltageFail", "Nestanak napona"},
        {"pnlColorVoltageOK", "stVoltageOK", "VoltageOK", "Dolazak napona"},
        {"pnlColorCoverOpen", "stBoxCover", "CoverOpen", "Otvorena kutija"},
        {"pnlColorAlarm", "stAlarm", "Alarm", "Alarm"},
    };
    return rows;
}

TDlgSettingsTW::TDlgSettingsTW(const SettingsDialogContext &context, QWidget *owner)
    : QDialog(owner), ui(std::make_unique<Ui::TDlgSettingsTW>()), m_ctx(context),
      m_storage(
          new FormStorage(context.store, QStringLiteral("DlgSettingsTW\\"), this, false, this))
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    setUpColourRows();
    setUpSupervisionAlarm();
    setUpNumberEditors();
    setUpServicesByAddress();
    ui->pagSettings->setCurrentWidget(ui->tabColors);

    QAction *browseFolder = ui->dirImages->addAction(style()->standardIcon(QStyle::SP_DirOpenIcon),
                                                     QLineEdit::TrailingPosition);
    browseFolder->setObjectName(QStringLiteral("dirImagesBrowse"));
    connect(browseFolder, &QAction::triggered, this, &TDlgSettingsTW::browseImageFolder);
    connect(ui->chkFollowAllDoors, &QCheckBox::toggled, ui->lstFollowedDoors,
            &QWidget::setDisabled);

    setUpServiceList();

    ui->btnOK->setDefault(true);
    connect(ui->btnOK, &QPushButton::clicked, this, [this] {
        if (!invalidReason().isEmpty())
            return;
        // The dialog closes with OK after the handler, also when a step of it failed.
        btnOKClick();
        accept();
    });
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    FormCreate();
    updateAcceptance();
    // Room for every row of "Boje" where the screen allows it; the pages scroll on a small one.
    const QRect screen = this->screen() ? this->screen()->availableGeometry() : QRect();
    QSize wanted = sizeHint().expandedTo(QSize(980, 560));
    QSize smallest(760, 480); // a placement stored by the smaller dialog of old is not kept
    if (screen.isValid()) {
        wanted = wanted.boundedTo(screen.size() - QSize(40, 60));
        smallest = smallest.boundedTo(screen.size() - QSize(40, 60));
    }
    setMinimumSize(smallest);
    resize(wanted);
}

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
    header("lblColor", QStringLiteral("Boja"), 1);
    header("lblWavFile", QStringLiteral("WAV fajl"), 2);
    header("lblAlert", QStringLiteral("Prikaz obaveštenja"), 4);
    header("lblPriority", QStringLiteral("Prioritet"), 5);
    header("lblSoundRepeat", QStringLiteral("Zvuk"), 6);
    header("lblNoteRequired", QStringLiteral("Potvrda"), 7);
    header("lblInstruction", QStringLiteral("Uputstvo pri potvrdi"), 8);
    for (const char *name : {"lblAlert", "lblInstruction"})
        findChild<QLabel *>(QString::fromLatin1(name))->setWordWrap(true);

    const QIcon openIcon = style()->standardIcon(QStyle::SP_DialogOpenButton);
    int tag = 0;
    for (const ColourRow &row : colourRows()) {
        const QString suffix = QString::fromLatin1(row.suffix);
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
        m_classValueNames << soundName << alert->objectName();
        ++tag;
    }
    grid->setColumnStretch(2, 1);
    grid->setColumnStretch(8, 2);
    grid->setRowStretch(int(colourRows().size()) + 1, 1);
}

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

    m_classValueNames << priority->objectName() << repeat->objectName() << note->objectName()
                      << instruction->objectName();
}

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
    addAlarmEditors(grid, 1, 0, QStringLiteral("Supervision"), ui->grpSupervisionAlarm);
    grid->setColumnStretch(3, 1);
}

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
        m_numberEditors.append({edit, name});
    }
    ui->lblListenAddressRange->setText(QStringLiteral("(npr. 192.168.1.5)"));
    connect(ui->edtListenAddress, &QLineEdit::textChanged, this, &TDlgSettingsTW::updateAcceptance);
    ui->lblMiscNotice->hide();
    // The editors keep their size; the room to spare goes to the right of the ranges.
    ui->edtListenAddress->setMaximumWidth(220);
    ui->layMisc->setColumnStretch(3, 1);
    ui->laySupervision->setColumnStretch(3, 1);
}

void TDlgSettingsTW::setUpServicesByAddress()
{
    QTableWidget *table = ui->tblSilenceLimits;
    table->setHorizontalHeaderLabels({QStringLiteral("Adresa"), QStringLiteral("Minuta")});
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    table->verticalHeader()->hide();
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    connect(table, &QTableWidget::itemChanged, this, &TDlgSettingsTW::updateAcceptance);
    connect(ui->btnSilenceAdd, &QPushButton::clicked, this, [this] {
        addSilenceRow(QString(), 0);
        ui->tblSilenceLimits->editItem(
            ui->tblSilenceLimits->item(ui->tblSilenceLimits->rowCount() - 1, 0));
    });
    connect(ui->btnSilenceRemove, &QPushButton::clicked, this, [this] {
        const int row = ui->tblSilenceLimits->currentRow();
        if (row >= 0)
            ui->tblSilenceLimits->removeRow(row);
        updateAcceptance();
    });
    connect(ui->edtAllowedSenders, &QPlainTextEdit::textChanged, this,
            &TDlgSettingsTW::updateAcceptance);
}

void TDlgSettingsTW::addSilenceRow(const QString &address, int minutes)
{
    QTableWidget *table = ui->tblSilenceLimits;
    const int row = table->rowCount();
    table->insertRow(row);
    table->setItem(row, 0, new QTableWidgetItem(address));
    auto *limit = new QSpinBox(table);
    limit->setObjectName(QStringLiteral("edtSilenceLimit%1").arg(row));
    limit->setRange(0, 1440);
    limit->setSpecialValueText(Tr::tr("isključeno"));
    limit->setValue(minutes);
    table->setCellWidget(row, 1, limit);
}

namespace {
// An address or a network ("10.0.0.0/8") as the intake compares senders with it.
bool isAddressOrNetwork(const QString &text)
{
    QStringList invalid;
    SenderFilter::parse(text, &invalid);
    return invalid.isEmpty();
}

// The listener listens on IPv4 only.
bool isIPv4Address(const QString &text)
{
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
    if (!listen.isEmpty() && !isIPv4Address(listen))
        return Tr::tr("„%1“ nije IP adresa: upišite adresu ovog računara ili ostavite prazno "
                      "(sve adrese).")
            .arg(listen);
    for (const QString &line : nonEmptyLines(ui->edtAllowedSenders->toPlainText())) {
        if (!isAddressOrNetwork(line))
            return Tr::tr("„%1“ nije adresa ni mreža: upišite npr. 192.168.1.20 ili 10.0.0.0/8.")
                .arg(line);
    }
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

void TDlgSettingsTW::loadDoors()
{
    const QStringList followed =
        nonEmptyLines(m_ctx.storForm->readValue(storedvalues::FollowedDoors).toString());
    ui->chkFollowAllDoors->setChecked(followed.isEmpty());
    ui->lstFollowedDoors->setDisabled(followed.isEmpty());
    QStringList listed;
    auto add = [&](const QString &id, const QString &name) {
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
            trace(QStringLiteral("Lista vrata nije pročitana: %1").arg(q.lastError().text()));
        }
    }
    // Doors chosen earlier stay chosen even while the database cannot list them.
    for (const QString &id : followed) {
        if (!listed.contains(id))
            add(id, QString());
    }
}

TDlgSettingsTW::~TDlgSettingsTW()
{
    // Released without having been closed (the owner went first): still undo the service list.
    if (!m_closed)
        FormClose();
}

void TDlgSettingsTW::setUpServiceList()
{
    m_gridPorvik = new DataGrid(ui->pnlPorvikGrid);
    m_gridPorvik->setObjectName(QStringLiteral("gridPorvik"));
    m_gridPorvik->setViewName(QStringLiteral("vwPorvik"));
    auto *layout = new QVBoxLayout(ui->pnlPorvikGrid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_gridPorvik);
    GridColumn computer =
        GridColumn::make(QStringLiteral("vwPorvikComputer"), QStringLiteral("Computer"),
                         Tr::tr("Računar"), true, 267);
    computer.sort = SortDirection::Ascending;
    computer.sortIndex = 0;
    m_gridPorvik->setColumns({
        computer,
        GridColumn::make(QStringLiteral("vwPorvikIPPort"), QStringLiteral("IPPort"),
                         Tr::tr("IP port"), true, 76),
        GridColumn::make(QStringLiteral("vwPorvikComPort"), QStringLiteral("ComPort"),
                         Tr::tr("Com port"), false),
    });
    m_gridPorvik->setEditable(true);
    m_gridPorvik->setFilteringEnabled(false);
    m_gridPorvik->setGroupingEnabled(false);
    m_gridPorvik->setGroupPanelVisible(false);
    m_gridPorvik->setColumnHidingEnabled(false);
    if (TableDataset *table = m_ctx.tblPorvik) {
        m_gridPorvik->setModel(table);
        connect(table, &TableDataset::editFailed, this,
                [](const QString &message) { MessageBoxes::showGeneralError(message); });
        connect(m_gridPorvik, &DataGrid::focusedRowChanged, this, [this, table](int row) {
            if (row < 0 || row == table->currentRow())
                return;
            // Leaving a record posts it.
            navigate([table, row] {
                if (table->state() != TableDataset::State::Browse)
                    table->post();
                table->setCurrentRow(row);
            });
        });
        connect(table, &TableDataset::afterScroll, this, [this, table] {
            if (table->currentRow() >= 0)
                m_gridPorvik->focusSourceRow(table->currentRow());
        });
        // The navigator; a deletion asks nothing.
        connect(ui->btnPorvikInsert, &QToolButton::clicked, this,
                [this, table] { navigate([table] { table->append(); }); });
        connect(ui->btnPorvikDelete, &QToolButton::clicked, this,
                [this, table] { navigate([table] { table->deleteCurrent(); }); });
        connect(ui->btnPorvikPost, &QToolButton::clicked, this,
                [this, table] { navigate([table] { table->post(); }); });
        connect(ui->btnPorvikCancel, &QToolButton::clicked, this,
                [this, table] { navigate([table] { table->cancel(); }); });
    }
}

void TDlgSettingsTW::navigate(const std::function<void()> &step)
{
    MessageBoxes::runShowingErrors(step);
}

QList<QWidget *> TDlgSettingsTW::valueControls() const
{
    QList<QWidget *> out;
    for (QWidget *w : findChildren<QWidget *>()) {
        if (m_classValueNames.contains(w->objectName()))
            out << w;
    }
    return out;
}

void TDlgSettingsTW::FormCreate()
{
    FormStorage &values = *m_ctx.storForm;
    // 1. The texts of the form, its service grid's column captions among them.
    i18n::translateComponent(this);
    // 2. The editors keep to their ranges as they receive a value; a stored value they could
    // not take as it is is said on the editor's page.
    for (const auto &[edit, name] : m_numberEditors) {
        const QVariant stored = values.readValue(name);
        bool isNumber = false;
        const qint64 read = stored.toLongLong(&isNumber);
        if (!isNumber) {
            if (!stored.isNull())
                m_notices << Tr::tr("Sačuvana vrednost „%1“ za „%2“ nije broj: prikazana je "
                                    "podrazumevana vrednost %3.")
                                 .arg(stored.toString(), name)
                                 .arg(edit->value());
            continue;
        }
        const int kept = int(std::clamp<qint64>(read, edit->minimum(), edit->maximum()));
        if (kept != read)
            m_notices << Tr::tr("Sačuvana vrednost %1 za „%2“ nije između %3 i %4: prikazana "
                                "je %5 i važi kad izaberete „Prihvati“.")
                             .arg(read)
                             .arg(name)
                             .arg(edit->minimum())
                             .arg(edit->maximum())
                             .arg(kept);
        edit->setValue(kept);
    }
    ui->edtListenAddress->setText(values.readValue(storedvalues::ListenAddress).toString());
    if (!m_notices.isEmpty()) {
        ui->lblMiscNotice->setText(m_notices.join(u'\n'));
        ui->lblMiscNotice->show();
    }
    // 3.
    ui->dirImages->setText(values.readValue(storedvalues::DirImages).toString());
    loadDoors();
    // 4.
    for (const ColourRow &row : colourRows())
        setSwatchColour(findChild<QWidget *>(QString::fromLatin1(row.swatch)),
                        m_ctx.styles->colour(QString::fromLatin1(row.style)));
    // 5.
    for (QWidget *w : valueControls()) {
        const QVariant v = values.readValue(w->objectName());
        if (auto *check = qobject_cast<QCheckBox *>(w)) {
            check->setChecked(v.toBool());
        } else if (auto *combo = qobject_cast<QComboBox *>(w)) {
            const int i = combo->findData(v.toInt());
            if (i >= 0)
                combo->setCurrentIndex(i);
        } else {
            auto *edit = static_cast<QLineEdit *>(w);
            edit->setText(v.toString());
            edit->setCursorPosition(0); // a long text shows its beginning
        }
    }
    for (const QString &pair :
         nonEmptyLines(values.readValue(storedvalues::SilenceLimits).toString())) {
        const qsizetype eq = pair.lastIndexOf(u'=');
        addSilenceRow(eq < 0 ? pair : pair.left(eq).trimmed(),
                      eq < 0 ? 0 : pair.mid(eq + 1).trimmed().toInt());
    }
    ui->edtAllowedSenders->setPlainText(
        nonEmptyLines(values.readValue(storedvalues::AllowedSenders).toString()).join(u'\n'));
    // 6. Without a database the dialog still opens; only the service list stays shut.
    ui->lblPorvikUnavailable->hide();
    m_transactionBegun = MessageBoxes::runShowingErrors([this] {
        if (!m_ctx.connMain || !m_ctx.connMain->isOpen())
            throw Error(Tr::tr("Nema veze sa bazom podataka: lista komunikacionih servisa se ne "
                               "može menjati, ostala podešavanja da. Izaberite Fajl → Baza "
                               "podataka... pa otvorite podešavanja ponovo."),
                        closedConnectionMessage());
        m_openTransactionCount = m_ctx.connMain->BeginNamedTransaction();
    });
    // 7.
    if (m_transactionBegun && m_ctx.tblPorvik)
        MessageBoxes::runShowingErrors([this] { m_ctx.tblPorvik->open(); });
    const bool listOpen = m_ctx.tblPorvik && m_ctx.tblPorvik->isOpen();
    ui->lblPorvikUnavailable->setVisible(!listOpen);
    ui->dbnavPorvik->setEnabled(listOpen);
}

bool TDlgSettingsTW::eventFilter(QObject *watched, QEvent *event)
{
    // A number editor holding a value outside its range keeps it (and "Prihvati" stays refused)
    // instead of putting back the old value behind the operator's back when it loses the focus
    // or takes Enter.
    if (auto *spin = qobject_cast<QSpinBox *>(watched); spin && !spin->hasAcceptableInput()) {
        if (event->type() == QEvent::FocusOut)
            return true;
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter)
                return true;
        }
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        auto *frame = qobject_cast<QFrame *>(watched);
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (frame && mouse->button() == Qt::LeftButton &&
            frame->rect().contains(mouse->position().toPoint())) {
            OnColorClick(frame);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TDlgSettingsTW::OnColorClick(QFrame *swatch)
{
    if (const std::optional<QColor> chosen = FileDialogs::getColour(this, swatchColour(swatch));
        chosen && chosen->isValid())
        setSwatchColour(swatch, *chosen);
}

void TDlgSettingsTW::OnPreviewSound(QAbstractButton *button)
{
    const QVariant tag = button->property(tagProperty);
    for (QWidget *w : valueControls()) {
        auto *edit = qobject_cast<QLineEdit *>(w);
        if (!edit || edit->property(tagProperty) != tag)
            continue;
        const QString file = edit->text();
        if (!file.isEmpty() && m_ctx.player)
            m_ctx.player->play(file);
        return;
    }
}

void TDlgSettingsTW::browseSoundFile(const QString &editorName)
{
    auto *edit = findChild<QLineEdit *>(editorName);
    FileDialogs::OpenRequest request;
    request.title = Tr::tr("WAV fajl");
    request.filter = Tr::tr("WAV fajlovi (*.wav)");
    if (!edit->text().isEmpty())
        request.directory = QFileInfo(edit->text()).absolutePath();
    // The name goes in as chosen, without quotes around it.
    if (const std::optional<QString> file = FileDialogs::getOpenFileName(this, request))
        edit->setText(*file);
}

void TDlgSettingsTW::browseImageFolder()
{
    if (const std::optional<QString> folder = FileDialogs::getExistingDirectory(
            this, Tr::tr("Folder sa fotografijama"), ui->dirImages->text()))
        ui->dirImages->setText(*folder);
}

void TDlgSettingsTW::btnOKClick()
{
    FormStorage &values = *m_ctx.storForm;
    const QVariant oldPort = values.readValue(storedvalues::LocalIPPort);
    const QString oldFolder = values.readValue(storedvalues::DirImages).toString();
    // 1. The two numbers of the Part, and the other whole numbers with them.
    for (const auto &[edit, name] : m_numberEditors)
        values.writeValue(name, edit->value());
    values.writeValue(storedvalues::ListenAddress, ui->edtListenAddress->text().trimmed());
    // 2.
    values.writeValue(storedvalues::DirImages, ui->dirImages->text());
    values.writeValue(storedvalues::FollowedDoors, followedDoorsText());
    // 3. Every row style, stAlarm among them, is a stored property of the main window.
    for (const ColourRow &row : colourRows())
        m_ctx.styles->setColour(
            QString::fromLatin1(row.style),
            swatchColour(findChild<QWidget *>(QString::fromLatin1(row.swatch))));
    // 4.
    for (QWidget *w : valueControls()) {
        if (auto *check = qobject_cast<QCheckBox *>(w))
            values.writeValue(w->objectName(), check->isChecked());
        else if (auto *combo = qobject_cast<QComboBox *>(w))
            values.writeValue(w->objectName(), combo->currentData().toInt());
        else
            values.writeValue(w->objectName(), static_cast<QLineEdit *>(w)->text());
    }
    values.writeValue(storedvalues::SilenceLimits, silenceLimitsText());
    values.writeValue(storedvalues::AllowedSenders,
                      nonEmptyLines(ui->edtAllowedSenders->toPlainText()).join(u';'));
    // 5. With no edit pending there is nothing to post. A post that fails is said, not
    // swallowed: the row it carried will not be in the list.
    TableDataset *table = m_ctx.tblPorvik;
    if (table && table->isOpen() && table->state() != TableDataset::State::Browse)
        MessageBoxes::runShowingErrors([table] { table->post(); });
    // 6. Only a transaction this dialog began is committed.
    if (m_transactionBegun)
        MessageBoxes::runShowingErrors([this] { m_ctx.connMain->CommitNamedTransaction(); });

    const int newPort = ui->edtLocalIPPort->value();
    if (oldPort.toInt() != newPort && m_ctx.listenerPortChanged)
        m_ctx.listenerPortChanged(newPort);
    if (oldFolder != ui->dirImages->text() && m_ctx.photoFolderChanged)
        m_ctx.photoFolderChanged(ui->dirImages->text());
}

void TDlgSettingsTW::FormClose()
{
    m_closed = true;
    // 1. An edit that was not posted goes with the records.
    if (m_ctx.tblPorvik)
        m_ctx.tblPorvik->close();
    // 2. The count is still the one of the begin unless "Prihvati" committed.
    if (m_transactionBegun && m_ctx.connMain &&
        m_ctx.connMain->TransactionCount() == m_openTransactionCount)
        MessageBoxes::runShowingErrors([this] { m_ctx.connMain->RollbackNamedTransaction(); });
}

void TDlgSettingsTW::showEvent(QShowEvent *event)
{
    if (!m_shown) {
        m_shown = true;
        // Centred over the main window unless a stored placement says otherwise.
        centreOverParent(this);
        MessageBoxes::runShowingErrors([this] { m_storage->restore(); });
        setWindowState(Qt::WindowNoState);
    }
    QDialog::showEvent(event);
}

void TDlgSettingsTW::done(int result)
{
    if (!m_closed)
        FormClose();
    MessageBoxes::runShowingErrors([this] { m_storage->save(); });
    QDialog::done(result);
}

} // namespace tarnwick
