/*
 * Builds and runs the settings dialog. The constructor lays out the colour rows, the number
 * editors and the service grid. FormCreate then fills every editor from the main window's stored
 * values and opens the service list inside a named transaction. btnOKClick runs only from the OK
 * button once invalidReason is empty: it writes the editors back, posts a pending grid edit,
 * commits the transaction and calls the context's callbacks for a changed port or photo folder.
 * FormClose runs once, from done or from the destructor. It closes the service table and rolls the
 * transaction back unless the commit already changed the nesting count.
 */
#include "settingsdialog/uDlgSettingsTW.h"

#include "ui_uDlgSettingsTW.h"

#include "db/ADOConnectionMSSQL.h"
#include "i18n/ComponentTranslation.h"
#include "monitor/Styles.h"
#include "platform/catalogue/Translation.h"
#include "platform/core/Error.h"
#include "platform/dataset/QueryDataset.h"
#include "platform/dataset/TableDataset.h"
#include "platform/dialogs/DialogPlacement.h"
#include "platform/dialogs/FileDialogs.h"
#include "platform/dialogs/MessageBoxes.h"
#include "platform/grid/DataGrid.h"
#include "platform/sound/WavePlayer.h"
#include "settings/FormStorage.h"
#include "settings/MainWindowValues.h"

#include <QComboBox>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

