/*
 * Runs a script's life cycle on behalf of its native component: Awake, OnEnable, a deferred Start,
 * the update and rendering callbacks, then OnDisable and OnDestroy. AddToManager links the
 * behaviour's nodes into those manager lists whose methods the script has, and RemoveFromManager
 * undoes this. Managed methods are reached by slot through m_ManagedReference. A managed call may
 * destroy the behaviour or swap its instance, so the code remembers the instance beforehand and
 * checks IsBehaviourBound before touching members again. m_AwakeCalled and m_StartCalled keep
 * Awake and Start from running twice.
 */
#include "Runtime/Mono/MonoBehaviour.h"

#include <algorithm>
#include <cstring>

#include "Modules/Audio/Public/AudioModule.h"
#include "Modules/IMGUI/Public/IMGUIModule.h"
#include "Runtime/BaseClasses/ExecutionOrderManager.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MessageArgumentConverters.h"
#include "Runtime/Mono/MonoBehaviourAnimationBinding.h"
#include "Runtime/Mono/MonoBehaviourInternal.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/SerializationCache.h"
#include "Runtime/PreloadManager/AsyncOperation.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/ScriptingBackend/ScriptingApi.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TransferNameConversions.h"
#include "artifacts/iOS/codegenerator/CoreScriptingClasses.h"

LUDEX_IMPLEMENT_CLASS_FULL(MonoBehaviour, Behaviour, 114, "", &ProduceObjectOfType<MonoBehaviour>, false, true,
    &MonoBehaviour::InitializeClass, nullptr, &MonoBehaviour::CleanupClass)
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(MonoBehaviour)

namespace
{
    constexpr int32_t kDelayedStartModes = DelayedCallManager::kRunFixedFrameRate |
        DelayedCallManager::kRunDynamicFrameRate | DelayedCallManager::kRunStartupFrame;

    // The instance still points back to the behaviour; reads the managed object only, so it holds
    // also when the behaviour went away during the call.
    bool IsBehaviourBound(ScriptingObjectPtr instance, const MonoBehaviour* behaviour)
    {
        return instance != nullptr && ScriptingObjectGetNativePtr(instance) == behaviour;
    }

    // The cast relies on being asked about MonoBehaviour objects only. A behaviour without a cache
    // sorts as order 0.
    int32_t ScriptBehaviourExecutionOrder(const Object& object)
    {
        const MonoScriptCache* cache = static_cast<const MonoBehaviour&>(object).GetManagedReference().GetScriptCache();
        return cache != nullptr ? cache->executionOrder : 0;
    }

    void CallBehaviourOnRenderObject(Behaviour& behaviour)
    {
        static_cast<MonoBehaviour&>(behaviour).CallOnRenderObject();
    }
}

MonoBehaviour::MonoBehaviour(MemLabelId label, ObjectCreationMode mode)
    : Behaviour(label, mode)
    , m_AwakeCalled(false)
    , m_StartCalled(false)
    , m_UseGUILayout(true)
    , m_Destroying(false)
    , m_Name(kMemString)
    , m_ActiveCoroutines(nullptr)
    , m_GUIState(nullptr)
    , m_GUITargetDisplays(1)
    , m_AudioCustomFilter(nullptr)
{
    // Each node carries its owner, so that a manager walking a list can get from the node to the
    // behaviour.
    m_UpdateNode.behaviour = this;
    m_FixedUpdateNode.behaviour = this;
    m_LateUpdateNode.behaviour = this;
    m_GUINode.behaviour = this;
    m_RenderObjectNode.behaviour = this;
}

MonoBehaviour::~MonoBehaviour()
{
    // The state exists only if OnGUI was prepared at some time, and it goes back to the module
    // that made it.
    if (m_GUIState != nullptr)
        GetIMGUIModule().DestroyGUIState(m_GUIState);
    m_ManagedReference.SetScriptCache(nullptr);
}

namespace
{
    // A camera added after its game object's filters were enabled takes them now.
    void RegisterImageEffectsWithCamera(Camera& camera)
    {
        GameObject* go = camera.GetGameObjectPtr();
        if (go == nullptr)
            return;
        for (int c = 0, n = go->GetComponentCount(); c < n; ++c)
        {
            MonoBehaviour* behaviour = dynamic_ludex_cast<MonoBehaviour>(go->GetComponentAtIndex(c));
            // Behaviours not yet in the managers are skipped, because AddToManager adds their
            // filter when they join.
            if (behaviour != nullptr && behaviour->GetEnabled() && behaviour->IsAddedToManagers())
                behaviour->AddImageEffectFilter();
        }
    }
}

