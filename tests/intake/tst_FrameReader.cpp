/*
 * Tests the frame reader against a ByteSource that replays fixed bytes, plus the 30-character cut
 * of a subscription request. StringSource hands the bytes out in chunks of a chosen size. It
 * records how many receives were made and the largest one asked for. When its bytes run out it can
 * report a timeout, which mimics a read limit rather than a closed connection. Each frames row
 * pairs the input bytes with the expected registration fields; an empty list means the frame must
 * be abandoned. init installs a trace listener and cleanup removes it, so m_trace holds only the
 * lines of the current test.
 */
#include "intake/FrameReader.h"
#include "intake/SubscriptionRequest.h"
#include "platform/core/Trace.h"

#include <QtTest>

using namespace tarnwick;

namespace {
// Bytes in chunks of a given size, as separate receives; optionally the end is a read limit
// running out instead of the sender closing.
class StringSource : public ByteSource
{
public:
    // A chunk of 0 means each receive returns as much as is asked for. With stallAtEnd, running
    // out reports timedOut() instead of looking like a sender that closed.
    StringSource(QByteArray bytes, qsizetype chunk = 0, bool stallAtEnd = false)
        : m_bytes(std::move(bytes)), m_chunk(chunk), m_stall(stallAtEnd)
    {}
    qsizetype receive(char *buffer, qsizetype max) override
    {
        ++receives;
        maxAsked = std::max(maxAsked, max);
        // n is the smallest of the requested size, the bytes left, and the chunk if one is set.
        // For the 56-byte example with chunk 40 and a request of at least 40, the first call gives
        // 40, the second 16, and the third 0.
        const qsizetype n = std::min({max, m_bytes.size() - m_at, m_chunk ? m_chunk : max});
        // Running out returns 0 every time. The timeout flag is set only on this path, so
        // timedOut() is false while bytes remain.
        if (n <= 0) {
            m_timedOut = m_stall;
            return 0;
        }
        std::memcpy(buffer, m_bytes.constData() + m_at, size_t(n));
        m_at += n;
        return n;
    }
    bool timedOut() const override { return m_timedOut; }
    qsizetype consumed() const { return m_at; }
    // receives counts every call, including the ones that return 0. maxAsked is checked by
    // tokenReaderLooksAheadAtMost511.
    int receives = 0;
    qsizetype maxAsked = 0;

private:
    QByteArray m_bytes;
    qsizetype m_chunk;
    bool m_stall;
    bool m_timedOut = false;
    qsizetype m_at = 0;
};

// Six space-separated tokens, then the data part ending in '.'. Token 3, 0000032, is the data
// length: 31 characters plus the '.' makes 32 bytes, so the frame is 56 bytes in all.
const QByteArray example = "A B 0000032 Prvk 2 REG1 000000A6,05.03.24,14:07:09,15,3.";

// Orders the registration in the same way as the frames table, so one QStringList comparison
// checks a whole frame. sourceKind and messageFormat are compared as numbers.
QStringList fieldsOf(const TRegistration &r)
{
    return {QString::number(r.sourceKind),
            QString::number(r.messageFormat),
            r.comPort,
            r.mediaId,
            r.regDate,
            r.regTime,
            r.eventCode,
            r.terminalId};
}
} // namespace

class TestFrameReader : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void frames_data();
    void frames();
    void traceLines_data();
    void traceLines();
    void quitFrame();
    void quitGivenUpWhenClosing();
    void longLengthReadsAtMost2048();
    void tokenReaderLooksAheadAtMost511();
    void subscriptionRequestCutsTo30();

private:
    // Filled by the listener that init installs. It is cleared per test, so comparisons see only
    // that test's lines.
    QStringList m_trace;
};

void TestFrameReader::init()
{
    m_trace.clear();
    setTraceListener([this](const QString &line) { m_trace << line; });
}

void TestFrameReader::cleanup()
{
    setTraceListener({});
}

