/* The sender of the live benchmark: one TCP connection per well-formed REG1 frame, from SENDERS
 * threads at once, as fast as the receiver takes them. Nine frames in ten carry a card in force
 * of the demo database at one of its door assignments, the tenth a card that nobody holds.
 *
 *   anchor_sender PORT COUNT SENDERS DEMO.db
 *
 * Prints "sent N refused R seconds S" at the end. */
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sqlite3.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

/* A door assignment read from tblDoorsDet: the terminal and its code, sent as the last two data
   fields. */
typedef struct
{
    int terminal;
    int code;
} Door;

/* Loaded once before the threads start and only read by them; cards are 16-byte slots, grown by
   doubling like doors. */
static char (*cards)[16];
static int cardCount;
static Door *doors;
static int doorCount;
static int port;
static atomic_long sent;
static atomic_long refused;

/* Returns nonzero only when the database opened and both lists came out non-empty. */
static int load(const char *file)
{
    sqlite3 *db;
    if (sqlite3_open_v2(file, &db, SQLITE_OPEN_READONLY, NULL) != SQLITE_OK)
        return 0;
    sqlite3_stmt *st;
    int capacity = 1024;
    cards = malloc(sizeof *cards * (size_t)capacity);
    /* Trims the number, keeps its last ten characters and the first eight of those: "AB12345678XY"
       gives "12345678". */
    sqlite3_prepare_v2(db,
                       "SELECT substr(substr(trim(IDNo), -10), 1, 8) FROM viewMediaIDActive",
                       -1, &st, NULL);
    while (sqlite3_step(st) == SQLITE_ROW) {
        if (cardCount == capacity)
            cards = realloc(cards, sizeof *cards * (size_t)(capacity *= 2));
        snprintf(cards[cardCount++], sizeof cards[0], "%s", sqlite3_column_text(st, 0));
    }
    sqlite3_finalize(st);
    capacity = 64;
    doors = malloc(sizeof *doors * (size_t)capacity);
    sqlite3_prepare_v2(db, "SELECT DISTINCT IDTerminala, IDHACT FROM tblDoorsDet WHERE IDHACT <> 15",
                       -1, &st, NULL);
    while (sqlite3_step(st) == SQLITE_ROW) {
        if (doorCount == capacity)
            doors = realloc(doors, sizeof *doors * (size_t)(capacity *= 2));
        doors[doorCount].terminal = sqlite3_column_int(st, 0);
        doors[doorCount++].code = sqlite3_column_int(st, 1);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return cardCount > 0 && doorCount > 0;
}

static void *send_frames(void *arg)
{
    /* The thread's share of frames, passed through the pointer argument. */
    const long count = (long)arg;
    /* Mixing a stack address into the seed gives each thread its own random sequence. */
    unsigned seed = (unsigned)(uintptr_t)&count ^ (unsigned)time(NULL);
    struct sockaddr_in a = {0};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons((unsigned short)port);
    /* The date and time are taken once, so every frame from one thread carries the same stamp. */
    const time_t now = time(NULL);
    struct tm local;
    localtime_r(&now, &local);
    for (long i = 0; i < count; ++i) {
        char card[16];
        if (rand_r(&seed) % 10 == 0)
            snprintf(card, sizeof card, "U%07d", rand_r(&seed) % 10000000);
        else
            memcpy(card, cards[rand_r(&seed) % (unsigned)cardCount], sizeof card);
        const Door *d = &doors[rand_r(&seed) % (unsigned)doorCount];
        char data[128], frame[256];
        /* For card 12345678, code 3 and terminal 12 the data part is 31 bytes, so the length token
           reads "0000032", counting the closing dot. */
        const int n = snprintf(data, sizeof data, "%s,%02d.%02d.%02d,%02d:%02d:%02d,%d,%d", card,
                               local.tm_mday, local.tm_mon + 1, local.tm_year % 100,
                               local.tm_hour, local.tm_min, local.tm_sec, d->code, d->terminal);
        const int size = snprintf(frame, sizeof frame, "A B %07d Prvk 1 REG1 %s.", n + 1, data);
        const int c = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        /* A failed connect counts as refused; a short send counts as neither. */
        if (connect(c, (struct sockaddr *)&a, sizeof a) != 0) {
            atomic_fetch_add(&refused, 1);
            close(c);
            continue;
        }
        if (send(c, frame, (size_t)size, MSG_NOSIGNAL) == size)
            atomic_fetch_add(&sent, 1);
        close(c);
    }
    return NULL;
}

int main(int argc, char **argv)
{
    if (argc != 5) {
        fprintf(stderr, "usage: anchor_sender PORT COUNT SENDERS DEMO.db\n");
        return 2;
    }
    port = atoi(argv[1]);
    const long count = atol(argv[2]);
    int senders = atoi(argv[3]);
    /* Fewer than one sender becomes one. */
    if (senders < 1)
        senders = 1;
    if (!load(argv[4])) {
        fprintf(stderr, "anchor_sender: no cards or door assignments in %s\n", argv[4]);
        return 1;
    }
    struct timespec t0, t1;
    /* Timing starts after loading, so it covers only the sending. */
    clock_gettime(CLOCK_MONOTONIC, &t0);
    pthread_t threads[64];
    /* At most 64 threads, the size of the array. */
    if (senders > 64)
        senders = 64;
    /* Frames are split as evenly as possible: 10 over 4 threads gives 3, 3, 2, 2. */
    for (int i = 0; i < senders; ++i)
        pthread_create(&threads[i], NULL, send_frames,
                       (void *)(count / senders + (i < count % senders ? 1 : 0)));
    for (int i = 0; i < senders; ++i)
        pthread_join(threads[i], NULL);
    clock_gettime(CLOCK_MONOTONIC, &t1);
    /* Seconds are monotonic time from before the first thread starts to the last join. */
    printf("sent %ld refused %ld seconds %.3f\n", atomic_load(&sent), atomic_load(&refused),
           (double)(t1.tv_sec - t0.tv_sec) + (double)(t1.tv_nsec - t0.tv_nsec) / 1e9);
    return 0;
}
