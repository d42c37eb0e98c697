/*
 * Turns a source's stored settings into the state of its kit channels and channel groups. Transfer
 * and CheckConsistency bring the settings in and into range; UpdateParameterCache then works out
 * distance, curves, Doppler and attenuation into m_Cache, and ApplyChannelParameters copies that
 * cache onto a channel, so the cache has to be refreshed first. Sound runs from a dry group
 * through a wet group with the script filters to a mixer group or one of the manager's groups.
 * RouteToOutput links those groups, and ApplyFilters refills them whenever m_FiltersDirty is set.
 */
#include "Modules/Audio/AudioSource.h"

#include <algorithm>
#include <cmath>

#include "Modules/Audio/AudioCustomFilter.h"
#include "Modules/Audio/AudioListener.h"
#include "Modules/Audio/AudioManager.h"
#include "Modules/Audio/AudioMixer.h"
#include "Modules/Audio/AudioSourceInternal.h"
#include "Modules/Physics/Public/PhysicsModule.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Serialize/TransferFunctions/AnimationCurveTransfer.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/Transform.h"

LUDEX_IMPLEMENT_MODULE_ABSTRACT_CLASS(AudioBehaviour, Behaviour, 180, "", "Audio")
LUDEX_IMPLEMENT_CLASS_FULL_IN_MODULE(AudioSource, AudioBehaviour, 82, "", "Audio", &ProduceObjectOfType<AudioSource>,
    false, false, &AudioSource::InitializeClass, nullptr, nullptr)
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(AudioSource)
LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(AudioSource)

namespace
{
    // Not a number clamps to the low end.
    float ClampUnit(float v)
    {
        return !(v >= 0.0f) ? 0.0f : v > 1.0f ? 1.0f : v;
    }

    float ClampTo(float v, float lo, float hi)
    {
        return !(v >= lo) ? lo : v > hi ? hi : v;
    }

    // A setting read as not a number takes its default.
    void DefaultIfNaN(float& v, float fallback)
    {
        if (v != v)
            v = fallback;
    }

    // Writes a setting only when its value changes.
    template<class T>
    void Store(T& field, T value)
    {
        if (!(field == value))
            field = value;
    }

    void OneKey(AnimationCurve& curve, float value)
    {
        const AnimationCurve::Keyframe key(0.0f, value);
        curve.SetKeys(&key, 1);
    }

    // A curve of one key gets its value clamped; an empty one gets the fallback keys.
    void ClampCurve(AnimationCurve& curve, float lo, float hi, const AnimationCurve::Keyframe* fallback, int count)
    {
        // A curve of two or more keys passes through unclamped; UpdateParameterCache limits what
        // it reads from such curves instead. A single key that is not a number ends up at lo,
        // because the comparison below sees it as changed.
        if (curve.GetKeyCount() == 0)
            curve.SetKeys(fallback, count);
        else if (curve.GetKeyCount() == 1)
        {
            AnimationCurve::Keyframe key = curve.GetKey(0);
            const float clamped = ClampTo(key.value, lo, hi);
            if (clamped != key.value)
            {
                key.value = clamped;
                curve.SetKeys(&key, 1);
            }
        }
    }

    // Reads keys stored against distance as distance-normalised keys.
    void NormaliseCurveTime(AnimationCurve& curve, float maxDistance)
    {
        if (maxDistance == 0.0f || curve.GetKeyCount() == 0)
            return;
        dynamic_array<AnimationCurve::Keyframe> keys(kMemTempAlloc);
        for (const AnimationCurve::Keyframe& key : curve.GetKeys())
        {
            AnimationCurve::Keyframe k = key;
            // Slopes are value per unit of time, so they grow by the factor the times shrink by.
            // With a maximum distance of 500, a key at 250 with slope -0.002 becomes a key at 0.5
            // with slope -1, and the curve keeps its shape.
            k.time /= maxDistance;
            k.inSlope *= maxDistance;
            k.outSlope *= maxDistance;
            keys.push_back(k);
        }
        curve.SetKeys(keys.data(), int(keys.size()));
        curve.InvalidateCache();
    }

    bool IsOnPhysicsBody(GameObject& go)
    {
        static const ClassDescriptor* const rigidbody = TypeManager::Get().ClassNameToType("Rigidbody", false);
        if (rigidbody == nullptr)
            return false;
        // The walk starts at the object's own transform, so a body on the object itself or on an
        // ancestor counts.
        for (Transform* t = go.QueryComponent<Transform>(); t != nullptr; t = t->GetParent())
            if (t->GetGameObjectPtr() && t->GetGameObject().QueryComponentByType(rigidbody))
                return true;
        return false;
    }

    // The game object's own rigidbody, or null.
    Rigidbody* RigidbodyOf(GameObject* go)
    {
        static const ClassDescriptor* const rigidbody = TypeManager::Get().ClassNameToType("Rigidbody", false);
        if (go == nullptr || rigidbody == nullptr)
            return nullptr;
        // The body is a component: its address is the component's.
        return reinterpret_cast<Rigidbody*>(go->QueryComponentByType(rigidbody));
    }
}

namespace
{
    // A component that comes or goes may be a script with a filter, or may change the order of the
    // filters, so the chain is marked stale and rebuilt at once if the wet group exists.
    void SourceComponentsChanged(void* receiver, int32_t, MessageArgument&)
    {
        AudioSource* source = static_cast<AudioSource*>(receiver);
        source->ApplyFilters(true);
    }
}

void AudioSource::InitializeClass()
{
    GetMessageHandler().RegisterMessageCallback(TypeOf<AudioSource>(), kOnDidAddComponent, &SourceComponentsChanged,
        TypeOf<Component>());
    GetMessageHandler().RegisterMessageCallback(TypeOf<AudioSource>(), kOnDidRemoveComponent, &SourceComponentsChanged,
        TypeOf<Component>());
}

