/*
 * Runs a fixed pool of pthreads that share one non-blocking loopback listening socket; each worker
 * waits in poll on it and on an eventfd, accepts, resolves the peer name, reads one frame into a
 * stack buffer and closes. After each read, frame_fields decides whether the frame is complete and
 * how many comma-separated fields its data part has. serve counts the frame in the shared atomic
 * when it has at least five. anchor_stop writes the eventfd once, which stops every worker, and
 * joins them all before closing and freeing.
 */
#include "anchor_server.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdlib.h>
#include <string.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#define MAX_WORKERS 64
#define MAX_FRAME (6 * 65 + 2048 + 16)

struct anchor_server {
    int listen_fd;
    int wake_fd;
    int port;
    int workers;
    atomic_long frames;
    pthread_t threads[MAX_WORKERS];
};

/* Fields in the data part of a complete frame, or -1 while more bytes are needed. */
static int frame_fields(const char *buf, size_t len, int ended)
{
    size_t pos = 0;
    long length = 0;
    /* The third of six space-ended tokens is the decimal length; strtol stops at its space, so
       "0000026" gives 26. */
    for (int token = 1; token <= 6; ++token) {
        const char *space = memchr(buf + pos, ' ', len - pos);
        if (!space)
            return ended ? 0 : -1;
        if (token == 3)
            length = strtol(buf + pos, NULL, 10);
        pos = (size_t)(space - buf) + 1;
    }
    /* The length counts one byte beyond the data part, so 26 means 25 data bytes; the result is
       kept within 0..2048. */
    long want = length - 1;
    if (want < 0)
        want = 0;
    if (want > 2048)
        want = 2048;
    size_t have = len - pos;
    if (have < (size_t)want && !ended)
        return -1;
    if (have > (size_t)want)
        have = (size_t)want;
    /* Commas plus one, or 0 for an empty data part: "G7,05.03.24,14:07:09,15,3" holds four commas
       and so five fields. */
    int fields = have > 0 ? 1 : 0;
    for (size_t i = 0; i < have; ++i)
        if (buf[pos + i] == ',')
            ++fields;
    return fields;
}

static void serve(struct anchor_server *s, int fd, const struct sockaddr_in *peer)
{
    char host[NI_MAXHOST];
    getnameinfo((const struct sockaddr *)peer, sizeof *peer, host, sizeof host, NULL, 0,
                NI_NAMEREQD);
    char buf[MAX_FRAME];
    size_t len = 0;
    int fields = -1;
    /* A full buffer with the frame still incomplete ends the loop with fields at -1, which is not
       counted. */
    while (fields < 0 && len < sizeof buf) {
        ssize_t n = recv(fd, buf + len, sizeof buf - len, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            fields = frame_fields(buf, len, 1);
            break;
        }
        len += (size_t)n;
        fields = frame_fields(buf, len, 0);
    }
    if (fields >= 5)
        atomic_fetch_add(&s->frames, 1);
}

static void *worker(void *arg)
{
    struct anchor_server *s = arg;
    for (;;) {
        struct pollfd fds[2] = {{s->listen_fd, POLLIN, 0}, {s->wake_fd, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0 && errno != EINTR)
            return NULL;
        /* Nobody reads the eventfd, so after one write it stays readable and wakes every worker. */
        if (fds[1].revents)
            return NULL;
        struct sockaddr_in peer;
        socklen_t n = sizeof peer;
        int fd = accept4(s->listen_fd, (struct sockaddr *)&peer, &n, SOCK_CLOEXEC);
        if (fd < 0)
            continue; /* another worker took it */
        serve(s, fd, &peer);
        close(fd);
    }
}

struct anchor_server *anchor_start(int workers)
{
    if (workers < 1 || workers > MAX_WORKERS)
        return NULL;
    struct anchor_server *s = calloc(1, sizeof *s);
    if (!s)
        return NULL;
    s->workers = workers;
    s->listen_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    int on = 1;
    setsockopt(s->listen_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    struct sockaddr_in a;
    memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    if (bind(s->listen_fd, (struct sockaddr *)&a, sizeof a) != 0 || listen(s->listen_fd, 4096) != 0 ||
        getsockname(s->listen_fd, (struct sockaddr *)&a, &n) != 0) {
        close(s->listen_fd);
        free(s);
        return NULL;
    }
    s->port = ntohs(a.sin_port);
    s->wake_fd = eventfd(0, EFD_CLOEXEC);
    atomic_init(&s->frames, 0);
    for (int i = 0; i < workers; ++i)
        pthread_create(&s->threads[i], NULL, worker, s);
    return s;
}

int anchor_port(const struct anchor_server *s)
{
    return s->port;
}

long anchor_frames(const struct anchor_server *s)
{
    /* atomic_load takes a non-const pointer, hence the cast. */
    return atomic_load(&((struct anchor_server *)s)->frames);
}

void anchor_stop(struct anchor_server *s)
{
    unsigned long long one = 1;
    ssize_t w = write(s->wake_fd, &one, sizeof one);
    (void)w;
    for (int i = 0; i < s->workers; ++i)
        pthread_join(s->threads[i], NULL);
    close(s->listen_fd);
    close(s->wake_fd);
    free(s);
}
