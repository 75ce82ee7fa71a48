// The local socket through which a second start asks the running program for its window.
#include "platform/core/InstanceChannel.h"

#include <QFileInfo>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>
#include <thread>

using namespace tarnwick;

class TestInstanceChannel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void showRequestReachesTheRunningOne();
    void nobodyListening();
    void leftoverSocketIsReplaced();
    void otherTalkIsIgnored();
};

void TestInstanceChannel::showRequestReachesTheRunningOne()
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("t.sock"));
    InstanceChannel channel;
    QVERIFY(channel.listen(name));
    // A socket file in the folder given, for this user only: no network port anywhere.
    struct stat st = {};
    QCOMPARE(::stat(QFile::encodeName(name).constData(), &st), 0);
    QVERIFY(S_ISSOCK(st.st_mode));
    QCOMPARE(st.st_mode & 077, 0u);
    QSignalSpy shown(&channel, &InstanceChannel::showRequested);
    // The asking side blocks (a second start has no event loop); the answer comes on this one's.
    bool asked = false;
    std::thread second([&] { asked = InstanceChannel::askToShow(name, 5000); });
    QTRY_COMPARE(shown.size(), 1);
    second.join();
    QVERIFY(asked);
}

void TestInstanceChannel::nobodyListening()
{
    QTemporaryDir dir;
    QVERIFY(!InstanceChannel::askToShow(dir.filePath(QStringLiteral("none.sock")), 2000));
}

void TestInstanceChannel::leftoverSocketIsReplaced()
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("t.sock"));
    {
        // A program that died leaves its socket file behind.
        QFile leftover(name);
        QVERIFY(leftover.open(QIODevice::WriteOnly));
    }
    InstanceChannel channel;
    QVERIFY(channel.listen(name));
    QSignalSpy shown(&channel, &InstanceChannel::showRequested);
    std::thread second([&] { InstanceChannel::askToShow(name, 5000); });
    QTRY_COMPARE(shown.size(), 1);
    second.join();
}

void TestInstanceChannel::otherTalkIsIgnored()
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("t.sock"));
    InstanceChannel channel;
    QVERIFY(channel.listen(name));
    QSignalSpy shown(&channel, &InstanceChannel::showRequested);
    QLocalSocket other;
    other.connectToServer(name);
    QVERIFY(other.waitForConnected(2000));
    other.write("hello, please run this\n");
    QVERIFY(other.waitForBytesWritten(2000));
    // Dropped without a request; a real one afterwards still works.
    QTRY_COMPARE(other.state(), QLocalSocket::UnconnectedState);
    QCOMPARE(shown.size(), 0);
    std::thread second([&] { InstanceChannel::askToShow(name, 5000); });
    QTRY_COMPARE(shown.size(), 1);
    second.join();
}

QTEST_GUILESS_MAIN(TestInstanceChannel)
#include "tst_InstanceChannel.moc"