void AudioSource::ApplyFilters(bool markDirty)
{
    if (markDirty)
        m_FiltersDirty = true;
    // When the groups are not made yet the dirty flag stays set, so the first call after
    // SetupGroups does the work that was skipped here.
    if (m_wetGroup == nullptr || !m_FiltersDirty || GetGameObjectPtr() == nullptr)
        return;
    // Each filter of the game object's scripts runs in the wet group, in component order.
    dynamic_array<FMOD::DSP*> dsps(kMemTempAlloc);
    CollectFilterDSPs(GetGameObject(), dsps, true);
    for (FMOD::DSP* dsp : dsps)
    {
        // The filter playing as the main channel stays out of the chain.
        if (m_CustomFilter && dsp == m_CustomFilter->GetDSP())
            continue;
        // Each DSP is detached before it is added again, so a rebuild gives the chain its new
        // order instead of linking a filter a second time.
        SOURCE_REPORT(dsp->remove());
        SOURCE_REPORT(m_wetGroup->addDSP(dsp, 0));
    }
    // The spatializer follows the effects only when it is to spatialize their output.
    if (m_SpatializerDSP)
    {
        // In the wet group the spatializer works on the filters' output; in the dry group it works
        // on the sound before the filters. Bypassed effects force the dry group, since the wet
        // group is then out of the signal path.
        SOURCE_REPORT(m_SpatializerDSP->remove());
        if (!m_BypassEffects && m_SpatializePostEffects)
            SOURCE_REPORT(m_wetGroup->addDSP(m_SpatializerDSP, NULL));
        else
            SOURCE_REPORT(m_dryGroup->addDSP(m_SpatializerDSP, NULL));
        // The cached input connection belonged to the old place in the graph;
        // SetSpatializerInputMix fetches the new one when it finds null.
        m_DspCon = nullptr;
    }
    SetSpatializerActive(!m_SpatializerInactive);
    m_FiltersDirty = false;
}

void AudioSource::ReleaseSpatializer()
{
    // The data came with the DSP and the connection is one of its inputs, so both pointers are
    // dropped before the release. UpdateSpatializerData and UpdateVolumeAndAudibility take null
    // data as having no spatializer.
    m_SpatializerData = nullptr;
    m_DspCon = nullptr;
    if (m_SpatializerDSP)
        SOURCE_REPORT(m_SpatializerDSP->release());
    m_SpatializerDSP = nullptr;
}

void AudioSource::SetSpatializerActive(bool active)
{
    if (m_SpatializerDSP)
        SOURCE_REPORT(m_SpatializerDSP->setActive(active));
}

// Needs a spatializer DSP; UpdateVolumeAndAudibility checks for one before it calls. The
// connection is looked up once and then kept until the chain changes, which spares a kit query on
// each update.
void AudioSource::SetSpatializerInputMix(float gain)
{
    FMOD::DSP* dsp = m_SpatializerDSP;
    if (m_DspCon == nullptr)
        SOURCE_REPORT(dsp->getInput(0, NULL, &m_DspCon));
    if (m_DspCon)
        SOURCE_REPORT(m_DspCon->setMix(gain));
    // The chain is about to be rebuilt: the connection is asked for again then.
    if (m_FiltersDirty)
        m_DspCon = nullptr;
}

float AudioSource::PluginAttenuation(FMOD::DSP* dsp, AudioDistanceAttenuationCallback callback, float distance,
    float attenuation)
{
    // The plug-in's answer counts only if the callback exists, the DSP yields its user data and
    // the callback returns 0. It is written to a separate variable, so a callback that writes a
    // value and then fails does not disturb the attenuation passed in.
    AudioEffectState* state = nullptr;
    float answer = attenuation;
    if (callback && dsp && dsp->getUserData(reinterpret_cast<void**>(&state)) == FMOD_OK &&
        callback(state, distance, attenuation, &answer) == 0)
        return answer;
    return attenuation;
}

void AudioSource::UpdateVolumeAndAudibility()
{
    float volume = m_Volume;
    float audibilityFactor = 1.0f;
    if (m_SpatializerData && m_SpatializerDSP)
    {
        // Blends from no attenuation at blend 0 to the full one at blend 1: attenuation 0.25 with
        // blend 0.8 gives (0.25 - 1) * 0.8 + 1 = 0.4. ApplyChannelParameters writes the blend
        // after this runs, so it can be one update behind m_Cache.panLevel.
        audibilityFactor = (m_Cache.attenuation - 1.0f) * m_SpatializerData->spatialBlend + 1.0f;
        AudioEffectState* state = nullptr;
        if (m_SpatializerDSP->getUserData(reinterpret_cast<void**>(&state)) == FMOD_OK && state && state->descriptor &&
            (state->descriptor->definition.flags & kAudioEffectAppliesDistanceAttenuation))
            SetSpatializerInputMix(1.0f);
        else if (!m_SpatializePostEffects || m_BypassEffects)
        {
            // The distance loss goes into the channel volume here, ahead of the spatializer. The
            // audibility factor returns to 1 because the kit already sees the loss in the volume;
            // leaving it at 0.4 would count it twice.
            SetSpatializerInputMix(1.0f);
            volume *= audibilityFactor;
            audibilityFactor = 1.0f;
        }
        else
            SetSpatializerInputMix(audibilityFactor);
    }
    // In the other two cases the loss happens inside the DSP chain, where the channel volume does
    // not show it, so the group is told the factor separately.
    if (m_dryGroup)
        SOURCE_REPORT(m_dryGroup->setAudibilityFactor(audibilityFactor));
    m_Cache.volume = volume;
}

void AudioSource::UpdateAmbisonicData()
{
    if (m_AmbisonicData == nullptr)
        return;
    memcpy(m_AmbisonicData->sourceMatrix, m_Cache.sourceMatrix.m_Data, sizeof(m_AmbisonicData->sourceMatrix));
    memcpy(m_AmbisonicData->listenerMatrix, m_Cache.listenerMatrix.m_Data, sizeof(m_AmbisonicData->listenerMatrix));
    m_AmbisonicData->outputChannels = m_Cache.speakerChannels;
}

void AudioSource::UpdateSpatializerData()
{
    if (m_SpatializerData == nullptr)
        return;
    memcpy(m_SpatializerData->sourceMatrix, m_Cache.sourceMatrix.m_Data, sizeof(m_SpatializerData->sourceMatrix));
    memcpy(m_SpatializerData->listenerMatrix, m_Cache.listenerMatrix.m_Data, sizeof(m_SpatializerData->listenerMatrix));
}

SourceParameterCache::SourceParameterCache()
{
    for (int i = 0; i < 16; ++i)
    {
        sourceMatrix.m_Data[i] = 0.0f;
        listenerMatrix.m_Data[i] = 0.0f;
    }
}

// Gives 1 when the object or one of its ancestors carries a rigidbody, and 2 otherwise, also for a
// null object.
int32_t AudioPhysicsUpdatePhase(GameObject* go)
{
    return go && IsOnPhysicsBody(*go) ? 1 : 2;
}

