// The module's start and end: the IMGUI module object, the GUI manager with one GUI state per
// display, and the player hooks that send queued events and repaint each display.
#include <cstring>

#include "Modules/IMGUI/GUIClip.h"
#include "Modules/IMGUI/GUIManager.h"
#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/IMGUIStyleDrawing.h"
#include "Modules/IMGUI/Public/IMGUIModule.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Modules/ModuleRegistry.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "artifacts/iOS/codegenerator/IMGUIScriptingProxies.h"

namespace
{
    class IMGUIModule : public IIMGUI
    {
    public:
        // Runs one OnGUI call on one display's state: begin, managed method, then either the
        // normal end or the exception path. True comes back only when the current event finished
        // as kGUIEventUsed; a suspended GUI, a null instance, a display with no state and a logged
        // exception all give false.
        bool DoGUI(int32_t displayIndex, ObjectGUIState& idList, int32_t layoutMode, int32_t skinMode,
            ScriptingMethodPtr onGUI, ScriptingObjectPtr instance, int32_t instanceID) override
        {
            if (GetSharedGUIState().m_Suspended != 0 || instance == nullptr)
                return false;
            GUIState* state = GUIState::GetForDisplay(displayIndex);
            if (state == nullptr)
                return false;
            GUIClipState& clip = state->GetClipState();
            GUIClip::Reset(clip, *state->m_CurrentEvent);
            // From here on the state is inside an OnGUI call, so both ways out below must reach
            // EndOnGUI before returning.
            state->BeginOnGUI(idList);
            using Scripting::LudexEngine::GUIUtilityProxy;
            ScriptingExceptionPtr exception = nullptr;
            GUIUtilityProxy::BeginGUI(skinMode, instanceID, layoutMode, &exception);
            // If BeginGUI itself threw, the script's method is skipped and the exception takes the
            // same path as one thrown by the method.
            if (exception == nullptr)
            {
                ScriptingInvocation invocation(instance, onGUI);
                // The exception must come back unlogged, because only EndGUIFromException can tell
                // a deliberate exit from an error. Logging during the call would report both.
                invocation.logException = false;
                invocation.Invoke(&exception);
            }
            if (exception != nullptr)
            {
                // What EndGUIFromException itself throws lands in a separate variable, so the
                // script's own exception is still the one logged.
                ScriptingExceptionPtr ending = nullptr;
                const bool endsThePass = GUIUtilityProxy::EndGUIFromException(exception, &ending);
                // Code that threw may have left clips pushed without popping them, so the stack is
                // emptied here in place of the GUIClip::EndOnGUI call of the normal path.
                clip.stack.clear();
                state->EndOnGUI();
                if (!endsThePass)
                {
                    Scripting::LogException(exception, instanceID);
                    return false;
                }
                // A pass left on purpose counts like one that ended: the event may have been used.
                return state->m_CurrentEvent->type == kGUIEventUsed;
            }
            // Takes the same layoutMode as BeginGUI, so that begin and end belong to the same kind
            // of layout pass.
            GUIUtilityProxy::EndGUI(layoutMode);
            state->EndOnGUI();
            GUIClip::EndOnGUI(clip, *state->m_CurrentEvent);
            return state->m_CurrentEvent->type == kGUIEventUsed;
        }

        void AddGUIBehaviour(BehaviourListNode& node) override
        {
            // With no GUI manager the node is not added and nothing is reported.
            if (GUIManager* manager = GetGUIManagerPtr())
                manager->AddGUIBehaviour(node);
        }

        int32_t GetGUITargetDisplays(ScriptingClassPtr klass) override
        {
            // Without the module's assembly there is no attribute to ask.
            if (klass == nullptr || Scripting::LudexEngine::GUITargetAttributeProxy::Get().klass == nullptr)
                return 1;
            ScriptingExceptionPtr exception = nullptr;
            const int32_t mask = Scripting::LudexEngine::GUITargetAttributeProxy::GetGUITargetAttrValue(
                ScriptingApi::ClassToTypeObject(klass), core::string("OnGUI"), &exception);
            // A thrown exception and the value -1 both fall back to 1, the same answer as for a
            // null class. Other masks pass through unchanged, so 5 stays 5.
            return exception != nullptr || mask == -1 ? 1 : mask;
        }

