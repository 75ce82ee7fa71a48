/* The sender of the alarm path benchmark: REG2 frames at a steady rate, one TCP connection each,
 * of which a given share raise alarms. The other frames identify card holders of the demo
 * database at its doors' terminals. An alarm frame carries, in its card field, the moment it is
 * sent (microseconds since 1970, 16 hexadecimal digits, as tarnwick-testservice --stamp does), so
 * the receiver can tell how long its alarm took; it is, in turn, a card nobody holds (an unknown
 * person: a new alarm each time, as its card is new), a forced entry (code 96) or the alarm
 * input (AE), both repeats of the open alarm of their terminal after the first.
 *
 *   alarm_sender PORT COUNT RATE ALARM_PERCENT DEMO.db
 *
 * Prints "sent N alarms A refused R seconds S late L" at the end: L is how far behind its
 * schedule the sender fell at worst, in milliseconds. */
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sqlite3.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

static char (*cards)[16];
static int cardCount;
static int *terminals;
static int terminalCount;

static int load(const char *file)
{
    sqlite3 *db;
    if (sqlite3_open_v2(file, &db, SQLITE_OPEN_READONLY, NULL) != SQLITE_OK)
        return 0;
    sqlite3_stmt *st;
    int capacity = 1024;
    cards = malloc(sizeof *cards * (size_t)capacity);
    sqlite3_prepare_v2(db, "SELECT substr(substr(trim(IDNo), -10), 1, 8) FROM viewMediaIDActive",
                       -1, &st, NULL);
    while (sqlite3_step(st) == SQLITE_ROW) {
        if (cardCount == capacity)
            cards = realloc(cards, sizeof *cards * (size_t)(capacity *= 2));
        snprintf(cards[cardCount++], sizeof cards[0], "%s", sqlite3_column_text(st, 0));
    }
    sqlite3_finalize(st);
    capacity = 64;
    terminals = malloc(sizeof *terminals * (size_t)capacity);
    sqlite3_prepare_v2(db, "SELECT DISTINCT IDTerminala FROM tblDoorsDet", -1, &st, NULL);
    while (sqlite3_step(st) == SQLITE_ROW) {
        if (terminalCount == capacity)
            terminals = realloc(terminals, sizeof *terminals * (size_t)(capacity *= 2));
        terminals[terminalCount++] = sqlite3_column_int(st, 0);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return cardCount > 0 && terminalCount > 0;
}

static int64_t micros(clockid_t clock)
{
    struct timespec t;
    clock_gettime(clock, &t);
    return (int64_t)t.tv_sec * 1000000 + t.tv_nsec / 1000;
}

int main(int argc, char **argv)
{
    if (argc != 6) {
        fprintf(stderr, "usage: alarm_sender PORT COUNT RATE ALARM_PERCENT DEMO.db\n");
        return 2;
    }
    const int port = atoi(argv[1]);
    const long count = atol(argv[2]);
    const double rate = atof(argv[3]);
    const int percent = atoi(argv[4]);
    if (port <= 0 || count <= 0 || rate <= 0 || percent < 0 || percent > 100) {
        fprintf(stderr, "alarm_sender: bad arguments\n");
        return 2;
    }
    if (!load(argv[5])) {
        fprintf(stderr, "alarm_sender: no cards or terminals in %s\n", argv[5]);
        return 1;
    }
    struct sockaddr_in a = {0};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons((unsigned short)port);
    unsigned seed = 1;
    long sent = 0, alarms = 0, refused = 0;
    int64_t late = 0;
    const int64_t start = micros(CLOCK_MONOTONIC);
    for (long i = 0; i < count; ++i) {
        // Frame i leaves at its own moment of the schedule; a late one at once.
        const int64_t due = start + (int64_t)((double)i * 1e6 / rate);
        const int64_t now = micros(CLOCK_MONOTONIC);
        if (due > now) {
            struct timespec pause = {(time_t)((due - now) / 1000000),
                                     (long)((due - now) % 1000000) * 1000};
            nanosleep(&pause, NULL);
        } else if (now - due > late) {
            late = now - due;
        }
        const int alarm = rand_r(&seed) % 100 < percent;
        const int terminal = terminals[rand_r(&seed) % (unsigned)terminalCount];
        char card[24];
        const char *code = "01";
        if (alarm) {
            snprintf(card, sizeof card, "%016llX", (unsigned long long)micros(CLOCK_REALTIME));
            const int kind = rand_r(&seed) % 4;
            code = kind < 2 ? "01" : kind == 2 ? "96" : "AE";
        } else {
            snprintf(card, sizeof card, "%s", cards[rand_r(&seed) % (unsigned)cardCount]);
        }
        const time_t wall = time(NULL);
        struct tm local;
        localtime_r(&wall, &local);
        char data[128], frame[256];
        const int n = snprintf(data, sizeof data, "%s,%02d.%02d.%02d,%02d:%02d:%02d,%s,%X", card,
                               local.tm_mday, local.tm_mon + 1, local.tm_year % 100, local.tm_hour,
                               local.tm_min, local.tm_sec, code, terminal);
        const int size = snprintf(frame, sizeof frame, "A B %07d Prvk 1 REG2 %s.", n + 1, data);
        const int c = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (connect(c, (struct sockaddr *)&a, sizeof a) != 0) {
            ++refused;
            close(c);
            continue;
        }
        if (send(c, frame, (size_t)size, MSG_NOSIGNAL) == size) {
            ++sent;
            alarms += alarm;
        }
        close(c);
    }
    printf("sent %ld alarms %ld refused %ld seconds %.3f late %.1f\n", sent, alarms, refused,
           (double)(micros(CLOCK_MONOTONIC) - start) / 1e6, (double)late / 1000.0);
    return 0;
}
