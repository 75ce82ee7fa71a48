#include "app/IntakeSetup.h"

#include "app/uTarnwick.h"
#include "db/ADOConnectionMSSQL.h"
#include "db/uDMMain.h"
#include "platform/store/RegistryStore.h"
#include "problems/ProblemsSetup.h"
#include "settings/FormStorage.h"
#include "settings/MainWindowValues.h"

#include <QLabel>
#include <QStatusBar>

namespace tarnwick {

namespace {
const QString windowKey = QStringLiteral("fTarnwick");

// One reading for both sources: name -> value, null when missing. Numbers are read as the
// window's storage reads them (a wrong type gives the default, a number out of range the nearest
// limit), so that the intake opened before the window agrees with it; the port is taken as
// stored, and the hub refuses one outside its range.
template <typename Read> IntakeSettings settingsFrom(Read read)
{
    using namespace storedvalues;
    const auto number = [&](const QString &name) { return usableNumber(name, read(name)); };
    IntakeSettings s;
    const QVariant port = read(LocalIPPort);
    s.port = port.typeId() == QMetaType::Int ? port.toInt() : defaultLocalIPPort;
    s.limits.maxConnections = number(IntakeMaxConnections);
    s.limits.maxPerAddress = number(IntakeMaxPerAddress);
    s.readLimit = std::chrono::seconds(number(IntakeReadLimit));
    s.allowedSenders = read(AllowedSenders).toString();
    s.listenAddress = read(ListenAddress).toString();
    return s;
}
} // namespace

IntakeSettings storedIntakeSettings(const RegistryStore &store)
{
    return settingsFrom([&](const QString &name) -> QVariant {
        const std::optional<RegValue> v = store.value(windowKey, name);
        if (!v)
            return {};
        if (v->isDWord())
            return int(qint32(v->dword));
        if (v->isString())
            return v->text;
        return {};
    });
}

IntakeSettings intakeSettingsOf(const FormStorage &values)
{
    return settingsFrom([&](const QString &name) { return values.readValue(name); });
}

std::unique_ptr<IntakeHub> openIntakeEarly(const RegistryStore &store)
{
    const IntakeSettings settings = storedIntakeSettings(store);
    auto hub = std::make_unique<IntakeHub>();
    const int port = settings.port;
    hub->setLocalPort([port] { return QVariant(port); }); // the window's values take over
    hub->apply(settings);
    hub->open(settings.port);
    return hub;
}

QLabel *wireIntake(TfTarnwick &window, IntakeHub &hub, ProblemsSetup &problems,
                   std::function<void(const TRegistration &)> process)
{
    FormStorage *storage = window.storForm();
    hub.setLocalPort([storage] { return storage->readValue(storedvalues::LocalIPPort); });
    problems.watchIntake(hub);

    auto *label = new QLabel(&window);
    label->setObjectName(QStringLiteral("lblListener"));
    // Why nothing is received, and what to do, can be long: the status bar shows its start and
    // the tooltip all of it, so that the window still fits a small screen.
    const auto showStatus = [label](const QString &status) {
        label->setText(label->fontMetrics().elidedText(status, Qt::ElideRight, 360));
        label->setToolTip(status);
    };
    showStatus(hub.status());
    window.statusBar()->addPermanentWidget(label);
    QObject::connect(&hub, &IntakeHub::statusChanged, label, showStatus);

    QObject::connect(&window, &TfTarnwick::listenerPortChanged, &hub,
                     [&hub](int port) { hub.open(port); });
    QObject::connect(&window, &TfTarnwick::settingsAccepted, &hub,
                     [&hub, storage] { hub.apply(intakeSettingsOf(*storage)); });
    // Registrations are processed once the stored values are applied and the database was
    // attempted; those that arrived before wait in the ring in their order. A window closed at
    // that point (the operator gave up the database) processes none.
    QObject::connect(&window, &TfTarnwick::firstShowDone, &hub,
                     [&window, &hub, &problems, storage, process = std::move(process)] {
                         if (!window.isVisible())
                             return;
                         hub.apply(intakeSettingsOf(*storage));
                         if (!hub.isListening())
                             hub.open(storage->readValue(storedvalues::LocalIPPort).toInt());
                         const auto databaseOpen = [&window] {
                             return window.dataModule() && window.dataModule()->connMain->isOpen();
                         };
                         hub.setProcessor(
                             [&problems, process, databaseOpen](const TRegistration &r) {
                                 problems.processRegistration(
                                     r, [&] { process(r); }, databaseOpen);
                             });
                     });
    return label;
}

} // namespace tarnwick
