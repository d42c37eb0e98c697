#include "Modules/Audio/AudioManager.h"
#include "Modules/Audio/AudioScriptBuffers.h"
#include "Modules/Audio/Director/AudioPlayable.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Modules/Audio/AudioClip.h"
#include "Modules/Audio/AudioCustomFilter.h"
#include "Modules/Audio/AudioListener.h"
#include "Modules/Audio/AudioManagerInternal.h"
#include "Modules/Audio/AudioMixer.h"
#include "Modules/Audio/AudioSampleProviderChannel.h"
#include "Modules/Audio/AudioSource.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/File/FileVFS.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Math/FloatConversion.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Player/Player.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Serialize/SettingsFieldTypes.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Utilities/Argv.h"
#include "Runtime/VirtualFileSystem/FileSystemHandler.h"
#include "artifacts/iOS/codegenerator/AudioScriptingClasses.h"

LUDEX_IMPLEMENT_CLASS(AudioManager, GlobalGameManager, 11, "")
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(AudioManager)
LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(AudioManager)

namespace
{
    AudioManager* g_AudioManager = nullptr;
    bool s_FixedStepWork = true;

    template<typename T>
    void ClampSetting(T& value, T low, T high)
    {
        if (value < low)
            value = low;
        if (value > high)
            value = high;
    }

    // 0 when not positive, high above it.
    void ClampOptional(int32_t& value, int32_t high)
    {
        if (value <= 0)
            value = 0;
        else if (value > high)
            value = high;
    }
}

AudioManager* GetAudioManagerPtr()
{
    return g_AudioManager;
}

AudioManager* CreateAudioManagerIfMissing()
{
    if (g_AudioManager)
        return g_AudioManager;
    Object* object = Object::Produce(TypeOf<AudioManager>(), TypeOf<AudioManager>(), 0, kMemBaseObject,
        kCreateObjectDefault);
    if (object == nullptr)
        return nullptr;
    AudioManager* manager = static_cast<AudioManager*>(object);
    // Made at run time, it is no asset of any file: kept through the unused-asset collection of scene loads
    // (the "don't unload" hide flag), which would otherwise destroy it and end its output.
    manager->SetHideFlags(manager->GetHideFlags() | 32u);
    SetManagerInContext(kAudioManager, manager);
    // Mixed on the frame clock: into the file the player asked for, else nowhere.
    AudioOutputSettings output;
    output.wavPath = GetAudioOutputRequest().GetWavPath();
    output.followFrameClock = true;
    manager->StartAudio(output);
    return manager;
}

SoundManager* GetSoundManager()
{
    SOUND_MAIN_THREAD_GUARD();
    return g_AudioManager ? g_AudioManager->GetSoundManagerPtr() : nullptr;
}

AudioManager::AudioManager(MemLabelId label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
    m_ListenerData.SetIdentity();
    Reset();
    // The first one made on the main thread is the process's manager; one a loading thread makes, like
    // a later one, takes its place only when it wakes from load.
    if (g_AudioManager == nullptr && mode != kCreateObjectFromNonMainThread)
        g_AudioManager = this;
}

AudioManager::~AudioManager()
{
    if (m_FMODSystem)
    {
        CloseFMOD();
        m_FMODSystem->release();
        m_FMODSystem = nullptr;
    }
    m_Listeners.DetachAll();
    m_ActiveSources.DetachAll();
    m_StartQueue.DetachAll();
    m_Mixers.DetachAll();
    DestroyRegisteredEffects();
    LUDEX_DELETE(m_ScriptBuffers, kMemAudio);
    m_ScriptBuffers = nullptr;
    if (g_AudioManager == this)
        g_AudioManager = nullptr;
}

AudioScriptBuffers& AudioManager::GetScriptBuffers()
{
    if (m_ScriptBuffers == nullptr)
    {
        m_ScriptBuffers = LUDEX_NEW(AudioScriptBuffers, kMemAudio)();
        if (!m_DisableAudio)
            m_ScriptBuffers->Allocate(m_FMODSystem);
    }
    return *m_ScriptBuffers;
}

