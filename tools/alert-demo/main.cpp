// Raises one alert the way registration processing does, over another window, so that the alert
// window can be looked at on a real X display:
//   alert-demo [--quit-after <ms>]
// It keeps its settings in a scratch folder and never touches the user's own.

#include "monitor/EventClass.h"
#include "monitor/EventDecoding.h"
#include "monitor/EventReaction.h"
#include "monitor/NonIDEventNames.h"
#include "monitor/uAlertForm.h"
#include "platform/sound/WavePlayer.h"
#include "platform/store/RegistryStore.h"
#include "settings/FormStorage.h"
#include "settings/MainWindowValues.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// The demo stays silent: it says on the terminal what it would have played.
class SilentPlayer : public tarnwick::WavePlayer
{
public:
    void play(const QString &fileName) override { qInfo("would play %s", qPrintable(fileName)); }
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    QCommandLineOption quitAfter(QStringLiteral("quit-after"),
                                 QStringLiteral("Quit after <ms> milliseconds."),
                                 QStringLiteral("ms"));
    parser.addOption(quitAfter);
    parser.addHelpOption();
    parser.process(app);

    using namespace tarnwick;
    NonIDEventNames();

    QTemporaryDir scratch;
    RegistryStore store(scratch.filePath(QStringLiteral("Tarnwick.reg")));
    FormStorage settings(&store, QStringLiteral("fTarnwick\\"), nullptr);
    storedvalues::declare(settings);
    settings.writeValue(alertSwitchName(EventClass::Alarm), true);
    settings.writeValue(soundFileName(EventClass::Alarm),
                        QStringLiteral("/usr/share/sounds/alarm.wav"));

    // Some other program's window, over which the alert has to appear.
    QLabel other(QStringLiteral("Drugi program"));
    other.setObjectName(QStringLiteral("otherWindow"));
    other.setAlignment(Qt::AlignCenter);
    other.setStyleSheet(QStringLiteral("background: #2f4f6f; color: white; font-size: 28px;"));
    other.setGeometry(0, 0, 800, 600);
    other.show();

    TfAlert alert(&store);
    SilentPlayer player;

    QTimer::singleShot(500, &app, [&] {
        // A REG2 alarm input opened (code 174) at a terminal whose event is named "Magacin sever".
        TRegistration reg;
        reg.messageFormat = 2;
        reg.mediaId = QStringLiteral("00000000");
        reg.regDate = QStringLiteral("05.03.24");
        reg.regTime = QStringLiteral("14:07:09");
        reg.eventCode = QStringLiteral("AE");
        reg.terminalId = QStringLiteral("0A");
        LiveEvent event = decodeRegistration(reg);
        event.found.eventName = QStringLiteral("Magacin sever");
        event.classification = classifyEvent(event);
        reactToClass(event, settings, player, alert);
    });
    if (parser.isSet(quitAfter))
        QTimer::singleShot(parser.value(quitAfter).toInt(), &app, &QCoreApplication::quit);
    return app.exec();
}
