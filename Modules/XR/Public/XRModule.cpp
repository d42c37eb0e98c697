/*
 * Keeps one pointer to the integration in use, which starts at a do-nothing object and is never
 * null, so callers need no check.
 */
#include "Modules/XR/Public/XRModule.h"

namespace
{
    // Answers as a platform without VR integration classes.
    class NullVRIntegration : public IVRIntegration
    {
    public:
        int LoadVuforiaPlugin(void*, void*) override { return 0; }
        int LoadCardboardPlugin(void*, void*) override { return 0; }
        void SetCardboardTransitionViewEnabled(bool) override {}
        void NotifyCardboardEnableStatus(bool) override {}
    };

    NullVRIntegration s_NullVRIntegration;
    IVRIntegration* g_VRIntegration = &s_NullVRIntegration;
}

IVRIntegration& GetVRIntegration()
{
    return *g_VRIntegration;
}

// Only the address is kept, so the integration must outlive its use here.
void SetVRIntegration(IVRIntegration* integration)
{
    g_VRIntegration = integration != nullptr ? integration : &s_NullVRIntegration;
}
