/* The yardstick of the live benchmark: the least a server must do with a registration frame.
 * Ten worker threads each accept a connection, resolve the peer's name, read the frame (six
 * tokens, then as many data bytes as the length token says, or up to the sender's close), split
 * the data part into its five fields, and close. Nothing is looked up, listed or shown.
 *
 *   anchor_server FRAMES
 *
 * Prints "port N" once listening (on 127.0.0.1, a free port), then, when FRAMES frames with five
 * fields have been read, "frames N seconds S" (from the first accept to the last frame) and ends. */
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

enum { workers = 10, maxData = 2048, maxHeader = 256 };

static int listening;
static long wanted;
static atomic_long frames;
static atomic_long firstNs;
static atomic_long lastNs;

static long nowNs(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000000L + t.tv_nsec;
}

/* Reads one frame from c; returns the number of data fields (0 when the frame is malformed). */
static int readFrame(int c)
{
    char buffer[maxHeader + maxData + 1];
    size_t have = 0, dataAt = 0;
    long length = -1;
    for (;;) {
        if (length >= 0 && have >= dataAt + (size_t)length)
            break;
        if (have == sizeof buffer - 1)
            break;
        const ssize_t n = recv(c, buffer + have, sizeof buffer - 1 - have, 0);
        if (n <= 0)
            break;
        have += (size_t)n;
        if (length < 0) {
            /* The six tokens, each ended by a space. */
            int spaces = 0;
            for (size_t i = 0; i < have; ++i) {
                if (buffer[i] != ' ')
                    continue;
                if (++spaces == 2)
                    length = strtol(buffer + i + 1, NULL, 10);
                if (spaces == 6) {
                    dataAt = i + 1;
                    break;
                }
            }
            if (spaces < 6)
                length = -1;
            else if (length < 1 || length > maxData + 1)
                return 0;
        }
    }
    if (length < 0 || have < dataAt + (size_t)length - 1)
        return 0;
    /* The data part without its terminating character, split at the commas. */
    char *data = buffer + dataAt;
    data[length - 1] = '\0';
    char *fields[5];
    int n = 0;
    for (char *p = data; n < 5;) {
        fields[n++] = p;
        char *comma = strchr(p, ',');
        if (!comma)
            break;
        *comma = '\0';
        p = comma + 1;
    }
    return fields[0] ? n : 0;
}

static void *work(void *unused)
{
    (void)unused;
    for (;;) {
        struct sockaddr_in peer;
        socklen_t size = sizeof peer;
        const int c = accept(listening, (struct sockaddr *)&peer, &size);
        if (c < 0)
            continue;
        long expected = 0;
        atomic_compare_exchange_strong(&firstNs, &expected, nowNs());
        char host[NI_MAXHOST];
        getnameinfo((struct sockaddr *)&peer, size, host, sizeof host, NULL, 0, 0);
        const int fields = readFrame(c);
        close(c);
        if (fields == 5) {
            atomic_store(&lastNs, nowNs());
            if (atomic_fetch_add(&frames, 1) + 1 == wanted) {
                printf("frames %ld seconds %.3f\n", wanted,
                       (double)(atomic_load(&lastNs) - atomic_load(&firstNs)) / 1e9);
                fflush(stdout);
                exit(0);
            }
        }
    }
    return NULL;
}

int main(int argc, char **argv)
{
    if (argc != 2 || (wanted = atol(argv[1])) <= 0) {
        fprintf(stderr, "usage: anchor_server FRAMES\n");
        return 2;
    }
    listening = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    setsockopt(listening, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    struct sockaddr_in a = {0};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    if (bind(listening, (struct sockaddr *)&a, sizeof a) != 0 || listen(listening, 128) != 0 ||
        getsockname(listening, (struct sockaddr *)&a, &size) != 0) {
        perror("anchor_server");
        return 1;
    }
    printf("port %d\n", ntohs(a.sin_port));
    fflush(stdout);
    pthread_t threads[workers];
    for (int i = 0; i < workers; ++i)
        pthread_create(&threads[i], NULL, work, NULL);
    for (int i = 0; i < workers; ++i)
        pthread_join(threads[i], NULL);
    return 0;
}