namespace tarnwick {

// Reads the Window role, the same role setSwatchColour writes, so a swatch reports exactly the
// colour last set on it.
QColor swatchColour(const QWidget *swatch)
{
    return swatch->palette().color(QPalette::Window);
}

namespace {
// Changes one role of a copy of the palette, so the swatch's other roles are kept.
void setSwatchColour(QWidget *swatch, const QColor &colour)
{
    QPalette p = swatch->palette();
    p.setColor(QPalette::Window, colour);
    swatch->setPalette(p);
}
} // namespace

const QList<TDlgSettingsTW::ColourRow> &TDlgSettingsTW::colourRows()
{
    // Built once, on the first call. FormCreate and btnOKClick both walk it to pair each swatch
    // widget's object name with the Styles entry that the swatch shows and writes back.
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

// The placement storage is parented to the dialog, so it goes with the dialog, and its key prefix
// keeps the dialog's placement apart from other stored values.
TDlgSettingsTW::TDlgSettingsTW(const SettingsDialogContext &context, QWidget *owner)
    : QDialog(owner), ui(std::make_unique<Ui::TDlgSettingsTW>()), m_ctx(context),
      m_storage(
          new FormStorage(context.store, QStringLiteral("DlgSettingsTW\\"), this, false, this))
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    // These setUp steps run before FormCreate, which reads stored values into the editors they
    // build.
    setUpColourRows();
    setUpSupervisionAlarm();
    setUpNumberEditors();
    setUpServicesByAddress();
    ui->pagSettings->setCurrentWidget(ui->tabColors);

    // A folder icon at the end of the image folder editor opens the folder picker.
    QAction *browseFolder = ui->dirImages->addAction(style()->standardIcon(QStyle::SP_DirOpenIcon),
                                                     QLineEdit::TrailingPosition);
    browseFolder->setObjectName(QStringLiteral("dirImagesBrowse"));
    connect(browseFolder, &QAction::triggered, this, &TDlgSettingsTW::browseImageFolder);
    // Checking "follow all doors" disables the list of single doors, which can be edited only
    // while that box is clear.
    connect(ui->chkFollowAllDoors, &QCheckBox::toggled, ui->lstFollowedDoors,
            &QWidget::setDisabled);

    setUpServiceList();

    ui->btnOK->setDefault(true);
    connect(ui->btnOK, &QPushButton::clicked, this, [this] {
        // While any editor holds an unacceptable value the click does nothing, and the dialog
        // stays open.
        if (!invalidReason().isEmpty())
            return;
        // The dialog closes with OK after the handler, also when a step of it failed.
        btnOKClick();
        accept();
    });
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // Values are loaded before updateAcceptance, so its first verdict sees the stored values
    // rather than the editors' defaults.
    FormCreate();
    updateAcceptance();
    // Room for every row of "Boje" where the screen allows it; the pages scroll on a small one.
    const QRect screen = this->screen() ? this->screen()->availableGeometry() : QRect();
    // Example: a screen with 1000×600 available bounds both sizes by 960×540, so wanted becomes
    // 960×540 and smallest stays 760×480. On a 700×500 screen both become 660×440.
    QSize wanted = sizeHint().expandedTo(QSize(980, 560));
    QSize smallest(760, 480); // a placement stored by the smaller dialog of old is not kept
    if (screen.isValid()) {
        wanted = wanted.boundedTo(screen.size() - QSize(40, 60));
        smallest = smallest.boundedTo(screen.size() - QSize(40, 60));
    }
    setMinimumSize(smallest);
    resize(wanted);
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
    // The Computer column is the first and only sort key, in ascending order.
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
    // Without a service table in the context, the grid has no model and the navigator buttons stay
    // unconnected.
    if (TableDataset *table = m_ctx.tblPorvik) {
        m_gridPorvik->setModel(table);
        connect(table, &TableDataset::editFailed, this,
                [](const QString &message) { MessageBoxes::showGeneralError(message); });
        // A negative row, or the row already current, does nothing. This also ends the echo when
        // afterScroll moves the grid's focus to the table's row.
        connect(m_gridPorvik, &DataGrid::focusedRowChanged, this, [this, table](int row) {
            if (row < 0 || row == table->currentRow())
                return;
            // Leaving a record posts it.
            navigate([table, row] {
                // A pending edit is posted before the row moves. If post throws, setCurrentRow is
                // not reached and the current row stays where it was.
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

// Each grid or navigator table step runs through MessageBoxes::runShowingErrors, which gives a
// failing step's error to the error display.
void TDlgSettingsTW::navigate(const std::function<void()> &step)
{
    MessageBoxes::runShowingErrors(step);
}

// Walks every descendant widget and keeps those whose objectName is in m_classValueNames. That
// name doubles as the stored value's key in FormCreate and btnOKClick.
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
        // Read as a 64-bit number, so a stored value beyond the int range is clamped instead of
        // wrapping.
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
    // The notice label is shown only when some stored value needed a notice.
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
        // The widget's kind picks the conversion: a check box takes a bool, and a combo box
        // selects the item whose data equals the stored int. An unmatched value leaves the combo
        // box on its current item, and any other widget is taken as a line edit.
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
    loadServicesByAddress();
    // 6. Without a database the dialog still opens; only the service list stays shut.
    ui->lblPorvikUnavailable->hide();
    // m_transactionBegun takes the result of runShowingErrors. It stays false when there is no
    // open connection or when BeginNamedTransaction throws, and the error is then shown.
    m_transactionBegun = MessageBoxes::runShowingErrors([this] {
        if (!m_ctx.connMain || !m_ctx.connMain->isOpen())
            throw Error(Tr::tr("Nema veze sa bazom podataka: lista komunikacionih servisa se ne "
                               "može menjati, ostala podešavanja da. Izaberite Fajl → Baza "
                               "podataka... pa otvorite podešavanja ponovo."),
                        closedConnectionMessage());
        // The returned nesting count is kept so that FormClose can tell whether "Prihvati" has
        // committed since.
        m_openTransactionCount = m_ctx.connMain->BeginNamedTransaction();
    });
    // 7.
    if (m_transactionBegun && m_ctx.tblPorvik)
        MessageBoxes::runShowingErrors([this] { m_ctx.tblPorvik->open(); });
    // The unavailable label and the disabled navigator follow whether the table actually opened,
    // not whether the transaction began.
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
    // A left-button release inside a watched frame's own rect counts as a click on a colour
    // swatch. A release after dragging outside the frame does nothing.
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
    // The colour dialog starts at the swatch's colour. Cancelling, or an invalid colour, leaves
    // the swatch unchanged.
    if (const std::optional<QColor> chosen = FileDialogs::getColour(this, swatchColour(swatch));
        chosen && chosen->isValid())
        setSwatchColour(swatch, *chosen);
}

void TDlgSettingsTW::OnPreviewSound(QAbstractButton *button)
{
    // A play button and its WAV editor are paired by an equal Tag property. The first matching
    // line edit decides, and an empty file name or a missing player plays nothing.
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
    // The file dialog starts in the folder of the current file when one is set.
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
    // The old port and folder are read before anything is written, so the callbacks at the end
    // fire only on a real change.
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
    storeServicesByAddress();
    // 5. With no edit pending there is nothing to post. A post that fails is said, not
    // swallowed: the row it carried will not be in the list.
    TableDataset *table = m_ctx.tblPorvik;
    // A post is attempted only while the open table holds an insert or edit.
    if (table && table->isOpen() && table->state() != TableDataset::State::Browse)
        MessageBoxes::runShowingErrors([table] { table->post(); });
    // 6. Only a transaction this dialog began is committed.
    if (m_transactionBegun)
        MessageBoxes::runShowingErrors([this] { m_ctx.connMain->CommitNamedTransaction(); });

    // Example: a stored 5000 and an editor value of 5001 call listenerPortChanged(5001). With no
    // port stored, toInt gives 0, so any nonzero port counts as changed.
    const int newPort = ui->edtLocalIPPort->value();
    if (oldPort.toInt() != newPort && m_ctx.listenerPortChanged)
        m_ctx.listenerPortChanged(newPort);
    if (oldFolder != ui->dirImages->text() && m_ctx.photoFolderChanged)
        m_ctx.photoFolderChanged(ui->dirImages->text());
}

void TDlgSettingsTW::FormClose()
{
    // Set first, so that done and the destructor never run this close step twice.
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
    // Only the first show centres the dialog and restores the placement. The restore runs after
    // centring, so a stored placement wins, and the window state is then reset to normal.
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
    // Every way of closing ends here: the close step runs once, then the placement is saved.
    if (!m_closed)
        FormClose();
    MessageBoxes::runShowingErrors([this] { m_storage->save(); });
    QDialog::done(result);
}

} // namespace tarnwick
