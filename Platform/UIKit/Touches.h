// Fingers and hardware keys as the system delivers them: a finger's touch goes to the view under
// it in the key window and stays with that view until it ends; every event carries all touches on
// the screen. Keys go to the key window's root view. Main thread only.
#pragma once

#include "Platform/UIKit/View.h"

namespace plat
{
    namespace HardwareInput
    {
        // At most this many fingers are down at once.
        const int kMaxFingers = 256;

        // Window points. False when the finger is already down (or, for the others, not down), no
        // window is there to take it or kMaxFingers are down.
        bool TouchDown(int finger, const Point& location);
        bool TouchMove(int finger, const Point& location);
        bool TouchUp(int finger, const Point& location);
        bool TouchCancel(int finger);
        // Cancels every finger (the application resigns active).
        void CancelAllTouches();
        // Lets go of every finger without an event (the application has ended).
        void ForgetAllTouches();
        int GetTouchCount();
        // A key by its engine name ("space", "left shift").
        void Key(const char* name, bool down);
    }
}
