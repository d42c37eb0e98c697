/*
 * Controls a single playback, whether or not FMOD has given it a channel yet. Until SetFMODChannel
 * supplies one, the setters store their values in a ParameterBuffer and mark them pending; after
 * that they store the value and call FMOD directly. Volume, pitch, pause, pan and 3D level are
 * worked out from the instance's own fields and pushed by the Update methods. An instance deletes
 * itself, either in Stop or from FMOD's end callback, so outside code holds SoundChannel handles,
 * which share a counted block that the instance's destructor clears.
 */
#include "Modules/Audio/sound/SoundChannel.h"

#include <cstring>

#include "Modules/Audio/AudioClip.h"
#include "Modules/Audio/AudioManager.h"

const char* const kSoundChannelFile = "Modules/Audio/Public/sound/SoundChannel";

// Yields the FMOD result as well as checking it, which lets setters return it and the callback
// compare it with FMOD_OK.
#define CHANNEL_CHECK(expr) SOUND_CHECK_AT(kSoundChannelFile, expr)

namespace
{
    // Bounds are inclusive. A NaN fails both comparisons and comes back unchanged.
    float Clamp(float v, float lo, float hi)
    {
        return v < lo ? lo : v > hi ? hi : v;
    }
}

// ---- ParameterBuffer ----

void ParameterBuffer::Apply(FMOD::Channel* channel)
{
    if (!IsPending(kAny))
        return;
    // The field bits are tested after this clear, so kAny has to be a bit of its own and not a
    // mask of the others.
    Clear(kAny);
    if (IsPending(kMute))
    {
        CHANNEL_CHECK(channel->setMute(mute));
        Clear(kMute);
    }
    if (IsPending(kLoop))
    {
        channel->setMode(loop ? FMOD_LOOP_NORMAL : FMOD_LOOP_OFF);
        Clear(kLoop);
    }
    if (IsPending(kPositionPCM))
    {
        CHANNEL_CHECK(channel->setPosition(position_pcm, FMOD_TIMEUNIT_PCM));
        Clear(kPositionPCM);
    }
    if (IsPending(kGroup))
    {
        CHANNEL_CHECK(channel->setChannelGroup(group));
        Clear(kGroup);
    }
    if (IsPending(kPriority))
    {
        CHANNEL_CHECK(channel->setPriority(priority));
        Clear(kPriority);
    }
    if (IsPending(kReverb))
    {
        CHANNEL_CHECK(channel->setReverbProperties(&reverbproperties));
        Clear(kReverb);
    }
    // A delay type's flags are the type 0 flags shifted left by its enum value, so type 2 uses
    // kDelayHi0 << 2. setDelay marks the high and low halves together, which makes testing the
    // high one enough. The halves form one 64-bit DSP clock: high 1 and low 0 mean 4294967296
    // samples.
    if (IsPending(kDelayHi0 << FMOD_DELAYTYPE_DSPCLOCK_START))
    {
        CHANNEL_CHECK(channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, delayhi[FMOD_DELAYTYPE_DSPCLOCK_START],
            delaylo[FMOD_DELAYTYPE_DSPCLOCK_START]));
        Clear((kDelayHi0 | kDelayLo0) << FMOD_DELAYTYPE_DSPCLOCK_START);
    }
    if (IsPending(kDelayHi0 << FMOD_DELAYTYPE_DSPCLOCK_END))
    {
        CHANNEL_CHECK(channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_END, delayhi[FMOD_DELAYTYPE_DSPCLOCK_END],
            delaylo[FMOD_DELAYTYPE_DSPCLOCK_END]));
        Clear((kDelayHi0 | kDelayLo0) << FMOD_DELAYTYPE_DSPCLOCK_END);
    }
    if (IsPending(kDelayHi0 << FMOD_DELAYTYPE_DSPCLOCK_PAUSE))
    {
        CHANNEL_CHECK(channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_PAUSE, delayhi[FMOD_DELAYTYPE_DSPCLOCK_PAUSE],
            delaylo[FMOD_DELAYTYPE_DSPCLOCK_PAUSE]));
        Clear((kDelayHi0 | kDelayLo0) << FMOD_DELAYTYPE_DSPCLOCK_PAUSE);
    }
    if (IsPending(kPos))
    {
        CHANNEL_CHECK(channel->set3DAttributes(&pos, &vel));
        Clear(kPos | kVel);
    }
    // set3DMinMaxDistance marks both distances together, so the minimum's flag stands for the
    // pair.
    if (IsPending(kMinDist))
    {
        CHANNEL_CHECK(channel->set3DMinMaxDistance(minDist, maxDist));
        Clear(kMinDist | kMaxDist);
    }
    if (IsPending(kSpread))
    {
        CHANNEL_CHECK(channel->set3DSpread(spread));
        Clear(kSpread);
    }
}

