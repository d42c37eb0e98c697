/*
 * Calls optional VR plugin classes without linking to them: a class name and a selector are turned
 * into a function pointer, which is cast to the selector's type and called if it is not null. The
 * free functions do this work, and a static adapter offers them to the XR module once
 * InstallVRIntegrationFunctions has run.
 */
#include "PlatformDependent/iPhonePlayer/VRGlue.h"

#include "Modules/XR/Public/XRModule.h"
#include "Platform/UIKit/ClassRegistry.h"

namespace
{
    const char* const kCardboardClass = "LudexGoogleVRCardboardIntegration";
    const char* const kVuforiaClass = "LudexVuforiaVRIntegration";

    // A missing class and a missing selector both end as null, so callers need one check only.
    void* Method(const char* className, const char* selector)
    {
        return plat::RespondsToSelector(plat::ClassFromString(className), selector);
    }

    int LoadNamedPlugin(const char* className, void* first, void* second)
    {
        // The cast is unchecked: the typedef must match the implementation's real signature, or
        // the call is undefined. A result of 0 means either that the method is missing or that the
        // plugin answered false.
        if (void* method = Method(className, "loadPlugin:withName:"))
            return reinterpret_cast<VRLoadNamedPluginFunction>(method)(first, second) ? 1 : 0;
        return 0;
    }

    void CallWithBool(const char* className, const char* selector, bool value)
    {
        if (void* method = Method(className, selector))
            reinterpret_cast<VRBoolFunction>(method)(value);
    }
}

int LoadPluginByClassName(const char* className)
{
    void* method = Method(className, "loadPlugin");
    if (method == nullptr)
        return 0;
    // This function returns nothing, so the 1 below says that it was called, not that loading
    // succeeded.
    reinterpret_cast<VRLoadPluginFunction>(method)();
    return 1;
}

void NotifyCardboardVREnabled(bool enabled)
{
    CallWithBool(kCardboardClass, "onVRChangedEnableStatus:", enabled);
}

int LoadCardboardPlugin(void* first, void* second)
{
    return LoadNamedPlugin(kCardboardClass, first, second);
}

void SetCardboardTransitionViewEnabled(bool enabled)
{
    CallWithBool(kCardboardClass, "setEnableTransitionView:", enabled);
}

int LoadVuforiaPlugin(void* first, void* second)
{
    return LoadNamedPlugin(kVuforiaClass, first, second);
}

namespace
{
    // Adapts the free functions to the module's interface. The leading :: is needed where names
    // match; without it the member would call itself without end.
    class PlayerVRIntegration : public IVRIntegration
    {
    public:
        int LoadVuforiaPlugin(void* table, void* libraryName) override
        {
            return ::LoadVuforiaPlugin(table, libraryName);
        }
        int LoadCardboardPlugin(void* table, void* libraryName) override
        {
            return ::LoadCardboardPlugin(table, libraryName);
        }
        void SetCardboardTransitionViewEnabled(bool enabled) override { ::SetCardboardTransitionViewEnabled(enabled); }
        void NotifyCardboardEnableStatus(bool enabled) override { NotifyCardboardVREnabled(enabled); }
    } s_PlayerVRIntegration;
}

void InstallVRIntegrationFunctions()
{
    // The module is given a pointer, which stays valid because the adapter has static storage.
    SetVRIntegration(&s_PlayerVRIntegration);
}