void AudioManager::Reset()
{
    m_Volume = 1.0f;
    m_RolloffScale = 1.0f;
    m_DopplerFactor = 1.0f;
    m_DefaultSpeakerMode = 2;
    m_SampleRate = 0;
    m_DSPBufferSize = 0;
    m_VirtualVoiceCount = 512;
    m_RealVoiceCount = 32;
    m_SpatializerPlugin.clear();
    m_AmbisonicDecoderPlugin.clear();
    m_DisableAudio = false;
    m_VirtualizeEffects = true;
    m_RequestedDSPBufferSize = 0;
    m_RequestedOutputDevice = LudexGUID();
    m_CurrentOutputDevice = LudexGUID();
}

void AudioManager::CheckConsistency()
{
    ClampSetting(m_Volume, 0.0f, 1.0f);
    ClampSetting(m_RolloffScale, 0.0f, 10.0f);
    ClampSetting(m_DopplerFactor, 0.0f, 10.0f);
    // NaN fails both comparisons above: it becomes the default.
    if (!(m_Volume == m_Volume))
        m_Volume = 1.0f;
    if (!(m_RolloffScale == m_RolloffScale))
        m_RolloffScale = 1.0f;
    if (!(m_DopplerFactor == m_DopplerFactor))
        m_DopplerFactor = 1.0f;
    ClampSetting(m_DefaultSpeakerMode, 1, 7);
    ClampSetting(m_VirtualVoiceCount, 1, 4095);
    ClampSetting(m_RealVoiceCount, 1, 255);
    ClampOptional(m_SampleRate, 96000);
    ClampOptional(m_DSPBufferSize, 8192);
    ClampOptional(m_RequestedDSPBufferSize, 8192);
}

template<class TransferFunction>
void AudioManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    if (transfer.IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_Volume, "m_Volume");
    transfer.Transfer(m_RolloffScale, "Rolloff Scale");
    transfer.Transfer(m_DopplerFactor, "Doppler Factor");
    transfer.Transfer(m_DefaultSpeakerMode, "Default Speaker Mode");
    transfer.Transfer(m_SampleRate, "m_SampleRate");
    transfer.Transfer(m_DSPBufferSize, "m_DSPBufferSize");
    transfer.Transfer(m_VirtualVoiceCount, "m_VirtualVoiceCount");
    transfer.Transfer(m_RealVoiceCount, "m_RealVoiceCount");
    transfer.Transfer(m_SpatializerPlugin, "m_SpatializerPlugin");
    transfer.Align();
    transfer.Transfer(m_AmbisonicDecoderPlugin, "m_AmbisonicDecoderPlugin");
    transfer.Align();
    transfer.Transfer(m_DisableAudio, "m_DisableAudio");
    transfer.Transfer(m_VirtualizeEffects, "m_VirtualizeEffects");
    transfer.Align();
    transfer.Transfer(m_RequestedDSPBufferSize, "m_RequestedDSPBufferSize");
    // Data written before the requested size existed keeps its buffer length as the request.
    if (transfer.IsOldVersion(1))
        m_RequestedDSPBufferSize = m_DSPBufferSize;
}

bool AudioManager::ValidateFMODResult(FMOD_RESULT result, int line, const char* file, const char* message)
{
    if (result == FMOD_OK)
        return true;
    m_LastErrorText = FMOD_ErrorString(result);
    m_LastErrorCode = result;
    LUDEX_LOG_AT(kLogModeError, file, line, "%s: \"%s\" (%d)", message, m_LastErrorText.c_str(), result);
    return false;
}

