// An in-process stand-in of the analytics kit: the dependency check completes with the status the
// kit holds (0, available, unless a test sets another), and the default application instance is
// made on first request.
#pragma once

#include "Game/Scripts/GameCommon.h"

namespace Game
{
    struct AnalyticsApp : System::Object
    {
        static inline Ref<AnalyticsApp> s_Default;
        // The status the next dependency check completes with, and the checks asked for.
        static inline int32_t NextStatus;
        static inline int32_t ChecksAsked;

        // Completes the check with its status through the callback.
        static void CheckAndFixDependenciesAsync(IntCallback* completed);
        // The kit's default instance; made (and the kit started) on first request.
        static AnalyticsApp* get_DefaultInstance();
        static bool IsStarted() { return s_Default.Get() != nullptr; }
        // Forgets the default instance and the status (tests).
        static void ResetKit();
    };
}
