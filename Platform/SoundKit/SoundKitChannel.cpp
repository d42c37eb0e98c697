/*
 * Carries out the calls made on a channel slot: they check that the slot is in use, then read or
 * change its Impl. The links to a group, a sound and DSPs are held on both sides, so the group's
 * channel list, the sound's playing count and each DSP's attachedTo change together with the
 * channel's own fields. A channel ends through EndChannel, which cuts those links, runs the
 * callback and then frees the slot for reuse.
 */
#include "Platform/SoundKit/SoundKitInternal.h"

#include <algorithm>

using namespace FMOD;
using namespace SoundKitDetail;

namespace
{
    // A non-null pointer is not enough: EndChannel clears inUse but deletes nothing, so a handle
    // to an ended channel still points at a slot.
    bool ChannelValid(Channel* c)
    {
        return c != nullptr && c->m_Impl->inUse;
    }

    // Undoes both sides of each link but leaves inUse, callback and userData alone, because
    // EndChannel still needs them. The pointers are nulled and the list emptied, so a second call
    // changes nothing and playing drops once per channel.
    void DetachChannel(Channel* c)
    {
        Channel::Impl& ch = *c->m_Impl;
        if (ch.group)
            RemoveItem(ch.group->m_Impl->channels, c);
        ch.group = nullptr;
        if (ch.sound)
            ch.sound->m_Impl->playing--;
        ch.sound = nullptr;
        ch.dspSource = nullptr;
        // The DSPs are let go, not released. addDSP refuses a unit whose attachedTo is set, so
        // clearing it lets them be attached elsewhere.
        for (DSP* d : ch.dsps)
            d->m_Impl->attachedTo = nullptr;
        ch.dsps.clear();
    }
}

namespace SoundKitDetail
{
    // Reports the end, then frees the slot.
    void EndChannel(Channel* c)
    {
        Channel::Impl& ch = *c->m_Impl;
        DetachChannel(c);
        ch.ended = false;
        // The slot is still in use here, so the callback can call methods on the channel and read
        // its user data. The group and sound are already null by now.
        if (ch.callback)
            ch.callback(c, FMOD_CHANNEL_CALLBACKTYPE_END, nullptr, nullptr);
        ch.inUse = false;
        ch.callback = nullptr;
        ch.userData = nullptr;
        // Each freed slot gets a higher stamp than the one freed before it, so stamps order the
        // slots by how long they have been free.
        ch.freedAt = ++ch.system->m_Impl->freeCounter;
    }
}

// ---- Channel ----

#define LUDEX_CHANNEL_CHECK() \
    if (!ChannelValid(this)) \
        return FMOD_ERR_INVALID_HANDLE; \
    Channel::Impl& ch = *m_Impl

// The end callback runs before this returns. A second stop finds inUse false and returns
// FMOD_ERR_INVALID_HANDLE.
FMOD_RESULT Channel::stop()
{
    if (!ChannelValid(this))
        return FMOD_ERR_INVALID_HANDLE;
    EndChannel(this);
    return FMOD_OK;
}

FMOD_RESULT Channel::setPaused(bool paused)
{
    LUDEX_CHANNEL_CHECK();
    ch.paused = paused;
    MixMaySound(ch.system);
    return FMOD_OK;
}

FMOD_RESULT Channel::getPaused(bool* paused)
{
    LUDEX_CHANNEL_CHECK();
    return OptionalOut(paused, ch.paused);
}

FMOD_RESULT Channel::setVolume(float volume)
{
    LUDEX_CHANNEL_CHECK();
    // The count keeps growing and its remainder picks the place to write. With a ring of 4, the
    // sixth volume (count 5) lands in place 1, over the second one. The value is noted before
    // SetLevel looks at it, whatever SetLevel then returns.
    const int32_t ring = sizeof(ch.volumesSet) / sizeof(ch.volumesSet[0]);
    ch.volumesSet[ch.volumesSetCount++ % ring] = volume;
    return SetLevel(ch.volume, volume);
}

FMOD_RESULT Channel::getVolume(float* volume)
{
    LUDEX_CHANNEL_CHECK();
    return OptionalOut(volume, ch.volume);
}