// ---- SoundChannelInstance ----

SoundChannelInstance::SoundChannelInstance(const SoundHandle& sound, bool paused)
    : m_SoundHandle(sound), m_SoundNode(this), m_PendingNode(this), m_ManagerNode(this), m_Paused(paused)
{
    // Zeroes the values and the pending flags alike, so nothing counts as pending until a setter
    // marks it. This requires ParameterBuffer to stay plain data.
    memset(&m_Buffer, 0, sizeof(m_Buffer));
    static const uint32_t tag = SoundUserDataTag(kSoundChannelUserDataText);
    // FMOD stores only a raw pointer, so the record carries a tag that FMODChannelCallback
    // compares before it trusts the owner field.
    m_UserData.tag = tag;
    m_UserData.owner = this;
    m_UserData.typeText = kSoundChannelUserDataText;
    m_SharedData = LUDEX_NEW(WeakPtr<SoundChannelInstance>::SharedData, kMemAudio)(kMemAudio, this);
    SOUND_MAIN_THREAD_GUARD();
    // Without a sound manager the instance still works but is in no manager list.
    if (SoundManager* manager = GetSoundManager())
        manager->m_Channels.InsertBefore(m_ManagerNode);
}

// Undoes every link to the instance: the effect, the three list nodes, the clip's hold on a
// finished stream and the shared block. It runs through DeleteSelf, so it must cope with an
// instance that never received a channel.
SoundChannelInstance::~SoundChannelInstance()
{
    SOUND_MAIN_THREAD_GUARD();
    if (m_EffectDSP)
        m_EffectDSP->release();
    m_EffectDSP = nullptr;
    m_SoundNode.Unlink();
    m_PendingNode.Unlink();
    m_ManagerNode.Unlink();
    // A finished stream is not kept for its clip.
    if (SoundHandle::Instance* sound = m_SoundHandle.GetInstance())
        if ((sound->m_Mode & FMOD_CREATESTREAM) && sound->m_Resource.m_Size != 0)
            if (SampleClip* clip = sound->GetClip())
                clip->ReleaseSoundHandleIfRefersTo(sound);
    // Clearing comes before the release, because handles may keep the block alive after this
    // instance is gone and must then find null in it.
    m_SharedData->Clear();
    m_SharedData->Release();
    m_SharedData = nullptr;
    // Released last, since the stream check above reads the sound through this handle.
    m_SoundHandle.Release();
}

// Frees the object it is called on, so neither this method nor its callers may touch a member
// afterwards.
void SoundChannelInstance::DeleteSelf()
{
    SoundChannelInstance* self = this;
    LUDEX_DELETE(self, kMemAudio);
}

// Attaches the instance to a real channel and brings that channel up to date. Passing null only
// detaches: later setters go back to buffering.
void SoundChannelInstance::SetFMODChannel(FMOD::Channel* fmodchannel)
{
    SOUND_MAIN_THREAD_GUARD();
    m_FMODChannel = fmodchannel;
    if (fmodchannel == nullptr)
        return;
    // An effect created before the channel existed could not be attached then, so it is attached
    // here.
    if (m_EffectDSP)
        fmodchannel->addDSP(m_EffectDSP, nullptr);
    // Set before the callback is installed, so that the callback can find this instance from its
    // first call.
    CHANNEL_CHECK(fmodchannel->setUserData(&m_UserData));
    CHANNEL_CHECK(fmodchannel->setCallback(FMODChannelCallback));
    // Must be read before the parameters are applied, because UpdatePitch multiplies this value
    // and then overwrites the channel's frequency.
    CHANNEL_CHECK(fmodchannel->getFrequency(&m_BaseFrequency));
    ApplyBufferedParameters();
}