void AudioManager::TakeOverFrom(AudioManager& current)
{
    // The run's output goes with the manager: the same file, one frame's worth of samples per update
    // at this manager's own rate.
    m_OutputFile = current.m_OutputFile;
    m_FramesPerUpdate = current.m_FramesPerUpdate;
    m_FollowFrameClock = current.m_FollowFrameClock;
    m_FrameClockRemainder = current.m_FrameClockRemainder;
    const int currentRate = current.GetOutputSampleRate();
    if (m_SampleRate > 0 && currentRate > 0 && m_SampleRate != currentRate)
        m_FramesPerUpdate = uint32_t(uint64_t(m_FramesPerUpdate) * uint64_t(m_SampleRate) / uint64_t(currentRate));
    m_IsApplicationPaused = current.m_IsApplicationPaused;
    g_AudioManager = this;
    SetManagerInContext(kAudioManager, this);
    // Its system closes, and its output file with it, before this one opens the file again. A stored
    // manager belongs to its file, and a load in progress may still hold it: it only stops. The one
    // made at run time has no other owner and goes.
    // Mixers move over; their runtimes go with the old system and are built again on this one.
    for (SoundListNode<AudioMixer>* n = current.m_Mixers.next; n != &current.m_Mixers;)
    {
        SoundListNode<AudioMixer>* next = n->next;
        n->owner->ReleaseRuntime();
        AddMixer(*n->owner);
        n = next;
    }
    if (current.IsPersistent())
        current.StopSystem();
    else
        Object::DestroyObject(&current);
}

void AudioManager::AwakeFromLoad(int32_t awakeMode)
{
    Super::AwakeFromLoad(awakeMode);
    // Stored settings loaded while the start-up manager runs: this one takes its place.
    if (g_AudioManager != nullptr && g_AudioManager != this)
        TakeOverFrom(*g_AudioManager);
    else if (g_AudioManager == nullptr)
        g_AudioManager = this;
    if (m_DisableAudio)
        return;
    if (m_FMODSystem == nullptr)
    {
        InitFMOD(0);
        m_IsPaused = false;
        if (m_FMODSystem == nullptr)
            return;
    }
    if (m_ActiveSampleRate != m_SampleRate || m_ActiveDSPBufferSize != m_DSPBufferSize ||
        m_ActiveSpeakerMode != m_DefaultSpeakerMode || m_ActiveVirtualVoiceCount != m_VirtualVoiceCount ||
        m_ActiveRealVoiceCount != m_RealVoiceCount || m_RequestedDSPBufferSize != m_LastRequestedDSPBufferSize)
    {
        ReloadFMOD();
        if (m_FMODSystem == nullptr)
            return;
    }
    m_AppliedVolume = m_Volume;
    if (m_ChannelGroup_FX_UseVol)
        AUDIO_REPORT(m_ChannelGroup_FX_UseVol->setVolume(m_Volume));
    if (m_ChannelGroup_NoFX_UseVol)
        AUDIO_REPORT(m_ChannelGroup_NoFX_UseVol->setVolume(m_Volume));
    AUDIO_REPORT(m_FMODSystem->set3DSettings(0.0f, 1.0f, m_RolloffScale));
}

bool AudioManager::StartAudio(const AudioOutputSettings& settings)
{
    m_OutputFile = settings.wavPath ? settings.wavPath : "";
    m_FramesPerUpdate = settings.framesPerUpdate;
    m_FollowFrameClock = settings.followFrameClock;
    m_FrameClockRemainder = 0.0;
    m_SampleRate = settings.sampleRate;
    m_VirtualVoiceCount = settings.maxChannels;
    m_DisableAudio = false;
    if (m_FMODSystem)
        ReloadFMOD();
    else
        AwakeFromLoad(0);
    return m_FMODSystem != nullptr;
}

void AudioManager::WillDestroy()
{
    StopSystem();
    DestroyRegisteredEffects();
    Super::WillDestroy();
}

