#include "app/IntakeSetup.h"

#include "app/uTarnwick.h"
#include "platform/catalogue/Translation.h"
#include "platform/dialogs/MessageBoxes.h"
#include "platform/store/RegistryStore.h"
#include "settings/FormStorage.h"
#include "settings/MainWindowValues.h"

#include <QLabel>
#include <QStatusBar>

namespace tarnwick {

namespace {
const QString windowKey = QStringLiteral("fTarnwick");

int inRange(const QVariant &value, int low, int high, int fallback)
{
    bool ok = false;
    const int n = value.toInt(&ok);
    return ok && n >= low && n <= high ? n : fallback;
}

// One reading for both sources: name -> value, null when missing.
template <typename Read> IntakeSettings settingsFrom(Read read)
{
    using namespace storedvalues;
    IntakeSettings s;
    s.port = inRange(read(LocalIPPort), 1, 65535, defaultLocalIPPort);
    s.limits.maxConnections =
        inRange(read(IntakeMaxConnections), 1, 65536, defaultIntakeMaxConnections);
    s.limits.maxPerAddress =
        inRange(read(IntakeMaxPerAddress), 1, 65536, defaultIntakeMaxPerAddress);
    s.readLimit =
        std::chrono::seconds(inRange(read(IntakeReadLimit), 1, 3600, defaultIntakeReadLimit));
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

QLabel *attachIntake(TfTarnwick &window, IntakeHub &hub,
                     std::function<void(const TRegistration &)> process)
{
    FormStorage *storage = window.storForm();
    hub.setLocalPort([storage] { return storage->readValue(storedvalues::LocalIPPort); });
    QObject::connect(
        &hub.worker(), &SubscriptionWorker::failed, &window,
        [](const QString &message) { ShowMessageBox(Tr::tr("Greška"), message, IconError); });
    auto *label = new QLabel(&window);
    label->setObjectName(QStringLiteral("lblListener"));
    label->setText(hub.status());
    window.statusBar()->addPermanentWidget(label);
    QObject::connect(&hub, &IntakeHub::statusChanged, label, &QLabel::setText);
    // A new port accepted in the settings dialog takes effect at once.
    QObject::connect(&window, &TfTarnwick::listenerPortChanged, &window,
                     &TfTarnwick::reopenListener);
    // Registrations are processed once the stored values are applied and the database was
    // attempted; those that arrived before wait in the ring in their order. A window closed at
    // that point (the operator gave up the database) processes none.
    QObject::connect(&window, &TfTarnwick::firstShowDone, &window,
                     [&window, &hub, storage, process = std::move(process)] {
                         if (!window.isVisible())
                             return;
                         hub.apply(intakeSettingsOf(*storage));
                         if (!hub.isListening())
                             window.reopenListener(
                                 storage->readValue(storedvalues::LocalIPPort).toInt());
                         hub.setProcessor(process);
                     });
    return label;
}

} // namespace tarnwick