void SoundChannelInstance::ApplyBufferedParameters()
{
    SOUND_MAIN_THREAD_GUARD();
    if (m_FMODChannel == nullptr)
        return;
    // Sends only the pending fields, whereas the five calls below push their values every time, as
    // they have no pending flags.
    m_Buffer.Apply(m_FMODChannel);
    UpdateVolume();
    UpdatePitch();
    UpdatePauseState();
    UpdateStereoPan();
    Update3DPanLevel();
}

// A null argument leaves that half as it was: passing only pos stores and marks the position and
// keeps the old velocity.
FMOD_RESULT SoundChannelInstance::set3DAttributes(const FMOD_VECTOR* pos, const FMOD_VECTOR* vel)
{
    SOUND_MAIN_THREAD_GUARD();
    if (pos)
        m_Buffer.pos = *pos;
    if (vel)
        m_Buffer.vel = *vel;
    const uint32_t fields = (pos ? ParameterBuffer::kPos : 0u) | (vel ? ParameterBuffer::kVel : 0u);
    if (m_FMODChannel == nullptr)
    {
        if (fields)
            m_Buffer.Mark(fields);
        return FMOD_OK;
    }
    m_Buffer.Clear(fields);
    return CHANNEL_CHECK(m_FMODChannel->set3DAttributes(pos, vel));
}

FMOD_RESULT SoundChannelInstance::set3DMinMaxDistance(float minDist, float maxDist)
{
    SOUND_MAIN_THREAD_GUARD();
    m_Buffer.minDist = minDist;
    m_Buffer.maxDist = maxDist;
    if (m_FMODChannel == nullptr)
    {
        m_Buffer.Mark(ParameterBuffer::kMinDist | ParameterBuffer::kMaxDist);
        return FMOD_OK;
    }
    m_Buffer.Clear(ParameterBuffer::kMinDist | ParameterBuffer::kMaxDist);
    // Corrects the pair before it reaches FMOD: a negative minimum becomes 0, and a maximum below
    // the minimum is raised to it, so 5 and 2 are sent as 5 and 5.
    minDist = minDist > 0.0f ? minDist : 0.0f;
    maxDist = maxDist > minDist ? maxDist : minDist;
    return CHANNEL_CHECK(m_FMODChannel->set3DMinMaxDistance(minDist, maxDist));
}

FMOD_RESULT SoundChannelInstance::set3DSpread(float spread)
{
    SOUND_MAIN_THREAD_GUARD();
    m_Buffer.spread = spread;
    if (m_FMODChannel == nullptr)
    {
        m_Buffer.Mark(ParameterBuffer::kSpread);
        return FMOD_OK;
    }
    m_Buffer.Clear(ParameterBuffer::kSpread);
    // A spread of 400 is sent as 360 degrees.
    spread = Clamp(spread, 0.0f, 360.0f);
    return CHANNEL_CHECK(m_FMODChannel->set3DSpread(spread));
}

FMOD_RESULT SoundChannelInstance::setChannelGroup(FMOD::ChannelGroup* group)
{
    SOUND_MAIN_THREAD_GUARD();
    // Only the pointer is kept, so a group set before the channel exists must stay alive until the
    // buffer is applied.
    m_Buffer.group = group;
    if (m_FMODChannel == nullptr)
    {
        m_Buffer.Mark(ParameterBuffer::kGroup);
        return FMOD_OK;
    }
    m_Buffer.Clear(ParameterBuffer::kGroup);
    return CHANNEL_CHECK(m_FMODChannel->setChannelGroup(group));
}

FMOD_RESULT SoundChannelInstance::setDelay(FMOD_DELAYTYPE delaytype, uint32_t delayhi, uint32_t delaylo)
{
    SOUND_MAIN_THREAD_GUARD();
    // Rejects a bad type before it can index the delay arrays or serve as a shift count; the
    // buffer is left untouched.
    if (delaytype < 0 || delaytype >= FMOD_DELAYTYPE_MAX)
        return FMOD_ERR_INVALID_PARAM;
    m_Buffer.delayhi[delaytype] = delayhi;
    m_Buffer.delaylo[delaytype] = delaylo;
    const uint32_t fields = (ParameterBuffer::kDelayHi0 | ParameterBuffer::kDelayLo0) << delaytype;
    if (m_FMODChannel == nullptr)
    {
        m_Buffer.Mark(fields);
        return FMOD_OK;
    }
    m_Buffer.Clear(fields);
    return CHANNEL_CHECK(m_FMODChannel->setDelay(delaytype, delayhi, delaylo));
}