void AudioManager::Update()
{
    if (m_FMODSystem == nullptr)
        return;
    // Mixers move on first; the host state is read once the sources and listeners have run.
    UpdateMixers();
    ProcessScheduledSources();
    // Oldest to newest: the newest listener's attributes are the last ones set.
    if (IsListenerPassDue())
    {
        for (SoundListNode<AudioListener>* n = m_Listeners.next; n != &m_Listeners;)
        {
            SoundListNode<AudioListener>* next = n->next;
            n->owner->FrameUpdate();
            n = next;
        }
    }
    for (SoundListNode<AudioSource>* n = m_ActiveSources.next; n != &m_ActiveSources;)
    {
        SoundListNode<AudioSource>* next = n->next;
        n->owner->AudioUpdate();
        n = next;
    }
    UpdateSharedHostState();
    SetFramesDueOnFrameClock();
    AUDIO_REPORT(m_FMODSystem->update());
    // Only this update moves the output on: the kit updates of the sound layer between two of them
    // (a flush of disposed sounds) open and release sounds and mix nothing.
    m_FMODSystem->setUpdateFrames(0);
    if (m_ReloadRequested)
    {
        m_ReloadRequested = false;
        ReloadFMOD();
    }
    DispatchConfigurationChanged();
    if (m_SoundManager)
        m_SoundManager->Update();
}

// The rate as the kit has it now (a device change may have changed it) and the player's pause; the
// flags' other bits stay.
void AudioManager::UpdateSharedHostState()
{
    SharedHostState& host = GetSharedHostState();
    int32_t rate = 0;
    if (m_FMODSystem->getSoftwareFormat(&rate, nullptr) == FMOD_OK)
        host.sampleRate.store(uint32_t(rate), std::memory_order_relaxed);
    const uint32_t kept = host.flags.load(std::memory_order_relaxed) &
        ~uint32_t(SharedHostState::kUpdated | SharedHostState::kPaused);
    host.flags.store(
        kept | SharedHostState::kUpdated | (GetPlayerPause() != kPlayerRunning ? SharedHostState::kPaused : 0u),
        std::memory_order_relaxed);
}

void AudioManager::UpdateMixers()
{
    const ITimeSource& time = GetTimeSource();
    for (SoundListNode<AudioMixer>* n = m_Mixers.next; n != &m_Mixers;)
    {
        SoundListNode<AudioMixer>* next = n->next;
        AudioMixer& mixer = *n->owner;
        const float delta = mixer.m_UpdateMode == 0 ? time.GetDeltaTime() : time.GetUnscaledDeltaTime();
        mixer.Update(delta);
        n = next;
    }
}

void AudioManager::SetFramesDueOnFrameClock()
{
    if (!m_FollowFrameClock)
    {
        m_FMODSystem->setUpdateFrames(m_FramesPerUpdate);
        return;
    }
    const double due = double(GetTimeSource().GetUnscaledDeltaTime()) * double(GetOutputSampleRate()) +
        m_FrameClockRemainder;
    const double frames = due > 0.0 ? std::floor(due + 0.5) : 0.0;
    m_FrameClockRemainder = due - frames;
    m_FMODSystem->setUpdateFrames(uint32_t(frames));
}

void AudioManager::AddMixer(AudioMixer& mixer)
{
    mixer.m_ManagerNode.Unlink();
    m_Mixers.next->InsertBefore(mixer.m_ManagerNode);
}

void AudioManager::RerouteTargetsOf(AudioMixer* mixer)
{
    for (SoundListNode<AudioSource>* n = m_ActiveSources.next; n != &m_ActiveSources;)
    {
        SoundListNode<AudioSource>* next = n->next;
        if (mixer == nullptr || n->owner->GetOutputMixer() == mixer)
            n->owner->RouteToOutput();
        n = next;
    }
    for (SoundListNode<AudioMixer>* n = m_Mixers.next; n != &m_Mixers;)
    {
        SoundListNode<AudioMixer>* next = n->next;
        if (n->owner != mixer && (mixer == nullptr || n->owner->GetOutputMixer() == mixer))
            n->owner->RouteOutput();
        n = next;
    }
}

void AudioManager::UnloadMixersOutputtingTo(AudioMixer& mixer)
{
    // Unloading may unlink nothing, but it recurses: walk a copy of the list.
    dynamic_array<AudioMixer*> targets(kMemTempAlloc);
    for (SoundListNode<AudioMixer>* n = m_Mixers.next; n != &m_Mixers; n = n->next)
        if (n->owner != &mixer && n->owner->GetOutputMixer() == &mixer)
            targets.push_back(n->owner);
    for (AudioMixer* target : targets)
        target->Unload();
}

