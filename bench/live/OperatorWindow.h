#pragma once

// The program as an operator runs it, inside a benchmark's or a test's own process: a settings
// file of its own with the database, a free port as LocalIPPort and the list size; the main
// window TfTarnwick and the alert window created as at start-up and shown on the offscreen
// platform, with their real listener, ring and live monitor. Sounds are counted instead of
// played, error boxes are counted instead of shown.

#include "app/uTarnwick.h"
#include "monitor/uAlertForm.h"
#include "platform/store/RegistryStore.h"

#include <QCommandLineParser>
#include <QTemporaryDir>

#include <functional>
#include <initializer_list>
#include <memory>

namespace tarnwick::bench {

class OperatorWindow
{
public:
    OperatorWindow(const QString &database, int maxListItems);
    ~OperatorWindow();
    OperatorWindow(const OperatorWindow &) = delete;
    OperatorWindow &operator=(const OperatorWindow &) = delete;

    // Shows the window for the first time and waits until it is done; false (with a message on
    // stderr) when it does not listen on the stored port afterwards.
    bool start();

    TfTarnwick &window() { return *m_window; }
    // The settings file: values written before start() are the stored ones the window reads.
    RegistryStore &store() { return *m_store; }
    int port() const { return m_port; }
    int boxes() const { return m_boxes; }
    int sounds() const;
    // Called at each sound the window plays (instead of playing it).
    void setOnSound(std::function<void()> onSound);

private:
    QTemporaryDir m_dir;
    std::unique_ptr<RegistryStore> m_store;
    QString m_language = QStringLiteral("sr");
    int m_port = 0;
    int m_boxes = 0;
    std::unique_ptr<TfTarnwick> m_window;
    std::unique_ptr<TfAlert> m_alert;
};

// The command line of a benchmark on a demo database: DEMO.db, and options that take a number
// each, given as name, help and default. Without exactly one database it shows the help and
// exits with 2. Returns the database.
struct NumberOption
{
    const char *name;
    const char *help;
    const char *defaultValue;
};
QString parseDemoCommandLine(QCommandLineParser &parser,
                             std::initializer_list<NumberOption> options);

// tarnwick-testservice as built beside the benchmarks.
QString testServiceProgram();

} // namespace tarnwick::bench
