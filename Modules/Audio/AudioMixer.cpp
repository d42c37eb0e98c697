/*
 * Turns a mixer's serialized data into live FMOD objects and routes, updates and tears them down.
 * The constant, read by Transfer or made by GenerateConstant, describes groups and snapshots;
 * EnsureInitialized builds the runtime from it on demand, and the runtime has to be released
 * before its constant. Playback calls check IsAudioOff, then ask for the runtime, then hand both
 * objects to the functions in audio::mixer. A mixer can feed a group of another mixer, so routing,
 * waking and unloading pass from mixer to mixer, with m_Visiting stopping re-entry. Sinks tap a
 * group's signal and are released together with the runtime.
 */
#include "Modules/Audio/AudioMixer.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "Modules/Audio/AudioEffectInternal.h"
#include "Modules/Audio/AudioManager.h"
#include "Modules/Audio/AudioMixerRuntime.h"
#include "Modules/Audio/Public/AudioModule.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/SettingsFieldTypes.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

using namespace audio::mixer;

LUDEX_IMPLEMENT_MODULE_CLASS(AudioMixer, NamedObject, 240, "", "Audio")
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(AudioMixer)
LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(AudioMixer)
LUDEX_IMPLEMENT_MODULE_CLASS(AudioMixerGroup, NamedObject, 241, "", "Audio")
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(AudioMixerGroup)
LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(AudioMixerGroup)
LUDEX_IMPLEMENT_MODULE_CLASS(AudioMixerSnapshot, NamedObject, 242, "", "Audio")
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(AudioMixerSnapshot)
LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(AudioMixerSnapshot)

namespace
{
    constexpr const char* kMixerSource = "./Modules/Audio/Public/AudioMixer";
    constexpr float kMinusInfinity = -std::numeric_limits<float>::infinity();
    // Longer output chains are refused as loops.
    constexpr int32_t kMaxOutputChain = 64;

    AudioManager* Manager()
    {
        return GetAudioManagerPtr();
    }

    // The sink tap: copies what fits of the block into the sink's buffer.
    int32_t SinkProcess(AudioEffectState* state, float* input, float* output, uint32_t length, int32_t inChannels,
        int32_t outChannels)
    {
        // The sink arrives through effectData, which UpdateSinks fills when it creates the DSP.
        // Without a sink the block simply passes through.
        AudioMixerSink* sink = static_cast<AudioMixerSink*>(state->effectData);
        // capacity and written count floats, not frames: 512 frames of 2 channels are 1024 values.
        // With room for only 1000, the first 1000 are stored and the rest dropped; a full buffer
        // stores nothing more, as written is never lowered here.
        const int32_t values = int32_t(length) * outChannels;
        if (sink != nullptr && sink->buffer != nullptr)
        {
            const int32_t room = sink->capacity - sink->written;
            const int32_t n = values < room ? values : room;
            if (n > 0)
            {
                memcpy(sink->buffer + sink->written, input, size_t(n) * sizeof(float));
                sink->written += n;
            }
        }
        (void)inChannels;
        // Silencing touches only the output, after the tap has copied the input, so a silenced
        // sink still receives the signal.
        if (sink != nullptr && sink->silence)
            memset(output, 0, size_t(values) * sizeof(float));
        else
            memcpy(output, input, size_t(values) * sizeof(float));
        return 0;
    }

    AudioEffectDefinition SinkDefinition()
    {
        // Zeroed first, so the fields not set below, such as the parameter count and the other
        // callbacks, stay empty.
        AudioEffectDefinition definition = {};
        definition.definitionSize = sizeof(AudioEffectDefinition);
        definition.parameterDefinitionSize = sizeof(AudioEffectParameterDefinition);
        strncpy(definition.name, "Mixer", sizeof(definition.name));
        definition.process = &SinkProcess;
        return definition;
    }
}

template<class TransferFunction>
void AudioMixerGroup::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_AudioMixer, "m_AudioMixer");
    // A pass that only remaps object references is done here, since the group ID is plain data and
    // not a reference.
    if (transfer.IsRemapPPtrTransfer())
        return;
    GUIDField guid{m_GroupID};
    transfer.Transfer(guid, "m_GroupID");
}