void MonoBehaviour::InitializeClass()
{
    GlobalCallbacks::Get().cameraAwokeFromCode.Register(&RegisterImageEffectsWithCamera);
    GetMessageHandler().SetScriptMessageForwarder(TypeOf<MonoBehaviour>(), &MonoBehaviour::HandleScriptMessage,
        &MonoBehaviour::CanHandleScriptMessage);
    AddFieldRenameConversion("GUISkin", "customStyles", "m_CustomStyles");
    AddFieldRenameConversion("MonoBehaviour", "m_EditorClassIdentifier", "m_ScriptingClassIdentifier");
    ExecutionOrderManager::SetScriptExecutionOrderFunction(&ScriptBehaviourExecutionOrder);
    RenderManager::SetOnRenderObjectCallback(&CallBehaviourOnRenderObject);
    MonoBehaviourPropertyBinding::Create();
    SetLayoutCheckScriptNameFunction(&MonoBehaviour::NameScriptForLayoutCheck);
}

void MonoBehaviour::CleanupClass()
{
    // These hooks point at functions of this class, so they are withdrawn to keep other systems
    // from calling in after clean-up.
    GlobalCallbacks::Get().cameraAwokeFromCode.Unregister(&RegisterImageEffectsWithCamera);
    SetLayoutCheckScriptNameFunction(nullptr);
    ExecutionOrderManager::SetScriptExecutionOrderFunction(nullptr);
    RenderManager::SetOnRenderObjectCallback(nullptr);
    MonoBehaviourPropertyBinding::Destroy();
}

// Answers false for an object that is no script behaviour. Otherwise it answers true and
// scriptName holds at least the placeholder, which is replaced if the script is found in memory.
// The name is read while the object lock is still held.
bool MonoBehaviour::NameScriptForLayoutCheck(const Object& object, core::string& scriptName)
{
    if (!object.Is<MonoBehaviour>())
        return false;
    const int32_t scriptID = static_cast<const MonoBehaviour&>(object).GetManagedReference().GetScriptInstanceID();
    scriptName = "script unknown or not yet loaded";
    // Loading runs off the main thread: only a script already in memory is named, and none is loaded.
    Mutex::AutoLock lock(Object::GetObjectLock());
    InstanceIDToObjectMap* objects = Object::GetInstanceIDToObjectMap();
    if (scriptID == 0 || objects == nullptr)
        return true;
    auto it = objects->find(scriptID);
    if (it != objects->end() && it->second != nullptr && it->second->Is<MonoScript>())
        scriptName = "probably " + static_cast<const MonoScript*>(it->second)->GetScriptFullClassName() + "?";
    return true;
}

bool MonoBehaviour::IsGameObjectActive() const
{
    const GameObject* go = GetGameObjectPtr();
    return go != nullptr && go->IsActive();
}

bool MonoBehaviour::IsInstanceBound() const
{
    return IsBehaviourBound(GetInstance(), this);
}

// Also runs over nodes that did not join a list: a script with just Update has one linked node and
// four unlinked ones.
void MonoBehaviour::UnlinkAllNodes()
{
    m_UpdateNode.RemoveFromList();
    m_FixedUpdateNode.RemoveFromList();
    m_LateUpdateNode.RemoveFromList();
    m_GUINode.RemoveFromList();
    m_RenderObjectNode.RemoveFromList();
}

void MonoBehaviour::WillDestroy()
{
    // Records still running would keep pointing at this behaviour.
    StopAllCoroutines();
    // The nodes leave their lists before the instance is released, so no manager can reach a
    // behaviour that is half taken down.
    UnlinkAllNodes();
    GetAudioModule().DestroyCustomFilter(m_AudioCustomFilter);
    m_AudioCustomFilter = nullptr;
    m_ManagedReference.ReleaseInstance(*this);
    Super::WillDestroy();
}

const char* MonoBehaviour::GetName() const
{
    // A component shares its game object's name. m_Name counts only for objects without one, such
    // as script assets.
    if (const GameObject* go = GetGameObjectPtr())
        return go->GetName();
    return m_Name.c_str();
}

void MonoBehaviour::SetName(const char* name)
{
    if (GameObject* go = GetGameObjectPtr())
        go->SetName(name);
    else
        m_Name = name != nullptr ? name : "";
}