void TestFrameReader::frames_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("chunk");          // bytes per receive, 0: as much as asked
    QTest::addColumn<bool>("stall");         // the end is a read limit running out
    QTest::addColumn<QStringList>("fields"); // empty: abandoned

    // Per the table, Prvk gives source kind 1, REG1 gives format 1, and token 5 becomes comPort.
    // The five comma-separated data fields follow.
    const QStringList exampleFields = {"1",        "1",        "2",  "000000A6",
                                       "05.03.24", "14:07:09", "15", "3"};
    QTest::newRow("example") << example << 0 << false << exampleFields;
    QTest::newRow("split every byte") << example << 1 << false << exampleFields;
    QTest::newRow("split in two segments") << example << 40 << false << exampleFields;
    QTest::newRow("REG3 and unknown source")
        << QByteArray("A B 0000032 Xyzw 2 REG3 000000A6,05.03.24,14:07:09,15,3.") << 0 << false
        << QStringList{"0", "0", "2", "000000A6", "05.03.24", "14:07:09", "15", "3"};
    QTest::newRow("Dvnt REG2") << QByteArray("x y 33 Dvnt 7 REG2 12345678,01.01.25,00:00:00,8A,1F.")
                               << 0 << false
                               << QStringList{"2",        "2",        "7",  "12345678",
                                              "01.01.25", "00:00:00", "8A", "1F"};
    // Only four fields come before the final comma, one short of the five required.
    QTest::newRow("1,2,3,4, abandoned")
        << QByteArray("A B 9 Prvk 1 REG1 1,2,3,4,.") << 0 << false << QStringList{};
    // An empty field is kept as an empty string and still counts toward the five.
    QTest::newRow("1,,3,4,5 second empty")
        << QByteArray("A B 0000009 Prvk 1 REG1 1,,3,4,5.") << 0 << false
        << QStringList{"1", "1", "1", "1", "", "3", "4", "5"};
    // Fields beyond the fifth are ignored, so the registration matches the first five.
    QTest::newRow("seven fields") << QByteArray("A B 14 Prvk 1 REG1 1,2,3,4,5,6,7.") << 0 << false
                                  << QStringList{"1", "1", "1", "1", "2", "3", "4", "5"};
    QTest::newRow("1,2,3,4,5, final comma")
        << QByteArray("A B 11 Prvk 1 REG1 1,2,3,4,5,.") << 0 << false
        << QStringList{"1", "1", "1", "1", "2", "3", "4", "5"};
    // Only upper-case QUIT is recognised; here token 3 is neither QUIT nor a number.
    QTest::newRow("lower-case quit")
        << QByteArray("A B quit 15027.") << 0 << false << QStringList{};
    // Two spaces yield an empty token 2, so token 3 is "B", which is not a length.
    QTest::newRow("two spaces: token 3 is B")
        << QByteArray("A  B 0000032 Prvk 2 REG1 000000A6,05.03.24,14:07:09,15,3.") << 0 << false
        << QStringList{};
    // The empty token takes the place of the missing "B", so tokens 3 to 6 line up as in the
    // example.
    QTest::newRow("two spaces: every token shifted")
        << QByteArray("A  0000032 Prvk 2 REG1 000000A6,05.03.24,14:07:09,15,3.") << 0 << false
        << exampleFields;
    QTest::newRow("empty connection") << QByteArray() << 0 << false << QStringList{};
    QTest::newRow("length 1") << QByteArray("A B 1 Prvk 2 REG1 .") << 0 << false << QStringList{};
    QTest::newRow("negative length")
        << QByteArray("A B -32 Prvk 2 REG1 000000A6,05.03.24,14:07:09,15,3.") << 0 << false
        << QStringList{};
    QTest::newRow("length not a number")
        << QByteArray("A B 32x Prvk 2 REG1 000000A6,05.03.24,14:07:09,15,3.") << 0 << false
        << QStringList{};
    // The explicit size 31 keeps the embedded zero byte. The data then ends at "1,2,3,4", which is
    // four fields.
    QTest::newRow("zero byte ends the data")
        << QByteArray("A B 12 Prvk 2 REG1 1,2,3,4\0,5.", 31) << 0 << false << QStringList{};
    // The length promises 40 but only 31 bytes follow before the sender closes. What arrived holds
    // five fields, so it is taken.
    QTest::newRow("short data part: what arrived")
        << QByteArray("A B 0000040 Prvk 2 REG1 000000A6,05.03.24,14:07:09,15,3") << 0 << false
        << exampleFields;
    // A length that overstates the data, from a sender that keeps the connection open: at the
    // read limit what arrived is taken when it holds the five fields.
    QTest::newRow("sender stalls in the data part")
        << QByteArray("A B 0000040 Prvk 2 REG1 000000A6,05.03.24,14:07:09,15,3") << 0 << true
        << exampleFields;
    QTest::newRow("sender stalls before the fifth field")
        << QByteArray("A B 0000040 Prvk 2 REG1 000000A6,05.03.24,14:07:09,15") << 0 << true
        << QStringList{};
    // The connection closes before token 3 is complete.
    QTest::newRow("ends inside token 3") << QByteArray("A B 00000") << 0 << false << QStringList{};
}

void TestFrameReader::frames()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, chunk);
    QFETCH(bool, stall);
    QFETCH(QStringList, fields);
    StringSource source(bytes, chunk, stall);
    const Frame frame = readFrame(source);
    // For abandoned rows only the kind is checked.
    if (fields.isEmpty()) {
        QCOMPARE(frame.kind, Frame::Kind::Abandoned);
        return;
    }
    QCOMPARE(frame.kind, Frame::Kind::Registration);
    QCOMPARE(fieldsOf(frame.registration), fields);
    // readFrame sees only the byte source, and these fields are expected to stay empty from it.
    QVERIFY(frame.registration.remoteComputerName.isEmpty());
    QVERIFY(frame.registration.remoteComputerIp.isEmpty());
}