template<class TransferFunction>
void AudioMixerSnapshot::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_AudioMixer, "m_AudioMixer");
}

AudioMixer::AudioMixer(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}

AudioMixer::~AudioMixer()
{
    // The runtime goes first because its teardown still reads the constant.
    ReleaseRuntime();
    DestroyAudioMixerConstant(m_Constant, m_Allocator);
    m_Constant = nullptr;
}

template<class TransferFunction>
void AudioMixer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The order of these transfers and the Align calls between them make up the stored layout for
    // reading and writing alike, so moving one changes the data format.
    transfer.Transfer(m_OutputGroup, "m_OutputGroup");
    transfer.Transfer(m_MasterGroup, "m_MasterGroup");
    transfer.Transfer(m_Snapshots, "m_Snapshots");
    transfer.Align();
    transfer.Transfer(m_StartSnapshot, "m_StartSnapshot");
    // Only the references above matter to a remapping pass; stopping here also keeps it from
    // generating or rebuilding the constant.
    if (transfer.IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_SuspendThreshold, "m_SuspendThreshold");
    transfer.Transfer(m_EnableSuspend, "m_EnableSuspend");
    transfer.Align();
    transfer.Transfer(m_UpdateMode, "m_UpdateMode");
    transfer.Align();
    // Stays at its defaults for a transfer that neither reads nor writes, and when no constant can
    // be made for writing. The field is transferred in those cases too, so the layout does not
    // change.
    AudioMixerConstantData data;
    if constexpr (TransferFunction::kIsWriting)
    {
        if (m_Constant == nullptr)
            m_Constant = GenerateConstant();
        if (m_Constant != nullptr)
            DescribeAudioMixerConstant(*m_Constant, data);
        else
            LUDEX_LOG_ERROR_OBJECT(GetInstanceID(),
                "Unable to generate valid runtime data for serialization of AudioMixer: %s.", GetName());
    }
    transfer.Transfer(data, "m_MixerConstant");
    transfer.Align();
    if constexpr (TransferFunction::kIsReading)
    {
        // Both objects describe the data being replaced, and the old runtime needs the old
        // constant for its teardown. Nothing is restarted here; the next EnsureInitialized builds
        // a runtime from the new constant.
        ReleaseRuntime();
        DestroyAudioMixerConstant(m_Constant, m_Allocator);
        core::string error;
        // Data without groups or snapshots (what a mixer without a constant writes) read as an empty
        // constant: the mixer cannot start, and writes it back as it came.
        m_Constant = data.groups.empty() && data.snapshots.empty()
            ? NewEmptyAudioMixerConstant(m_Allocator)
            : BuildAudioMixerConstant(data, m_Allocator, &error);
        // A failed build leaves m_Constant null, so later use falls back to GenerateConstant.
        if (m_Constant == nullptr && !error.empty())
            LUDEX_LOG_ERROR_OBJECT(GetInstanceID(), "AudioMixer %s has damaged runtime data: %s.", GetName(),
                error.c_str());
    }
}

void AudioMixer::Reset()
{
    Super::Reset();
    m_SuspendThreshold = -80.0f;
    m_EnableSuspend = true;
}

void AudioMixer::AwakeFromLoad(int32_t awakeMode)
{
    Super::AwakeFromLoad(awakeMode);
    if (AudioManager* manager = Manager())
        manager->AddMixer(*this);
}

void AudioMixer::CheckConsistency()
{
    Super::CheckConsistency();
    // Fills in a start snapshot only when none is set: the first in the list, or a null reference
    // when the list is empty.
    if (m_StartSnapshot.IsNull())
        m_StartSnapshot = m_Snapshots.empty() ? PPtr<AudioMixerSnapshot>() : m_Snapshots[0];
}

void AudioMixer::WillDestroy()
{
    // Unloads while the mixer is still linked in the manager's list, and unlinks it only
    // afterwards.
    Unload();
    m_ManagerNode.Unlink();
    Super::WillDestroy();
}