// Bits are shared modulo 32: registered messages 3 and 35 both set bit 3. A set bit therefore
// means that the script may handle a message, and a clear bit that it handles none of those
// sharing it.
uint32_t MonoBehaviour::GetSupportedMessages(int32_t)
{
    if (GetInstance() == nullptr || !m_ManagedReference.HasMethods())
        return 0;
    uint32_t mask = 0;
    const MessageIdentifierArray& messages = MessageIdentifier::GetRegisteredMessages();
    for (size_t i = 0; i < messages.size(); ++i)
    {
        const MessageIdentifier& message = *messages[i];
        // The method array holds the fixed slots first and then one entry per registered message,
        // hence the offset of kScriptMethodSlotCount.
        if (message.HasOption(MessageIdentifier::kMessageToScripts) &&
            message.HasOption(MessageIdentifier::kMessageInComponentMask) &&
            m_ManagedReference.GetMethod(int32_t(kScriptMethodSlotCount + i)) != nullptr)
            mask |= 1u << (i % 32);
    }
    return mask;
}

// Answers false only when the method threw. A missing method or instance counts as success, so
// CallAwake does not disable a script that merely has no Awake.
bool MonoBehaviour::CallMethodSlot(int32_t slot)
{
    ScriptingMethodPtr method = m_ManagedReference.GetMethod(slot);
    ScriptingObjectPtr instance = GetInstance();
    if (method == nullptr || instance == nullptr)
        return true;
    ScriptingInvocation invocation(instance, method);
    invocation.logContextInstanceID = GetInstanceID();
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
    // Only a local is read here, as the call may have destroyed this behaviour.
    return exception == nullptr;
}

// Several paths race to run Start: the delayed call, the first update, and the render, image
// filter and GUI callbacks. Whichever comes first does the work and the others return at once.
void MonoBehaviour::RunDeferredStart()
{
    if (m_StartCalled)
        return;
    // Set before any managed code runs, so that a callback entering again from within Start does
    // not start the script a second time.
    m_StartCalled = true;
    if (ScriptingMethodPtr main = m_ManagedReference.GetMethod(kScriptSlotCoroutineMain))
        if (GetInstance() != nullptr)
            CallMethodOrStartCoroutine(main, nullptr);
    // The main method may have released the instance or changed the script, so both methods and
    // instance are tested again before Start.
    if (!m_ManagedReference.HasMethods())
        return;
    if (ScriptingMethodPtr start = m_ManagedReference.GetMethod(kScriptSlotCoroutineStart))
        if (GetInstance() != nullptr)
            CallMethodOrStartCoroutine(start, nullptr);
}

namespace
{
    // A script's direct update call: the backend's runner of the script's method on the instance,
    // resolved ahead (its first word the instance, for fetching ahead).
    static_assert(sizeof(ScriptingPreparedCall) <= sizeof(BehaviourDirectCallData::payload), "payload too small");
    static_assert(alignof(ScriptingPreparedCall) <= alignof(BehaviourDirectCallData), "payload misaligned");

    // Off its usual path: for the log of an exception, also when the script destroyed the behaviour.
    struct ScriptDirectCallCold
    {
        int32_t instanceID;
    };
    static_assert(sizeof(ScriptDirectCallCold) <= sizeof(BehaviourDirectCallColdData::payload), "payload too small");
}

// Shared body of the three update callbacks. The first frames come through here; once a direct
// call is stored on the node, the manager can run the script method without this path.
[[gnu::always_inline]] inline void MonoBehaviour::CallUpdateMethod(int32_t slot, BehaviourListNode& node)
{
    if (m_ManagedReference.IsStateMachineBehaviour())
        return;
    ScriptingObjectPtr instance = GetInstance();
    if (instance == nullptr)
        return;
    // Start precedes the first update even if the delayed call has not come round yet. It may also
    // destroy the behaviour or replace its instance, which ends this update.
    if (!m_StartCalled)
    {
        RunDeferredStart();
        if (!IsBehaviourBound(instance, this))
            return;
    }
    ScriptingMethodPtr method = m_ManagedReference.GetMethod(slot);
    // Tested after Start, because Start may have deactivated the game object.
    if (method == nullptr || !IsGameObjectActive())
        return;
    // Nothing above can change until the node is unlinked, the script changes or the instance
    // is replaced, and each of those clears the direct call.
    // A call the backend cannot resolve ahead (its class initialiser still to finish) stays on
    // this path, and is tried again next frame.
    if (node.IsInList() && !node.HasDirectCall())
    {
        ScriptingPreparedCall call;
        if (ScriptingApi::PrepareMethodWithoutArguments(method, instance, &call))
        {
            // The prepared call travels as raw bytes in the node's payload, whose size and
            // alignment the assertions above guarantee.
            BehaviourDirectCallData data{};
            std::memcpy(data.payload, &call, sizeof(call));
            BehaviourDirectCallColdData cold{&MonoBehaviour::ReportDirectUpdateCallException, {}};
            // Just the ID is stored, not the behaviour, since the behaviour may be gone by the
            // time an exception is reported.
            const ScriptDirectCallCold context{GetInstanceID()};
            std::memcpy(cold.payload, &context, sizeof(context));
            // Takes effect from a later pass over the list; the current frame still makes its call
            // below.
            node.SetDirectCall(ScriptingApi::GetPreparedCallRunner(call), data, cold);
        }
    }
    // The per-frame path: no argument list, no result. The script may destroy this behaviour.
    const int32_t instanceID = GetInstanceID();
    ScriptingExceptionPtr exception = nullptr;
    ScriptingApi::InvokeMethodWithoutArguments(method, instance, &exception);
    if (exception != nullptr)
        Scripting::LogException(exception, instanceID);
}

