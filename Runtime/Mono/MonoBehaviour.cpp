#include "Runtime/Mono/MonoBehaviour.h"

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
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MessageArgumentConverters.h"
#include "Runtime/Mono/MonoBehaviourAnimationBinding.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/SerializationCache.h"
#include "Runtime/PreloadManager/AsyncOperation.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/ScriptingBackend/ScriptingApi.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TransferNameConversions.h"
#include "artifacts/iOS/codegenerator/CoreScriptingClasses.h"

LUDEX_IMPLEMENT_CLASS_FULL(MonoBehaviour, Behaviour, 114, "", &ProduceObjectOfType<MonoBehaviour>, false, true,
    &MonoBehaviour::InitializeClass, nullptr, &MonoBehaviour::CleanupClass)
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(MonoBehaviour)

namespace
{
    const char* const kMonoBehaviourSource = "Runtime/Mono/MonoBehaviour";
    constexpr int32_t kDelayedStartModes = DelayedCallManager::kRunFixedFrameRate |
        DelayedCallManager::kRunDynamicFrameRate | DelayedCallManager::kRunStartupFrame;

    // The instance still points back to the behaviour; reads the managed object only, so it holds
    // also when the behaviour went away during the call.
    bool IsBehaviourBound(ScriptingObjectPtr instance, const MonoBehaviour* behaviour)
    {
        return instance != nullptr && ScriptingObjectGetNativePtr(instance) == behaviour;
    }

    int32_t ScriptBehaviourExecutionOrder(const Object& object)
    {
        const MonoScriptCache* cache = static_cast<const MonoBehaviour&>(object).GetManagedReference().GetScriptCache();
        return cache != nullptr ? cache->executionOrder : 0;
    }

    void CallBehaviourOnRenderObject(Behaviour& behaviour)
    {
        static_cast<MonoBehaviour&>(behaviour).CallOnRenderObject();
    }

    // Element type codes of the by-name argument conversion.
    enum ScriptCallTypeKind
    {
        kScriptCallBoolean = 2,
        kScriptCallInt32 = 8,
        kScriptCallSingle = 12,
        kScriptCallDouble = 13,
        kScriptCallString = 14,
        kScriptCallValueType = 17,
        kScriptCallClass = 18,
        kScriptCallObject = 28,
    };

    int ScriptCallKindOfClass(ScriptingClassPtr klass)
    {
        ScriptingTypePtr type = klass != nullptr ? ScriptingApi::ClassGetType(klass) : nullptr;
        return type != nullptr ? ScriptingApi::TypeKind(type) : 0;
    }

    // Truncation toward zero as the processor does it: NaN and values out of range give the
    // smallest integer instead of undefined behaviour.
    int32_t TruncateScriptArgumentToInt32(double value)
    {
        if (!(value > -2147483649.0 && value < 2147483648.0))
            return INT32_MIN;
        return int32_t(value);
    }

