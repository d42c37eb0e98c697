// The engine component that stands for one instance of a game script, and the carrier of script
// assets (classes derived from ScriptableObject, which have no game object). It turns engine events
// into calls of the script's methods, read from the class's script cache.
#pragma once

#include "Runtime/Core/Containers/String.h"
#include "Runtime/GameObjects/Behaviour.h"
#include "Runtime/Mono/ManagedMonoBehaviourRef.h"

class AudioCustomFilter;
class AudioDSP;
class ObjectGUIState;
struct Coroutine;
struct MessageArgument;

class MonoBehaviour : public Behaviour
{
    LUDEX_DECLARE_OBJECT(MonoBehaviour, Behaviour)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    MonoBehaviour(MemLabelId label, ObjectCreationMode mode);
    ~MonoBehaviour() override;

    void WillDestroy() override;
    void AwakeFromLoad(int32_t awakeMode) override;
    bool IsScriptBehaviour() const override { return true; }
    // The script cache marks the class as a script asset (ScriptableObject or its editor kind).
    bool IsSceneOwned() const override;
    bool HasOwnManagedInstance() const override { return true; }
    bool HasPerInstanceLayout() const override { return true; }
    void BindStoredScript(Object& script) override;
    // The game object's name when there is one, else the own "m_Name".
    const char* GetName() const override;
    void SetName(const char* name) override;
    uint32_t GetSupportedMessages(int32_t classIndex) override;
    void Deactivate(int32_t deactivateMode) override;

    // Calls the script's "Reset" while the world is not playing.
    void PostReset();
    // The pre-destroy step: OnDisable for script assets, then OnDestroy. A second one logs.
    void PrepareDestroy();
    void WillDestroyComponent() override { PrepareDestroy(); }
    void ResetOnCreate() override { PostReset(); }
    // The pre-destroy step has run.
    bool IsBeingDestroyed() const { return m_Destroying; }

    void Update() override;
    void FixedUpdate() override;
    void LateUpdate() override;
    void AttachToManagers() override { AddToManager(); }
    void DetachFromManagers() override { RemoveFromManager(); }
    void AddToManager();
    void RemoveFromManager();

    // Script binding.
    void SetScript(MonoScript* script);
    MonoScript* GetScript() const { return m_ManagedReference.GetScript(); }
    ManagedMonoBehaviourRef& GetManagedReference() { return m_ManagedReference; }
    const ManagedMonoBehaviourRef& GetManagedReference() const { return m_ManagedReference; }
    void ReleaseManagedReference() { m_ManagedReference.ReleaseInstance(*this); }
    ScriptingObjectPtr GetInstance() const { return m_ManagedReference.GetInstance(*this); }
    // A new or released instance also drops the update nodes' direct calls.
    void SetCachedScriptingObject(ScriptingObjectPtr wrapper) override;
    // The instance still points back to this object.
    bool IsInstanceBound() const;
    ScriptingClassPtr GetClass() const { return m_ManagedReference.GetClass(); }

    // Engine callbacks.
    static bool DelayedStartCall(Object* object, void* userData);
    void CallOnRenderObject();
    void RenderImageFilter(Object* source, Object* destination);
    bool DoGUI(int32_t layoutMode, int32_t skinMode, int32_t displayIndex);
    // Null while no module makes GUI states.
    ObjectGUIState* GetOrCreateGUIState();
    bool GetUseGUILayout() const { return m_UseGUILayout; }
    void SetUseGUILayout(bool value) { m_UseGUILayout = value; }
    int32_t GetGUITargetDisplays() const { return m_GUITargetDisplays; }
    AudioDSP* GetAudioCustomFilter();
    AudioDSP* GetAudioCustomFilterIfCreated();
    void SetAudioFilterBypass(bool bypass);
    // With an "OnRenderImage" method and a camera on the game object: the camera runs it as an image
    // filter, of the kind its attributes give.
    void AddImageEffectFilter();

    bool IsAwakeCalled() const { return m_AwakeCalled; }
    bool IsStartCalled() const { return m_StartCalled; }
    bool IsInUpdateList() const { return m_UpdateNode.IsInList(); }
    bool IsInFixedUpdateList() const { return m_FixedUpdateNode.IsInList(); }
    bool IsInLateUpdateList() const { return m_LateUpdateNode.IsInList(); }
    bool IsInGUIList() const { return m_GUINode.IsInList(); }
    bool IsInRenderObjectList() const { return m_RenderObjectNode.IsInList(); }
    // The update managers call the script directly, past the checks of the first call.
    bool HasDirectUpdateCalls() const
    {
        return m_UpdateNode.HasDirectCall() || m_FixedUpdateNode.HasDirectCall() || m_LateUpdateNode.HasDirectCall();
    }