AudioSource::AudioSource(MemLabelId label, ObjectCreationMode mode)
    : AudioBehaviour(label, mode)
    , m_Node(this)
    , m_PanLevelCustomCurve(kMemAudio)
    , m_ReverbZoneMixCustomCurve(kMemAudio)
    , m_SpreadCustomCurve(kMemAudio)
    , m_RolloffCustomCurve(kMemAudio)
{
    // A new source has pan level 1, fully 3D, while Reset sets 0, fully 2D. The rolloff curve has
    // no keys at this point; CheckConsistency gives an empty one its two fallback keys.
    OneKey(m_PanLevelCustomCurve, 1.0f);
    OneKey(m_SpreadCustomCurve, 0.0f);
    OneKey(m_ReverbZoneMixCustomCurve, 1.0f);
}

void AudioSource::Reset()
{
    Super::Reset();
    m_PlayOnAwake = true;
    m_Volume = 1.0f;
    m_Pitch = 1.0f;
    m_Loop = m_Mute = m_Spatialize = m_SpatializePostEffects = false;
    m_Priority = 128;
    m_DopplerLevel = 1.0f;
    m_MinDistance = 1.0f;
    m_MaxDistance = 500.0f;
    m_Pan2D = 0.0f;
    m_RolloffMode = kRolloffLogarithmic;
    m_BypassEffects = m_BypassListenerEffects = m_BypassReverbZones = false;
    // Times are fractions of the maximum distance, so with the default of 500 this falls from full
    // volume at the source to silence at 500 units. It is read only once the rolloff mode is
    // custom.
    const AnimationCurve::Keyframe rolloff[2] = {AnimationCurve::Keyframe(0.0f, 1.0f),
        AnimationCurve::Keyframe(1.0f, 0.0f)};
    m_RolloffCustomCurve.SetKeys(rolloff, 2);
    OneKey(m_PanLevelCustomCurve, 0.0f);
    OneKey(m_SpreadCustomCurve, 0.0f);
    OneKey(m_ReverbZoneMixCustomCurve, 1.0f);
    m_Cache = SourceParameterCache();
    m_FiltersDirty = true;
}

template<class TransferFunction>
void AudioSource::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(4);
    // A remapping pass deals with references alone, so the two object references are the only
    // fields it visits.
    if (transfer.IsRemapPPtrTransfer())
    {
        transfer.Transfer(m_OutputAudioMixerGroup, "OutputAudioMixerGroup");
        transfer.Transfer(m_AudioClip, "m_audioClip");
        m_FiltersDirty = true;
        return;
    }
    // The version upgrades are compiled only for readers that have DidReadLastProperty; in other
    // transfers both constexpr blocks are discarded.
    constexpr bool kLooksUpFields = TransferFunction::kIsReading && requires
    {
        transfer.DidReadLastProperty();
    };
    if constexpr (kLooksUpFields)
    {
        // Remembered for CheckConsistency, which treats the 2D clips of older data differently.
        if (!transfer.IsCurrentVersion())
            m_LegacyData = true;
        if (transfer.IsVersion(1))
        {
            // The first stored form: volume limits and a rolloff factor instead of curves.
            float minVolume = 0.0f, maxVolume = 1.0f, rolloffFactor = 1.0f;
            transfer.Transfer(m_AudioClip, "m_audioClip");
            transfer.Transfer(m_PlayOnAwake, "m_PlayOnAwake");
            transfer.Transfer(m_Volume, "m_Volume");
            transfer.Transfer(m_Pitch, "m_Pitch");
            transfer.Transfer(minVolume, "m_MinVolume");
            transfer.Transfer(maxVolume, "m_MaxVolume");
            transfer.Transfer(rolloffFactor, "m_RolloffFactor");
            transfer.Transfer(m_Loop, "Loop");
            // Has to follow the read of m_Volume, which goes into each key. This form stores no
            // maximum distance, so the curve reaches as far as the value the object already has.
            ConvertLegacyRolloff(rolloffFactor, minVolume, maxVolume);
            m_RolloffMode = kRolloffCustom;
            m_FiltersDirty = true;
            return;
        }
    }
    transfer.Transfer(m_OutputAudioMixerGroup, "OutputAudioMixerGroup");
    transfer.Transfer(m_AudioClip, "m_audioClip");
    transfer.Transfer(m_PlayOnAwake, "m_PlayOnAwake");
    transfer.Align();
    transfer.Transfer(m_Volume, "m_Volume");
    transfer.Transfer(m_Pitch, "m_Pitch");
    transfer.Transfer(m_Loop, "Loop");
    transfer.Transfer(m_Mute, "Mute");
    transfer.Transfer(m_Spatialize, "Spatialize");
    transfer.Transfer(m_SpatializePostEffects, "SpatializePostEffects");
    transfer.Align();
    transfer.Transfer(m_Priority, "Priority");
    transfer.Transfer(m_DopplerLevel, "DopplerLevel");
    transfer.Transfer(m_MinDistance, "MinDistance");
    transfer.Transfer(m_MaxDistance, "MaxDistance");
    transfer.Transfer(m_Pan2D, "Pan2D");
    transfer.Transfer(m_RolloffMode, "rolloffMode");
    transfer.Transfer(m_BypassEffects, "BypassEffects");
    transfer.Transfer(m_BypassListenerEffects, "BypassListenerEffects");
    transfer.Transfer(m_BypassReverbZones, "BypassReverbZones");
    transfer.Align();
    transfer.Transfer(m_RolloffCustomCurve, "rolloffCustomCurve");
    transfer.Transfer(m_PanLevelCustomCurve, "panLevelCustomCurve");
    transfer.Transfer(m_SpreadCustomCurve, "spreadCustomCurve");
    transfer.Transfer(m_ReverbZoneMixCustomCurve, "reverbZoneMixCustomCurve");
    if constexpr (kLooksUpFields)
    {
        // Has to follow the field reads above, since it divides by the m_MaxDistance they bring
        // in.
        if (transfer.IsVersion(2))
        {
            // Version 2 keyed its curves by distance.
            NormaliseCurveTime(m_RolloffCustomCurve, m_MaxDistance);
            NormaliseCurveTime(m_PanLevelCustomCurve, m_MaxDistance);
            NormaliseCurveTime(m_SpreadCustomCurve, m_MaxDistance);
        }
    }
    m_FiltersDirty = true;
}