    bool CoroutineFilterByName(void* coroutine, void* name)
    {
        return Coroutine::MatchesMethodName(static_cast<Coroutine*>(coroutine), static_cast<const char*>(name));
    }
    bool CoroutineFilterByEnumerator(void* coroutine, void* enumerator)
    {
        return Coroutine::MatchesEnumerator(static_cast<Coroutine*>(coroutine),
            static_cast<ScriptingObjectPtr>(enumerator));
    }
    bool CoroutineFilterByRecord(void* coroutine, void* record)
    {
        return Coroutine::MatchesRecord(static_cast<Coroutine*>(coroutine), static_cast<Coroutine*>(record));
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
    m_UpdateNode.behaviour = this;
    m_FixedUpdateNode.behaviour = this;
    m_LateUpdateNode.behaviour = this;
    m_GUINode.behaviour = this;
    m_RenderObjectNode.behaviour = this;
}

MonoBehaviour::~MonoBehaviour()
{
    if (m_GUIState != nullptr)
        GetIMGUIModule().DestroyGUIState(m_GUIState);
    m_ManagedReference.SetScriptCache(nullptr);
}

void MonoBehaviour::InitializeClass()
{
    GetMessageHandler().SetScriptMessageForwarder(TypeOf<MonoBehaviour>(), &MonoBehaviour::HandleScriptMessage,
        &MonoBehaviour::CanHandleScriptMessage);
    AddFieldRenameConversion("GUISkin", "customStyles", "m_CustomStyles");
    AddFieldRenameConversion("MonoBehaviour", "m_EditorClassIdentifier", "m_ScriptingClassIdentifier");
    ExecutionOrderManager::SetScriptExecutionOrderFunction(&ScriptBehaviourExecutionOrder);
    RenderManager::SetOnRenderObjectCallback(&CallBehaviourOnRenderObject);
    MonoBehaviourPropertyBinding::Create();
}

void MonoBehaviour::CleanupClass()
{
    ExecutionOrderManager::SetScriptExecutionOrderFunction(nullptr);
    RenderManager::SetOnRenderObjectCallback(nullptr);
    MonoBehaviourPropertyBinding::Destroy();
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
    UnlinkAllNodes();
    GetAudioModule().DestroyCustomFilter(m_AudioCustomFilter);
    m_AudioCustomFilter = nullptr;
    m_ManagedReference.ReleaseInstance(*this);
    Super::WillDestroy();
}

const char* MonoBehaviour::GetName() const
{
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

uint32_t MonoBehaviour::GetSupportedMessages(int32_t)
{
    if (GetInstance() == nullptr || !m_ManagedReference.HasMethods())
        return 0;
    uint32_t mask = 0;
    const MessageIdentifierArray& messages = MessageIdentifier::GetRegisteredMessages();
    for (size_t i = 0; i < messages.size(); ++i)
    {
        const MessageIdentifier& message = *messages[i];
        if (message.HasOption(MessageIdentifier::kMessageToScripts) &&
            message.HasOption(MessageIdentifier::kMessageInComponentMask) &&
            m_ManagedReference.GetMethod(int32_t(kScriptMethodSlotCount + i)) != nullptr)
            mask |= 1u << (i % 32);
    }
    return mask;
}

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
    return exception == nullptr;
}

void MonoBehaviour::RunDeferredStart()
{
    if (m_StartCalled)
        return;
    m_StartCalled = true;
    if (ScriptingMethodPtr main = m_ManagedReference.GetMethod(kScriptSlotCoroutineMain))
        if (GetInstance() != nullptr)
            CallMethodOrStartCoroutine(main, nullptr);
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

[[gnu::always_inline]] inline void MonoBehaviour::CallUpdateMethod(int32_t slot, BehaviourListNode& node)
{
    if (m_ManagedReference.IsStateMachineBehaviour())
        return;
    ScriptingObjectPtr instance = GetInstance();
    if (instance == nullptr)
        return;
    if (!m_StartCalled)
    {
        RunDeferredStart();
        if (!IsBehaviourBound(instance, this))
            return;
    }
    ScriptingMethodPtr method = m_ManagedReference.GetMethod(slot);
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
            BehaviourDirectCallData data{};
            std::memcpy(data.payload, &call, sizeof(call));
            BehaviourDirectCallColdData cold{&MonoBehaviour::ReportDirectUpdateCallException, {}};
            const ScriptDirectCallCold context{GetInstanceID()};
            std::memcpy(cold.payload, &context, sizeof(context));
            node.SetDirectCall(ScriptingApi::GetPreparedCallRunner(), data, cold);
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
    m_AwakeCalled = true;
    ScriptingObjectPtr instance = GetInstance();
    CallMethodSlot(kScriptSlotInternalAwake);
    if (!IsBehaviourBound(instance, this) || !m_ManagedReference.HasMethods())
        return;
    // An exception in Awake switches the behaviour off.
    if (!CallMethodSlot(kScriptSlotAwake) && IsBehaviourBound(instance, this))
        SetEnabled(false);
}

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

void MonoBehaviour::AddToManager()
{
    ScriptingObjectPtr instance = GetInstance();
    if (instance == nullptr || m_ManagedReference.IsStateMachineBehaviour())
        return;
    if (m_ManagedReference.GetMethod(kScriptSlotCoroutineStart) != nullptr ||
        m_ManagedReference.GetMethod(kScriptSlotCoroutineMain) != nullptr)
        if (DelayedCallManager* delayed = GetDelayedCallManagerPtr())
            delayed->CallDelayed(&MonoBehaviour::DelayedStartCall, GetInstanceID(), nullptr, nullptr,
                kDelayedStartModes, -10.0f, 0.0f);
    AddToManagerLists();
    if (!m_AwakeCalled)
    {
        CallAwake();
        if (!IsBehaviourBound(instance, this) || !GetEnabled())
            return;
    }
    if (m_ManagedReference.HasMethods())
    {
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
    Camera* camera = method != nullptr ? CameraOfBehaviour(*this) : nullptr;
    if (camera == nullptr)
        return;
    ImageFilter filter;
    filter.filter = this;
    filter.render = &RenderImageFilterOf;
    filter.transformsToLDR = OnRenderImageHas(method, "ImageEffectTransformsToLDR");
    filter.usesCommandBuffer = OnRenderImageHas(method, "ImageEffectUsesCommandBuffer");
    filter.kind = OnRenderImageHas(method, "ImageEffectOpaque")
        ? kImageFilterOpaque
        : (OnRenderImageHas(method, "ImageEffectAfterScale") ? kImageFilterAfterScale : kImageFilterNormal);
    camera->GetImageFilters().AddImageFilter(filter);
}

void MonoBehaviour::RemoveFromManager()
{
    UnlinkAllNodes();
    if (GetInstance() != nullptr && m_ManagedReference.GetMethod(kScriptSlotOnRenderImage) != nullptr)
        if (Camera* camera = CameraOfBehaviour(*this))
            camera->GetImageFilters().RemoveImageFilter(this, &RenderImageFilterOf);
    if (m_ManagedReference.IsStateMachineBehaviour())
        return;
    ScriptingObjectPtr instance = GetInstance();
    if (instance == nullptr)
        return;
    if (m_AwakeCalled)
    {
        CallMethodSlot(kScriptSlotOnDisable);
        if (IsBehaviourBound(instance, this))
            CallMethodSlot(kScriptSlotOnDisableInternal);
    }
    if (!IsBehaviourBound(instance, this))
        return;
    if (m_ManagedReference.GetMethod(kScriptSlotCoroutineStart) != nullptr ||
        m_ManagedReference.GetMethod(kScriptSlotCoroutineMain) != nullptr)
        if (DelayedCallManager* delayed = GetDelayedCallManagerPtr())
            delayed->CancelCallDelayed(GetInstanceID(), &MonoBehaviour::DelayedStartCall, nullptr, nullptr);
    SetAudioFilterBypass(true);
}

void MonoBehaviour::Deactivate(int32_t deactivateMode)
{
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
    if (GameObject* go = GetGameObjectPtr())
        go->UpdateSupportedMessages();
    ScriptingObjectPtr instance = GetInstance();
    if (instance == nullptr)
    {
        Super::AwakeFromLoad(awakeMode);
        return;
    }
    const bool stateMachine = m_ManagedReference.IsStateMachineBehaviour();
    if ((awakeMode & 0x10) != 0 && IsGameObjectActive() && !stateMachine)
        CallMethodSlot(kScriptSlotOnDidApplyAnimationProperties);
    if (!stateMachine && GetEnabled() && IsGameObjectActive())
    {
        Super::AwakeFromLoad(awakeMode);
        return;
    }
    const MonoScriptCache* cache = m_ManagedReference.GetScriptCache();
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

void MonoBehaviour::PostReset()
{
    ScriptingObjectPtr instance = GetInstance();
    if (instance == nullptr || IsWorldPlaying())
        return;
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
    if (cache != nullptr && cache->scriptType == kScriptTypeScriptableObject)
    {
        CallMethodSlot(kScriptSlotOnDisable);
        if (IsBehaviourBound(instance, this))
            CallMethodSlot(kScriptSlotOnDisableInternal);
    }
    if (IsBehaviourBound(instance, this))
        CallMethodSlot(kScriptSlotOnDestroy);
}

void MonoBehaviour::SetScript(MonoScript* script)
{
    m_ManagedReference.SetScript(*this, script != nullptr ? script->GetInstanceID() : 0);
    // The object's message mask follows the script's message methods.
    if (GameObject* go = GetGameObjectPtr())
        go->UpdateSupportedMessages();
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
    RunDeferredStart();
    ScriptingMethodPtr method = m_ManagedReference.GetMethod(kScriptSlotOnRenderImage);
    if (!IsBehaviourBound(instance, this) || method == nullptr)
        return;
    ScriptingInvocation invocation(instance, method);
    invocation.AddObject(Scripting::GetManagedWrapper(source));
    invocation.AddObject(Scripting::GetManagedWrapper(destination));
    invocation.logContextInstanceID = GetInstanceID();
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
}

ObjectGUIState* MonoBehaviour::GetOrCreateGUIState()
{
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
    return m_AudioCustomFilter != nullptr ? GetAudioModule().GetCustomFilterDSP(m_AudioCustomFilter) : nullptr;
}

void MonoBehaviour::SetAudioFilterBypass(bool bypass)
{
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
    return object != nullptr && object->GetInstanceID() != 0 && object->Is<MonoBehaviour>();
}

void ResetAndAwakeFromLoad(Object& object, bool awake)
{
    object.Reset();
    if (MonoBehaviour* behaviour = dynamic_ludex_cast<MonoBehaviour>(&object))
        behaviour->PostReset();
    if (awake)
        object.AwakeFromLoad(4);
}

// ---- calls by message and by name, coroutine control ----

bool MonoBehaviour::CanHandleScriptMessage(void* receiver, int32_t messageIndex, MessageArgument&)
{
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(static_cast<Object*>(receiver));
    return behaviour->GetInstance() != nullptr && behaviour->m_ManagedReference.HasMethods() &&
        behaviour->m_ManagedReference.GetMethod(kScriptMethodSlotCount + messageIndex) != nullptr;
}

void MonoBehaviour::HandleScriptMessage(void* receiver, int32_t messageIndex, MessageArgument& data)
{
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(static_cast<Object*>(receiver));
    const ManagedMonoBehaviourRef& reference = behaviour->m_ManagedReference;
    if (reference.IsStateMachineBehaviour())
        return;
    ScriptingObjectPtr instance = behaviour->GetInstance();
    ScriptingMethodPtr method = reference.GetMethod(kScriptMethodSlotCount + messageIndex);
    if (instance == nullptr || method == nullptr)
        return;
    const MessageIdentifierArray& messages = MessageIdentifier::GetRegisteredMessages();
    if (!behaviour->GetEnabled() && size_t(messageIndex) < messages.size() &&
        messages[size_t(messageIndex)]->HasOption(MessageIdentifier::kMessageSkipsDisabled))
        return;

    ScriptingInvocation invocation(instance, method);
    invocation.logContextInstanceID = behaviour->GetInstanceID();
    const ClassDescriptor* type = data.parameterType;
    if (type != nullptr && ScriptingApi::MethodParamCount(method) > 0)
    {
        if (type == TypeOf<int>())
            invocation.AddInt(data.GetData<int32_t>());
        else if (type == TypeOf<float>())
            invocation.AddFloat(data.GetData<float>());
        else if (type == TypeOf<bool>())
            invocation.AddBoolean(data.value != 0);
        else if (MessageArgumentConverter convert = GetMessageArgumentConverter(type))
            invocation.AddObject(convert(data));
        else if (ScriptingObjectPtr carried = data.scriptObject)
        {
            // An argument that carries its managed object passes it once its class fits the parameter.
            ScriptingClassPtr expected = ScriptingApi::TypeClass(ScriptingApi::MethodParamType(method, 0));
            ScriptingClassPtr actual = ScriptingApi::ObjectClass(carried);
            if (expected != nullptr && expected != actual && !ScriptingApi::ClassIsSubclassOf(actual, expected))
            {
                LogFormattedWithMode(kLogModeError, kMonoBehaviourSource, __LINE__, behaviour->GetInstanceID(),
                    "%s couldn't be called because the expected parameter %s doesn't match %s.",
                    ScriptingApi::MethodName(method), ScriptingApi::ClassName(expected),
                    ScriptingApi::ClassName(actual));
                return;
            }
            invocation.AddObject(carried);
        }
        else if (type->IsDerivedFrom(TypeOf<Object>()))
            invocation.AddObject(Scripting::GetManagedWrapper(data.GetData<Object*>()));
        else
            invocation.AddObject(nullptr);  // not an engine object: nothing to wrap
    }
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr result = invocation.Invoke(&exception);
    if (result != nullptr && exception == nullptr)
        behaviour->StartCoroutineIfEnumerator(method, result);
}

ScriptingObjectPtr MonoBehaviour::InvokeWithArgument(ScriptingMethodPtr method, ScriptingObjectPtr argument,
    ScriptingExceptionPtr* exception)
{
    *exception = nullptr;
    ScriptingObjectPtr instance = GetInstance();
    if (instance == nullptr || method == nullptr)
        return nullptr;
    ScriptingInvocation invocation(instance, method);
    invocation.logContextInstanceID = GetInstanceID();
    invocation.logException = false;
    const int32_t count = ScriptingApi::MethodParamCount(method);
    if (count == 0)
        return invocation.Invoke(exception);

    if (argument == nullptr || count != 1)
    {
        const char* className = ScriptingApi::ClassName(ScriptingApi::ObjectClass(instance));
        const char* name = ScriptingApi::MethodName(method);
        if (argument == nullptr)
            LogFormattedWithMode(kLogModeError, kMonoBehaviourSource, __LINE__, GetInstanceID(),
                "Failed to call function %s of class %s\nCalling function %s with no parameters but the function "
                "requires %d.",
                name, className, name, count);
        else
            LogFormattedWithMode(kLogModeError, kMonoBehaviourSource, __LINE__, GetInstanceID(),
                "Failed to call function %s of class %s\nCalling function %s with 1 parameter but the function "
                "requires %d.",
                name, className, name, count);
        return nullptr;
    }

    ScriptingTypePtr parameterType = ScriptingApi::MethodParamType(method, 0);
    ScriptingClassPtr parameterClass = ScriptingApi::TypeClass(parameterType);
    const int p = ScriptingApi::TypeKind(parameterType);
    ScriptingClassPtr argumentClass = ScriptingApi::ObjectClass(argument);
    const int a = ScriptCallKindOfClass(argumentClass);
    // Converted numbers live here for the length of the call.
    double asDouble = 0.0;
    float asSingle = 0.0f;
    int32_t asInt = 0;
    bool added = true;
    if (p >= kScriptCallBoolean && p <= kScriptCallDouble && a == p)
        invocation.AddPointer(ScriptingApi::ObjectUnbox(argument));
    else if (p == kScriptCallDouble && a == kScriptCallSingle)
    {
        asDouble = double(*static_cast<const float*>(ScriptingApi::ObjectUnbox(argument)));
        invocation.AddPointer(&asDouble);
    }
    else if (p == kScriptCallDouble && a == kScriptCallInt32)
    {
        asDouble = double(*static_cast<const int32_t*>(ScriptingApi::ObjectUnbox(argument)));
        invocation.AddPointer(&asDouble);
    }
    else if (p == kScriptCallSingle && a == kScriptCallDouble)
    {
        asSingle = float(*static_cast<const double*>(ScriptingApi::ObjectUnbox(argument)));
        invocation.AddPointer(&asSingle);
    }
    else if (p == kScriptCallSingle && a == kScriptCallInt32)
    {
        asSingle = float(*static_cast<const int32_t*>(ScriptingApi::ObjectUnbox(argument)));
        invocation.AddPointer(&asSingle);
    }
    else if (p == kScriptCallInt32 && (a == kScriptCallDouble || a == kScriptCallSingle))
    {
        const void* data = ScriptingApi::ObjectUnbox(argument);
        asInt = TruncateScriptArgumentToInt32(
            a == kScriptCallDouble ? *static_cast<const double*>(data) : double(*static_cast<const float*>(data)));
        invocation.AddPointer(&asInt);
    }
    else if (p == kScriptCallString && a == kScriptCallString)
        invocation.AddObject(argument);
    else if (p == kScriptCallValueType && argumentClass == parameterClass)
        invocation.AddPointer(ScriptingApi::ObjectUnbox(argument));
    else if (p == kScriptCallClass && argumentClass != nullptr && parameterClass != nullptr &&
        (argumentClass == parameterClass || ScriptingApi::ClassIsSubclassOf(argumentClass, parameterClass)))
        invocation.AddObject(argument);
    else if (p == kScriptCallObject)
        invocation.AddObject(argument);
    else
        added = false;
    if (added)
        return invocation.Invoke(exception);

    // No conversion: the managed member invocation by name decides.
    ScriptingMethodPtr invokeMember = GetCoreScriptingClasses().setupCoroutine_InvokeMember;
    if (invokeMember == nullptr)
        return nullptr;
    ScriptingInvocation byName(invokeMember);
    byName.AddObject(instance);
    byName.AddString(ScriptingApi::MethodName(method));
    byName.AddObject(argument);
    byName.logContextInstanceID = GetInstanceID();
    byName.logException = false;
    return byName.Invoke(exception);
}

Coroutine* MonoBehaviour::CallMethodOrStartCoroutine(ScriptingMethodPtr method, ScriptingObjectPtr argument)
{
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr result = InvokeWithArgument(method, argument, &exception);
    if (exception != nullptr)
    {
        Scripting::LogException(exception, GetInstanceID());
        return nullptr;
    }
    return result != nullptr ? StartCoroutineIfEnumerator(method, result) : nullptr;
}

Coroutine* MonoBehaviour::StartCoroutineIfEnumerator(ScriptingMethodPtr method, ScriptingObjectPtr result)
{
    ScriptingClassPtr enumerator = GetCommonScriptingClasses().iEnumerator;
    ScriptingTypePtr returnType = ScriptingApi::MethodReturnType(method);
    if (enumerator == nullptr || returnType == nullptr || ScriptingApi::TypeClass(returnType) != enumerator)
        return nullptr;
    Coroutine* coroutine = nullptr;
    Coroutine::Create(*this, result, method, &coroutine);
    return coroutine;
}

ScriptingObjectPtr MonoBehaviour::StartCoroutineManaged(const char* name, ScriptingObjectPtr argument)
{
    if (!IsGameObjectActive())
    {
        LogFormattedWithMode(kLogModeError, kMonoBehaviourSource, __LINE__, GetInstanceID(),
            "Coroutine '%s' couldn't be started because the the game object '%s' is inactive!", name, GetName());
        return nullptr;
    }
    ScriptingObjectPtr instance = GetInstance();
    ScriptingMethodPtr method = instance != nullptr
        ? Scripting::FindMethodInClassHierarchy(ScriptingApi::ObjectClass(instance), name,
              ScriptingApi::kFindMethodInstanceOnly)
        : nullptr;
    if (method == nullptr)
    {
        LogFormattedWithMode(kLogModeError, kMonoBehaviourSource, __LINE__, GetInstanceID(),
            "Coroutine '%s' couldn't be started!", name);
        return nullptr;
    }
    return CreateManagedCoroutine(CallMethodOrStartCoroutine(method, argument));
}

ScriptingObjectPtr MonoBehaviour::StartCoroutineFromEnumerator(ScriptingObjectPtr enumerator)
{
    if (!IsGameObjectActive())
    {
        LogFormattedWithMode(kLogModeError, kMonoBehaviourSource, __LINE__, GetInstanceID(),
            "Coroutine couldn't be started because the the game object '%s' is inactive!", GetName());
        return nullptr;
    }
    Coroutine* coroutine = nullptr;
    Coroutine::Create(*this, enumerator, nullptr, &coroutine);
    return CreateManagedCoroutine(coroutine);
}

void MonoBehaviour::LinkCoroutine(Coroutine* coroutine)
{
    coroutine->prev = nullptr;
    coroutine->next = m_ActiveCoroutines;
    if (m_ActiveCoroutines != nullptr)
        m_ActiveCoroutines->prev = coroutine;
    m_ActiveCoroutines = coroutine;
    coroutine->linked = true;
}

void MonoBehaviour::UnlinkCoroutine(Coroutine* coroutine)
{
    if (!coroutine->linked)
        return;
    if (coroutine->prev != nullptr)
        coroutine->prev->next = coroutine->next;
    else
        m_ActiveCoroutines = coroutine->next;
    if (coroutine->next != nullptr)
        coroutine->next->prev = coroutine->prev;
    coroutine->prev = nullptr;
    coroutine->next = nullptr;
    coroutine->linked = false;
}

void MonoBehaviour::CancelCoroutineSteps(bool (*filter)(void* coroutine, void* data), void* data)
{
    if (DelayedCallManager* calls = GetDelayedCallManagerPtr())
        calls->CancelCallDelayed(GetInstanceID(), &Coroutine::Continue, filter, data);
}

void MonoBehaviour::RemoveCoroutine(Coroutine* coroutine)
{
    // A record handed in by a script may belong to another behaviour: it leaves its own list.
    if (coroutine->behaviour != nullptr)
        coroutine->behaviour->UnlinkCoroutine(coroutine);
    coroutine->behaviour = nullptr;
    if (Coroutine* waitedFor = coroutine->waitingFor)
    {
        Coroutine* last = coroutine;
        for (Coroutine* reached = waitedFor; reached != nullptr && reached->nested; reached = reached->waitingFor)
            last = reached;
        // The cancelled steps' clean-ups may end this record: it is not touched afterwards.
        CancelCoroutineSteps(&CoroutineFilterByRecord, last);
    }
    else if (AsyncOperation* operation = coroutine->asyncOperation)
    {
        operation->SetCoroutineOwner(nullptr);
        const bool waitsOnIt = operation->GetCoroutineUserData() == coroutine;
        operation->Retain();
        CancelCoroutineSteps(&CoroutineFilterByRecord, coroutine);
        // The operation lets go of the stopped coroutine now instead of at its completion, which
        // may never come; that drops the last reference of the record.
        if (waitsOnIt)
            operation->CleanupCoroutine();
        operation->Release();
    }
}

void MonoBehaviour::StopCoroutineByName(const char* name)
{
    if (name == nullptr)
        return;
    CancelCoroutineSteps(&CoroutineFilterByName, const_cast<char*>(name));
    for (Coroutine* coroutine = m_ActiveCoroutines; coroutine != nullptr; coroutine = coroutine->next)
        if (Coroutine::MatchesMethodName(coroutine, name))
        {
            RemoveCoroutine(coroutine);
            return;
        }
}

void MonoBehaviour::StopCoroutineByEnumerator(ScriptingObjectPtr enumerator)
{
    if (enumerator == nullptr)
        return;
    CancelCoroutineSteps(&CoroutineFilterByEnumerator, enumerator);
    for (Coroutine* coroutine = m_ActiveCoroutines; coroutine != nullptr; coroutine = coroutine->next)
        if (coroutine->GetEnumerator() == enumerator)
        {
            RemoveCoroutine(coroutine);
            return;
        }
}

void MonoBehaviour::StopCoroutine(Coroutine* coroutine)
{
    if (coroutine == nullptr)
        return;
    CancelCoroutineSteps(&CoroutineFilterByRecord, coroutine);
    RemoveCoroutine(coroutine);
}

void MonoBehaviour::StopAllCoroutines()
{
    if (m_ActiveCoroutines == nullptr)
        return;
    CancelCoroutineSteps(nullptr, nullptr);
    while (m_ActiveCoroutines != nullptr)
        RemoveCoroutine(m_ActiveCoroutines);
}

namespace
{
    // The record's user data is its own copy of the method name.
    bool MonoBehaviourInvokeCallback(Object* object, void* userData)
    {
        MonoBehaviour& behaviour = *static_cast<MonoBehaviour*>(object);
        if (behaviour.GetInstance() == nullptr || behaviour.GetClass() == nullptr)
            return true;
        const core::string& name = *static_cast<core::string*>(userData);
        if (ScriptingMethodPtr method = ScriptingApi::ClassFindMethod(behaviour.GetClass(), name.c_str(), 0))
            behaviour.CallMethodOrStartCoroutine(method, nullptr);
        return true;
    }

    void MonoBehaviourInvokeCleanup(void* userData)
    {
        LUDEX_DELETE(static_cast<core::string*>(userData), kMemScriptManager);
    }

    bool MonoBehaviourInvokeNameMatches(void* userData, void* name)
    {
        return *static_cast<core::string*>(userData) == static_cast<const char*>(name);
    }
}

void MonoBehaviour::InvokeDelayed(const char* methodName, float time, float repeatRate)
{
    core::string* name = LUDEX_NEW(core::string, kMemScriptManager)(methodName ? methodName : "", kMemScriptManager);
    GetDelayedCallManager().CallDelayed(&MonoBehaviourInvokeCallback, GetInstanceID(), name,
        &MonoBehaviourInvokeCleanup, DelayedCallManager::kRunFixedFrameRate | DelayedCallManager::kRunDynamicFrameRate,
        time, repeatRate);
}

void MonoBehaviour::CancelInvoke(const char* methodName)
{
    GetDelayedCallManager().CancelCallDelayed(GetInstanceID(), &MonoBehaviourInvokeCallback,
        &MonoBehaviourInvokeNameMatches, const_cast<char*>(methodName ? methodName : ""));
}

void MonoBehaviour::CancelInvokeAll()
{
    GetDelayedCallManager().CancelCallDelayed(GetInstanceID(), &MonoBehaviourInvokeCallback, nullptr, nullptr);
}

bool MonoBehaviour::IsInvoking(const char* methodName) const
{
    return GetDelayedCallManager().HasDelayedCall(GetInstanceID(), &MonoBehaviourInvokeCallback,
        &MonoBehaviourInvokeNameMatches, const_cast<char*>(methodName ? methodName : ""));
}

bool MonoBehaviour::IsInvokingAll() const
{
    return GetDelayedCallManager().HasDelayedCall(GetInstanceID(), &MonoBehaviourInvokeCallback, nullptr, nullptr);
}
