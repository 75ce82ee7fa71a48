#pragma once

#include <chrono>

namespace tarnwick {

// The waits of the registration intake. They are the program's own; tests shorten them so that a
// run does not sit through them (one test keeps the real three seconds).
struct IntakeTiming
{
    // Between a QUIT frame's third token and the reading of its port.
    static std::chrono::milliseconds quitPause(); // 3000 ms
    // After every connection attempt of the subscription worker.
    static std::chrono::milliseconds connectRetry(); // 1000 ms
    // How long a connection may take to deliver its frame (a service its reply) before it is
    // given up; for a connection that sends nothing, how long it is held.
    static std::chrono::milliseconds readLimit(); // 30 s
    // How long a connection waits for the reverse lookup of its peer's name.
    static std::chrono::milliseconds nameLookupLimit(); // 1 s

    static void setQuitPause(std::chrono::milliseconds wait);
    static void setConnectRetry(std::chrono::milliseconds wait);
    static void setReadLimit(std::chrono::milliseconds wait);
    static void setNameLookupLimit(std::chrono::milliseconds wait);
    // Back to the program's values.
    static void reset();
};

} // namespace tarnwick
