/*
 * Edits a connection string as one of three kinds chosen in cmbKind: SQL Server fields, a SQLite
 * file or raw ODBC text, each on its own stkKind page. setConnectionString parses the given text
 * into a baseline of fields and loads them into the controls. connectionString rebuilds the text
 * from fieldsFromControls and returns the baseline text untouched when nothing differs. Every edit
 * reaches valuesChanged, which abandons a running ConnectionProbe and clears the shown outcome.
 * updateOkButton enables OK and Test only when the current kind's required field is filled, and
 * Test also only while no probe runs; testDone shows the probe's outcome and passes it on as
 * testFinished.
 */
#include "db/DataSourceDialog.h"

#include "ui_DataSourceDialog.h"

#include "db/ADOConnectionMSSQL.h"
#include "db/ConnectionProbe.h"
#include "i18n/ComponentTranslation.h"
#include "platform/catalogue/Translation.h"
#include "platform/core/Error.h"
#include "platform/dialogs/FileDialogs.h"

#include <QFileInfo>
#include <QSpinBox>

namespace tarnwick {
namespace {
// These indices must follow both the order of cmbKind's items and the order of stkKind's pages,
// because cmbKindChange hands the combo index straight to the stack.
constexpr int kindSqlServer = 0;
constexpr int kindSqlite = 1;
constexpr int kindOdbc = 2;

// A value outside the three handled cases falls through to the SQL Server index.
int indexOf(DataSourceFields::Kind kind)
{
    switch (kind) {
    case DataSourceFields::Kind::SqlServer:
        return kindSqlServer;
    case DataSourceFields::Kind::SqliteFile:
        return kindSqlite;
    case DataSourceFields::Kind::Odbc:
        return kindOdbc;
    }
    return kindSqlServer;
}
} // namespace

DataSourceDialog::DataSourceDialog(QWidget *owner)
    : QDialog(owner), ui(std::make_unique<Ui::DataSourceDialog>())
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowTitle(Tr::tr("Veza sa bazom podataka"));
    i18n::translateComponent(this);
    ui->btnOK->setDefault(true);

    // Qt calls slots of one signal in connection order, so a kind change first switches the page,
    // then reaches valuesChanged (connected below).
    connect(ui->cmbKind, &QComboBox::currentIndexChanged, this, &DataSourceDialog::cmbKindChange);
    connect(ui->btnBrowse, &QToolButton::clicked, this, &DataSourceDialog::btnBrowseClick);
    connect(ui->btnTest, &QPushButton::clicked, this, &DataSourceDialog::testConnection);
    connect(ui->btnOK, &QPushButton::clicked, this, &QDialog::accept);
    // Parented to the dialog, so Qt deletes it with the dialog. It must exist before
    // setConnectionString below, whose text changes reach valuesChanged and updateOkButton, and
    // both dereference m_probe.
    m_probe = new ConnectionProbe(this);
    connect(m_probe, &ConnectionProbe::finished, this, &DataSourceDialog::testDone);
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Only the field each kind requires decides completeness; the other edits still reach
    // updateOkButton through valuesChanged.
    for (QLineEdit *edit : {ui->edtServer, ui->edtFile, ui->edtOdbc})
        connect(edit, &QLineEdit::textChanged, this, &DataSourceDialog::updateOkButton);
    for (QLineEdit *edit :
         {ui->edtServer, ui->edtDatabase, ui->edtUser, ui->edtPassword, ui->edtFile, ui->edtOdbc})
        connect(edit, &QLineEdit::textChanged, this, &DataSourceDialog::valuesChanged);
    connect(ui->spnPort, &QSpinBox::valueChanged, this, &DataSourceDialog::valuesChanged);
    connect(ui->cmbKind, &QComboBox::currentIndexChanged, this, &DataSourceDialog::valuesChanged);

    // Gives the baseline fields and the enabled state defined values before any caller sets a
    // string.
    setConnectionString(QString());
}

// The probe, a child, abandons a running test as it goes: nothing waits for the server.
DataSourceDialog::~DataSourceDialog() = default;

bool DataSourceDialog::isTesting() const
{
    return m_probe->isRunning();
}

void DataSourceDialog::valuesChanged()
{
    // An outcome belongs to the values it was tried with.
    m_probe->abandon();
    ui->lblTestResult->clear();
    updateOkButton();
}

// The text is kept verbatim so that unchanged controls give back exactly this string. On a parse
// failure m_originalParsed stays false, so connectionString never returns m_original through the
// equality shortcut and never reparses it.
void DataSourceDialog::setConnectionString(const QString &connectionString)
{
    m_original = connectionString;
    try {
        m_originalFields = ConnectionString::parse(connectionString).fields();
        m_originalParsed = true;
    } catch (const Error &) {
        m_originalFields = DataSourceFields();
        m_originalFields.kind = DataSourceFields::Kind::Odbc;
        m_originalFields.odbcString = connectionString;
        m_originalParsed = false;
    }
    showFields(m_originalFields);
    ui->lblTestResult->clear();
}

