// A workstation that journals alarms and then waits to be killed: the test kills it with
// SIGKILL and checks that a new run finds every alarm with its state.
#include "AlarmTestSupport.h"

#include "alarms/AlarmQueue.h"

#include <QCoreApplication>
#include <cstdio>

using namespace tarnwick;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4)
        return 2;
    test::TestSettings settings(args[3]);
    OperatorIdentity identity{QStringLiteral("Child"), QStringLiteral("child"),
                              QStringLiteral("WS-CHILD")};
    AlarmQueue queue(*settings.storage, identity, args[2]);
    queue.openDatabase(test::sqliteConnection(args[1]));
    if (queue.usesLocalJournal())
        return 3;
    queue.raiseAlarm(test::makeAlarm(QStringLiteral("ForcedEntry"), 150, 1, 0));
    queue.raiseAlarm(test::makeAlarm(QStringLiteral("DOTL"), 154, 2, 0));
    // The second one is acknowledged before the end.
    for (const AlarmEntry &e : queue.entries())
        if (e.alarm.eventClass == QLatin1String("DOTL"))
            queue.acknowledge({e.key()}, QStringLiteral("provereno"));
    std::printf("journaled\n");
    std::fflush(stdout);
    return app.exec();
}
