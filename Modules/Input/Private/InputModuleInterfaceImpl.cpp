/*
 * Connects the input system to the engine: an adapter object exposes it through the IInput
 * interface, and three player-loop entries drive its updates. Initialization publishes the
 * adapter, fills the loop slots and ties the two regular steps to a shared word that tells whether
 * an update may run. Cleanup undoes the publishing and the slots, but the scripting and time-reset
 * callbacks stay registered. The static flags remember that, so the module can be initialized
 * again.
 */
#include "Modules/Input/Private/InputSystem.h"
#include "Modules/Input/Public/InputModule.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Modules/ModuleRegistry.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Profiler/ProfilerManager.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"

namespace
{
    // Stateless adapter: calls are forwarded to the InputSystem functions, so deleting and
    // recreating it loses no input state.
    class InputModuleInterfaceImpl : public IInput
    {
    public:
        void Initialize() override { InputSystem::Initialize(); }
        void Shutdown() override { InputSystem::Shutdown(); }
        double GetCurrentTime() override { return InputSystem::GetCurrentTime(); }
        bool QueueEvent(InputEventHeader* event) override { return InputSystem::QueueEvent(event); }
        int64_t DeviceCommand(int32_t deviceId, uint32_t code, void* buffer, int32_t bufferSize) override
        {
            return InputSystem::DeviceCommand(deviceId, code, buffer, bufferSize);
        }
        void DeviceConfigurationChanged(int32_t deviceId, double time) override
        {
            InputSystem::QueueDeviceEvent(kInputEventDeviceConfig, deviceId, time);
        }
        bool QueueValueEvent(uint32_t type, int32_t deviceId, int32_t value, double time) override
        {
            return InputSystem::QueueValueEvent(type, deviceId, value, time);
        }
        void RemoveDevice(int32_t deviceId, double time) override { InputSystem::RemoveDevice(deviceId, time); }
        int32_t RegisterDevice(const InputDeviceDescription& description, InputDeviceCallbacks* callbacks) override
        {
            // The description is turned into JSON first, so the overloads end in the same
            // InputSystem call. The false leaves out what RegisterDeviceWithCapabilities asks for
            // with true.
            return InputSystem::RegisterDevice(InputSystem::WriteDeviceDescriptionJSON(description, false), callbacks);
        }
        int32_t RegisterDevice(const char* descriptionJSON, InputDeviceCallbacks* callbacks) override
        {
            // A null description becomes an empty string, because building a string from a null
            // pointer is not valid.
            return InputSystem::RegisterDevice(core::string(descriptionJSON ? descriptionJSON : ""), callbacks);
        }
        int32_t RegisterDeviceWithCapabilities(const InputDeviceDescription& description,
            InputDeviceCallbacks* callbacks) override
        {
            return InputSystem::RegisterDevice(InputSystem::WriteDeviceDescriptionJSON(description, true), callbacks);
        }
    };

    // Doubles as the installed flag: non-null from initialization to cleanup, and owned here.
    InputModuleInterfaceImpl* s_InputModule = nullptr;
    // This flag and the next are not cleared by cleanup, as the callbacks are not unregistered
    // there. Clearing them would register the same callbacks twice on the next initialization.
    bool s_InputTimeResetRegistered = false;
    bool s_InputScriptingRefreshRegistered = false;
    // Stays -1.0 until the first time reset is recorded, and keeps its last value across cleanup.
    double s_InputLastTimeReset = -1.0;

    void InputUpdateDynamic()
    {
        InputSystem::Update(kInputUpdateDynamic);
    }
    void InputUpdateFixed()
    {
        InputSystem::Update(kInputUpdateFixed);
    }
    // Hook slots carry no word: the hook reads the steps' word itself (kept current by the
    // scripting classes' set-up and clean-up and by a change of the managed calls).
    void InputUpdateBeforeRender()
    {
        // Read through the pointer on each call, so a change of the word takes effect at the next
        // render without touching the slot.
        if (*InputSystem::GetUpdateMayRunWord())
            InputSystem::Update(kInputUpdateBeforeRender);
    }