FMOD_RESULT SoundChannelInstance::setMute(bool mute)
{
    SOUND_MAIN_THREAD_GUARD();
    m_Buffer.mute = mute;
    if (m_FMODChannel == nullptr)
    {
        m_Buffer.Mark(ParameterBuffer::kMute);
        return FMOD_OK;
    }
    m_Buffer.Clear(ParameterBuffer::kMute);
    return CHANNEL_CHECK(m_FMODChannel->setMute(mute));
}

FMOD_RESULT SoundChannelInstance::setPriority(int priority)
{
    SOUND_MAIN_THREAD_GUARD();
    m_Buffer.priority = priority;
    if (m_FMODChannel == nullptr)
    {
        m_Buffer.Mark(ParameterBuffer::kPriority);
        return FMOD_OK;
    }
    m_Buffer.Clear(ParameterBuffer::kPriority);
    return CHANNEL_CHECK(m_FMODChannel->setPriority(priority));
}

FMOD_RESULT SoundChannelInstance::setReverbProperties(const FMOD_REVERB_CHANNELPROPERTIES* reverbproperties)
{
    SOUND_MAIN_THREAD_GUARD();
    // Null has nothing to store. Without a channel it is ignored and FMOD_OK returned; with one it
    // is passed on to FMOD.
    if (reverbproperties)
        m_Buffer.reverbproperties = *reverbproperties;
    if (m_FMODChannel == nullptr)
    {
        if (reverbproperties)
            m_Buffer.Mark(ParameterBuffer::kReverb);
        return FMOD_OK;
    }
    m_Buffer.Clear(ParameterBuffer::kReverb);
    return CHANNEL_CHECK(m_FMODChannel->setReverbProperties(reverbproperties));
}

FMOD_RESULT SoundChannelInstance::SetPositionPCM(uint32_t position)
{
    SOUND_MAIN_THREAD_GUARD();
    m_Buffer.position_pcm = position;
    if (m_FMODChannel == nullptr)
    {
        m_Buffer.Mark(ParameterBuffer::kPositionPCM);
        return FMOD_OK;
    }
    m_Buffer.Clear(ParameterBuffer::kPositionPCM);
    const FMOD_RESULT result = m_FMODChannel->setPosition(position, FMOD_TIMEUNIT_PCM);
    // FMOD can refuse a seek while a stream is still getting ready. The position is then marked
    // pending again for Update to retry, and the caller still gets FMOD_OK.
    if (result == FMOD_ERR_NOTREADY)
        m_Buffer.Mark(ParameterBuffer::kPositionPCM);
    else
        CHANNEL_CHECK(result);
    return FMOD_OK;
}

FMOD_RESULT SoundChannelInstance::SetLoop(bool loop)
{
    SOUND_MAIN_THREAD_GUARD();
    m_Buffer.loop = loop;
    if (m_FMODChannel == nullptr)
    {
        m_Buffer.Mark(ParameterBuffer::kLoop);
        return FMOD_OK;
    }
    m_Buffer.Clear(ParameterBuffer::kLoop);
    return CHANNEL_CHECK(m_FMODChannel->setMode(loop ? FMOD_LOOP_NORMAL : FMOD_LOOP_OFF));
}

// Answers from the buffer without asking FMOD, so a delay that was never set reads as 0. Either
// output pointer may be null.
FMOD_RESULT SoundChannelInstance::getDelay(FMOD_DELAYTYPE delaytype, uint32_t* delayhi, uint32_t* delaylo) const
{
    SOUND_MAIN_THREAD_GUARD();
    if (delaytype < 0 || delaytype >= FMOD_DELAYTYPE_MAX)
        return FMOD_ERR_INVALID_PARAM;
    if (delayhi)
        *delayhi = m_Buffer.delayhi[delaytype];
    if (delaylo)
        *delaylo = m_Buffer.delaylo[delaytype];
    return FMOD_OK;
}