void AudioSource::ConvertLegacyRolloff(float rolloffFactor, float minVolume, float maxVolume)
{
    auto volumeAt = [&](float d) {
        // The gain falls as 1 / g: with a factor of 1 and distance 4, g is 4 and the volume a
        // quarter of m_Volume. Nearer than 1 the gain can pass 1, as at distance 0.5 where it is
        // 2, and maxVolume caps the result. A large factor can push g to 0 or below, where the
        // gain is taken as 1.
        const float g = (d - 1.0f) * rolloffFactor + 1.0f;
        const float v = (g > 0.0f ? 1.0f / g : 1.0f) * m_Volume;
        return std::max(std::min(v, maxVolume), minVolume);
    };
    dynamic_array<AnimationCurve::Keyframe> keys(kMemTempAlloc);
    keys.push_back(AnimationCurve::Keyframe(0.0f, volumeAt(0.0f)));
    // Key distances double from 0.1, which puts most keys near the source where the curve bends
    // hardest. For a maximum of 500 the loop makes 13 keys, up to 409.6, and the two end keys
    // bring it to 15.
    for (float t = 0.1f; t < m_MaxDistance; t *= 2.0f)
    {
        AnimationCurve::Keyframe key(t, volumeAt(t));
        const float step = t / 10.0f;
        // Each tangent is a one-sided difference over a tenth of the key's distance, taken
        // separately on the left and the right, so a corner where a volume limit sets in is not
        // smoothed over.
        key.inSlope = (volumeAt(t) - volumeAt(t - step)) / step;
        key.outSlope = (volumeAt(t + step) - volumeAt(t)) / step;
        keys.push_back(key);
    }
    keys.push_back(AnimationCurve::Keyframe(m_MaxDistance, volumeAt(m_MaxDistance)));
    m_RolloffCustomCurve.SetKeys(keys.data(), int(keys.size()));
}

void AudioSource::CheckConsistency()
{
    Super::CheckConsistency();
    // Must come before the clamps, which send a value that is not a number to their low end:
    // volume would turn into 0 and pitch into -3 instead of their defaults.
    DefaultIfNaN(m_Volume, 1.0f);
    DefaultIfNaN(m_Pitch, 1.0f);
    DefaultIfNaN(m_DopplerLevel, 1.0f);
    DefaultIfNaN(m_MinDistance, 1.0f);
    DefaultIfNaN(m_MaxDistance, 500.0f);
    DefaultIfNaN(m_Pan2D, 0.0f);
    m_Volume = ClampUnit(m_Volume);
    m_Priority = m_Priority < 0 ? 0 : m_Priority > 256 ? 256 : m_Priority;
    m_Pitch = ClampTo(m_Pitch, -3.0f, 3.0f);
    m_DopplerLevel = ClampTo(m_DopplerLevel, 0.0f, 5.0f);
    m_MinDistance = std::max(m_MinDistance, 0.0f);
    // Keeps the maximum above 0 and, for small minimums, above the minimum, as both serve in
    // divisors. At a minimum such as 500 the added 1e-6 is lost to float rounding and the two can
    // be equal, which the linear rolloff covers with its own test.
    if (m_MaxDistance < m_MinDistance + 1e-6f)
        m_MaxDistance = m_MinDistance + 1e-6f;
    using Key = AnimationCurve::Keyframe;
    const Key rolloff[2] = {Key(0.0f, 1.0f), Key(1.0f, 0.0f)};
    const Key zero(0.0f, 0.0f), one(0.0f, 1.0f);
    ClampCurve(m_RolloffCustomCurve, 0.0f, 1.0f, rolloff, 2);
    ClampCurve(m_PanLevelCustomCurve, 0.0f, 1.0f, &zero, 1);
    ClampCurve(m_SpreadCustomCurve, 0.0f, 1.0f, &zero, 1);
    // The limit is 1.1 rather than 1 because a mix above 1 raises the reverb level beyond normal;
    // see the conversion in UpdateParameterCache.
    ClampCurve(m_ReverbZoneMixCustomCurve, 0.0f, 1.1f, &one, 1);
    // Old 2D clips play 2D without reverb zones.
    AudioClip* clip = m_AudioClip;
    // A pan curve with several keys is left as it is, and the reverb curve with it.
    if (m_LegacyData && clip != nullptr && m_PanLevelCustomCurve.GetKeyCount() == 1 && !clip->m_Legacy3D)
    {
        Key pan = m_PanLevelCustomCurve.GetKey(0);
        pan.value = 0.0f;
        m_PanLevelCustomCurve.SetKeys(&pan, 1);
        dynamic_array<Key> keys(kMemTempAlloc);
        for (const Key& k : m_ReverbZoneMixCustomCurve.GetKeys())
            keys.push_back(k);
        if (!keys.empty())
        {
            keys[0].value = 0.0f;
            m_ReverbZoneMixCustomCurve.SetKeys(keys.data(), int(keys.size()));
        }
    }
}

AnimationCurve& AudioSource::GetCustomCurve(int which)
{
    // An unknown number selects the rolloff curve. The caller gets the member itself, so keys
    // written through the reference skip the clamping that the setters do.
    switch (which)
    {
        case kPanLevelCurve: return m_PanLevelCustomCurve;
        case kReverbZoneMixCurve: return m_ReverbZoneMixCustomCurve;
        case kSpreadCurve: return m_SpreadCustomCurve;
        default: return m_RolloffCustomCurve;
    }
}

float AudioSource::LookupCurve(AnimationCurve& curve) const
{
    // Reads m_Cache.distance, so UpdateParameterCache sets the distance before its first lookup.
    // At distance 50 with a maximum of 500 the curve is evaluated at 0.1. A single key counts at
    // every distance, and an empty curve reads as 0.
    if (curve.GetKeyCount() == 0)
        return 0.0f;
    if (m_MaxDistance > 0.0f && curve.GetKeyCount() != 1)
        return curve.Evaluate(m_Cache.distance / m_MaxDistance);
    return curve.GetKey(0).value;
}

