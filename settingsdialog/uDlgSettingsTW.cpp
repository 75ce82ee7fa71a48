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

#include <QFileInfo>
#include <QMouseEvent>
#include <QStyle>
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
        {"pnlColorUnknown", "stUnknownPerson"},
        {"pnlColorSensor", "stSensor"},
        {"pnlColorEgress", "stEgress"},
        {"pnlColorDOTL", "stDoorTooLong"},
        {"pnlColorForcedEntry", "stForcedEntry"},
        {"pnlColorTimeEvent", "stTimeEvent"},
        {"pnlColorDirCmd", "stDirectCmd"},
        {"pnlColorVoltageFail", "stVoltageFail"},
        {"pnlColorVoltageOK", "stVoltageOK"},
        {"pnlColorCoverOpen", "stBoxCover"},
        {"pnlColorAlarm", "stAlarm"},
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
    setFixedSize(561, 384);

    for (const QString &suffix : storedvalues::classSuffixes())
        m_soundEditors << storedvalues::soundFileValue(suffix);

    // Only the colours and the photo folder are the operator's to see; the other editors carry
    // their values through unchanged.
    ui->pagSettings->setTabVisible(ui->pagSettings->indexOf(ui->tabConnections), false);
    ui->pagSettings->setTabVisible(ui->pagSettings->indexOf(ui->tabMisc), false);
    ui->pagSettings->setCurrentWidget(ui->tabColors);
    ui->lblWavFile->hide();
    ui->lblAlert->hide();

    for (const ColourRow &row : colourRows()) {
        auto *swatch = findChild<QFrame *>(QString::fromLatin1(row.swatch));
        swatch->setFixedSize(40, 22);
        swatch->installEventFilter(this);
    }
    const QIcon openIcon = style()->standardIcon(QStyle::SP_DialogOpenButton);
    for (const QString &name : std::as_const(m_soundEditors)) {
        auto *edit = findChild<QLineEdit *>(name);
        edit->hide();
        QAction *browse = edit->addAction(openIcon, QLineEdit::TrailingPosition);
        browse->setObjectName(name + QStringLiteral("Browse"));
        connect(browse, &QAction::triggered, this, [this, name] { browseSoundFile(name); });
    }
    for (int i = 1; i <= 11; ++i) {
        auto *play = findChild<QAbstractButton *>(QStringLiteral("btnPlay%1").arg(i));
        play->hide();
        connect(play, &QAbstractButton::clicked, this, [this, play] { OnPreviewSound(play); });
    }
    for (QCheckBox *check : findChildren<QCheckBox *>())
        check->hide();
    QAction *browseFolder = ui->dirImages->addAction(style()->standardIcon(QStyle::SP_DirOpenIcon),
                                                     QLineEdit::TrailingPosition);
    browseFolder->setObjectName(QStringLiteral("dirImagesBrowse"));
    connect(browseFolder, &QAction::triggered, this, &TDlgSettingsTW::browseImageFolder);

    setUpServiceList();

    ui->btnOK->setDefault(true);
    connect(ui->btnOK, &QPushButton::clicked, this, [this] {
        // The dialog closes with OK after the handler, also when a step of it failed.
        btnOKClick();
        accept();
    });
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    FormCreate();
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
    try {
        step();
    } catch (const std::exception &e) {
        MessageBoxes::showGeneralError(messageOf(e));
    }
}

QList<QWidget *> TDlgSettingsTW::valueControls() const
{
    QList<QWidget *> out;
    for (QWidget *w : findChildren<QWidget *>()) {
        if (qobject_cast<QCheckBox *>(w) ||
            (qobject_cast<QLineEdit *>(w) && m_soundEditors.contains(w->objectName())))
            out << w;
    }
    return out;
}

