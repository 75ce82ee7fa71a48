/*
 * Wires the supervision into a main window from a SupervisionContext. The constructor creates the
 * service and workstation watches, the hidden dock with its stored placement, the menu action and
 * the status bar indicator. It then follows the main connection: each opening reads the
 * installation's computers and opens the workstations' heartbeat, and each closing closes the
 * heartbeat. The stored silence limits are read again on a timer and when the settings action
 * fires. They reach the service watch only when their text has changed.
 */
#include "supervision/SupervisionSetup.h"

#include "db/ADOConnectionMSSQL.h"
#include "platform/catalogue/Translation.h"
#include "platform/core/Error.h"
#include "platform/core/Trace.h"
#include "resources/ResourcesInit.h"
#include "settings/DockPlacement.h"
#include "settings/FormStorage.h"
#include "settings/MainWindowValues.h"
#include "supervision/ServiceHealthLabel.h"
#include "supervision/ServiceWatch.h"
#include "supervision/ServicesPanel.h"
#include "supervision/WorkstationWatch.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QSqlError>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTimer>

namespace tarnwick {

Supervision::Supervision(SupervisionContext context)
    : QObject(context.window), m_context(std::move(context))
{
    QMainWindow *window = m_context.window;
    m_services = new ServiceWatch(m_context.alarms, m_context.workstation, this);
    // Without an intake hub, the service watch learns of services only through resolved names.
    if (m_context.intake)
        m_services->attach(*m_context.intake);
    m_workstations = new WorkstationWatch(m_context.alarms, m_context.workstation, this);
    // The limits as the settings dialog (or anything else) leaves them, at the check's pace.
    auto *limitsTimer = new QTimer(this);
    // At checkIntervalMs (5000 ms), a change in the stored limits reaches the watch within about
    // one check round.
    limitsTimer->setInterval(ServiceWatch::checkIntervalMs);
    connect(limitsTimer, &QTimer::timeout, this, &Supervision::readSilenceLimits);
    limitsTimer->start();

    m_panel = new ServicesPanel(m_services->supervisor(), m_workstations->supervisor(), window);
    window->addDockWidget(Qt::RightDockWidgetArea, m_panel);
    // The dock starts hidden; the action and the indicator show it.
    m_panel->hide();
    connect(m_workstations, &WorkstationWatch::noteChanged, m_panel,
            &ServicesPanel::setWorkstationNote);
    declarePlacement();

    m_actServices = new QAction(Tr::tr("Servisi"), window);
    m_actServices->setObjectName(QStringLiteral("actServices"));
    connect(m_actServices, &QAction::triggered, m_panel, &ServicesPanel::showAndFocus);
    window->addAction(m_actServices);
    if (QMenu *menu = m_context.viewMenu) {
        // Beside "Alarmi" when the console put it there, else at the top.
        const QList<QAction *> actions = menu->actions();
        // The first action is the default target, so without "actAlarms" the new action goes to
        // the top. In an empty menu value(0) is null, and insertAction then appends.
        QAction *before = actions.value(0);
        for (qsizetype i = 0; i < actions.size(); ++i) {
            // The action after "actAlarms" becomes the target. If "actAlarms" is last, value(i +
            // 1) is null and the action is appended right after it.
            if (actions[i]->objectName() == QLatin1String("actAlarms"))
                before = actions.value(i + 1);
        }
        menu->insertAction(before, m_actServices);
    }

    m_indicator = new ServiceHealthLabel({m_services->supervisor(), m_workstations->supervisor()},
                                         window->statusBar());
    window->statusBar()->addPermanentWidget(m_indicator);
    connect(m_indicator, &ServiceHealthLabel::clicked, m_panel, &ServicesPanel::showAndFocus);

    if (TADOConnectionMSSQL *conn = m_context.connMain) {
        connect(conn, &TADOConnectionMSSQL::opened, this, [this, conn] {
            readInstallationServices();
            m_workstations->openDatabase(conn->ConnectionString());
        });
        connect(conn, &TADOConnectionMSSQL::closed, m_workstations,
                &WorkstationWatch::closeDatabase);
        // The connection may already be open when the supervision is built, so the opened steps
        // run once here.
        if (conn->isOpen()) {
            readInstallationServices();
            m_workstations->openDatabase(conn->ConnectionString());
        }
    }
    // The settings dialog may have listed more services: read them once it has closed.
    if (auto *settings = window->findChild<QAction *>(QStringLiteral("actSettings"))) {
        // Both the limits and the installation's computers are read again whenever the settings
        // action is triggered.
        connect(settings, &QAction::triggered, this, [this] {
            readSilenceLimits();
            readInstallationServices();
        });
    }
}

Supervision::~Supervision() = default;

void Supervision::readSilenceLimits()
{
    const QString text = m_context.storForm->readValue(storedvalues::SilenceLimits).toString();
    // Comparing the raw text skips parsing and resetting the limits when nothing changed.
    if (text == m_limitsText)
        return;
    m_limitsText = text;
    m_services->setSilenceLimits(storedvalues::silenceLimits(text));
}

void Supervision::readInstallationServices()
{
    TADOConnectionMSSQL *conn = m_context.connMain;
    // With no connection, or a closed one, nothing is read and the watched services stay as they
    // were.
    if (!conn || !conn->isOpen())
        return;
    QStringList computers;
    try {
        QSqlQuery q(conn->database());
        if (!q.exec(sqlText(conn->dialect(), QStringLiteral("porvik_select"))))
            throw Error(providerMessage(q.lastError()));
        while (q.next()) {
            // Names are trimmed, empty ones are dropped, and each name is kept once, in the order
            // the query returns them.
            const QString name = q.value(0).toString().trimmed();
            if (!name.isEmpty() && !computers.contains(name))
                computers << name;
        }
    } catch (const std::exception &e) {
        // The services still show as they send; only the silent ones that never did are missed.
        trace(QStringLiteral("Nadzor: tblPorvik nije pročitan: %1").arg(messageOf(e)));
        return;
    }
    // The whole list goes to the resolver, names already watched included.
    m_services->addInstallationServices(computers);
}

void Supervision::declarePlacement()
{
    declareDockPlacement(*m_context.storForm, m_context.window, m_panel,
                         QStringLiteral("pnlServices"));
}

} // namespace tarnwick