// Setting the texts fires textChanged, and through valuesChanged abandons any probe.
// setCurrentIndex emits nothing when the index is already current, so cmbKindChange is called
// directly to sync the page and the buttons.
void DataSourceDialog::showFields(const DataSourceFields &f)
{
    ui->edtServer->setText(f.server);
    // QSpinBox clamps to its range, so a port outside it shows clamped, differs from the baseline
    // and makes connectionString rebuild the text.
    ui->spnPort->setValue(f.port);
    ui->edtDatabase->setText(f.database);
    ui->edtUser->setText(f.user);
    ui->edtPassword->setText(f.password);
    ui->edtFile->setText(f.file);
    ui->edtOdbc->setText(f.odbcString);
    ui->cmbKind->setCurrentIndex(indexOf(f.kind));
    cmbKindChange(ui->cmbKind->currentIndex());
}

// Only the current kind's members are filled; the others stay default. Server, database and file
// are trimmed, while user, password and the ODBC text keep their blanks.
DataSourceFields DataSourceDialog::fieldsFromControls() const
{
    DataSourceFields f;
    switch (ui->cmbKind->currentIndex()) {
    case kindSqlite:
        f.kind = DataSourceFields::Kind::SqliteFile;
        f.file = ui->edtFile->text().trimmed();
        break;
    case kindOdbc:
        f.kind = DataSourceFields::Kind::Odbc;
        f.odbcString = ui->edtOdbc->text();
        break;
    // Also taken for any other index, such as -1 when the combo has no current item.
    default:
        f.kind = DataSourceFields::Kind::SqlServer;
        f.server = ui->edtServer->text().trimmed();
        f.port = ui->spnPort->value();
        f.database = ui->edtDatabase->text().trimmed();
        f.user = ui->edtUser->text();
        f.password = ui->edtPassword->text();
        break;
    }
    return f;
}

// Three paths: ODBC text is returned as typed; controls equal to a parsed baseline return the
// baseline text; otherwise the control values are applied over a fresh ConnectionString, or over
// the reparsed baseline.
QString DataSourceDialog::connectionString() const
{
    const DataSourceFields f = fieldsFromControls();
    if (f.kind == DataSourceFields::Kind::Odbc)
        return f.odbcString;
    if (m_originalParsed && f == m_originalFields)
        return m_original;
    // Keys the controls do not show survive, unless the old string was an ODBC one: its keys
    // mean nothing to the OLE DB form.
    ConnectionString cs;
    // When the baseline failed to parse, the rebuild starts from an empty ConnectionString.
    if (m_originalParsed && m_originalFields.kind != DataSourceFields::Kind::Odbc)
        cs = ConnectionString::parse(m_original);
    cs.setFields(f);
    return cs.toString();
}

void DataSourceDialog::cmbKindChange(int index)
{
    ui->stkKind->setCurrentIndex(index);
    updateOkButton();
}

// Called again after a probe starts and finishes, so Test turns off during a test and back on
// afterwards.
void DataSourceDialog::updateOkButton()
{
    bool complete = false;
    switch (ui->cmbKind->currentIndex()) {
    case kindSqlite:
        complete = !ui->edtFile->text().trimmed().isEmpty();
        break;
    case kindOdbc:
        complete = !ui->edtOdbc->text().trimmed().isEmpty();
        break;
    default:
        complete = !ui->edtServer->text().trimmed().isEmpty();
        break;
    }
    ui->btnOK->setEnabled(complete);
    ui->btnTest->setEnabled(complete && !m_probe->isRunning());
}

// Browsing starts in the folder of the current file. A relative path resolves against the working
// directory, and an empty one leaves the folder to the dialog. Cancelling leaves the text as it
// was.
void DataSourceDialog::btnBrowseClick()
{
    const QString current = ui->edtFile->text().trimmed();
    FileDialogs::OpenRequest request;
    request.title = Tr::tr("Datoteka baze podataka");
    request.directory = current.isEmpty() ? QString() : QFileInfo(current).absolutePath();
    request.filter = Tr::tr("SQLite baze (*.db *.sqlite *.sqlite3);;Sve datoteke (*)");
    if (const std::optional<QString> file = FileDialogs::getOpenFileName(this, request))
        ui->edtFile->setText(*file);
}

// A second click during a test is ignored. The string comes from the current controls, not from
// the baseline.
void DataSourceDialog::testConnection()
{
    if (m_probe->isRunning())
        return;
    const QString cs = connectionString();
    ui->lblTestResult->setText(Tr::tr("Provera veze..."));
    m_probe->start(cs, TADOConnectionMSSQL::defaultLoginTimeout);
    // Disables Test now that the probe runs.
    updateOkButton();
}

// A success shows a fixed text and a failure shows the probe's message; the signal carries
// whatever the label shows.
void DataSourceDialog::testDone(bool ok, const QString &message)
{
    ui->lblTestResult->setText(ok ? Tr::tr("Veza sa bazom podataka je uspešno uspostavljena.")
                                  : message);
    updateOkButton();
    Q_EMIT testFinished(ok, ok ? ui->lblTestResult->text() : message);
}

} // namespace tarnwick
