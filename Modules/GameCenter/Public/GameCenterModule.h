// What the player hands the game services module: the engine's focus function. Screens of the
// services take the focus from the engine while they are up. Until the player installs its function
// a do-nothing one stands in.
#pragma once

namespace GameCenter
{
    typedef void (*ApplicationFocusFunction)(bool focused);
    // Null puts the do-nothing function back.
    void SetApplicationFocusFunction(ApplicationFocusFunction function);
    // Calls the installed function.
    void SetApplicationFocus(bool focused);
}