FMOD_RESULT Channel::setFrequency(float frequency)
{
    LUDEX_CHANNEL_CHECK();
    if (!IsFinite(frequency))
        return FMOD_ERR_INVALID_FLOAT;
    // A negative rate plays backwards (from the end when the channel has not moved yet).
    ch.frequency = frequency;
    return FMOD_OK;
}

FMOD_RESULT Channel::getFrequency(float* frequency)
{
    LUDEX_CHANNEL_CHECK();
    return RequiredOut(frequency, ch.frequency);
}

FMOD_RESULT Channel::setPan(float pan)
{
    LUDEX_CHANNEL_CHECK();
    if (!IsFinite(pan))
        return FMOD_ERR_INVALID_FLOAT;
    // Out-of-range pans are clamped, not refused: 1.5 becomes 1.0. A NaN would fail both
    // comparisons and be stored, hence the check above.
    ch.pan = pan < -1.0f ? -1.0f : pan > 1.0f ? 1.0f : pan;
    return FMOD_OK;
}

FMOD_RESULT Channel::setDelay(FMOD_DELAYTYPE delaytype, uint32_t delayhi, uint32_t delaylo)
{
    LUDEX_CHANNEL_CHECK();
    // The type is used as an array index below, so it must be in range first.
    if (delaytype < 0 || delaytype >= FMOD_DELAYTYPE_MAX)
        return FMOD_ERR_INVALID_PARAM;
    ch.delayHi[delaytype] = delayhi;
    ch.delayLo[delaytype] = delaylo;
    return FMOD_OK;
}

FMOD_RESULT Channel::getDelay(FMOD_DELAYTYPE delaytype, uint32_t* delayhi, uint32_t* delaylo)
{
    LUDEX_CHANNEL_CHECK();
    if (delaytype < 0 || delaytype >= FMOD_DELAYTYPE_MAX)
        return FMOD_ERR_INVALID_PARAM;
    if (delayhi)
        *delayhi = ch.delayHi[delaytype];
    if (delaylo)
        *delaylo = ch.delayLo[delaytype];
    return FMOD_OK;
}

FMOD_RESULT Channel::setMute(bool mute)
{
    LUDEX_CHANNEL_CHECK();
    ch.mute = mute;
    return FMOD_OK;
}

FMOD_RESULT Channel::getMute(bool* mute)
{
    LUDEX_CHANNEL_CHECK();
    return OptionalOut(mute, ch.mute);
}

FMOD_RESULT Channel::setPriority(int32_t priority)
{
    LUDEX_CHANNEL_CHECK();
    if (priority < 0 || priority > 256)
        return FMOD_ERR_INVALID_PARAM;
    ch.priority = priority;
    return FMOD_OK;
}

FMOD_RESULT Channel::getPriority(int32_t* priority)
{
    LUDEX_CHANNEL_CHECK();
    return OptionalOut(priority, ch.priority);
}

FMOD_RESULT Channel::setPosition(uint32_t position, FMOD_TIMEUNIT postype)
{
    LUDEX_CHANNEL_CHECK();
    // A channel that plays a DSP has no clip to seek in, so the unit's own callback takes the
    // position, in PCM frames only.
    if (ch.sound == nullptr && ch.dspSource != nullptr && ch.dspSource->m_Impl->description.setposition)
    {
        if (postype != FMOD_TIMEUNIT_PCM)
            return FMOD_ERR_INVALID_PARAM;
        return ch.dspSource->m_Impl->description.setposition(DSPState(ch.dspSource), position);
    }
    // An endless stream holds only a window of its frames.
    if (ch.sound == nullptr || ch.sound->m_Impl->endless)
        return FMOD_ERR_UNSUPPORTED;
    const WavClip& c = ch.sound->m_Impl->clip;
    // Every unit is turned into whole frames, in 64 bits: 100000 ms at 48000 Hz multiplies to 4.8
    // billion, past 32 bits, before the division gives 4800000. For bytes, 16-bit stereo has 4
    // bytes a frame, so 4002 bytes give frame 1000.
    uint64_t frames = position;
    if (postype == FMOD_TIMEUNIT_MS)
        frames = uint64_t(position) * uint32_t(c.frequency) / 1000;
    else if (postype == FMOD_TIMEUNIT_PCMBYTES)
        frames = c.channels > 0 && c.bits > 0 ? position / uint32_t(c.channels * c.bits / 8) : 0;
    else if (postype != FMOD_TIMEUNIT_PCM)
        return FMOD_ERR_INVALID_PARAM;
    // The last valid position is c.frames - 1, so an empty clip refuses every position, even 0.
    if (frames >= c.frames)
        return FMOD_ERR_INVALID_PARAM;
    ch.position = double(frames);
    return FMOD_OK;
}