FMOD_RESULT SoundChannelInstance::getReverbProperties(FMOD_REVERB_CHANNELPROPERTIES* reverbproperties)
{
    SOUND_MAIN_THREAD_GUARD();
    if (reverbproperties)
        *reverbproperties = m_Buffer.reverbproperties;
    if (m_FMODChannel == nullptr)
        return FMOD_OK;
    return CHANNEL_CHECK(m_FMODChannel->getReverbProperties(reverbproperties));
}

FMOD_RESULT SoundChannelInstance::isPlaying(bool* playing)
{
    SOUND_MAIN_THREAD_GUARD();
    // An instance still waiting for its channel reports that it is not playing, with FMOD_OK.
    if (m_FMODChannel == nullptr)
    {
        if (playing)
            *playing = false;
        return FMOD_OK;
    }
    return CHANNEL_CHECK(m_FMODChannel->isPlaying(playing));
}

FMOD_RESULT SoundChannelInstance::isVirtual(bool* isVirtual)
{
    SOUND_MAIN_THREAD_GUARD();
    // Having no channel counts as virtual, the opposite default to isPlaying's false.
    if (m_FMODChannel == nullptr)
    {
        if (isVirtual)
            *isVirtual = true;
        return FMOD_OK;
    }
    return CHANNEL_CHECK(m_FMODChannel->isVirtual(isVirtual));
}

void SoundChannelInstance::UpdateVolume()
{
    SOUND_MAIN_THREAD_GUARD();
    if (m_FMODChannel == nullptr)
        return;
    // The factors multiply: attenuation 0.5 and volume 0.8 give 0.4, and a one-shot volume of 0.5
    // lowers that to 0.2. The one-shot factor is ignored unless its flag is set.
    float mixVolume = m_AttenuationVolume * m_Volume;
    if (m_Flags & kOneShotVolume)
        mixVolume *= m_OneShotVolume;
    CHANNEL_CHECK(m_FMODChannel->setVolume(mixVolume));
}

void SoundChannelInstance::UpdatePitch()
{
    SOUND_MAIN_THREAD_GUARD();
    if (m_FMODChannel == nullptr)
        return;
    // Starts from the stored base frequency each time, so repeated calls do not compound: 44100
    // with pitch 2 and Doppler 0.5 gives 44100 again.
    CHANNEL_CHECK(m_FMODChannel->setFrequency(m_Pitch * m_DopplerPitch * m_BaseFrequency));
}

void SoundChannelInstance::UpdatePauseState()
{
    SOUND_MAIN_THREAD_GUARD();
    if (m_FMODChannel == nullptr)
        return;
    const bool paused = m_Paused;
    CHANNEL_CHECK(m_FMODChannel->setPaused(paused));
}

void SoundChannelInstance::UpdateStereoPan()
{
    SOUND_MAIN_THREAD_GUARD();
    if (m_FMODChannel == nullptr)
        return;
    const float pan = Clamp(m_Pan, -1.0f, 1.0f);
    CHANNEL_CHECK(m_FMODChannel->setPan(pan));
}

void SoundChannelInstance::Update3DPanLevel()
{
    SOUND_MAIN_THREAD_GUARD();
    if (m_FMODChannel == nullptr)
        return;
    FMOD_MODE mode = 0;
    // FMOD reports an error for 3D calls on a 2D sound, so those channels are skipped, as are ones
    // whose mode can't be read.
    if (m_FMODChannel->getMode(&mode) != FMOD_OK || (mode & FMOD_2D))
        return;
    const float spatialLevel = Clamp(m_SpatialLevel, 0.0f, 1.0f);
    CHANNEL_CHECK(m_FMODChannel->set3DPanLevel(spatialLevel));
}

// Ends the playback and with it this object, so a raw instance pointer must not be used after the
// call. SoundChannel handles become null by themselves.
void SoundChannelInstance::Stop()
{
    SOUND_MAIN_THREAD_GUARD();
    if (m_EffectDSP)
        m_EffectDSP->release();
    // Reset because the destructor, reached from either path below, would otherwise release the
    // effect a second time.
    m_EffectDSP = nullptr;
    if (m_FMODChannel == nullptr)
    {
        // No channel means no end callback will come, so the instance has to delete itself here.
        DeleteSelf();
        return;
    }
    // The end callback deletes this instance.
    CHANNEL_CHECK(m_FMODChannel->stop());
}

