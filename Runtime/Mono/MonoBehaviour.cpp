#include "Runtime/Mono/MonoBehaviour.h"

#include "Modules/Audio/Public/AudioModule.h"
#include "Modules/IMGUI/Public/IMGUIModule.h"
#include "Runtime/BaseClasses/ExecutionOrderManager.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/SerializationCache.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TransferNameConversions.h"

LUDEX_IMPLEMENT_CLASS_FULL(MonoBehaviour, Behaviour, 114, "", &ProduceObjectOfType<MonoBehaviour>, false, true,
    &MonoBehaviour::InitializeClass, nullptr, &MonoBehaviour::CleanupClass)
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(MonoBehaviour)

namespace
{
    const char* const kMonoBehaviourSource = "Runtime/Mono/MonoBehaviour";
    // Shared by the parameterless calls of the main thread; a call without arguments leaves it empty.
    ScriptingArguments s_NoScriptArguments;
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
}

MonoBehaviour::MonoBehaviour(MemLabelId label, ObjectCreationMode mode)
    : Behaviour(label, mode)
    , m_Name(kMemString)
    , m_GUIState(nullptr)
    , m_GUITargetDisplays(1)
    , m_AwakeCalled(false)
    , m_StartCalled(false)
    , m_UseGUILayout(true)
    , m_Destroying(false)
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
        if (IIMGUI* imgui = GetIMGUIModule())
            imgui->DestroyGUIState(m_GUIState);
    m_ManagedReference.SetScriptCache(nullptr);
}

void MonoBehaviour::InitializeClass()
{
    AddFieldRenameConversion("GUISkin", "customStyles", "m_CustomStyles");
    AddFieldRenameConversion("MonoBehaviour", "m_EditorClassIdentifier", "m_ScriptingClassIdentifier");
    ExecutionOrderManager::SetScriptExecutionOrderFunction(&ScriptBehaviourExecutionOrder);
    RenderManager::SetOnRenderObjectCallback(&CallBehaviourOnRenderObject);
}

void MonoBehaviour::CleanupClass()
{
    ExecutionOrderManager::SetScriptExecutionOrderFunction(nullptr);
    RenderManager::SetOnRenderObjectCallback(nullptr);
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
    UnlinkAllNodes();
    if (IAudio* audio = GetAudioModule())
        audio->DestroyAudioCustomFilter(m_AudioCustomFilter);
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
    ScriptingObjectPtr instance = GetInstance();
    CallMethodSlot(kScriptSlotCoroutineMain);
    if (IsBehaviourBound(instance, this) && m_ManagedReference.HasMethods())
        CallMethodSlot(kScriptSlotCoroutineStart);
}

void MonoBehaviour::CallUpdateMethod(int32_t slot)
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
    // The per-frame path: a parameterless call without building an argument list.
    ScriptingExceptionPtr exception = nullptr;
    ScriptingApi::InvokeMethod(method, instance, s_NoScriptArguments, &exception);
    if (exception != nullptr)
        Scripting::LogException(exception, GetInstanceID());
}

void MonoBehaviour::Update()
{
    CallUpdateMethod(kScriptSlotUpdate);
}
void MonoBehaviour::FixedUpdate()
{
    CallUpdateMethod(kScriptSlotFixedUpdate);
}
void MonoBehaviour::LateUpdate()
{
    CallUpdateMethod(kScriptSlotLateUpdate);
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
        IIMGUI* imgui = GetIMGUIModule();
        if (imgui == nullptr)
        {
            ConsolePrintf(
                "OnGUI function detected on MonoBehaviour, but not called, because IMGUI module is stripped.\n");
            return;
        }
        m_GUITargetDisplays = imgui->GetGUITargetDisplays(GetClass());
        imgui->AddGUIBehaviour(m_GUINode);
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
    // Image filters need a camera on the game object; no camera class exists here yet.
    SetAudioFilterBypass(false);
}

void MonoBehaviour::RemoveFromManager()
{
    UnlinkAllNodes();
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
    // Coroutines stop here once they exist.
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

ObjectGUIState& MonoBehaviour::GetOrCreateGUIState()
{
    if (m_GUIState == nullptr)
        m_GUIState = GetIMGUIModule()->CreateGUIState();
    return *m_GUIState;
}

bool MonoBehaviour::DoGUI(int32_t layoutMode, int32_t skinMode, int32_t displayIndex)
{
    ScriptingObjectPtr instance = GetInstance();
    ScriptingMethodPtr onGUI = m_ManagedReference.GetMethod(kScriptSlotOnGUI);
    IIMGUI* imgui = GetIMGUIModule();
    if (instance == nullptr || onGUI == nullptr || imgui == nullptr)
        return false;
    RunDeferredStart();
    if (!IsBehaviourBound(instance, this))
        return false;
    return imgui->DoGUI(displayIndex, GetOrCreateGUIState(), layoutMode, skinMode, onGUI, instance, GetInstanceID());
}

AudioDSP* MonoBehaviour::GetAudioCustomFilter()
{
    IAudio* audio = GetAudioModule();
    if (audio == nullptr)
        return nullptr;
    if (m_AudioCustomFilter == nullptr)
    {
        if (m_ManagedReference.GetMethod(kScriptSlotOnAudioFilterRead) == nullptr || !IsGameObjectActive())
            return nullptr;
        m_AudioCustomFilter = audio->CreateAudioCustomFilter(this);
        if (m_AudioCustomFilter == nullptr)
            return nullptr;
    }
    return audio->GetDSPFromAudioCustomFilter(m_AudioCustomFilter);
}

AudioDSP* MonoBehaviour::GetAudioCustomFilterIfCreated()
{
    IAudio* audio = GetAudioModule();
    return audio != nullptr && m_AudioCustomFilter != nullptr
        ? audio->GetDSPFromAudioCustomFilterIfCreated(m_AudioCustomFilter)
        : nullptr;
}

void MonoBehaviour::SetAudioFilterBypass(bool bypass)
{
    IAudio* audio = GetAudioModule();
    if (audio == nullptr)
        return;
    if (AudioDSP* dsp = GetAudioCustomFilter())
        audio->SetDSPBypass(dsp, bypass);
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
    constexpr bool kRebinds = TransferFunction::kIsReading || std::is_same_v<TransferFunction, PPtrRemapTransfer>;
    if constexpr (kRebinds)
        if (script.GetInstanceID() != m_ManagedReference.GetScriptInstanceID() || GetInstance() == nullptr)
            m_ManagedReference.SetScript(*this, script.GetInstanceID());
    // The script's own fields follow while the instance exists.
    if constexpr (std::is_same_v<TransferFunction, StreamedWriteTransfer> ||
        std::is_same_v<TransferFunction, StreamedReadTransfer> || std::is_same_v<TransferFunction, TypeTreeBuilder>)
    {
        ScriptingObjectPtr instance = GetInstance();
        MonoScriptCache* cache = m_ManagedReference.GetScriptCache();
        if (instance != nullptr && cache != nullptr)
            TransferScriptFields(transfer, instance, cache->klass, &cache->commandSets);
    }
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