    void InputOnTimeReset()
    {
        // Stores the time since startup at which the reset happened, which GetLastTimeReset hands
        // out.
        s_InputLastTimeReset = GetTimeSinceStartup();
    }

    void InputModuleStatic() {}

    void InputModuleInitialize()
    {
        // A second initialization without a cleanup between would otherwise leak the first
        // adapter.
        if (s_InputModule != nullptr)
            return;
        s_InputModule = LUDEX_NEW(InputModuleInterfaceImpl, kMemInput)();
        SetInputModule(s_InputModule);
        PlayerLoopCallbacks& loop = GetPlayerLoopCallbacks();
        loop.slots[PlayerLoopCallbacks::kPreUpdateNewInputUpdate] = &InputUpdateDynamic;
        loop.slots[PlayerLoopCallbacks::kFixedUpdateNewInputFixedUpdate] = &InputUpdateFixed;
        loop.slots[PlayerLoopCallbacks::kHookNewInputBeforeRender] = &InputUpdateBeforeRender;
        // Both steps get the address of the same word, not its value, so one later change of the
        // word reaches them together.
        SetPlayerLoopHasWork(PlayerLoopCallbacks::kPreUpdateNewInputUpdate, InputSystem::GetUpdateMayRunWord());
        SetPlayerLoopHasWork(PlayerLoopCallbacks::kFixedUpdateNewInputFixedUpdate, InputSystem::GetUpdateMayRunWord());
        if (!s_InputScriptingRefreshRegistered)
        {
            // The managed input system's class is found or dropped with the scripting classes; the
            // build callbacks run before the classes are looked up.
            RegisterScriptingClassesCallbacks(&InputSystem::MarkUpdateMayRun, &InputSystem::RefreshUpdateMayRun);
            s_InputScriptingRefreshRegistered = true;
        }
        // The callbacks above act when the scripting classes change; this call brings the word up
        // to date for the state at initialization.
        InputSystem::RefreshUpdateMayRun();
        // The flag takes the result of the registration, so one that reports false is tried again
        // at the next initialization.
        if (!s_InputTimeResetRegistered)
            s_InputTimeResetRegistered = GlobalCallbacks::Get().timeReset.Register(&InputOnTimeReset);
    }

    void InputModuleCleanup()
    {
        // Makes cleanup harmless when initialization never ran or cleanup has already run.
        if (s_InputModule == nullptr)
            return;
        PlayerLoopCallbacks& loop = GetPlayerLoopCallbacks();
        loop.slots[PlayerLoopCallbacks::kPreUpdateNewInputUpdate] = nullptr;
        loop.slots[PlayerLoopCallbacks::kFixedUpdateNewInputFixedUpdate] = nullptr;
        loop.slots[PlayerLoopCallbacks::kHookNewInputBeforeRender] = nullptr;
        // Detaches the word from the two steps, matching the two calls made at initialization; the
        // before-render hook has none to detach.
        SetPlayerLoopHasWork(PlayerLoopCallbacks::kPreUpdateNewInputUpdate, nullptr);
        SetPlayerLoopHasWork(PlayerLoopCallbacks::kFixedUpdateNewInputFixedUpdate, nullptr);
        // The adapter is withdrawn from both the static pointer and the public interface before it
        // is deleted, so neither refers to a destroyed object. The delete uses the same memory
        // label as the allocation.
        InputModuleInterfaceImpl* module = s_InputModule;
        s_InputModule = nullptr;
        SetInputModule(nullptr);
        LUDEX_DELETE(module, kMemInput);
    }

    void RegisterInputModule(ModuleRegistry& registry)
    {
        registry.staticCallbacks.Register(&InputModuleStatic);
        registry.initializeCallbacks.Register(&InputModuleInitialize);
        registry.cleanupCallbacks.Register(&InputModuleCleanup);
    }
    // Constructing this static object is what enters the module, so nothing in this code calls
    // RegisterInputModule directly.
    StaticModuleRegistration s_InputModuleRegistration("Input", &RegisterInputModule);
}

namespace InputSystem
{
    // Defined here rather than with the rest of InputSystem because the value lives in this file's
    // unnamed namespace.
    double GetLastTimeReset()
    {
        return s_InputLastTimeReset;
    }
}
