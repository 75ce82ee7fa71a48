/* The honest yardstick for the intake: a minimal server in plain C that does what the intake
 * must do for a frame and nothing more. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

struct anchor_server;

/* Listens on 127.0.0.1 (port 0: a free one) with `workers` threads, each: accept, resolve the
 * peer's name (getnameinfo), read one frame (six space-ended tokens, then length-1 data bytes,
 * or up to the sender's close), split the data part at commas, close. NULL on failure. */
struct anchor_server *anchor_start(int workers);
int anchor_port(const struct anchor_server *server);
/* Frames whose data part held at least five fields. */
long anchor_frames(const struct anchor_server *server);
void anchor_stop(struct anchor_server *server);

#ifdef __cplusplus
}
#endif