bool AudioMixer::IsAudioOff() const
{
    // A missing manager counts as audio being off. Code that has passed this check may therefore
    // use Manager() without testing it for null.
    AudioManager* manager = Manager();
    return manager == nullptr || manager->m_DisableAudio || GetAudioModule().IsAudioDisabled();
}

// Takes ownership of the constant, which is later destroyed with m_Allocator and so has to come
// from that allocator. Any running runtime and its sinks are dropped, as they belong to the old
// constant.
void AudioMixer::SetConstant(AudioMixerConstant* constant)
{
    ReleaseRuntime();
    DestroyAudioMixerConstant(m_Constant, m_Allocator);
    m_Constant = constant;
}

// Builds the runtime on first use and returns true at once when it exists. Returns false, without
// a message of its own, when audio is off, no constant can be made, the FMOD system is absent or
// creation fails; a later call tries again.
bool AudioMixer::EnsureInitialized()
{
    if (IsAudioOff())
        return false;
    if (m_Runtime != nullptr)
        return true;
    if (m_Constant == nullptr)
        m_Constant = GenerateConstant();
    AudioManager* manager = Manager();
    if (m_Constant == nullptr || manager->GetFMODSystem() == nullptr)
        return false;
    // m_Runtime is set before the steps below because they dereference it, and because routing can
    // call EnsureInitialized on this mixer again. That inner call then returns true instead of
    // building a second runtime.
    m_Runtime = CreateAudioMixerMemory(*m_Constant, manager->GetFMODSystem(), m_Allocator, GetStartSnapshotIndex(),
        m_EnableSuspend);
    if (m_Runtime == nullptr)
        return false;
    // Listed, so that the system's close releases the runtime before the kit objects go.
    if (!m_ManagerNode.IsLinked())
        manager->AddMixer(*this);
    UpdateSinks();
    OnRuntimeCreated(m_Constant);
    ApplyMuteAndSolo();
    RerouteAll();
    UpdateEffectBypass(*m_Constant, *m_Runtime);
    return true;
}

// Like EnsureInitialized, but logs an error when the runtime is unavailable for any reason other
// than audio being off.
bool AudioMixer::RequireRuntime()
{
    if (EnsureInitialized())
        return true;
    if (!IsAudioOff())
        LUDEX_LOG_ERROR_OBJECT(GetInstanceID(), "Mixer is not initialized");
    return false;
}

// A group is marked when it or any ancestor carries the flag that counts. One solo anywhere makes
// solo that flag and mute is ignored. With groups 1 and 2 under root 0 and solo on 1, groups 0 and
// 2 pass true and group 1, with all below it, passes false. Without a solo, muting 0 passes true
// for all three.
void AudioMixer::ApplyMuteAndSolo()
{
    const uint32_t n = m_Constant->numGroups;
    bool anySolo = false;
    for (uint32_t g = 0; g < n; ++g)
        anySolo = anySolo || m_Constant->groups[g].solo;
    for (uint32_t g = 0; g < n; ++g)
    {
        // Parents were checked to end at the root when the constant was built.
        bool marked = false;
        for (int32_t at = int32_t(g); at >= 0 && !marked; at = m_Constant->groups[at].parentConstantIndex)
            marked = anySolo ? m_Constant->groups[at].solo : m_Constant->groups[at].mute;
        SetGroupMuteRouting(*m_Constant, *m_Runtime, g, anySolo ? !marked : marked);
    }
}

void AudioMixer::RerouteAll()
{
    AudioManager* manager = Manager();
    // The mixer this one feeds is routed first, so that its groups are in place before this mixer
    // is attached to one of them. A mixer already being visited is left alone, or two mixers could
    // call each other without end.
    if (AudioMixer* output = GetOutputMixer(); output != nullptr && output != this && !output->m_Visiting)
    {
        output->RouteOutput();
        manager->RerouteTargetsOf(output);
    }
    RouteOutput();
    manager->RerouteTargetsOf(this);
    manager->RerouteTargetsOf(this);
}