void AudioSource::UpdateParameterCache()
{
    AudioManager* manager = GetAudioManagerPtr();
    Transform* transform = GetGameObjectPtr() ? GetGameObject().QueryComponent<Transform>() : nullptr;
    AudioListener* listener = manager ? manager->GetFirstListener() : nullptr;

    // Position and velocity.
    const Vector3f position = transform ? transform->GetPosition() : Vector3f();
    const float inverseDelta = GetTimeSource().GetInvDeltaTime();
    Rigidbody* body = RigidbodyOf(GetGameObjectPtr());
    // Without a body the velocity is the movement since the last update over the frame time: 0.5
    // units at 60 frames a second is 30 units per second. m_Cache.position must still hold the
    // previous position here, so it is overwritten further down.
    const Vector3f velocity = body
        ? GetPhysicsModule().GetBodyVelocity(*body)
        : (position - m_Cache.position) * inverseDelta;
    if (listener)
    {
        m_Cache.relativePosition = position - listener->GetPosition();
        m_Cache.distance = Magnitude(m_Cache.relativePosition);
        m_Cache.relativeVelocity = velocity - listener->GetLastVelocity();
    }
    else
    {
        // Without a listener the source counts as standing at the listener and at rest to it,
        // which reads the curves at their start and leaves the Doppler pitch at 1.
        m_Cache.relativePosition = Vector3f();
        m_Cache.relativeVelocity = Vector3f();
        m_Cache.distance = 0.0f;
    }
    m_Cache.position = position;
    m_Cache.velocity = velocity;

    // Pan level, spread and stereo pan.
    m_Cache.panLevel = ClampUnit(LookupCurve(m_PanLevelCustomCurve));
    // The curve holds a fraction of the full circle, so 0.25 becomes 90 degrees.
    m_Cache.spread = ClampUnit(LookupCurve(m_SpreadCustomCurve)) * 360.0f;
    m_Cache.stereoPan = ClampTo(m_Pan2D, -1.0f, 1.0f);
    m_Cache.minDistance = m_MinDistance;
    m_Cache.maxDistance = m_MaxDistance;

    // Reverb zone mix.
    const float mix = LookupCurve(m_ReverbZoneMixCustomCurve);
    // The last test is false only for a value that is not a number, which is thereby treated as no
    // reverb.
    if (m_BypassReverbZones || mix < 0.0f || !(mix == mix))
    {
        m_Cache.reverbZoneMix = 0.0f;
        m_Cache.reverbLevel = -10000;
    }
    else
    {
        // The level is in hundredths of a decibel. Up to 1 it is logarithmic: 1 gives 0, and 0.5
        // gives log10(0.5) * 2000, cut to -602. Above 1 it is linear and reaches 1000 at 1.1. A
        // mix of 0 takes the floor of -10000, since its logarithm has no finite value.
        const float x = std::min(mix, 1.1f);
        m_Cache.reverbZoneMix = x;
        m_Cache.reverbLevel = x > 1.0f ? int32_t((x - 1.0f) * 10000.0f)
            : x > 0.0f
            ? int32_t(std::log10(x) * 2000.0f)
            : -10000;
    }

    // Doppler, from the level stored by the previous update.
    if (m_DopplerLevel <= 0.0f || m_Cache.panLevel <= 0.0f)
        m_Cache.dopplerPitch = 1.0f;
    else
    {
        const float k = (manager ? manager->m_DopplerFactor : 1.0f) * m_Cache.dopplerLevel;
        const float length = Magnitude(m_Cache.relativePosition);
        // This is the part of the relative velocity along the line from listener to source,
        // positive while they move apart, which lowers the pitch. The length test avoids dividing
        // by zero when both are at the same point.
        const float v = length > 0.0f ? Dot(m_Cache.relativePosition, m_Cache.relativeVelocity) / length : 0.0f;
        // The lower bound keeps the pitch positive when the source recedes at the speed of sound
        // or faster.
        const float p = std::max((kSpeedOfSound - k * v) / kSpeedOfSound, 1e-6f);
        // The shift fades with the pan level: p = 0.9 at level 0.5 gives 0.5 + 0.45 = 0.95.
        m_Cache.dopplerPitch = (1.0f - m_Cache.panLevel) + m_Cache.panLevel * p;
    }
    m_Cache.dopplerLevel = m_DopplerLevel;

    // Matrices and speaker channels.
    if (transform)
        m_Cache.sourceMatrix = transform->GetLocalToWorldMatrix();
    else
        m_Cache.sourceMatrix.SetIdentity();
    m_Cache.listenerMatrix = listener ? listener->GetWorldMatrix() : m_Cache.sourceMatrix;
    static const int32_t kSpeakerChannels[] = {1, 2, 4, 5, 6, 8};
    // Modes 1 to 6 index the table, so mode 2 gives 2 channels and mode 6 gives 8. Any other mode,
    // or no kit system, counts as stereo.
    const int32_t speakerMode = manager && manager->GetFMODSystem() ? manager->m_ActiveSpeakerMode : 0;
    m_Cache.speakerChannels = speakerMode >= 1 && speakerMode <= 6 ? kSpeakerChannels[speakerMode - 1] : 2;

    // The plug-in is offered the source's own attenuation and may replace it. Both steps come
    // before UpdateVolumeAndAudibility, which reads the final value.
    m_Cache.attenuation = ComputeDistanceAttenuation(m_Cache.distance);
    if (m_SpatializerDSP && m_SpatializerData)
        m_Cache.attenuation = PluginAttenuation(m_SpatializerDSP, m_SpatializerData->distanceAttenuationCallback,
            m_Cache.distance, m_Cache.attenuation);
    UpdateVolumeAndAudibility();
    m_Cache.mute = m_Mute;
    m_Cache.priority = m_Priority;
    // The plug-ins read the matrices when the kit next mixes.
    UpdateSpatializerData();
    UpdateAmbisonicData();
}

void AudioSource::ApplyAndValidateSettings()
{
    RouteToOutput();
    Store(m_DopplerLevel, ClampTo(m_DopplerLevel, 0.0f, 5.0f));
    SetPitch(m_Pitch);
    Store(m_Priority, m_Priority < 0 ? 0 : m_Priority > 256 ? 256 : m_Priority);
    // Here the minimum gives way: a minimum of 10 with a maximum of 5 becomes 5. CheckConsistency
    // settles the same pair the other way, by raising the maximum to about 10.
    Store(m_MinDistance, m_MinDistance < 0.0f ? 0.0f : std::min(m_MinDistance, m_MaxDistance));
    Store(m_MaxDistance, std::max(m_MinDistance, m_MaxDistance));
    Store(m_Pan2D, ClampTo(m_Pan2D, -1.0f, 1.0f));
    Store(m_Volume, ClampUnit(m_Volume));
    SetLoop(m_Loop);
    SetSpatialize(m_Spatialize);
    // Comes last, so the cache is filled from the settings after they have been brought into
    // range.
    UpdateParameterCache();
}

AudioSource::~AudioSource()
{
    Cleanup();
    m_Node.Unlink();
}