void TestFrameReader::traceLines_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("lines");
    // Each token is traced as "serv: " plus its text. The length token also carries a note, and
    // the data part is traced without its '.'.
    QTest::newRow("example") << example
                             << QStringList{"serv: A",
                                            "serv: B",
                                            QString::fromUtf8("serv: 0000032 (dužina podataka)"),
                                            "serv: Prvk",
                                            "serv: 2",
                                            "serv: REG1",
                                            "serv: 000000A6,05.03.24,14:07:09,15,3"};
    // Even with no bytes, tokens 1 and 2 are traced, as empty.
    QTest::newRow("empty connection") << QByteArray() << QStringList{"serv: ", "serv: "};
    // A QUIT frame traces only the first two tokens.
    QTest::newRow("quit") << QByteArray("A B QUIT 15027.") << QStringList{"serv: A", "serv: B"};
    // An abandoned frame still traces every token it read.
    QTest::newRow("too few fields")
        << QByteArray("A B 9 Prvk 1 REG1 1,2,3,4,.")
        << QStringList{"serv: A",       "serv: B", QString::fromUtf8("serv: 9 (dužina podataka)"),
                       "serv: Prvk",    "serv: 1", "serv: REG1",
                       "serv: 1,2,3,4,"};
}

void TestFrameReader::traceLines()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, lines);
    StringSource source(bytes);
    // The pause callback returns true, which lets the read go on.
    readFrame(source, [] { return true; });
    QCOMPARE(m_trace, lines);
}

void TestFrameReader::quitFrame()
{
    // Bytes after the '.' belong to no frame.
    StringSource source("A B QUIT 15027.trailing");
    int pauses = 0;
    qsizetype consumedAtPause = -1;
    // The callback records how much was consumed when it is called, which shows the QUIT tokens
    // were read first.
    const Frame frame = readFrame(source, [&] {
        ++pauses;
        consumedAtPause = source.consumed();
        return true;
    });
    QCOMPARE(frame.kind, Frame::Kind::Quit);
    QCOMPARE(frame.quitPort, QStringLiteral("15027"));
    QCOMPARE(pauses, 1);
    QVERIFY(consumedAtPause > 0);
}

void TestFrameReader::quitGivenUpWhenClosing()
{
    StringSource source("A B QUIT 15027.");
    // A pause callback that returns false turns a QUIT into Abandoned.
    const Frame frame = readFrame(source, [] { return false; });
    QCOMPARE(frame.kind, Frame::Kind::Abandoned);
}

void TestFrameReader::longLengthReadsAtMost2048()
{
    // The data part announces 5000 bytes and 3000 arrive: 2048 are read, the rest is left.
    QByteArray data = "1,2,3,4,";
    // Pads the data part to 3000 bytes: 8 for the four fields, then 2992 'x'.
    data += QByteArray(3000 - data.size(), 'x');
    // The length 5001 is 5000 bytes of data plus the '.', far more than the 2048 read.
    const QByteArray head = "A B 5001 Prvk 2 REG1 ";
    StringSource source(head + data + ".");
    const Frame frame = readFrame(source);
    QCOMPARE(frame.kind, Frame::Kind::Registration);
    // Of the 2048 bytes read, 8 go to "1,2,3,4,", so the fifth field is 2040 'x'.
    QCOMPARE(frame.registration.terminalId, QString(2048 - 8, u'x'));
    // The trace carries the first 200 characters of a token only.
    QCOMPARE(m_trace.last(), QStringLiteral("serv: ") + QString::fromLatin1(data.left(200)));
    // The unread rest stays in the source, so less than everything sent is consumed.
    QVERIFY(source.consumed() < head.size() + data.size());
}

void TestFrameReader::tokenReaderLooksAheadAtMost511()
{
    // A first token of 2000 bytes is read whole, 511 bytes at a time at most.
    const QByteArray longToken(2000, 'k');
    StringSource source(longToken + " rest");
    TokenReader reader(source);
    QCOMPARE(reader.readToken(' '), longToken);
    QCOMPARE(reader.readToken(' '), QByteArray("rest"));
    // No single receive asked for more than 511 bytes, even for a 2000-byte token.
    QCOMPARE(source.maxAsked, 511);
    QCOMPARE(reader.readToken(' '), QByteArray()); // at the end: empty
}

void TestFrameReader::subscriptionRequestCutsTo30()
{
    const QString longName = QStringLiteral("racunar-sa-vrlo-dugim-imenom.firma.example.com");
    const SubscriptionRequest r = makeSubscriptionRequest(
        longName, QStringLiteral("10.0.0.7"), QStringLiteral("1502712345678901234567890123456789"));
    // The host is cut to its first 30 characters.
    QCOMPARE(r.serviceHost, longName.left(30));
    QCOMPARE(r.serviceHost.size(), 30);
    // The 34-character port keeps its first 30 characters.
    QCOMPARE(r.servicePort, QStringLiteral("150271234567890123456789012345"));
    QCOMPARE(r.commandToken, QStringLiteral("4"));
    QCOMPARE(r.serviceAddress, QStringLiteral("10.0.0.7"));
}

QTEST_GUILESS_MAIN(TestFrameReader)
#include "tst_FrameReader.moc"