AudioMixerGroup* AudioMixer::ResolveOutputGroup() const
{
    // Looks the ID up as a plain Object and casts at run time, so an ID that belongs to another
    // type counts as no output group.
    return dynamic_ludex_cast<AudioMixerGroup>(
        static_cast<Object*>(PPtr<Object>::FromInstanceID(m_OutputGroup.GetInstanceID())));
}

AudioMixer* AudioMixer::GetOutputMixer() const
{
    AudioMixerGroup* group = ResolveOutputGroup();
    return group != nullptr
        ? dynamic_ludex_cast<AudioMixer>(
              static_cast<Object*>(PPtr<Object>::FromInstanceID(group->m_AudioMixer.GetInstanceID())))
        : nullptr;
}

void AudioMixer::RouteOutput()
{
    if (m_Visiting || !EnsureInitialized())
        return;
    // Set before the output mixer is touched: asking it for a channel group may initialize it and
    // reroute others, which can lead back here. The check at the top then returns early.
    m_Visiting = true;
    AudioManager* manager = Manager();
    // The manager's own channel group is the fallback, used when no output group is set and when
    // the set one cannot be used.
    FMOD::ChannelGroup* target = manager->GetChannelGroup_FX_UseVolume();
    if (AudioMixerGroup* group = ResolveOutputGroup())
    {
        AudioMixer* output = GetOutputMixer();
        // A chain that leads back here would make the kit's groups a loop.
        bool loops = false;
        int32_t steps = 0;
        // Follows the outputs until one is this mixer, is being visited, or is the 65th in the
        // chain. The step limit is what ends the walk when the loop lies further along and does
        // not include this mixer.
        for (AudioMixer* at = output; at != nullptr && !loops; at = at->GetOutputMixer())
            loops = at == this || at->m_Visiting || ++steps > kMaxOutputChain;
        // The lookup runs only on a chain without loops, since it may initialize the output mixer
        // and with it the mixers further along.
        FMOD::ChannelGroup* found = output != nullptr && !loops
            ? output->GetGroupChannelGroup(group->m_GroupID)
            : nullptr;
        if (found != nullptr)
            target = found;
        else
            LUDEX_LOG_ERROR_OBJECT(GetInstanceID(),
                "Invalid AudioMixerGroup output for mixer: %s, routing directly to device output.", GetName());
    }
    AttachMixerToOutput(*m_Runtime, target);
    m_Visiting = false;
}

FMOD::ChannelGroup* AudioMixer::GetGroupChannelGroup(const LudexGUID& guid)
{
    if (IsAudioOff() || !EnsureInitialized())
        return nullptr;
    // Qualified because the member of the same name hides the namespace function; an unqualified
    // call would look only at the member.
    return audio::mixer::GetGroupChannelGroup(*m_Constant, *m_Runtime, guid);
}

void AudioMixer::Wake()
{
    if (m_Visiting || !EnsureInitialized())
        return;
    // Each mixer stays marked while the call climbs its outputs, so a loop of mixers ends at the
    // first one met again.
    m_Visiting = true;
    SetMixerSuspended(*m_Runtime, false);
    if (AudioMixer* output = GetOutputMixer())
        output->Wake();
    m_Visiting = false;
}

// Converts the threshold from decibels to linear power, and gives 0 when suspending is disabled.
float AudioMixer::GetSuspendPowerThreshold() const
{
    if (!m_EnableSuspend)
        return 0.0f;
    // 10^(dB/10) by powers of two.
    float t = 3.3229959f * m_SuspendThreshold * 0.1f;
    // Keeps the exponent for ldexp bounded: a threshold of minus infinity, or one that is not a
    // number, also ends up at -127.
    t = t > -127.0f ? t : -127.0f;
    const float i = std::floor(t);
    const float f = t - i;
    // The polynomial approximates 2^f for f from 0 up to 1, and ldexp supplies the whole power.
    // For -80 dB, t is about -26.58, i is -27 and f about 0.416; the polynomial gives about 1.339,
    // and times 2^-27 that is close to 1e-8.
    return (0.31773f * f * f + 0.68227f * f + 1.0f) * std::ldexp(1.0f, int(i));
}