void AudioSource::AttachToManagers()
{
    if (m_PlayOnAwake && IsWorldPlaying())
    {
        AudioManager* manager = RunningAudio();
        AudioClip* clip = m_AudioClip;
        // Nobody listens yet: load now and play at the first frame update. A source without a clip
        // plays its script filter, or nothing, at once, so it never counts as playing for nothing.
        if (manager && manager->GetFirstListener() == nullptr && clip)
        {
            m_PlayPending = true;
            clip->LoadAudioData();
            manager->AddToActiveSources(*this);
        }
        else
        {
            // Reached when a listener exists, when there is no clip, or when audio is not running.
            m_PlayPending = false;
            Play(0.0);
        }
    }
    ReattachExternalChannels();
}

void AudioSource::DetachFromManagers()
{
    Cleanup();
    m_Node.Unlink();
    m_InStartQueue = false;
}

void AudioSource::AwakeFromLoad(int32_t awakeMode)
{
    Transform* transform = GetGameObjectPtr() ? GetGameObject().QueryComponent<Transform>() : nullptr;
    if (GetGameObjectPtr() && GetGameObject().IsActive() && GetEnabled())
    {
        // The first velocity is not a jump from the origin.
        if ((awakeMode & 0xD) != 0 && transform)
            m_Cache.position = transform->GetPosition();
        // The cached position is seeded before this call because the call ends in
        // UpdateParameterCache, which derives the velocity from it.
        ApplyAndValidateSettings();
    }
    else if (transform)
    {
        // An inactive or disabled source just gets its cache refreshed, and that only while a
        // listener exists; its groups are not routed here.
        AudioManager* manager = GetAudioManagerPtr();
        if (manager && manager->GetFirstListener())
            UpdateParameterCache();
    }
    Super::AwakeFromLoad(awakeMode);
    m_FiltersDirty = true;
}

void AudioSource::WillDestroy()
{
    StopExternalChannels();
    Cleanup();
    m_Node.Unlink();
    m_InStartQueue = false;
    Super::WillDestroy();
}

bool AudioSource::CanPlay() const
{
    return GetEnabled() && GetGameObjectPtr() != nullptr && GetGameObject().IsActive();
}

void AudioSource::SetupGroups()
{
    AudioManager* manager = RunningAudio();
    if (manager == nullptr)
        return;
    FMOD::System* system = manager->GetFMODSystem();
    // Each group is made once and kept, so this method can be called repeatedly and fills in what
    // is still absent.
    if (m_dryGroup == nullptr)
        SOURCE_REPORT(system->createChannelGroup("ASrcDryGroup", &m_dryGroup));
    if (m_wetGroup == nullptr)
        SOURCE_REPORT(system->createChannelGroup("ASrcWetGroup", &m_wetGroup));
    if (!m_Spatialize)
        ReleaseSpatializer();
    else if (m_SpatializerDSP == nullptr && !manager->m_SpatializerPlugin.empty())
    {
        AudioEffectInternal* effect = manager->FindSpatializerEffect();
        if (effect == nullptr)
            LUDEX_LOG_WARNING_OBJECT(GetInstanceID(),
                "Audio source failed to initialize audio spatializer. An audio spatializer is specified in the audio "
                "project settings, but the associated plugin was not found or initialized properly. Please make sure "
                "that the selected spatializer is compatible with the target.");
        else
        {
            m_SpatializerDSP = effect->CreateDSP(system, nullptr, nullptr, nullptr, &m_SpatializerData);
            // Set before the call below, because ApplyFilters(false) does nothing while the chain
            // counts as up to date. That call is what links the new DSP into a group.
            m_FiltersDirty = true;
            if (m_SpatializerDSP)
                ApplyFilters(false);
            else
                LUDEX_LOG_WARNING_OBJECT(GetInstanceID(),
                    "Audio source failed to initialize audio spatializer. Please check that the project audio "
                    "settings and make sure that the selected spatializer is compatible with the target.");
        }
    }
    RouteToOutput();
    if (AudioMixer* mixer = GetOutputMixer())
        mixer->Wake();
}

AudioMixer* AudioSource::GetOutputMixer() const
{
    // The group and then its mixer are looked up by instance ID. An unset output gives null, which
    // RouteToOutput answers by using the manager's groups.
    AudioMixerGroup* group = dynamic_ludex_cast<AudioMixerGroup>(
        static_cast<Object*>(PPtr<Object>::FromInstanceID(m_OutputAudioMixerGroup.m_InstanceID)));
    return group != nullptr
        ? dynamic_ludex_cast<AudioMixer>(
              static_cast<Object*>(PPtr<Object>::FromInstanceID(group->m_AudioMixer.GetInstanceID())))
        : nullptr;
}

void AudioSource::RouteToOutput()
{
    AudioManager* manager = RunningAudio();
    // Until SetupGroups has made both groups this does nothing, so the setters may call it on a
    // source that has not played yet.
    if (manager == nullptr || m_dryGroup == nullptr || m_wetGroup == nullptr)
        return;
    FMOD::ChannelGroup* mixerGroup = nullptr;
    // A non-null mixer means GetOutputMixer has already resolved the same ID to a group of the
    // right type, which is what permits the unchecked cast.
    if (AudioMixer* mixer = GetOutputMixer())
        mixerGroup = mixer->GetGroupChannelGroup(
            static_cast<AudioMixerGroup*>(
                static_cast<Object*>(PPtr<Object>::FromInstanceID(m_OutputAudioMixerGroup.m_InstanceID)))
                ->m_GroupID);
    // A mixer group takes precedence over both listener flags. Without one, the two flags choose
    // among the manager's four groups.
    FMOD::ChannelGroup* newParentGroup = mixerGroup != nullptr ? mixerGroup
        : m_BypassListenerEffects
        ? (m_IgnoreListenerVolume ? manager->GetChannelGroup_NoFX_IgnoreVolume()
                                  : manager->GetChannelGroup_NoFX_UseVolume())
        : (m_IgnoreListenerVolume ? manager->GetChannelGroup_FX_IgnoreVolume()
                                  : manager->GetChannelGroup_FX_UseVolume());
    if (newParentGroup == nullptr)
        return;
    FMOD::ChannelGroup* parentGroup = nullptr;
    SOURCE_REPORT(m_dryGroup->getParentGroup(&parentGroup));
    // Bypassed effects skip the wet group and its filters.
    if (m_BypassEffects)
    {
        if (parentGroup != newParentGroup)
            SOURCE_REPORT(newParentGroup->addGroup(m_dryGroup));
    }
    else if (parentGroup != m_wetGroup)
        SOURCE_REPORT(m_wetGroup->addGroup(m_dryGroup));
    // The wet group stays attached to the output during a bypass too, so ending the bypass only
    // has to move the dry group back under it. Parents are compared first to avoid relinking
    // groups that are already in place.
    SOURCE_REPORT(m_wetGroup->getParentGroup(&parentGroup));
    if (parentGroup != newParentGroup)
        SOURCE_REPORT(newParentGroup->addGroup(m_wetGroup));
    ApplyFilters(false);
}