// The pass would set what the kit already holds when no listener's transform changed since the
// last pass, every listener is at rest, the time step keeps a still listener's velocity at +0, and
// the kit has not been made again nor heard a fixed-step listener since.
bool AudioManager::IsListenerPassDue()
{
    if (m_Listeners.Empty())
        return false;
    bool due = m_ListenerPassDue;
    m_ListenerPassDue = false;
    const int32_t system = AudioListener::GetTransformChangeSystem();
    if (system < 0)
        return true;
    TransformChangeDispatch& changes = GetTransformChangeDispatch();
    if ((changes.GetSystemsWithChanges() & (uint64_t(1) << system)) != 0)
        due = changes.GetChangedTransforms(system, m_ListenerTransformChanges) > 0 || due;
    if (due)
        return true;
    if (!IsFinite(GetTimeSource().GetInvDeltaTime()))
        return true;
    for (const SoundListNode<AudioListener>* n = m_Listeners.next; n != &m_Listeners; n = n->next)
        if (!n->owner->IsAtRestForFramePass())
            return true;
    return false;
}

void AudioManager::FixedUpdate()
{
    if (m_FMODSystem == nullptr)
        return;
    // Listeners and sources that move with a physics body update here.
    bool work = false;
    for (SoundListNode<AudioListener>* n = m_Listeners.next; n != &m_Listeners;)
    {
        SoundListNode<AudioListener>* next = n->next;
        n->owner->FixedStepUpdate();
        work = work || n->owner->MayUpdateInFixedStep();
        n = next;
    }
    for (SoundListNode<AudioSource>* n = m_ActiveSources.next; n != &m_ActiveSources;)
    {
        SoundListNode<AudioSource>* next = n->next;
        n->owner->FixedStepUpdate();
        n = next;
    }
    s_FixedStepWork = work || !m_ActiveSources.Empty();
}

const bool* AudioManager::GetFixedStepWorkWord()
{
    return &s_FixedStepWork;
}

void AudioManager::ProcessScheduledSources()
{
    if (m_FMODSystem == nullptr || m_StartQueue.Empty())
        return;
    const uint64_t now = GetDSPClock();
    for (SoundListNode<AudioSource>* n = m_StartQueue.next; n != &m_StartQueue;)
    {
        SoundListNode<AudioSource>* next = n->next;
        AudioSource& source = *n->owner;
        SoundChannelInstance* channel = source.GetMainChannel().Get();
        if (channel != nullptr)
        {
            const double v = source.m_StartDelay;
            if (v != 0.0)
            {
                int32_t rate = 0;
                m_FMODSystem->getSoftwareFormat(&rate, nullptr);
                const double ticks = (v > 0.0 ? v : -v) * double(rate);
                // Past 2^63 ticks (far beyond any run) the start is held there.
                const uint64_t offset = ticks < 9.2e18 ? uint64_t(ticks) : uint64_t(9.2e18);
                const uint64_t start = offset + (v > 0.0 ? m_PausedDSPTicks : now);
                channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, uint32_t(start >> 32), uint32_t(start));
                source.m_HasScheduledStart = true;
            }
            AddToActiveSources(source);
            source.UpdatePauseState();
        }
        n = next;
    }
    // Sources without a channel leave the queue without starting; one whose one-shots or external
    // channels play stays active for them.
    while (!m_StartQueue.Empty())
    {
        AudioSource& source = *m_StartQueue.next->owner;
        source.m_InStartQueue = false;
        m_StartQueue.next->Unlink();
        if (source.HasChannelsBesideMain())
            AddToActiveSources(source);
    }
}

void AudioManager::AddToStartQueue(AudioSource& source)
{
    m_StartQueue.InsertBefore(source.m_Node);
}

void AudioManager::AddToActiveSources(AudioSource& source)
{
    source.m_InStartQueue = false;
    m_ActiveSources.InsertBefore(source.m_Node);
    s_FixedStepWork = true;
}

void AudioManager::AddAudioListener(AudioListener& listener)
{
    m_Listeners.InsertBefore(listener.m_Node);
    s_FixedStepWork = true;
}