void MonoBehaviour::ReportDirectUpdateCallException(void* exception, const BehaviourDirectCallColdData& cold)
{
    ScriptDirectCallCold context;
    // Mirrors the copy made in CallUpdateMethod, so both sides have to use the same structure.
    std::memcpy(&context, cold.payload, sizeof(context));
    Scripting::LogException(static_cast<ScriptingExceptionPtr>(exception), context.instanceID);
}

void MonoBehaviour::ClearDirectUpdateCalls()
{
    m_UpdateNode.ClearDirectCall();
    m_FixedUpdateNode.ClearDirectCall();
    m_LateUpdateNode.ClearDirectCall();
}

void MonoBehaviour::SetCachedScriptingObject(ScriptingObjectPtr wrapper)
{
    // A prepared call has the old instance built in. Without clearing it, the managers would go on
    // calling the script object that is being replaced.
    ClearDirectUpdateCalls();
    Super::SetCachedScriptingObject(wrapper);
}

void MonoBehaviour::Update()
{
    CallUpdateMethod(kScriptSlotUpdate, m_UpdateNode);
}
void MonoBehaviour::FixedUpdate()
{
    CallUpdateMethod(kScriptSlotFixedUpdate, m_FixedUpdateNode);
}
void MonoBehaviour::LateUpdate()
{
    CallUpdateMethod(kScriptSlotLateUpdate, m_LateUpdateNode);
}

void MonoBehaviour::CallAwake()
{
    // Set before the calls, so that joining the managers again from within Awake does not repeat
    // it.
    m_AwakeCalled = true;
    ScriptingObjectPtr instance = GetInstance();
    CallMethodSlot(kScriptSlotInternalAwake);
    // The internal awake may already have destroyed the behaviour or changed its instance, so
    // Awake proper runs only if the binding still holds.
    if (!IsBehaviourBound(instance, this) || !m_ManagedReference.HasMethods())
        return;
    // An exception in Awake switches the behaviour off.
    if (!CallMethodSlot(kScriptSlotAwake) && IsBehaviourBound(instance, this))
        SetEnabled(false);
}

// Joins just the lists whose method the script has, so a script without Update costs nothing in
// the update loop. The cache's execution order places the three update nodes.
void MonoBehaviour::AddToManagerLists()
{
    const MonoScriptCache* cache = m_ManagedReference.GetScriptCache();
    const int32_t order = cache != nullptr ? cache->executionOrder : 0;
    if (m_ManagedReference.GetMethod(kScriptSlotUpdate) != nullptr)
        GetBehaviourManager().AddBehaviour(m_UpdateNode, order);
    if (m_ManagedReference.GetMethod(kScriptSlotFixedUpdate) != nullptr)
        GetFixedBehaviourManager().AddBehaviour(m_FixedUpdateNode, order);
    if (m_ManagedReference.GetMethod(kScriptSlotLateUpdate) != nullptr)
        GetLateBehaviourManager().AddBehaviour(m_LateUpdateNode, order);
    if (m_ManagedReference.GetMethod(kScriptSlotOnRenderObject) != nullptr)
        GetRenderManager().AddOnRenderObject(m_RenderObjectNode);
    if (m_ManagedReference.GetMethod(kScriptSlotOnGUI) != nullptr)
    {
        IIMGUI& imgui = GetIMGUIModule();
        m_GUITargetDisplays = imgui.GetGUITargetDisplays(GetClass());
        imgui.AddGUIBehaviour(m_GUINode);
    }
}