        // The caller owns the result and hands it back through DestroyGUIState, which frees it
        // under the same memory label.
        ObjectGUIState* CreateGUIState() override { return LUDEX_NEW(ObjectGUIState, kMemEditorGui)(); }
        void DestroyGUIState(ObjectGUIState* state) override { LUDEX_DELETE(state, kMemEditorGui); }
        // Looked up silently: null while the module's assembly is not loaded. The serializer asks as
        // soon as the assemblies load, which may come before the proxies are resolved.
        ScriptingClassPtr GetGUIStyleClass() override
        {
            // A proxy that is already resolved answers first; the lookup by name covers the time
            // before that.
            for (int32_t i = 0; i < kIMGUIScriptingProxyCount; ++i)
                if (std::strcmp(GetIMGUIScriptingProxy(i).typePath, "GUIStyle") == 0 &&
                    GetIMGUIScriptingProxy(i).klass != nullptr)
                    return GetIMGUIScriptingProxy(i).klass;
            return Scripting::FindClassInAssembly("LudexEngine.IMGUIModule.dll", "LudexEngine", "GUIStyle");
        }
    };

    // Doubles as the flag for an initialized module: InitializeIMGUIModule returns early when it
    // is set, CleanupIMGUIModule when it is null.
    IMGUIModule* s_Module = nullptr;

    void SendQueuedEventsHook()
    {
        GUIManager::SendQueuedEvents();
    }

    void IMGUIModuleStatic() {}

    void InitializeIMGUIModule()
    {
        if (s_Module != nullptr)
            return;
        s_Module = LUDEX_NEW(IMGUIModule, kMemEditorGui)();
        SetIMGUIModule(s_Module);
        // The manager has to exist before the hooks below are installed, since both of them lead
        // into GUIManager.
        InitializeGUIManager();
        GetPlayerLoopCallbacks().slots[PlayerLoopCallbacks::kPreUpdateIMGUISendQueuedEvents] = &SendQueuedEventsHook;
        SetPlayerLoopHasWork(PlayerLoopCallbacks::kPreUpdateIMGUISendQueuedEvents,
            GUIEventManager::GetAnyEventsQueuedWord());
        SetPlayerLoopDisplayHook(PlayerLoopCallbacks::kHookIMGUIRepaint, &GUIManager::RepaintDisplay);
    }

    void CleanupIMGUIModule()
    {
        if (s_Module == nullptr)
            return;
        // Hooks go first, so the player loop cannot call into a GUI manager that is being taken
        // down.
        GetPlayerLoopCallbacks().slots[PlayerLoopCallbacks::kPreUpdateIMGUISendQueuedEvents] = nullptr;
        SetPlayerLoopHasWork(PlayerLoopCallbacks::kPreUpdateIMGUISendQueuedEvents, nullptr);
        SetPlayerLoopDisplayHook(PlayerLoopCallbacks::kHookIMGUIRepaint, nullptr);
        CleanupGUIManager();
        CleanupGUIStyleDrawing();
        // The shared pointer is cleared before the object is deleted, so that GetIMGUIModule-style
        // lookups never see a freed module. Nulling s_Module afterwards lets the module be
        // initialized again.
        SetIMGUIModule(nullptr);
        LUDEX_DELETE(s_Module, kMemEditorGui);
        s_Module = nullptr;
    }

    void RegisterIMGUIModule(ModuleRegistry& registry)
    {
        registry.staticCallbacks.Register(&IMGUIModuleStatic);
        registry.initializeCallbacks.Register(&InitializeIMGUIModule);
        registry.cleanupCallbacks.Register(&CleanupIMGUIModule);
    }
    // Constructed during static initialization; it only hands over RegisterIMGUIModule, which in
    // turn registers callbacks. The module object itself is not created until the initialize
    // callback runs.
    StaticModuleRegistration s_IMGUIModuleRegistration("IMGUI", &RegisterIMGUIModule);
}