    static void InitializeClass();
    static void CleanupClass();
    // For the layout check of loaded data: "probably <script class>?" when the behaviour's script is
    // loaded, else "script unknown or not yet loaded"; false for an object that is not a behaviour.
    static bool NameScriptForLayoutCheck(const Object& object, core::string& scriptName);

    // Engine messages forwarded to the script's message slot (28 + message index).
    static bool CanHandleScriptMessage(void* behaviour, int32_t messageIndex, MessageArgument& data);
    static void HandleScriptMessage(void* behaviour, int32_t messageIndex, MessageArgument& data);
    // Calls a method by name with at most one argument converted to its parameter; the exception
    // goes to the out value. Null on a refused call.
    ScriptingObjectPtr InvokeWithArgument(ScriptingMethodPtr method, ScriptingObjectPtr argument,
        ScriptingExceptionPtr* exception);
    // The coroutine started when the method is a coroutine, else null; exceptions are logged.
    Coroutine* CallMethodOrStartCoroutine(ScriptingMethodPtr method, ScriptingObjectPtr argument);
    Coroutine* StartCoroutineIfEnumerator(ScriptingMethodPtr method, ScriptingObjectPtr result);

    // Coroutine control for scripts; the starters answer the managed Coroutine or null.
    ScriptingObjectPtr StartCoroutineManaged(const char* name, ScriptingObjectPtr argument);
    ScriptingObjectPtr StartCoroutineFromEnumerator(ScriptingObjectPtr enumerator);
    void StopCoroutineByName(const char* name);
    void StopCoroutineByEnumerator(ScriptingObjectPtr enumerator);
    void StopCoroutine(Coroutine* coroutine);
    void StopAllCoroutines();

    // Delayed calls of a method by name: after `time` seconds, then every `repeatRate` seconds
    // unless it is 0. A method that does not exist when the call is due does nothing.
    void InvokeDelayed(const char* methodName, float time, float repeatRate);
    void CancelInvoke(const char* methodName);
    void CancelInvokeAll();
    bool IsInvoking(const char* methodName) const;
    bool IsInvokingAll() const;

    // The running coroutines, newest first.
    Coroutine* GetFirstCoroutine() const { return m_ActiveCoroutines; }
    void LinkCoroutine(Coroutine* coroutine);
    void UnlinkCoroutine(Coroutine* coroutine);

private:
    void RemoveCoroutine(Coroutine* coroutine);
    // Removes the pending steps of this behaviour's coroutines that the filter accepts (all
    // without one), running their clean-ups.
    void CancelCoroutineSteps(bool (*filter)(void* coroutine, void* data), void* data);
    // Invokes the slot's method on the instance, exceptions logged; false when the call threw.
    bool CallMethodSlot(int32_t slot);
    void CallAwake();
    void RunDeferredStart();
    // Inlined into the three per-frame entry points.
    inline void CallUpdateMethod(int32_t slot, BehaviourListNode& node);
    // What a pass runs for a linked update node once the deferred start is done: the instance and
    // method kept in the pass's array; the game object's active state is still tested every frame.
    static void ReportDirectUpdateCallException(void* exception, const BehaviourDirectCallColdData& cold);
    void ClearDirectUpdateCalls();
    void AddToManagerLists();
    void UnlinkAllNodes();
    bool IsGameObjectActive() const;

    BehaviourListNode m_UpdateNode;
    ManagedMonoBehaviourRef m_ManagedReference;
    bool m_AwakeCalled;
    bool m_StartCalled;
    bool m_UseGUILayout;
    bool m_Destroying;
    core::string m_Name;
    Coroutine* m_ActiveCoroutines;
    BehaviourListNode m_FixedUpdateNode;
    BehaviourListNode m_LateUpdateNode;
    BehaviourListNode m_GUINode;
    BehaviourListNode m_RenderObjectNode;
    ObjectGUIState* m_GUIState;
    int32_t m_GUITargetDisplays;
    AudioCustomFilter* m_AudioCustomFilter;
};

// Engine shutdown: every live script behaviour, in script execution order (ties keep their order),
// gets the disable messages of its managed reference (script objects' "OnDisable").
void SendDisableToLiveScriptsForShutdown();
// True for a live object with an instance ID whose class derives from MonoBehaviour.
bool IsObjectMonoBehaviour(const Object* object);
// Reset, the post-reset hook and, when asked, AwakeFromLoad with mode 4.
void ResetAndAwakeFromLoad(Object& object, bool awake);