// The order is: queue Start, join the lists, Awake on the first time, OnEnable, then the image and
// audio filters. Any script call may end the sequence by destroying or disabling the behaviour.
void MonoBehaviour::AddToManager()
{
    ScriptingObjectPtr instance = GetInstance();
    if (instance == nullptr || m_ManagedReference.IsStateMachineBehaviour())
        return;
    // Queued so that Start also runs for a script that has no update method to trigger it.
    if (m_ManagedReference.GetMethod(kScriptSlotCoroutineStart) != nullptr ||
        m_ManagedReference.GetMethod(kScriptSlotCoroutineMain) != nullptr)
        if (DelayedCallManager* delayed = GetDelayedCallManagerPtr())
            delayed->CallDelayed(&MonoBehaviour::DelayedStartCall, GetInstanceID(), nullptr, nullptr,
                kDelayedStartModes, -10.0f, 0.0f);
    // The lists are joined before the callbacks, so that UnlinkAllNodes can undo this if a
    // callback takes the behaviour out again.
    AddToManagerLists();
    if (!m_AwakeCalled)
    {
        CallAwake();
        // Awake may have destroyed the behaviour, or switched it off by throwing; in either case
        // OnEnable must not follow.
        if (!IsBehaviourBound(instance, this) || !GetEnabled())
            return;
    }
    if (m_ManagedReference.HasMethods())
    {
        // The internal half runs before OnEnable, and RemoveFromManager mirrors this by running
        // OnDisable before its internal half.
        if (IsGameObjectActive())
            CallMethodSlot(kScriptSlotOnEnableInternal);
        if (IsBehaviourBound(instance, this) && IsGameObjectActive())
        {
            CallMethodSlot(kScriptSlotOnEnable);
            if (!IsBehaviourBound(instance, this) || !GetEnabled())
                return;
        }
    }
    AddImageEffectFilter();
    SetAudioFilterBypass(false);
}

namespace
{
    void RenderImageFilterOf(Object* behaviour, RenderTexture* source, RenderTexture* destination)
    {
        static_cast<MonoBehaviour*>(behaviour)->RenderImageFilter(source, destination);
    }

    bool OnRenderImageHas(ScriptingMethodPtr method, const char* attribute)
    {
        // An attribute class that cannot be found counts as not present, so the filter falls back
        // to its default treatment.
        ScriptingClassPtr klass = Scripting::FindClass("LudexEngine.dll", "LudexEngine", attribute);
        return klass != nullptr && ScriptingApi::MethodHasAttribute(method, klass);
    }

    Camera* CameraOfBehaviour(const MonoBehaviour& behaviour)
    {
        GameObject* go = behaviour.GetGameObjectPtr();
        return go != nullptr ? go->QueryComponent<Camera>() : nullptr;
    }
}

void MonoBehaviour::AddImageEffectFilter()
{
    ScriptingMethodPtr method = m_ManagedReference.GetMethod(kScriptSlotOnRenderImage);
    // The camera is looked up only for scripts with OnRenderImage. If it is missing now,
    // RegisterImageEffectsWithCamera adds the filter when a camera arrives from code.
    Camera* camera = method != nullptr ? CameraOfBehaviour(*this) : nullptr;
    if (camera == nullptr)
        return;
    ImageFilter filter;
    filter.filter = this;
    filter.render = &RenderImageFilterOf;
    filter.transformsToLDR = OnRenderImageHas(method, "ImageEffectTransformsToLDR");
    filter.usesCommandBuffer = OnRenderImageHas(method, "ImageEffectUsesCommandBuffer");
    // The opaque attribute wins if a method carries both this one and the after-scale one.
    filter.kind = OnRenderImageHas(method, "ImageEffectOpaque")
        ? kImageFilterOpaque
        : (OnRenderImageHas(method, "ImageEffectAfterScale") ? kImageFilterAfterScale : kImageFilterNormal);
    camera->GetImageFilters().AddImageFilter(filter);
}

void MonoBehaviour::RemoveFromManager()
{
    // Done ahead of every early return, so a behaviour without an instance leaves the lists too.
    UnlinkAllNodes();
    // The filter is identified by the same pair of object and function that AddImageEffectFilter
    // registered.
    if (GetInstance() != nullptr && m_ManagedReference.GetMethod(kScriptSlotOnRenderImage) != nullptr)
        if (Camera* camera = CameraOfBehaviour(*this))
            camera->GetImageFilters().RemoveImageFilter(this, &RenderImageFilterOf);
    if (m_ManagedReference.IsStateMachineBehaviour())
        return;
    ScriptingObjectPtr instance = GetInstance();
    if (instance == nullptr)
        return;
    // A script that has not been awoken gets no OnDisable, since it had no OnEnable to match.
    if (m_AwakeCalled)
    {
        CallMethodSlot(kScriptSlotOnDisable);
        if (IsBehaviourBound(instance, this))
            CallMethodSlot(kScriptSlotOnDisableInternal);
    }
    if (!IsBehaviourBound(instance, this))
        return;
    // Drops a Start still waiting in the queue, so that it does not run on a behaviour that has
    // left the managers.
    if (m_ManagedReference.GetMethod(kScriptSlotCoroutineStart) != nullptr ||
        m_ManagedReference.GetMethod(kScriptSlotCoroutineMain) != nullptr)
        if (DelayedCallManager* delayed = GetDelayedCallManagerPtr())
            delayed->CancelCallDelayed(GetInstanceID(), &MonoBehaviour::DelayedStartCall, nullptr, nullptr);
    SetAudioFilterBypass(true);
}