void AudioMixer::Update(float deltaTime)
{
    if (IsAudioOff() || !RequireRuntime())
        return;
    UpdateAudioMixer(*m_Constant, *m_Runtime, Manager()->GetFMODSystem(), deltaTime, GetSuspendPowerThreshold());
}

// Needs a constant, so callers go through RequireRuntime first. A null name is looked up as an
// empty one, and a negative result means the name is unknown and has been reported.
int32_t AudioMixer::FindExposed(const char* name)
{
    const int32_t index = FindExposedParameter(*m_Constant, name != nullptr ? name : "");
    if (index < 0)
        LogFormattedWithMode(kLogModeScriptingWarning, "Modules/Audio/Public/AudioMixer", __LINE__, GetInstanceID(),
            "Exposed name does not exist: %s", name != nullptr ? name : "");
    return index;
}

bool AudioMixer::SetFloat(const char* name, float value)
{
    // The override is refused, with no message from here, while CanSetExposedParameters says no.
    // GetFloat has no such check, so reading stays possible.
    if (IsAudioOff() || !RequireRuntime() || !CanSetExposedParameters())
        return false;
    const int32_t index = FindExposed(name);
    if (index < 0)
        return false;
    SetExposedParameter(*m_Runtime, index, value);
    return true;
}

bool AudioMixer::ClearFloat(const char* name)
{
    if (IsAudioOff() || !RequireRuntime() || !CanSetExposedParameters())
        return false;
    const int32_t index = FindExposed(name);
    if (index < 0)
        return false;
    ClearExposedParameter(*m_Runtime, index);
    return true;
}

bool AudioMixer::GetFloat(const char* name, float* value)
{
    if (value == nullptr || IsAudioOff() || !RequireRuntime())
        return false;
    const int32_t index = FindExposed(name);
    if (index < 0)
        return false;
    const float found = GetExposedParameter(*m_Constant, *m_Runtime, index);
    // Minus infinity stands for no available value. As with the other failures, the caller's
    // variable is then left unchanged.
    if (found == kMinusInfinity)
        return false;
    *value = found;
    return true;
}

// Matches snapshots by name, not by object. It never returns a negative index: an unknown name is
// logged and gives 0, the first snapshot, and so does a missing constant, silently.
int32_t AudioMixer::FindSnapshotIndex(AudioMixerSnapshot* snapshot)
{
    if (m_Constant == nullptr)
        m_Constant = GenerateConstant();
    if (m_Constant == nullptr)
        return 0;
    const char* name = snapshot != nullptr ? snapshot->GetName() : "";
    const int32_t index = FindSnapshotFromName(*m_Constant, name);
    if (index >= 0)
        return index;
    LUDEX_LOG_ERROR_OBJECT(GetInstanceID(), "Snapshot name does not exist: %s", name);
    return 0;
}

int32_t AudioMixer::GetStartSnapshotIndex()
{
    // No start snapshot: the first, as for one whose name is unknown, without the message.
    AudioMixerSnapshot* start = m_StartSnapshot;
    return start != nullptr ? FindSnapshotIndex(start) : 0;
}

void AudioMixer::SetSnapshot(AudioMixerSnapshot* snapshot)
{
    TransitionToSnapshot(snapshot, 0.0f);
}

void AudioMixer::TransitionToSnapshot(AudioMixerSnapshot* snapshot, float seconds)
{
    if (IsAudioOff() || !RequireRuntime())
        return;
    audio::mixer::TransitionToSnapshot(*m_Runtime, FindSnapshotIndex(snapshot), seconds);
    OnSnapshotTransitionStarted(snapshot);
}