FMOD_RESULT Channel::getPosition(uint32_t* position, FMOD_TIMEUNIT postype)
{
    LUDEX_CHANNEL_CHECK();
    if (position == nullptr || postype != FMOD_TIMEUNIT_PCM)
        return FMOD_ERR_INVALID_PARAM;
    // The stored position counts from the start of the window the sound still holds. With
    // windowStart 96000 and position 1200.7, the caller gets 97200.
    const uint64_t dropped = ch.sound ? ch.sound->m_Impl->windowStart : 0;
    *position = uint32_t(uint64_t(ch.position) + dropped);
    return FMOD_OK;
}

FMOD_RESULT Channel::setReverbProperties(const FMOD_REVERB_CHANNELPROPERTIES* prop)
{
    LUDEX_CHANNEL_CHECK();
    if (prop == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    ch.reverb = *prop;
    return FMOD_OK;
}

FMOD_RESULT Channel::getReverbProperties(FMOD_REVERB_CHANNELPROPERTIES* prop)
{
    LUDEX_CHANNEL_CHECK();
    return RequiredOut(prop, ch.reverb);
}

FMOD_RESULT Channel::setChannelGroup(ChannelGroup* channelgroup)
{
    LUDEX_CHANNEL_CHECK();
    ChannelGroup* target = channelgroup ? channelgroup : ch.system->m_Impl->master;
    // Without this early return, setting the same group again would move the channel to the end of
    // its list.
    if (ch.group == target)
        return FMOD_OK;
    // ChannelGroup::release loops until its channel list is empty, so the channel must leave the
    // old list here.
    if (ch.group)
        RemoveItem(ch.group->m_Impl->channels, this);
    ch.group = target;
    target->m_Impl->channels.push_back(this);
    MixMaySound(ch.system);
    return FMOD_OK;
}

FMOD_RESULT Channel::getChannelGroup(ChannelGroup** channelgroup)
{
    LUDEX_CHANNEL_CHECK();
    return OptionalOut(channelgroup, ch.group);
}

FMOD_RESULT Channel::setCallback(FMOD_CHANNEL_CALLBACK callback)
{
    LUDEX_CHANNEL_CHECK();
    ch.callback = callback;
    return FMOD_OK;
}

FMOD_RESULT Channel::set3DAttributes(const FMOD_VECTOR* pos, const FMOD_VECTOR* vel)
{
    LUDEX_CHANNEL_CHECK();
    // Both vectors are checked before either is stored, so a bad velocity leaves the position as
    // it was. A null pointer leaves that value unchanged.
    if (!IsFiniteVector(pos) || !IsFiniteVector(vel))
        return FMOD_ERR_INVALID_FLOAT;
    if (pos)
        ch.pos = *pos;
    if (vel)
        ch.vel = *vel;
    return FMOD_OK;
}

FMOD_RESULT Channel::set3DMinMaxDistance(float mindistance, float maxdistance)
{
    LUDEX_CHANNEL_CHECK();
    if (!IsFinite(mindistance) || !IsFinite(maxdistance))
        return FMOD_ERR_INVALID_FLOAT;
    if (mindistance < 0.0f || maxdistance < mindistance)
        return FMOD_ERR_INVALID_PARAM;
    ch.minDistance = mindistance;
    ch.maxDistance = maxdistance;
    return FMOD_OK;
}

FMOD_RESULT Channel::set3DSpread(float angle)
{
    LUDEX_CHANNEL_CHECK();
    return SetInRange(ch.spread, angle, 0.0f, 360.0f);
}

FMOD_RESULT Channel::set3DPanLevel(float level)
{
    LUDEX_CHANNEL_CHECK();
    return SetInRange(ch.panLevel, level, 0.0f, 1.0f);
}

FMOD_RESULT Channel::addDSP(DSP* dsp, DSPConnection** connection)
{
    LUDEX_CHANNEL_CHECK();
    // A DSP belongs to one channel or group at a time, and the kit's own units cannot be attached.
    if (dsp == nullptr || dsp->m_Impl->attachedTo != nullptr || IsKitUnit(*ch.system->m_Impl, dsp))
        return FMOD_ERR_INVALID_PARAM;
    dsp->m_Impl->attachedTo = this;
    ch.dsps.push_back(dsp);
    // Unlike ChannelGroup::addDSP, this makes no link in the DSP graph, so there is no connection
    // to hand out.
    return OptionalOut(connection, nullptr);
}

FMOD_RESULT Channel::isPlaying(bool* isplaying)
{
    // The common check is not used here, because a freed channel must also write false to the
    // caller before the error is returned.
    if (isplaying == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *isplaying = ChannelValid(this) && !m_Impl->ended;
    return ChannelValid(this) ? FMOD_OK : FMOD_ERR_INVALID_HANDLE;
}

FMOD_RESULT Channel::isVirtual(bool* isvirtual)
{
    LUDEX_CHANNEL_CHECK();
    (void)ch;
    return RequiredOut(isvirtual, false);
}

FMOD_RESULT Channel::setMode(FMOD_MODE mode)
{
    LUDEX_CHANNEL_CHECK();
    // Looping and 2D/3D are changed separately: passing FMOD_3D alone keeps the loop bits. Other
    // flags are ignored, and 3D wins if both 2D and 3D are given.
    if (mode & (FMOD_LOOP_OFF | FMOD_LOOP_NORMAL))
        ch.mode = (ch.mode & ~(FMOD_LOOP_OFF | FMOD_LOOP_NORMAL)) | (mode & (FMOD_LOOP_OFF | FMOD_LOOP_NORMAL));
    if (mode & (FMOD_2D | FMOD_3D))
        ch.mode = (ch.mode & ~(FMOD_2D | FMOD_3D)) | ((mode & FMOD_3D) ? FMOD_3D : FMOD_2D);
    return FMOD_OK;
}

FMOD_RESULT Channel::getMode(FMOD_MODE* mode)
{
    LUDEX_CHANNEL_CHECK();
    return RequiredOut(mode, ch.mode);
}

FMOD_RESULT Channel::getCurrentSound(Sound** sound)
{
    LUDEX_CHANNEL_CHECK();
    return OptionalOut(sound, ch.sound);
}

FMOD_RESULT Channel::setUserData(void* userdata)
{
    LUDEX_CHANNEL_CHECK();
    ch.userData = userdata;
    return FMOD_OK;
}

FMOD_RESULT Channel::getUserData(void** userdata)
{
    LUDEX_CHANNEL_CHECK();
    return RequiredOut(userdata, ch.userData);
}

#undef LUDEX_CHANNEL_CHECK

int32_t SoundKit_GetVolumesSet(Channel* channel, float* volumes, int32_t capacity)
{
    if (!ChannelValid(channel))
        return 0;
    const Channel::Impl& ch = *channel->m_Impl;
    const int32_t ring = sizeof(ch.volumesSet) / sizeof(ch.volumesSet[0]);
    // Copies the newest volumes, oldest of them first. With a ring of 4, a count of 6 and capacity
    // 3, places 3, 0 and 1 are read. The return value is the full count, 6, so the caller can tell
    // how many it did not get.
    const int32_t kept = std::min(std::min(ch.volumesSetCount, ring), capacity);
    for (int32_t i = 0; i < kept; ++i)
        volumes[i] = ch.volumesSet[(ch.volumesSetCount - kept + i) % ring];
    return ch.volumesSetCount;
}