void MonoBehaviour::Deactivate(int32_t deactivateMode)
{
    // RemoveFromManager itself leaves coroutines running; they are stopped here and in
    // WillDestroy.
    StopAllCoroutines();
    Super::Deactivate(deactivateMode);
}

bool MonoBehaviour::DelayedStartCall(Object* object, void*)
{
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(object);
    behaviour->RunDeferredStart();
    return true;
}

void MonoBehaviour::AwakeFromLoad(int32_t awakeMode)
{
    // Done first and also without an instance, so the game object's message mask reflects what
    // this behaviour can handle now.
    if (GameObject* go = GetGameObjectPtr())
        go->UpdateSupportedMessagesOf(*this);
    ScriptingObjectPtr instance = GetInstance();
    if (instance == nullptr)
    {
        Super::AwakeFromLoad(awakeMode);
        return;
    }
    const bool stateMachine = m_ManagedReference.IsStateMachineBehaviour();
    if ((awakeMode & 0x10) != 0 && IsGameObjectActive() && !stateMachine)
        CallMethodSlot(kScriptSlotOnDidApplyAnimationProperties);
    // An enabled component on an active object is not awoken here, because AddToManager calls
    // Awake for it.
    if (!stateMachine && GetEnabled() && IsGameObjectActive())
    {
        Super::AwakeFromLoad(awakeMode);
        return;
    }
    const MonoScriptCache* cache = m_ManagedReference.GetScriptCache();
    // A disabled component on an active game object gets Awake here but no OnEnable. Script assets
    // and state machine behaviours get both, as they do not go through the awake path of
    // AddToManager. Once m_AwakeCalled is set, all three cases are false, so loading again does
    // not wake the script twice.
    const bool wakeOnly = !m_AwakeCalled && !stateMachine && GetGameObjectPtr() != nullptr && IsGameObjectActive();
    const bool wakeAsset = !m_AwakeCalled && cache != nullptr && !stateMachine &&
        cache->scriptType == kScriptTypeScriptableObject;
    const bool wakeStateMachine = !m_AwakeCalled && stateMachine && cache != nullptr &&
        (cache->sharedBetweenAnimators || !IsPersistent()) && GetEnabled();
    if (wakeOnly || wakeAsset || wakeStateMachine)
    {
        CallAwake();
        if (!IsBehaviourBound(instance, this))
            return;
        if (wakeAsset || wakeStateMachine)
        {
            CallMethodSlot(kScriptSlotOnEnableInternal);
            if (IsBehaviourBound(instance, this))
                CallMethodSlot(kScriptSlotOnEnable);
            if (!IsBehaviourBound(instance, this))
                return;
        }
    }
    Super::AwakeFromLoad(awakeMode);
}

bool MonoBehaviour::IsSceneOwned() const
{
    // A behaviour whose script has no cache answers false, whatever its script may turn out to be.
    const MonoScriptCache* cache = m_ManagedReference.GetScriptCache();
    return cache != nullptr &&
        (cache->scriptType == kScriptTypeScriptableObject || cache->scriptType == kScriptTypeEditorScriptableObject);
}

void MonoBehaviour::PostReset()
{
    ScriptingObjectPtr instance = GetInstance();
    if (instance == nullptr || IsWorldPlaying())
        return;
    // Reset has no slot in the method array, so it is searched by name through the class
    // hierarchy. This happens only outside play.
    ScriptingMethodPtr reset = Scripting::FindMethodInClassHierarchy(ScriptingApi::ObjectClass(instance), "Reset",
        ScriptingApi::kFindMethodInstanceOnly | ScriptingApi::kFindMethodNoParameters);
    if (reset == nullptr)
        return;
    ScriptingInvocation invocation(instance, reset);
    invocation.logContextInstanceID = GetInstanceID();
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
}

