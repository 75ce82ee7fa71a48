#include "app/IntakeSetup.h"

#include "platform/store/RegistryStore.h"
#include "settings/FormStorage.h"
#include "settings/MainWindowValues.h"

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

} // namespace tarnwick