void AudioManager::RemoveAudioListener(AudioListener& listener)
{
    const bool wasNewest = m_Listeners.prev == &listener.m_Node;
    listener.m_Node.Unlink();
    // The listener added before it is heard from now on.
    if (wasNewest && !m_Listeners.Empty())
        m_Listeners.prev->owner->UpdateAttributes();
}

void AudioManager::SetPause(bool paused)
{
    if (paused == m_IsPaused)
        return;
    m_IsPaused = paused;
    UpdatePausedTime();
}

void AudioManager::SetApplicationPaused(bool paused)
{
    if (paused == m_IsApplicationPaused)
        return;
    m_IsApplicationPaused = paused;
    if (!paused && m_EmulatedOutput)
    {
        // A device may be available again.
        ReloadFMOD();
        m_EmulatedOutput = false;
    }
    UpdatePausedTime();
}

void AudioManager::StopSources()
{
    // Stopping a source takes it out of its list.
    for (SoundListNode<AudioSource>* list : {&m_ActiveSources, &m_StartQueue})
    {
        for (SoundListNode<AudioSource>* n = list->next; n != list;)
        {
            SoundListNode<AudioSource>* next = n->next;
            n->owner->Stop(true);
            n = next;
        }
    }
}

void AudioManager::UpdatePausedTime()
{
    if (m_FMODSystem == nullptr)
        return;
    const uint64_t now = GetDSPClock();
    if (m_IsPaused || m_IsApplicationPaused)
    {
        if (m_PauseStartTicks == 0)
            m_PauseStartTicks = now;
    }
    else if (m_PauseStartTicks != 0)
    {
        m_PausedDSPTicks += now - m_PauseStartTicks;
        m_PauseStartTicks = 0;
    }
    for (SoundListNode<AudioSource>* n = m_ActiveSources.next; n != &m_ActiveSources; n = n->next)
        n->owner->UpdatePauseState();
}

void AudioManager::UpdateListener3DAttributes(const FMOD_VECTOR& position, const FMOD_VECTOR& velocity,
    const FMOD_VECTOR& up, const FMOD_VECTOR& forward)
{
    if (m_FMODSystem == nullptr)
        return;
    m_ListenerPosition = position;
    AUDIO_REPORT(m_FMODSystem->set3DListenerAttributes(0, &position, &velocity, &forward, &up));
    // Effects without a record of their own read the newest listener's matrix.
    if (!m_Listeners.Empty())
        memcpy(m_ListenerData.listenerMatrix, m_Listeners.prev->owner->GetWorldMatrix().m_Data,
            sizeof(m_ListenerData.listenerMatrix));
}

void AudioManager::DispatchConfigurationChanged()
{
    if (!m_ConfigurationChangedPending)
        return;
    const bool deviceWasChanged = m_DeviceWasChanged;
    m_ConfigurationChangedPending = false;
    m_DeviceWasChanged = false;
    // The filter array follows the buffer length and channel count.
    if (m_ScriptBuffers && !m_DisableAudio)
        m_ScriptBuffers->Allocate(m_FMODSystem);
    if (m_NotificationDepth++ < 2)
    {
        GlobalCallbacks::Get().audioConfigurationChanged.Invoke(deviceWasChanged);
        ScriptingMethodPtr method = GetScriptingManager().IsAssemblyLoaded("LudexEngine.AudioModule.dll")
            ? GetAudioScriptingClasses().audioSettings_InvokeOnAudioConfigurationChanged
            : nullptr;
        if (method != nullptr)
        {
            ScriptingInvocation invocation(method);
            invocation.AddBoolean(deviceWasChanged);
            ScriptingExceptionPtr exception = nullptr;
            invocation.Invoke(&exception);
        }
    }
    else
    {
        LUDEX_LOG_ERROR(
            "It appears that OnAudioConfigurationChanged is being called recursively and therefore the "
            "calls have been aborted after two recursions. Use the deviceWasChanged argument to only call "
            "AudioSettings.SetConfiguration in response to device changes.");
    }
    --m_NotificationDepth;
}