void MonoBehaviour::PrepareDestroy()
{
    // Guards against re-entry: OnDisable or OnDestroy below may ask for the same object's
    // destruction again, and that second request is logged and ignored.
    if (m_Destroying)
    {
        LogFormattedWithMode(kLogModeError, kMonoBehaviourSource, __LINE__, 0,
            "DestroyImmediate should not be called on the same game object when destroying a MonoBehaviour");
        return;
    }
    m_Destroying = true;
    ScriptingObjectPtr instance = GetInstance();
    if (instance == nullptr || !m_AwakeCalled)
        return;
    const MonoScriptCache* cache = m_ManagedReference.GetScriptCache();
    // Script assets get their OnDisable here, while components receive it in RemoveFromManager.
    // OnDestroy then goes to both kinds, provided Awake has run.
    if (cache != nullptr && cache->scriptType == kScriptTypeScriptableObject)
    {
        CallMethodSlot(kScriptSlotOnDisable);
        if (IsBehaviourBound(instance, this))
            CallMethodSlot(kScriptSlotOnDisableInternal);
    }
    if (IsBehaviourBound(instance, this))
        CallMethodSlot(kScriptSlotOnDestroy);
}

void SendDisableToLiveScriptsForShutdown()
{
    dynamic_array<int32_t> ids(kMemTempAlloc);
    Object::FindInstanceIDsOfType(TypeOf<MonoBehaviour>(), ids);
    const ExecutionOrderManager& orders = GetExecutionOrderManager();
    // Lower orders go first: 100, -50 and 0 are visited as -50, 0, 100. The stable sort keeps
    // equal orders as they were found.
    std::stable_sort(ids.begin(), ids.end(), [&orders](int32_t a, int32_t b) {
        return orders.GetExecutionOrder(a) < orders.GetExecutionOrder(b);
    });
    // A script may destroy others: each is looked up again by its ID.
    for (int32_t id : ids)
        if (MonoBehaviour* behaviour = dynamic_ludex_cast<MonoBehaviour>(Object::IDToPointerThreadSafe(id, false)))
            behaviour->GetManagedReference().SendDisableToScriptObject(*behaviour);
}

void MonoBehaviour::SetScript(MonoScript* script)
{
    const int32_t id = GetInstanceID();
    m_ManagedReference.SetScript(*this, script != nullptr ? script->GetInstanceID() : 0);
    // The script's Awake may have destroyed this behaviour and its object.
    if (Object::FindInstanceIDInMemory(id, false) != this)
        return;
    // The object's message mask follows the script's message methods.
    if (GameObject* go = GetGameObjectPtr())
        go->UpdateSupportedMessagesOf(*this);
}

void MonoBehaviour::CallOnRenderObject()
{
    ScriptingObjectPtr instance = GetInstance();
    if (instance == nullptr)
        return;
    RunDeferredStart();
    if (IsBehaviourBound(instance, this) && IsGameObjectActive())
        CallMethodSlot(kScriptSlotOnRenderObject);
}

void MonoBehaviour::RenderImageFilter(Object* source, Object* destination)
{
    if (m_ManagedReference.IsStateMachineBehaviour())
        return;
    ScriptingObjectPtr instance = GetInstance();
    if (instance == nullptr)
        return;
    // The image may be rendered before the first update, so Start is made up for here. It can also
    // end the binding, hence the test below.
    RunDeferredStart();
    ScriptingMethodPtr method = m_ManagedReference.GetMethod(kScriptSlotOnRenderImage);
    if (!IsBehaviourBound(instance, this) || method == nullptr)
        return;
    ScriptingInvocation invocation(instance, method);
    // The wrappers are added in parameter order, source first and destination second.
    invocation.AddObject(Scripting::GetManagedWrapper(source));
    invocation.AddObject(Scripting::GetManagedWrapper(destination));
    invocation.logContextInstanceID = GetInstanceID();
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
}

ObjectGUIState* MonoBehaviour::GetOrCreateGUIState()
{
    // A null result is not remembered as final: the next call asks the module again.
    if (m_GUIState == nullptr)
        m_GUIState = GetIMGUIModule().CreateGUIState();
    return m_GUIState;
}

