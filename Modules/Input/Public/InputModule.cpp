/*
 * Keeps the single pointer through which device code reaches the input module, and a static
 * stand-by object whose answers are the failure values callers already handle: 0 for an ID, -1 for
 * a command, false for a queued event.
 */
#include "Modules/Input/Public/InputModule.h"

namespace
{
    // Answers as an absent module: nothing is registered or queued.
    class NullInputModule : public IInput
    {
    public:
        void Initialize() override {}
        void Shutdown() override {}
        double GetCurrentTime() override { return 0; }
        bool QueueEvent(InputEventHeader*) override { return false; }
        int64_t DeviceCommand(int32_t, uint32_t, void*, int32_t) override { return -1; }
        void DeviceConfigurationChanged(int32_t, double) override {}
        bool QueueValueEvent(uint32_t, int32_t, int32_t, double) override { return false; }
        void RemoveDevice(int32_t, double) override {}
        int32_t RegisterDevice(const InputDeviceDescription&, InputDeviceCallbacks*) override { return 0; }
        int32_t RegisterDevice(const char*, InputDeviceCallbacks*) override { return 0; }
        int32_t RegisterDeviceWithCapabilities(const InputDeviceDescription&, InputDeviceCallbacks*) override
        {
            return 0;
        }
    };

    NullInputModule s_NullInputModule;
    // Initialized with a constant address, so it is set before dynamic initializers run.
    IInput* g_InputModule = &s_NullInputModule;
}

IInput& GetInputModule()
{
    return *g_InputModule;
}

// Takes no ownership: the previous object is not deleted, and the new one must live until it is
// replaced.
void SetInputModule(IInput* module)
{
    g_InputModule = module != nullptr ? module : &s_NullInputModule;
}
