#include "reports/ReportView.h"

#include "db/ADOConnectionMSSQL.h"
#include "monitor/NonIDEventNames.h"
#include "monitor/RowColourRules.h"
#include "monitor/Styles.h"
#include "platform/catalogue/Translation.h"
#include "platform/core/Error.h"
#include "platform/dataset/QueryDataset.h"
#include "platform/dialogs/MessageBoxes.h"
#include "platform/grid/DataGrid.h"
#include "platform/grid/GridFormats.h"
#include "platform/jpeg/Jpeg.h"
#include "reports/ImageBox.h"
#include "reports/ReportPhotos.h"
#include "reports/ReportQuery.h"
#include "reports/ReportWorker.h"
#include "resources/ResourcesInit.h"
#include "settings/FormStorage.h"
#include "settings/MainWindowValues.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

namespace tarnwick {
namespace {
std::function<void(const QString &)> opener;
} // namespace

void ReportView::setOpener(std::function<void(const QString &)> o)
{
    opener = std::move(o);
}

QString withXlsExtension(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    const qsizetype dot = path.lastIndexOf(u'.');
    const QString base = dot > slash ? path.left(dot) : path;
    return base + QStringLiteral(".xls");
}

ReportView::ReportView(QWidget *gridParent, QWidget *photoPanel, FormStorage *storForm,
                       Styles *styles, std::function<TADOConnectionMSSQL *()> connection,
                       QObject *parent)
    : QObject(parent), m_grid(new DataGrid(gridParent)),
      m_query(new QueryDataset(report::reportFields(), this)), m_img(new ImageBox(photoPanel)),
      m_imgEmp(new ImageBox(m_img)), m_storForm(storForm), m_styles(styles),
      m_connection(std::move(connection))
{
    m_grid->setObjectName(QStringLiteral("gridRep"));
    m_grid->setViewName(QStringLiteral("vwRep"));
    m_query->setObjectName(QStringLiteral("qryRepTW"));
    m_img->setObjectName(QStringLiteral("img"));
    m_imgEmp->setObjectName(QStringLiteral("imgEmp"));

    m_nonId = m_query->fieldIndex(QStringLiteral("NonID"));
    m_regType = m_query->fieldIndex(QStringLiteral("RegType"));
    m_nonIdCode = m_query->fieldIndex(QStringLiteral("NonIDCode"));
    m_logActName = m_query->fieldIndex(QStringLiteral("LogActName"));
    m_mix = m_query->fieldIndex(QStringLiteral("LogActNameMix"));
    m_photo = m_query->fieldIndex(QStringLiteral("Photo"));
    m_query->setCalcFields([this](QueryDataset &, int row) { qryRepTWCalcFields(row); });

    // Read-only, whole rows, sorting and header filters, columns can be dragged away; the
    // grouping panel starts hidden.
    m_grid->setEditable(false);
    m_grid->setRowSelect(true);
    m_grid->setSortingEnabled(true);
    m_grid->setFilteringEnabled(true);
    m_grid->setColumnHidingEnabled(true);
    m_grid->setGroupingEnabled(true);
    m_grid->setGroupPanelVisible(false);
    declareColumns();
    fitDesignedWidths();
    m_grid->setModel(m_query);
    m_grid->setContentStyleCallback([this](int row) { return vwRepStylesGetContentStyle(row); });
    // The rows are painted by the grid's view: updating the grid widget alone leaves them as
    // they were until something else repaints them.
    connect(m_styles, &Styles::colourChanged, m_grid,
            [this] { m_grid->view()->viewport()->update(); });

    // The snapshot fills the panel; the holder's photo sits over its top-left corner.
    if (!photoPanel->layout()) {
        auto *layout = new QVBoxLayout(photoPanel);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    photoPanel->layout()->addWidget(m_img);
    m_imgEmp->setGeometry(5, 5, 106, 106);
    m_imgEmp->setAutoFillBackground(true);
    QPalette black = m_imgEmp->palette();
    black.setColor(QPalette::Window, Qt::black);
    m_imgEmp->setPalette(black);
    m_imgEmp->hide();

    connect(m_grid, &DataGrid::focusedRowChanged, this, &ReportView::vwRepFocusedRecordChanged);
    connect(m_query, &QueryDataset::afterScroll, this, &ReportView::qryRepTWAfterScroll);
    auto openGuarded = [this] { MessageBoxes::runShowingErrors([this] { OpenReportPhoto(); }); };
    // Anywhere on the grid, not only on a row: before the first run the grid has none, and the
    // closed query's error is what the operator is meant to see.
    connect(m_grid, &DataGrid::doubleClicked, this, openGuarded);
    connect(m_img, &ImageBox::doubleClicked, this, openGuarded);
    connect(m_imgEmp, &ImageBox::doubleClicked, this, openGuarded);
}

ReportView::~ReportView() = default;

void ReportView::declareColumns()
{
    auto c = [](const char *name, const char *field, const QString &caption, bool shown,
                int width = 0) {
        return GridColumn::make(QString::fromLatin1(name), QString::fromLatin1(field), caption,
                                shown, width);
    };
    m_grid->setColumns({
        c("vwRepTerminalskoVremeRegistracije", "TerminalskoVremeRegistracije",
          Tr::tr("Datum i vreme"), true, 128),
        c("vwRepLastName", "LastName", Tr::tr("Prezime "), true, 80),
        c("vwRepFirstName", "FirstName", Tr::tr("Ime "), true, 80),
        c("vwRepLogActNameMix", "LogActNameMix", Tr::tr("Aktivnost"), true, 96),
        c("vwRepMediaID", "MediaID", QString(), false),
        c("vwRepEventID", "EventID", Tr::tr("ID događaja"), false),
        c("vwRepEventName", "EventName", Tr::tr("Događaj"), false),
        c("vwRepTermID", "TermID", Tr::tr("ID kontrolera"), false),
        c("vwRepTermName", "TermName", Tr::tr("Kontroler"), false),
        c("vwRepDoorID", "DoorID", Tr::tr("ID vrata"), false),
        c("vwRepLogActID", "LogActID", Tr::tr("ID aktivnosti"), false),
        c("vwRepEmpID", "EmpID", Tr::tr("ID zaposlenog"), false),
        c("vwRepRegType", "RegType", Tr::tr("Tip"), false),
        c("vwRepNonID", "NonID", QString(), false),
        c("vwRepNonIDCode", "NonIDCode", QString(), false, 87),
        c("vwRepEventDescription", "EventDescription", Tr::tr("Opis aktivnosti"), true, 120),
        c("vwRepDoorName", "DoorName", Tr::tr("Vrata"), true, 96),
        c("vwRepColumnDep", "NazivSektora", Tr::tr("Department"), false, 120),
        c("vwRepColumnZone", "NazivZone", Tr::tr("Zone"), false, 120),
    });
}

void ReportView::fitDesignedWidths()
{
    // The designed pixel widths were chosen for an 8-point Windows font (Tahoma) whose characters
    // average 5 pixels; the grid's font here is usually wider, which cut the time off the
    // date-times and the ends off activities and doors. Designed widths grow with the font in
    // use, and the date-time and activity columns fit their widest texts outright.
    const QFontMetrics cells(m_grid->view()->font());
    const QFontMetrics captions(m_grid->headerWidget()->font());
    const double scale = std::max(1.0, cells.averageCharWidth() / 5.0);
    constexpr int CellMargins = 2 * 3 + 4;     // the delegate's margins and a little air
    constexpr int HeaderControls = 2 * 16 + 8; // sort arrow and filter button beside the caption
    auto widest = [&](const QStringList &texts) {
        int w = 0;
        for (const QString &t : texts)
            w = std::max(w, cells.horizontalAdvance(t));
        return w + CellMargins;
    };
    QStringList dateTimes;
    const QLocale locale;
    const QString format = gridDateTimeFormat(locale);
    for (int month = 1; month <= 12; ++month) // month names differ in width
        dateTimes << locale.toString(QDateTime(QDate(2088, month, 28), QTime(23, 58, 58)), format)
                  << locale.toString(QDateTime(QDate(2088, month, 28), QTime(11, 58, 58)), format);
    const QHash<QString, int> content = {
        {QStringLiteral("vwRepTerminalskoVremeRegistracije"), widest(dateTimes)},
        {QStringLiteral("vwRepLogActNameMix"), widest(NonIDEventNames())},
    };
    for (const GridColumn &c : m_grid->columns()) {
        if (c.width <= 0)
            continue;
        int width = int(std::lround(c.width * scale));
        width = std::max(width, content.value(c.name, 0));
        width = std::max(width, captions.horizontalAdvance(m_grid->columnCaption(c.name)) +
                                    HeaderControls);
        if (width > c.width)
            m_grid->setColumnWidth(c.name, width);
    }
}

std::optional<QColor> ReportView::vwRepStylesGetContentStyle(int row) const
{
    return m_styles->classColour(
        reportRowColourClass(m_grid->value(row, QStringLiteral("vwRepNonID")),
                             m_grid->value(row, QStringLiteral("vwRepRegType")),
                             m_grid->value(row, QStringLiteral("vwRepNonIDCode")),
                             m_grid->value(row, QStringLiteral("vwRepEmpID"))));
}

void ReportView::qryRepTWCalcFields(int row)
{
    m_query->setCalculated(
        row, m_mix,
        report::LogActNameMix(m_query->value(row, m_nonId), m_query->value(row, m_regType),
                              m_query->value(row, m_nonIdCode), m_query->value(row, m_logActName)));
}

TADOConnectionMSSQL *ReportView::openConnection()
{
    TADOConnectionMSSQL *conn = m_connection ? m_connection() : nullptr;
    const QString dialect = conn && conn->isOpen() ? conn->dialect() : QString();
    if (dialect.isEmpty())
        throw databaseClosedError();
    if (dialect != m_dialect) {
        m_query->setSql(sqlText(dialect, QStringLiteral("report")));
        m_dialect = dialect;
    }
    if (conn != m_connectedTo) {
        // SQLite refuses to close under a statement still prepared on it.
        connect(conn, &TADOConnectionMSSQL::aboutToClose, m_query, &QueryDataset::releasePrepared);
        // Rows of a database the window no longer uses are of no use either.
        connect(conn, &TADOConnectionMSSQL::aboutToClose, this, [this] {
            if (isRunning())
                cancel();
        });
        m_connectedTo = conn;
    }
    return conn;
}

void ReportView::run(const QString &fromText, const QString &toText)
{
    TADOConnectionMSSQL *conn = openConnection();
    m_query->setConnection([conn] { return conn->database(); });
    m_query->setParameter(QStringLiteral("pDTStart"), fromText);
    m_query->setParameter(QStringLiteral("pDTStop"), toText);
    if (m_query->isOpen())
        m_query->requery();
    else
        m_query->open();
    if (m_query->currentRow() >= 0)
        m_grid->focusSourceRow(m_query->currentRow());
}

void ReportView::start(const QString &fromText, const QString &toText)
{
    TADOConnectionMSSQL *conn = openConnection();
    if (!m_worker) {
        m_worker = new ReportWorker(this);
        connect(m_worker, &ReportWorker::finished, this, &ReportView::workerFinished);
    }
    ReportWorker::Request request;
    request.connectionString = conn->ConnectionString();
    request.loginTimeout = conn->loginTimeout();
    request.sql = sqlText(m_dialect, QStringLiteral("report"));
    request.from = fromText;
    request.to = toText;
    m_run = m_worker->start(request);
}

void ReportView::cancel()
{
    if (!m_worker || m_run == 0)
        return;
    m_worker->cancel();
    m_run = 0;
    Q_EMIT runFinished(false, QString());
}

qint64 ReportView::fetchedRows() const
{
    return m_worker && m_run != 0 ? m_worker->fetchedRows() : 0;
}

void ReportView::workerFinished(quint64 run)
{
    if (run != m_run)
        return; // given up, or overtaken by a newer run
    QString error;
    const bool ok = m_worker->adopt(run, *m_query, &error);
    m_run = 0;
    if (ok && m_query->currentRow() >= 0)
        m_grid->focusSourceRow(m_query->currentRow());
    Q_EMIT runFinished(ok, error);
}

QString ReportView::ReportPhotoFileName() const
{
    const int row = m_query->currentRow();
    return report::ReportPhotoFileName(
        m_storForm->readValue(storedvalues::DirImages).toString(),
        m_query->value(row, QStringLiteral("TerminalskoVremeRegistracije")).toDateTime(),
        m_query->value(row, QStringLiteral("MediaID")));
}

// The device pixels a picture box shows, so a picture is decoded no larger than that.
static QSize pictureBox(const QWidget *box)
{
    return box->size() * box->devicePixelRatioF();
}

void ReportView::showSnapshotAgain()
{
    if (m_query->isOpen() && m_query->currentRow() >= 0)
        m_img->setImage(report::loadSnapshot(ReportPhotoFileName(), pictureBox(m_img)));
}

void ReportView::vwRepFocusedRecordChanged(int sourceRow)
{
    if (sourceRow < 0)
        return;
    m_query->setCurrentRow(sourceRow);
    // Read from disk at every move: the camera may file the picture after the report ran.
    bool present = false;
    const QImage snapshot =
        report::loadSnapshot(ReportPhotoFileName(), pictureBox(m_img), &present);
    m_img->setImage(snapshot);
    // A missing file is the usual case and says nothing; a file that is there but cannot be
    // shown (damaged, too large) would otherwise look the same.
    m_img->setPlaceholderText(present && snapshot.isNull() ? Tr::tr("Slika ne može da se prikaže")
                                                           : QString());
}

void ReportView::qryRepTWAfterScroll()
{
    const int row = m_query->currentRow();
    const QVariant photo = m_query->value(row, m_photo);
    if (row < 0 || photo.isNull()) {
        m_imgEmp->hide();
        m_imgEmp->clear();
        m_imgEmp->setPlaceholderText(QString());
        return;
    }
    const QImage picture = decodeJpeg(photo.toByteArray(), pictureBox(m_imgEmp), jpegPanelMaxBytes);
    m_imgEmp->setImage(picture);
    m_imgEmp->setPlaceholderText(picture.isNull() ? Tr::tr("Slika ne može da se prikaže")
                                                  : QString());
    m_imgEmp->show();
    m_imgEmp->raise();
}

void ReportView::OpenReportPhoto()
{
    if (m_query->recordCount() == 0)
        return;
    const QString path = ReportPhotoFileName();
    if (opener)
        opener(path);
    else
        QDesktopServices::openUrl(QUrl::fromLocalFile(path)); // its outcome is of no concern here
}

QString exportGridToXls(DataGrid &grid, const QString &chosen)
{
    const QString target = withXlsExtension(chosen);
    grid.exportToXls(target, QStringLiteral("Tarnwick"));
    return target;
}

void setGridTexts(std::initializer_list<DataGrid *> grids)
{
    for (DataGrid *grid : grids) {
        grid->setEmptyText(Tr::tr("Nema podataka za prikaz"));
        grid->setGroupPanelPrompt(
            Tr::tr("Ovde mišem dovucite kolone po kojima želite da grupišete podatke"));
        grid->setColumnChooserTitle(Tr::tr("Kolone"));
        grid->setFilterTexts(Tr::tr("(Sve)"), Tr::tr("(Ništa)"), Tr::tr("(prazno)"));
    }
}

} // namespace tarnwick
