#include "app/Startup.h"

#include "app/IntakeSetup.h"
#include "app/SettingsNotice.h"

#include "app/AlarmConsoleWiring.h"
#include "app/TarnwickApplication.h"
#include "app/VersionText.h"
#include "app/uTarnwick.h"
#include "db/ConnectionProbe.h"
#include "i18n/QtTexts.h"
#include "monitor/NonIDEventNames.h"
#include "monitor/uAlertForm.h"
#include "platform/catalogue/Translation.h"
#include "platform/core/Error.h"
#include "platform/core/InstanceChannel.h"
#include "platform/core/SingleInstanceLock.h"
#include "platform/core/Trace.h"
#include "platform/dialogs/MessageBoxes.h"
#include "platform/store/RegistryStore.h"

#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

namespace tarnwick {

QString pinRegionalFormats()
{
    const QByteArray all = qgetenv("LC_ALL");
    const QByteArray lang = qgetenv("LANG");
    if (all.isEmpty() && !lang.isEmpty()) {
        for (const char *category : {"LC_CTYPE", "LC_NUMERIC", "LC_TIME", "LC_COLLATE",
                                     "LC_MONETARY", "LC_PAPER", "LC_MEASUREMENT"}) {
            if (qgetenv(category).isEmpty())
                qputenv(category, lang);
        }
    }
    QByteArray time = all;
    if (time.isEmpty())
        time = qgetenv("LC_TIME");
    if (time.isEmpty())
        time = lang;
    return QString::fromLocal8Bit(time);
}

namespace {

void closeForLogoff(QPointer<TfTarnwick> window)
{
    // Modal boxes and dialogs go first, as a desktop logoff closes them, then the main window
    // closes the normal way and saves its settings.
    for (int guard = 0; guard < 32; ++guard) {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || modal == window)
            break;
        modal->close();
        if (QApplication::activeModalWidget() == modal)
            modal->hide();
    }
    QTimer::singleShot(0, qApp, [window] {
        if (window)
            window->close();
        else
            QCoreApplication::quit();
    });
}

// A second start asked for the window: it comes to the front as it was (maximised stays
// maximised), so that a click on the program's icon is never answered by nothing.
void bringToFront(QWidget *window)
{
    if (!window)
        return;
    if (window->isMinimized())
        window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window->show();
    window->raise();
    window->activateWindow();
    trace(QStringLiteral("Drugo pokretanje programa: prozor je doveden napred"));
}

} // namespace

int runTarnwick(int argc, char **argv)
{
    // Only the language is taken before the single-instance check: a second instance reads and
    // changes nothing, and the settings that count are read once this instance holds the lock,
    // so a start during another instance's shutdown sees what that instance saved.
    QString language = QStringLiteral("en");
    {
        RegistryStore early;
        early.load();
        if (const std::optional<RegValue> stored =
                early.value(QString(), QStringLiteral("Language"));
            stored && stored->isString() && !stored->text.isEmpty())
            language = stored->text;
    }

    // The controllers' event names are fixed before any translation starts.
    NonIDEventNames();

    const QString regional = pinRegionalFormats();
    qputenv("LANG", language.toLocal8Bit());
    i18n::start(language);
    // Translating a window must never break a grid column's link to its dataset field.
    i18n::ignoreProperty(QStringLiteral("GridColumn"), QStringLiteral("FieldName"));

    if (!SingleInstanceLock::acquire()) {
        // The running program brings its window to the front; this one changes nothing and ends.
        QCoreApplication asker(argc, argv);
        if (!InstanceChannel::askToShow())
            trace(QStringLiteral("Program već radi, ali se njegov prozor nije javio"));
        return 0;
    }

    RegistryStore store;
    const RegistryStore::LoadResult loaded = store.load();
    // Windows save as they close; the file is written once, at the end of the run.
    store.setDeferred(true);

    const QString version = fileVersion();

    TarnwickApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarnwick"));
    QApplication::setApplicationVersion(version);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/tarnwick.svg")));
    // The main window alone decides when the run ends (its close), not the last window on screen.
    QApplication::setQuitOnLastWindowClosed(false);
    QLocale::setDefault(regional.isEmpty() || regional == "C" || regional == "POSIX"
                            ? QLocale::c()
                            : QLocale(regional));

    // Registrations are received from this moment: no box below (catalogue warning, settings
    // notice, database prompt) may keep a restarted monitor deaf until someone answers it.
    std::unique_ptr<IntakeHub> intake = openIntakeEarly(store);

    // The end of the session is honoured from here on, a box open or not.
    bool sessionEnding = false;
    QPointer<TfTarnwick> guard;
    app.onTerminationRequest([&guard, &sessionEnding] {
        sessionEnding = true;
        closeForLogoff(guard);
    });

    i18n::installQtTexts(&app);
    // A catalogue the service refused: said once, now that a box can be shown.
    if (const QString warning = i18n::takeStartWarning(); !warning.isEmpty())
        ShowMessageBox(Tr::tr("Obaveštenje"), warning, IconInformation);

    const QString notice = keepDamagedSettingsAside(store, loaded);

    int result = 0;
    if (!sessionEnding) {
        MainWindowServices services = MainWindowServices::standard();
        services.intake = std::move(intake);
        auto window = std::make_unique<TfTarnwick>(&store, &language, std::move(services));
        auto alertWindow = std::make_unique<TfAlert>(&store);
        window->alarmSinks().addSink(alertWindow.get());
        guard = window.get();
        attachAlertWindow(*window, *alertWindow);

        // A second start asks, through the local socket, for this window at the front.
        InstanceChannel channel;
        channel.listen();
        QObject::connect(&channel, &InstanceChannel::showRequested, window.get(),
                         [w = window.get()] { bringToFront(w); });

        QTimer::singleShot(0, window.get(), [&] {
            // Told before anything else opens: the connection prompt would cover it.
            showSettingsNotice(notice);
            if (!sessionEnding)
                window->showFirstTime();
        });

        result = app.exec();

        window->alarmSinks().removeSink(alertWindow.get());
        alertWindow.reset();
        window.reset(); // stores what the window keeps until its destruction
    }
    intake.reset();
    store.setValue(QString(), QStringLiteral("Language"), RegValue::string(language));
    store.setDeferred(false);
    try {
        store.save();
    } catch (const Error &e) {
        const QString text = Tr::tr("Podešavanja nisu sačuvana: %1").arg(e.message());
        trace(text);
        // An operator who closed the window is there to read it; a session that is ending
        // must not be held up by a box nobody will answer.
        if (!sessionEnding)
            ShowMessageBox(Tr::tr("Greška"), text, IconError);
    }
    // A login abandoned at the end is still waiting for its server on a worker that cannot be
    // interrupted, and translates its outcome when it comes: the catalogue stays, as do the
    // database drivers, and the run ends without the static destructors. Checked once: no new
    // probe starts now that the window is gone.
    if (ConnectionProbe::inFlight() > 0) {
        std::fflush(nullptr);
        std::_Exit(result);
    }
    i18n::stop();
    return result;
}

} // namespace tarnwick
