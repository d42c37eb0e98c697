/*
 * Logs an alert and posts its handler to the main run loop, so the handler runs after PresentAlert
 * returns, not inside it.
 */
#include "Platform/UIKit/Alert.h"

#include "Platform/UIKit/Output.h"
#include "Platform/UIKit/RunLoop.h"

namespace plat
{
    void PresentAlert(const char* title, const char* message, const char* actionTitle, AlertActionHandler handler,
        void* userData)
    {
        Log("Alert \"%s\": %s [%s: answered]", title ? title : "", message ? message : "",
            actionTitle ? actionTitle : "");
        if (handler != nullptr)
            RunLoop::Main().Post(handler, userData);
    }
}