float AudioSource::ComputeDistanceAttenuation(float distance)
{
    const float d = distance;
    float result = 1.0f;
    // In the logarithmic mode the scale stretches only the distance beyond the minimum: minimum 1,
    // distance 5 and scale 0.5 give 1 + 0.5 * 4 = 3, so a third. Nearer than the minimum the ratio
    // exceeds 1 and is clamped. In the linear mode, minimum 1, maximum 11 and distance 6 give 0.5,
    // and beyond the maximum the negative result clamps to 0. The logarithmic mode ignores the
    // maximum distance.
    if (m_RolloffMode == kRolloffLogarithmic)
    {
        AudioManager* manager = GetAudioManagerPtr();
        const float r = manager ? manager->m_RolloffScale : 1.0f;
        const float scaled = m_MinDistance < d && r != 1.0f ? m_MinDistance + r * (d - m_MinDistance) : d;
        result = m_MinDistance / std::max(scaled, 1e-6f);
    }
    else if (m_RolloffMode == kRolloffLinear)
        result = m_MaxDistance - m_MinDistance <= 0.0f ? 1.0f : (m_MaxDistance - d) / (m_MaxDistance - m_MinDistance);
    else if (m_RolloffMode == kRolloffCustom)
        result = m_MaxDistance > 0.0f ? m_RolloffCustomCurve.Evaluate(d / m_MaxDistance) : 1.0f;
    // Not a number (a curve without keys at a bad distance) counts as silence.
    return result == result ? ClampUnit(result) : 0.0f;
}

bool AudioSource::ApplyChannelParameters(SoundChannelInstance& channel, bool oneShot)
{
    // The kit calls are reported as this source's, in the words of the calls (their cache fields).
    const SourceParameterCache& cache = m_Cache;
    const FMOD_VECTOR pos = {cache.position.x, cache.position.y, cache.position.z};
    const FMOD_VECTOR vel = {cache.velocity.x, cache.velocity.y, cache.velocity.z};
    // A spatializer or an ambisonic decoder pans and attenuates in place of the kit; each is told
    // the source's settings.
    AudioSpatializerData* data = m_SpatializerDSP ? m_SpatializerData : nullptr;
    AudioAmbisonicDecoderData* ambisonic = channel.m_EffectDSP ? m_AmbisonicData : nullptr;
    // The distance volume blends by the level the channel already has (a new channel is fully 3D);
    // the panning below sets this update's level for the next one.
    const float level = ClampUnit(channel.m_SpatialLevel);
    // Attenuation 0.2 at level 0.5 gives 0.1 + 0.5 = 0.6. With a plug-in in charge the factor is
    // 1, otherwise the distance would be applied twice.
    channel.m_AttenuationVolume = data || ambisonic ? 1.0f : cache.attenuation * level + (1.0f - level);
    channel.UpdateVolume();
    if (ambisonic)
    {
        const float x = PluginAttenuation(channel.m_EffectDSP, ambisonic->distanceAttenuationCallback, cache.distance,
            cache.attenuation);
        channel.m_AmbisonicAttenuation = (x - 1.0f) * ambisonic->spatialBlend + 1.0f;
    }
    channel.set3DAttributes(&pos, &vel);
    if (m_SpatializerDSP || channel.m_EffectDSP)
    {
        // Level 0 and pan 0 make the kit treat the sound as plain 2D, which leaves the positioning
        // to the plug-in.
        channel.m_SpatialLevel = 0.0f;
        channel.Update3DPanLevel();
        channel.m_Pan = 0.0f;
        channel.UpdateStereoPan();
    }
    else
    {
        channel.m_SpatialLevel = cache.panLevel;
        channel.Update3DPanLevel();
        SOURCE_REPORT(channel.set3DSpread(cache.spread));
        channel.m_Pan = cache.stereoPan;
        channel.UpdateStereoPan();
    }
    if (data)
    {
        data->spatialBlend = cache.panLevel;
        data->spread = cache.spread;
        data->stereoPan = cache.stereoPan;
    }
    if (ambisonic)
    {
        ambisonic->spatialBlend = cache.panLevel;
        ambisonic->spread = cache.spread;
        ambisonic->stereoPan = cache.stereoPan;
        ambisonic->reverbZoneMix = cache.reverbZoneMix;
    }
    SOURCE_REPORT(channel.set3DMinMaxDistance(cache.minDistance, cache.maxDistance));
    if (data)
    {
        data->minDistance = cache.minDistance;
        data->maxDistance = cache.maxDistance;
        data->reverbZoneMix = cache.reverbZoneMix;
    }
    FMOD_REVERB_CHANNELPROPERTIES props = {};
    // Read first so that only Room changes and the remaining reverb fields go back as the kit gave
    // them.
    SOURCE_REPORT(channel.getReverbProperties(&props));
    // An ambisonic clip sends no reverb, also when no decoder could be made for it.
    props.Room = data || m_AmbisonicData ? -10000 : cache.reverbLevel;
    SOURCE_REPORT(channel.setReverbProperties(&props));
    channel.m_DopplerPitch = cache.dopplerPitch;
    channel.m_Pitch = m_Pitch;
    channel.UpdatePitch();
    // The decoder's distance attenuation is applied to the channel volume, while the decoder
    // itself is told the volume without it, or 0 when muted.
    channel.m_Volume = ambisonic ? cache.volume * channel.m_AmbisonicAttenuation : cache.volume;
    if (ambisonic)
        ambisonic->volume = cache.mute ? 0.0f : cache.volume;
    // A second update is needed: the first one ran before m_Volume and the ambisonic attenuation
    // were set.
    channel.UpdateVolume();
    channel.setMute(cache.mute);
    SOURCE_REPORT(channel.setPriority(cache.priority));
    // A one-shot plays once whatever the source's loop setting; SetLoop keeps to the same rule.
    if (!oneShot)
        channel.SetLoop(m_Loop);
    if (m_SpatializerDSP)
        channel.m_Flags |= SoundChannelInstance::kSpatialized;
    else
        channel.m_Flags &= ~SoundChannelInstance::kSpatialized;
    // A failed query counts as virtual, which is why the flag is set again after an error.
    bool isVirtual = true;
    if (CheckFMODResult(channel.isVirtual(&isVirtual), kAudioSourceFile, __LINE__, "channel->isVirtual(&isVirtual)") !=
        FMOD_OK)
        isVirtual = true;
    return isVirtual;
}