void AudioMixer::ResetToStartSnapshot()
{
    if (IsAudioOff() || !RequireRuntime())
        return;
    // Overrides set through SetFloat are cleared before the switch, so they do not carry over into
    // the start snapshot.
    ClearExposedParameters(*m_Runtime);
    audio::mixer::TransitionToSnapshot(*m_Runtime, GetStartSnapshotIndex(), 0.0f);
    // Runs an update with no elapsed time at once, rather than leaving the zero-length transition
    // to wait for the next Update.
    UpdateAudioMixer(*m_Constant, *m_Runtime, Manager()->GetFMODSystem(), 0.0f, GetSuspendPowerThreshold());
}

void AudioMixer::ResetExposedParameters()
{
    if (IsAudioOff() || !RequireRuntime())
        return;
    ClearExposedParameters(*m_Runtime);
}

// Brings the DSPs in line with the sink list in two passes: the first drops retired sinks, the
// second creates what is missing. It dereferences both constant and runtime, so both have to
// exist.
void AudioMixer::UpdateSinks()
{
    AudioManager* manager = Manager();
    for (size_t i = 0; i < m_Sinks.size();)
    {
        AudioMixerSink& sink = m_Sinks[i];
        // A null buffer marks a sink as retired. Removal puts the last sink in its place, so the
        // index does not advance and that sink is examined next; the order of sinks is not kept.
        if (sink.buffer != nullptr)
        {
            ++i;
            continue;
        }
        if (sink.m_DSP != nullptr)
            SOUND_CHECK_TEXT(kMixerSource, sink.m_DSP->release(), "sink->m_DSP->release()");
        m_Sinks[i] = m_Sinks.back();
        m_Sinks.pop_back();
    }
    AudioEffectInternal effect(SinkDefinition());
    for (AudioMixerSink& sink : m_Sinks)
    {
        // Sinks that already have a DSP keep it, so repeated calls do not attach a second one. A
        // sink without a group has nowhere to attach.
        if (sink.m_DSP != nullptr || sink.group == nullptr)
            continue;
        sink.m_DSP = effect.CreateDSP(manager->GetFMODSystem(), &sink, nullptr, nullptr, nullptr);
        FMOD::ChannelGroup* outputGroup = audio::mixer::GetGroupChannelGroup(*m_Constant, *m_Runtime,
            sink.group->m_GroupID);
        if (sink.m_DSP != nullptr && outputGroup != nullptr)
            SOUND_CHECK_TEXT(kMixerSource, outputGroup->addDSP(sink.m_DSP, nullptr),
                "outputGroup->addDSP(sink->m_DSP, NULL)");
    }
}

void AudioMixer::ReleaseSinks()
{
    for (AudioMixerSink& sink : m_Sinks)
        if (sink.m_DSP != nullptr)
        {
            SOUND_CHECK_TEXT(kMixerSource, sink.m_DSP->release(), "sink->m_DSP->release()");
            sink.m_DSP = nullptr;
        }
    // The entries go as well as their DSPs, so a runtime built later starts without sinks until
    // new ones are added.
    m_Sinks.clear_dealloc();
}

void AudioMixer::ReleaseRuntime()
{
    if (m_Runtime == nullptr)
        return;
    // The sink DSPs hang on the runtime's channel groups, so they are released while those still
    // exist.
    ReleaseSinks();
    AudioManager* manager = Manager();
    // The manager may already be gone when this runs from the destructor, in which case a null
    // system is passed.
    DestroyAudioMixerMemory(m_Runtime, *m_Constant, manager != nullptr ? manager->GetFMODSystem() : nullptr,
        m_Allocator);
    m_Runtime = nullptr;
}

void AudioMixer::Unload()
{
    if (m_Visiting)
        return;
    // Unloading the mixers that feed this one can come back here when outputs form a loop; the
    // flag makes that inner call return.
    m_Visiting = true;
    ReleaseRuntime();
    DestroyAudioMixerConstant(m_Constant, m_Allocator);
    m_Constant = nullptr;
    // Comes after this mixer's own teardown and also runs when there was no runtime, so mixers
    // feeding this one are unloaded in either case.
    if (AudioManager* manager = Manager())
        manager->UnloadMixersOutputtingTo(*this);
    m_Visiting = false;
}