bool MonoBehaviour::DoGUI(int32_t layoutMode, int32_t skinMode, int32_t displayIndex)
{
    ScriptingObjectPtr instance = GetInstance();
    ScriptingMethodPtr onGUI = m_ManagedReference.GetMethod(kScriptSlotOnGUI);
    if (instance == nullptr || onGUI == nullptr)
        return false;
    // No state is made while the module is stripped: OnGUI does not run.
    ObjectGUIState* state = GetOrCreateGUIState();
    // Leaving before RunDeferredStart means that a GUI pass which cannot run does not trigger
    // Start either.
    if (state == nullptr)
        return false;
    RunDeferredStart();
    if (!IsBehaviourBound(instance, this))
        return false;
    return GetIMGUIModule().DoGUI(displayIndex, *state, layoutMode, skinMode, onGUI, instance, GetInstanceID());
}

AudioDSP* MonoBehaviour::GetAudioCustomFilter()
{
    IAudio& audio = GetAudioModule();
    // Creation needs OnAudioFilterRead and an active game object. A filter that already exists is
    // returned regardless, so it can still be bypassed after the object went inactive.
    if (m_AudioCustomFilter == nullptr)
    {
        if (m_ManagedReference.GetMethod(kScriptSlotOnAudioFilterRead) == nullptr || !IsGameObjectActive())
            return nullptr;
        m_AudioCustomFilter = audio.CreateCustomFilter(this);
        if (m_AudioCustomFilter == nullptr)
            return nullptr;
    }
    return audio.GetOrCreateCustomFilterDSP(m_AudioCustomFilter);
}

AudioDSP* MonoBehaviour::GetAudioCustomFilterIfCreated()
{
    // Unlike GetAudioCustomFilter, this does not create a filter, so asking has no side effect.
    return m_AudioCustomFilter != nullptr ? GetAudioModule().GetCustomFilterDSP(m_AudioCustomFilter) : nullptr;
}

void MonoBehaviour::SetAudioFilterBypass(bool bypass)
{
    // Goes through the creating getter, so enabling a behaviour is also what first makes its audio
    // filter.
    if (AudioDSP* dsp = GetAudioCustomFilter())
        GetAudioModule().SetDSPBypass(dsp, bypass);
}

void MonoBehaviour::BindStoredScript(Object& script)
{
    if (MonoScript* monoScript = dynamic_ludex_cast<MonoScript>(&script))
        m_ManagedReference.BindStoredScript(*this, *monoScript);
}

template<class TransferFunction>
void MonoBehaviour::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // A local copy is transferred, so the reference still holds the old ID afterwards and the two
    // can be compared to detect a change.
    PPtr<MonoScript> script = PPtr<MonoScript>::FromInstanceID(m_ManagedReference.GetScriptInstanceID());
    transfer.Transfer(script, "m_Script");
    if constexpr (TransferFunction::kIsReading)
    {
        core::string name(kMemString);
        transfer.Transfer(name, "m_Name", 0x80001);
        transfer.Align();
        m_Name = name;
    }
    else
    {
        transfer.Transfer(m_Name, "m_Name", 0x80001);
        transfer.Align();
    }
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        // Without write-back only the functor sees the script.
        if (transfer.IsReadingPPtr() && script.GetInstanceID() != m_ManagedReference.GetScriptInstanceID())
            m_ManagedReference.SetScript(*this, script.GetInstanceID());
    }
    else if constexpr (TransferFunction::kIsReading)
    {
        // A script asset's class bound when the object was produced does not stay on a component.
        const bool assetOnComponent = GetGameObjectPtr() != nullptr &&
            (m_ManagedReference.GetScriptType() == 1 || m_ManagedReference.GetScriptType() == 2);
        // Binds again if the ID changed, if no instance exists, or if a script asset sits on a
        // component. In the last case a type 1 script with an unchanged ID is refused by
        // CanAssignScript, which leaves the component with ID 0. This comes before the script's
        // fields are transferred, because they need the final instance.
        if (script.GetInstanceID() != m_ManagedReference.GetScriptInstanceID() || GetInstance() == nullptr ||
            assetOnComponent)
            m_ManagedReference.SetScript(*this, script.GetInstanceID());
    }
    // The script's own fields follow while the instance exists.
    m_ManagedReference.Transfer(transfer, *this, false);
}

LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(MonoBehaviour)

bool IsObjectMonoBehaviour(const Object* object)
{
    // Null and objects with instance ID 0 are answered with false before the type is looked at.
    return object != nullptr && object->GetInstanceID() != 0 && object->Is<MonoBehaviour>();
}

void ResetAndAwakeFromLoad(Object& object, bool awake)
{
    // The native fields are reset first, so the script's own Reset method runs on defaults and can
    // override them before the object awakes.
    object.Reset();
    if (MonoBehaviour* behaviour = dynamic_ludex_cast<MonoBehaviour>(&object))
        behaviour->PostReset();
    if (awake)
        object.AwakeFromLoad(4);
}