void AudioSource::SetSpatialize(bool spatialize)
{
    // Also when the setting is unchanged: a spatializer named after it was set is made now.
    m_Spatialize = spatialize;
    if ((m_SpatializerDSP != nullptr) != spatialize)
    {
        // SetupGroups makes or releases the DSP to match the setting. With the flag set
        // beforehand, the routing at its end rebuilds the chain in both cases.
        m_FiltersDirty = true;
        SetupGroups();
    }
}

void AudioSource::SetBypassEffects(bool bypass)
{
    m_BypassEffects = bypass;
    RouteToOutput();
}

void AudioSource::SetClip(AudioClip* clip)
{
    const int32_t id = clip ? clip->GetInstanceID() : 0;
    // Setting the same clip again does not interrupt playback. Stop runs while m_AudioClip still
    // refers to the old clip, whose sound is the one playing.
    if (id != m_AudioClip.GetInstanceID())
        Stop(false);
    m_AudioClip = clip;
}

void AudioSource::SetPitch(float pitch)
{
    // A refused pitch leaves the old value and the playing channels untouched. The range of -3 to
    // 3 is not enforced here but in CheckConsistency.
    const char* refused = nullptr;
    AudioClip* clip = m_AudioClip;
    if (std::isinf(pitch))
        refused = "Attempt to set pitch to infinite value in AudioSource::SetPitch ignored!";
    else if (std::isnan(pitch))
        refused = "Attempt to set pitch to NaN value in AudioSource::SetPitch ignored!";
    else if (pitch < 0.0f && clip && clip->m_CompressionFormat != 0 && clip->m_LoadType != 0)
        refused = "Attempt to set pitch to a negative value in AudioSource::SetPitch ignored! This is only supported "
                  "for AudioClips which are stored in an uncompressed format or will be decompressed at load time.";
    if (refused)
    {
        LUDEX_LOG_WARNING_OBJECT(GetInstanceID(), "%s", refused);
        return;
    }
    // A download's sound plays forward only, up to three times its speed.
    if (clip && clip->GetLegacyData() && clip->GetLegacyData()->m_Stream && !clip->GetSoundHandle().IsNull())
        pitch = std::clamp(pitch, 0.0f, 3.0f);
    Store(m_Pitch, pitch);
    // Unlike volume, pitch goes to the main channel and the one-shots at once. Handles whose
    // channel has ended give null and are passed over.
    if (SoundChannelInstance* main = m_Channel.Get())
    {
        main->m_Pitch = m_Pitch;
        main->UpdatePitch();
    }
    for (const SoundChannel& shot : m_OneShots)
        if (SoundChannelInstance* instance = shot.Get())
        {
            instance->m_Pitch = m_Pitch;
            instance->UpdatePitch();
        }
}

void AudioSource::SetVolume(float volume)
{
    // Like the setters for mute, priority, pan and distances, this just stores the value; channels
    // get it through the next UpdateParameterCache and ApplyChannelParameters.
    m_Volume = ClampUnit(volume);
}

void AudioSource::SetLoop(bool loop)
{
    m_Loop = loop;
    if (SoundChannelInstance* main = m_Channel.Get())
        main->SetLoop(loop);
    for (const SoundChannel& shot : m_OneShots)
        if (SoundChannelInstance* instance = shot.Get())
            instance->SetLoop(false);
}

float AudioSource::GetSpatialBlend() const
{
    // This is the value of the first key. For a curve with several keys it is not the blend in
    // force at the current distance, which is m_Cache.panLevel.
    return m_PanLevelCustomCurve.GetKeyCount() ? m_PanLevelCustomCurve.GetKey(0).value : 0.0f;
}

void AudioSource::SetSpatialBlend(float blend)
{
    // Replaces the whole curve, so keys set through GetCustomCurve are lost; the spread and reverb
    // mix setters do the same.
    OneKey(m_PanLevelCustomCurve, ClampUnit(blend));
}

float AudioSource::GetSpread() const
{
    return m_SpreadCustomCurve.GetKeyCount() ? m_SpreadCustomCurve.GetKey(0).value * 360.0f : 0.0f;
}

void AudioSource::SetSpread(float degrees)
{
    // Stored as a fraction of a circle, 90 degrees as 0.25, which GetSpread and
    // UpdateParameterCache multiply back by 360.
    OneKey(m_SpreadCustomCurve, ClampTo(degrees, 0.0f, 360.0f) / 360.0f);
}

float AudioSource::GetReverbZoneMix() const
{
    return m_ReverbZoneMixCustomCurve.GetKeyCount() ? m_ReverbZoneMixCustomCurve.GetKey(0).value : 0.0f;
}

void AudioSource::SetReverbZoneMix(float mix)
{
    OneKey(m_ReverbZoneMixCustomCurve, ClampTo(mix, 0.0f, 1.1f));
}

void AudioSource::SetDopplerLevel(float level)
{
    m_DopplerLevel = ClampTo(level, 0.0f, 5.0f);
}

void AudioSource::SetPanStereo(float pan)
{
    m_Pan2D = ClampTo(pan, -1.0f, 1.0f);
}

void AudioSource::SetPriority(int priority)
{
    m_Priority = priority < 0 ? 0 : priority > 256 ? 256 : priority;
}

void AudioSource::SetMute(bool mute)
{
    m_Mute = mute;
}

void AudioSource::SetMinDistance(float distance)
{
    // The current maximum is the ceiling, so the order of calls matters: going from 1 and 500 to
    // 600 and 1000, setting the minimum first would leave it at 500.
    m_MinDistance = distance < 0.0f ? 0.0f : distance > m_MaxDistance ? m_MaxDistance : distance;
}

void AudioSource::SetMaxDistance(float distance)
{
    // The minimum is the floor: asking for 5 with a minimum of 10 gives 10.
    m_MaxDistance = distance < m_MinDistance ? m_MinDistance : distance;
}

void AudioSource::SetBypassListenerEffects(bool bypass)
{
    m_BypassListenerEffects = bypass;
    // Takes effect at once by moving the groups. While the output is a mixer group the flag is
    // stored but does not alter the route.
    RouteToOutput();
}

void AudioSource::SetIgnoreListenerVolume(bool ignore)
{
    m_IgnoreListenerVolume = ignore;
    // As with the listener effects flag, a mixer group as output takes precedence, and the choice
    // shows once that output is cleared and the source is routed again.
    RouteToOutput();
}
