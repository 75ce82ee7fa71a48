/*
 * Sets up the main window as at start-up inside the current process. It writes a settings file in
 * a temporary directory holding the database's connection string, a free port and the list size,
 * and gives the window a player that counts sounds. Message boxes and data-source prompts are
 * routed to hooks for the object's lifetime. start() shows the window and checks that it listens
 * on the stored port, and the destructor takes everything down in reverse.
 */
#include "bench/live/OperatorWindow.h"

#include "db/DataSourceLocator.h"
#include "intake/RegistrationListener.h"
#include "intake/RegistrationRing.h"
#include "platform/dialogs/MessageBoxes.h"
#include "platform/sound/WavePlayer.h"
#include "settings/MainWindowValues.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <cstdio>

namespace tarnwick::bench {

namespace {
// Counts each play and calls onPlay if set; sounds() and setOnSound rely on the window's player
// being this type.
class SilentPlayer : public WavePlayer
{
public:
    void play(const QString &) override
    {
        ++played;
        if (onPlay)
            onPlay();
    }
    int played = 0;
    std::function<void()> onPlay;
};
} // namespace

OperatorWindow::OperatorWindow(const QString &database, int maxListItems)
{
    m_store = std::make_unique<RegistryStore>(m_dir.filePath(QStringLiteral("Tarnwick.reg")));
    const QString key = QStringLiteral("fTarnwick");
    m_store->setValue(key, storedvalues::ConnectionString,
                      RegValue::string(QStringLiteral("Provider=SQLite;Data Source=") + database));
    {
        // A throwaway listener on port 0 serves only to find a free port; it is destroyed at the
        // end of this block so the window's own listener can open that port.
        RegistrationRing ring;
        RegistrationListener probe(ring, {});
        probe.open(0);
        m_port = probe.port();
    }
    m_store->setValue(key, storedvalues::LocalIPPort, RegValue::number(quint32(m_port)));
    m_store->setValue(key, storedvalues::MaxListItems, RegValue::number(quint32(maxListItems)));

    MessageBoxes::setInterceptor([this](const QString &caption, const QString &text, int) {
        // All boxes are counted, only the first five are printed.
        if (++m_boxes <= 5)
            std::fprintf(stderr, "box: %s: %s\n", qPrintable(caption), qPrintable(text));
    });
    // Every data-source prompt is answered with no value.
    TDataSourceLocator::setAnswerer([](const std::optional<QString> &) { return std::nullopt; });

    MainWindowServices services;
    services.player = std::make_unique<SilentPlayer>();
    m_window = std::make_unique<TfTarnwick>(m_store.get(), &m_language, std::move(services));
    m_alert = std::make_unique<TfAlert>(m_store.get());
    m_window->alarmSinks().addSink(m_alert.get());
}

OperatorWindow::~OperatorWindow()
{
    // The alert is unhooked and destroyed before the window, and the global hooks are cleared only
    // after both are gone.
    m_window->alarmSinks().removeSink(m_alert.get());
    m_alert.reset();
    m_window.reset();
    MessageBoxes::setInterceptor({});
    TDataSourceLocator::setAnswerer({});
}

bool OperatorWindow::start()
{
    QEventLoop loop;
    QObject::connect(m_window.get(), &TfTarnwick::firstShowDone, &loop, &QEventLoop::quit);
    m_window->showFirstTime();
    loop.exec();
    // Fails when the window listens elsewhere or has no live monitor.
    if (m_window->listenerPort() != m_port || !m_window->liveMonitor()) {
        std::fprintf(stderr, "the window does not listen on %d\n", m_port);
        return false;
    }
    return true;
}

int OperatorWindow::sounds() const
{
    return static_cast<SilentPlayer *>(m_window->player())->played;
}

void OperatorWindow::setOnSound(std::function<void()> onSound)
{
    static_cast<SilentPlayer *>(m_window->player())->onPlay = std::move(onSound);
}

QString parseDemoCommandLine(QCommandLineParser &parser,
                             std::initializer_list<NumberOption> options)
{
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("DEMO.db"), QStringLiteral("demo database"));
    for (const NumberOption &o : options)
        parser.addOption(QCommandLineOption(QString::fromLatin1(o.name),
                                            QString::fromLatin1(o.help), QStringLiteral("N"),
                                            QString::fromLatin1(o.defaultValue)));
    parser.process(*QCoreApplication::instance());
    if (parser.positionalArguments().size() != 1)
        parser.showHelp(2);
    return parser.positionalArguments().constFirst();
}

QString testServiceProgram()
{
    return QCoreApplication::applicationDirPath() +
           QStringLiteral("/../../tools/testservice/tarnwick-testservice");
}

} // namespace tarnwick::bench