void TDlgSettingsTW::FormCreate()
{
    FormStorage &values = *m_ctx.storForm;
    // 1. The texts of the form, its service grid's column captions among them.
    i18n::translateComponent(this);
    // 2. The editors keep to their ranges as they receive a value.
    auto clamped = [](const QSpinBox *edit, const QVariant &v) {
        return int(std::clamp<qint64>(v.toLongLong(), edit->minimum(), edit->maximum()));
    };
    ui->edtLocalIPPort->setValue(
        clamped(ui->edtLocalIPPort, values.readValue(storedvalues::LocalIPPort)));
    ui->edtMaxListItems->setValue(
        clamped(ui->edtMaxListItems, values.readValue(storedvalues::MaxListItems)));
    // 3.
    ui->dirImages->setText(values.readValue(storedvalues::DirImages).toString());
    // 4.
    for (const ColourRow &row : colourRows())
        setSwatchColour(findChild<QWidget *>(QString::fromLatin1(row.swatch)),
                        m_ctx.styles->colour(QString::fromLatin1(row.style)));
    // 5.
    for (QWidget *w : valueControls()) {
        const QVariant v = values.readValue(w->objectName());
        if (auto *check = qobject_cast<QCheckBox *>(w))
            check->setChecked(v.toBool());
        else
            static_cast<QLineEdit *>(w)->setText(v.toString());
    }
    // 6.
    try {
        if (!m_ctx.connMain)
            throw Error(closedConnectionMessage());
        m_openTransactionCount = m_ctx.connMain->BeginNamedTransaction();
        m_transactionBegun = true;
    } catch (const std::exception &e) {
        // The dialog still opens; only the service list stays shut.
        MessageBoxes::showGeneralError(messageOf(e));
    }
    // 7.
    if (m_transactionBegun && m_ctx.tblPorvik) {
        try {
            m_ctx.tblPorvik->open();
        } catch (const std::exception &e) {
            MessageBoxes::showGeneralError(messageOf(e));
        }
    }
}

bool TDlgSettingsTW::eventFilter(QObject *watched, QEvent *event)
{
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
    // 1.
    values.writeValue(storedvalues::LocalIPPort, ui->edtLocalIPPort->value());
    values.writeValue(storedvalues::MaxListItems, ui->edtMaxListItems->value());
    // 2.
    values.writeValue(storedvalues::DirImages, ui->dirImages->text());
    // 3. stAlarm is no stored property: its colour lasts until the program ends.
    for (const ColourRow &row : colourRows())
        m_ctx.styles->setColour(
            QString::fromLatin1(row.style),
            swatchColour(findChild<QWidget *>(QString::fromLatin1(row.swatch))));
    // 4.
    for (QWidget *w : valueControls()) {
        if (auto *check = qobject_cast<QCheckBox *>(w))
            values.writeValue(w->objectName(), check->isChecked());
        else
            values.writeValue(w->objectName(), static_cast<QLineEdit *>(w)->text());
    }
    // 5. With no edit pending there is nothing to post. A post that fails is said, not
    // swallowed: the row it carried will not be in the list.
    TableDataset *table = m_ctx.tblPorvik;
    if (table && table->isOpen() && table->state() != TableDataset::State::Browse) {
        try {
            table->post();
        } catch (const std::exception &e) {
            MessageBoxes::showGeneralError(messageOf(e));
        }
    }
    // 6. Only a transaction this dialog began is committed.
    if (m_transactionBegun) {
        try {
            m_ctx.connMain->CommitNamedTransaction();
        } catch (const std::exception &e) {
            MessageBoxes::showGeneralError(messageOf(e));
        }
    }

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
        m_ctx.connMain->TransactionCount() == m_openTransactionCount) {
        try {
            m_ctx.connMain->RollbackNamedTransaction();
        } catch (const std::exception &e) {
            MessageBoxes::showGeneralError(messageOf(e));
        }
    }
}

void TDlgSettingsTW::showEvent(QShowEvent *event)
{
    if (!m_shown) {
        m_shown = true;
        // Centred over the main window unless a stored placement says otherwise.
        centreOverParent(this);
        try {
            m_storage->restore();
        } catch (const std::exception &e) {
            MessageBoxes::showGeneralError(messageOf(e));
        }
        setWindowState(Qt::WindowNoState);
    }
    QDialog::showEvent(event);
}

void TDlgSettingsTW::done(int result)
{
    if (!m_closed)
        FormClose();
    try {
        m_storage->save();
    } catch (const std::exception &e) {
        MessageBoxes::showGeneralError(messageOf(e));
    }
    QDialog::done(result);
}

} // namespace tarnwick
