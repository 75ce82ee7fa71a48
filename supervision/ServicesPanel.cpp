/*
 * Builds the "Servisi" dock: two read-only tables over ServiceListModel, one for the communication
 * services and one for the workstations, plus a hidden note line below them. The workstations'
 * table goes through a proxy that renames two headers. The models belong to the panel and the
 * views to the dock's body widget. setWorkstationNote shows the note only while its text is not
 * empty. showAndFocus brings the dock forward with the keyboard focus in the services' table.
 */
#include "supervision/ServicesPanel.h"

#include "intake/ServiceListModel.h"
#include "platform/catalogue/Translation.h"

#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>

namespace tarnwick {

namespace {

// The workstations' list speaks of workstations and beats, not of addresses and frames.
class WorkstationColumns : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    // Only the horizontal display headers of the address and last-frame columns are renamed. Every
    // other section, role and all cell data pass through unchanged.
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
            if (section == ServiceListModel::Address)
                return Tr::tr("Radna stanica");
            if (section == ServiceListModel::LastFrame)
                return Tr::tr("Poslednji signal");
        }
        return QIdentityProxyModel::headerData(section, orientation, role);
    }
};

// Setup shared by both tables: whole-row selection, no editing, no row numbers, columns sized to
// their contents and the last column stretched to the view's width.
QTableView *listView(const QString &name, QAbstractItemModel *model, QWidget *parent)
{
    auto *view = new QTableView(parent);
    view->setObjectName(name);
    view->setModel(model);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->verticalHeader()->hide();
    view->horizontalHeader()->setStretchLastSection(true);
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    return view;
}

} // namespace

ServicesPanel::ServicesPanel(ServiceSupervisor *services, ServiceSupervisor *workstations,
                             QWidget *parent)
    : QDockWidget(Tr::tr("Servisi"), parent)
{
    setObjectName(QStringLiteral("pnlServices"));
    // The dock can be closed, moved and floated; its object name set above is the one its stored
    // placement uses.
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                QDockWidget::DockWidgetFloatable);
    auto *body = new QWidget(this);
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(4, 4, 4, 4);

    auto *servicesModel = new ServiceListModel(services, this);
    m_services = listView(QStringLiteral("lstServices"), servicesModel, body);
    auto *servicesTitle = new QLabel(Tr::tr("Komunikacioni servisi"), body);
    layout->addWidget(servicesTitle);
    // Stretch factors 3 and 1 give the services' table three quarters of the spare height and the
    // workstations' table one quarter.
    layout->addWidget(m_services, 3);

    auto *workstationsModel = new WorkstationColumns(this);
    // The source model is the panel's child, not the proxy's, so both models are deleted with the
    // panel.
    workstationsModel->setSourceModel(new ServiceListModel(workstations, this));
    m_workstations = listView(QStringLiteral("lstWorkstations"), workstationsModel, body);
    // A workstation has no computer name apart from its own, nor subscriptions.
    for (int column : {int(ServiceListModel::Name), int(ServiceListModel::LastSubscription),
                       int(ServiceListModel::Answer)})
        m_workstations->setColumnHidden(column, true);
    layout->addWidget(new QLabel(Tr::tr("Radne stanice"), body));
    layout->addWidget(m_workstations, 1);
    m_note = new QLabel(body);
    m_note->setObjectName(QStringLiteral("lblWorkstationNote"));
    m_note->setWordWrap(true);
    m_note->setStyleSheet(QStringLiteral("color: #a05000"));
    // Stays hidden until setWorkstationNote receives a non-empty text.
    m_note->hide();
    layout->addWidget(m_note);
    setWidget(body);
}

void ServicesPanel::setWorkstationNote(const QString &note)
{
    m_note->setText(note);
    m_note->setVisible(!note.isEmpty());
}

void ServicesPanel::showAndFocus()
{
    show();
    raise();
    // Focus goes to the services' table rather than to the dock, so the arrow keys move through
    // its rows straight away.
    m_services->setFocus(Qt::ShortcutFocusReason);
}

} // namespace tarnwick
