// The game's UTC clock: the wall clock, or the source a test sets.
#pragma once

#include <cstdint>

namespace Game::GameClock
{
    // Seconds since 1970-01-01 00:00 UTC.
    int64_t UtcNowSeconds();
    // Null restores the wall clock.
    void SetSource(int64_t (*source)());
}
