// Modal alerts with one default action. The player has no screen to show them on: an alert is
// written to the system log and answered by itself in the next run-loop pass, so nothing blocks.
#pragma once

namespace plat
{
    typedef void (*AlertActionHandler)(void* userData);
    void PresentAlert(const char* title, const char* message, const char* actionTitle, AlertActionHandler handler,
        void* userData);
}