// Retries a seek that is still pending. The result is tested directly rather than through
// CHANNEL_CHECK, so a stream that stays unready for many updates isn't reported each time.
void SoundChannelInstance::Update()
{
    SOUND_MAIN_THREAD_GUARD();
    if (m_FMODChannel && m_Buffer.IsPending(ParameterBuffer::kPositionPCM) &&
        m_FMODChannel->setPosition(m_Buffer.position_pcm, FMOD_TIMEUNIT_PCM) == FMOD_OK)
        m_Buffer.Clear(ParameterBuffer::kPositionPCM);
}

// Creates the effect on the first successful call; while it exists, later calls return it and
// ignore kind and data. Returns null if there is no audio manager. The instance owns the effect
// and releases it in Stop or the destructor.
FMOD::DSP* SoundChannelInstance::CreateEffectDSP(int kind, void* data)
{
    SOUND_MAIN_THREAD_GUARD();
    if (m_EffectDSP == nullptr)
        if (AudioManager* manager = GetAudioManagerPtr())
            m_EffectDSP = manager->CreatePluginEffect(kind, data);
    if (m_EffectDSP && m_FMODChannel)
        m_FMODChannel->addDSP(m_EffectDSP, nullptr);
    return m_EffectDSP;
}

// FMOD passes a bare channel, so the instance is recovered from the channel's user data. Callbacks
// other than the end of playback, and user data without the right tag, are ignored.
FMOD_RESULT SoundChannelInstance::FMODChannelCallback(FMOD::Channel* fmodchannel, FMOD_CHANNEL_CALLBACKTYPE type, void*,
    void*)
{
    SOUND_MAIN_THREAD_GUARD();
    SoundUserData* userData = nullptr;
    if (CHANNEL_CHECK(fmodchannel->getUserData((void**)&userData)) != FMOD_OK)
        userData = nullptr;
    static const uint32_t tag = SoundUserDataTag(kSoundChannelUserDataText);
    if (userData == nullptr || userData->tag != tag || type != FMOD_CHANNEL_CALLBACKTYPE_END ||
        userData->owner == nullptr)
        return FMOD_OK;
    // The record lives inside the instance about to be freed, so the channel must let go of it
    // first. A later callback then finds null and returns.
    CHANNEL_CHECK(fmodchannel->setUserData(NULL));
    static_cast<SoundChannelInstance*>(userData->owner)->DeleteSelf();
    return FMOD_OK;
}

// ---- SoundChannel ----

SoundChannel::SoundChannel(SoundChannelInstance* instance) : m_Data(instance ? instance->GetSharedData() : nullptr)
{
    // A handle made from a null instance stays empty and holds no reference.
    if (m_Data)
        m_Data->AddRef();
}

SoundChannel::SoundChannel(const SoundChannel& other) : m_Data(other.m_Data)
{
    if (m_Data)
        m_Data->AddRef();
}

SoundChannel& SoundChannel::operator=(const SoundChannel& other)
{
    if (this == &other)
        return *this;
    // The new reference is taken before the old one is dropped, so a block shared by both sides
    // can't reach zero in between.
    if (other.m_Data)
        other.m_Data->AddRef();
    if (m_Data)
        m_Data->Release();
    m_Data = other.m_Data;
    return *this;
}

SoundChannel::~SoundChannel()
{
    if (m_Data)
        m_Data->Release();
}

// The returned handle only observes the instance: dropping it doesn't stop the sound, which lives
// until Stop or the end callback deletes it.
SoundChannel SoundChannel::Create(const SoundHandle& sound, bool paused)
{
    SoundChannelInstance* instance = LUDEX_NEW(SoundChannelInstance, kMemAudio)(sound, paused);
    return SoundChannel(instance);
}

// Gives null once the playback has ended, so test Get() before calling through a handle that may
// have outlived its sound.
SoundChannelInstance* SoundChannel::operator->() const
{
    SOUND_MAIN_THREAD_GUARD();
    return Get();
}
