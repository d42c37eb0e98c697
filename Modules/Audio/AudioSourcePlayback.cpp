/*
 * Starts, pauses, stops and updates the channels of a source. A start creates the channel, puts it
 * in the dry group and applies filters and settings; a main channel then waits in the manager's
 * start queue, while a one-shot is released at once through UpdatePauseState. Main, one-shot and
 * external channels share the two groups, the parameter cache and one spatializer, which rests
 * when effects of virtual channels are switched off and none of the channels is heard. The frame
 * and fixed-step hooks both lead to UpdateChannels, and RemoveFromManagerIfIdle takes the source
 * off the manager's list once no channel holds it there.
 */
#include "Modules/Audio/AudioSource.h"

#include <limits>

#include "Modules/Audio/AudioCustomFilter.h"
#include "Modules/Audio/AudioSourceInternal.h"

// Either resumes a paused main channel, where delay is ignored, or replaces the main channel with
// a new one and queues it. One-shots already sounding go on in both cases. Disabled audio returns
// silently, a source that cannot play logs a warning.
void AudioSource::Play(double delay)
{
    AudioManager* manager = RunningAudio();
    if (manager == nullptr)
        return;
    if (!CanPlay())
    {
        LUDEX_LOG_WARNING_OBJECT(GetInstanceID(), "Can not play a disabled audio source");
        return;
    }
    AudioClip* const clip = m_AudioClip;
    WarnIfAmbisonicOnSpatialized(clip, false);
    SetupGroups();
    // The sound need not be ready when the channel is made: a channel without an FMOD channel yet
    // still counts as playing in IsPlaying.
    if (clip && clip->GetLoadState() == SoundHandle::kNoSound)
        clip->LoadAudioData();
    if (SoundChannelInstance* main = m_Channel.Get())
    {
        main->setChannelGroup(m_dryGroup);
        // A paused main channel resumes where it stopped (under the manager's pause it stays paused
        // until that ends). One still waiting in the start queue is started again with the new delay.
        if (main->m_Paused && !m_InStartQueue)
        {
            ApplyAndValidateSettings();
            ApplyChannelParameters(*main, false);
            m_UserPaused = false;
            UpdatePauseState();
            return;
        }
        // Still playing or still queued: the old channel goes, and with it any custom filter,
        // which PlayCustomFilter below can then claim afresh.
        Stop(false);
    }
    if (clip)
        m_Channel = clip->CreateChannel(true);
    else
        PlayCustomFilter(*manager);
    // Null when the clip gave no channel, or when there is neither a clip nor a usable script
    // filter. Nothing has been queued by then, so returning leaves no start pending.
    SoundChannelInstance* channel = m_Channel.Get();
    if (channel == nullptr)
        return;
    channel->setChannelGroup(m_dryGroup);
    if (clip && clip->m_Ambisonic)
        SetupAmbisonicDecoder(m_Channel);
    ApplyFilters(false);
    ApplyAndValidateSettings();
    ReactivateSpatializer(ApplyChannelParameters(*channel, false));
    // No UpdatePauseState here: the channel is to stay paused until the manager takes the source
    // from the start queue. Clearing the flag now makes IsPlaying true during that wait.
    m_UserPaused = false;
    if (m_StartSamplePosition != 0)
        channel->SetPositionPCM(m_StartSamplePosition);
    m_StartDelay = delay;
    m_InStartQueue = true;
    manager->AddToStartQueue(*this);
}

// Leaves m_Channel null on every failure, which is how Play learns that there is nothing to queue.
void AudioSource::PlayCustomFilter(AudioManager& manager)
{
    if (GetGameObjectPtr() == nullptr)
        return;
    dynamic_array<FMOD::DSP*> dsps(kMemTempAlloc);
    if (!CollectFilterDSPs(GetGameObject(), dsps, true))
        return;
    FMOD::DSP* dsp = dsps[0];
    AudioCustomFilter* filter = FilterOfDSP(dsp);
    if (filter == nullptr)
        return;
    // A listener of the same game object gives the filter up to the source.
    filter->m_Listener = nullptr;
    m_CustomFilter = filter;
    // The filter changes from a link in the chain to the sound's origin, so the ApplyFilters call
    // that follows in Play has to see the chain as changed.
    m_FiltersDirty = true;
    filter->m_PlayingSource = this;
    // The DSP may still be connected as an effect; it has to leave that place before it can feed a
    // channel of its own.
    SOURCE_REPORT(dsp->remove());
    FMOD::Channel* fmodChannel = nullptr;
    // The third argument starts the channel paused, so mode and frequency are set before anything
    // is heard.
    const FMOD_RESULT result = manager.GetFMODSystem()->playDSP(FMOD_CHANNEL_FREE, dsp, true, &fmodChannel);
    if (result == FMOD_ERR_CHANNEL_ALLOC)
    {
        LUDEX_LOG_WARNING_OBJECT(GetInstanceID(), "Ran out of virtual channels. Sound will not be played.");
        return;
    }
    if (result != FMOD_OK || fmodChannel == nullptr)
    {
        LUDEX_LOG_ERROR_OBJECT(GetInstanceID(), "Sound could not be played. FMOD Error: %s", FMOD_ErrorString(result));
        return;
    }
    const FMOD_MODE mode = FMOD_SOFTWARE | FMOD_3D | FMOD_LOOP_NORMAL;
    SOURCE_REPORT(fmodChannel->setMode(mode));
    int32_t samplerate = 0;
    SOURCE_REPORT(manager.GetFMODSystem()->getSoftwareFormat(&samplerate, NULL));
    // A DSP has no sample rate of its own as a clip does. Running the channel at the mixer's
    // output rate, for example 48000, avoids resampling.
    SOURCE_REPORT(fmodChannel->setFrequency(samplerate));
    SoundChannelInstance* instance = LUDEX_NEW(SoundChannelInstance, kMemAudio)(SoundHandle(), true);
    m_Channel = SoundChannel(instance);
    instance->SetFMODChannel(fmodChannel);
}

// Plays beside the main channel and skips the start queue, so there is no delay to give. Each call
// adds a channel, so the same clip can overlap itself.
void AudioSource::PlayOneShot(AudioClip& clip, float volumeScale)
{
    AudioManager* manager = RunningAudio();
    if (manager == nullptr)
        return;
    if (!CanPlay())
    {
        LUDEX_LOG_WARNING_OBJECT(GetInstanceID(), "Can not play a disabled audio source");
        return;
    }
    WarnIfAmbisonicOnSpatialized(&clip, true);
    SetupGroups();
    if (clip.GetLoadState() == SoundHandle::kNoSound)
        clip.LoadAudioData();
    SoundChannel shot = clip.CreateChannel(true);
    SoundChannelInstance* channel = shot.Get();
    if (channel == nullptr)
        return;
    // The scale belongs to this channel alone; m_Volume stays as it is, and other one-shots keep
    // their own scales.
    channel->m_OneShotVolume = volumeScale;
    channel->m_Flags |= SoundChannelInstance::kOneShotVolume;
    channel->UpdateVolume();
    channel->SetLoop(false);
    if (clip.m_Ambisonic)
        SetupAmbisonicDecoder(shot);
    ApplyFilters(false);
    channel->setChannelGroup(m_dryGroup);
    // Finished one-shots read null: drop them before adding another.
    dynamic_array<SoundChannel> live(kMemAudio);
    for (const SoundChannel& s : m_OneShots)
        if (!s.IsNull())
            live.push_back(s);
    m_OneShots = live;
    m_OneShots.push_back(shot);
    ApplyAndValidateSettings();
    ReactivateSpatializer(ApplyChannelParameters(*channel, true));
    // A source waiting in the start queue stays there, or its main channel would lose its pending
    // start.
    if (!m_InStartQueue)
        manager->AddToActiveSources(*this);
    // The flag covers the whole source: a one-shot on a paused source also lets a paused main
    // channel go on, unless that one is still queued.
    m_UserPaused = false;
    UpdatePauseState();
}

// Only ever switches the spatializer on. Switching it off is left to UpdateChannels and
// RemoveFromManagerIfIdle, which know about all channels.
void AudioSource::ReactivateSpatializer(bool isVirtual)
{
    AudioManager* manager = GetAudioManagerPtr();
    const bool inactive = isVirtual && manager && manager->m_VirtualizeEffects;
    if (!inactive && m_SpatializerInactive)
    {
        SetSpatializerActive(true);
        m_SpatializerInactive = false;
    }
}

void AudioSource::Stop(bool stopOneShots)
{
    m_PlayPending = false;
    m_HasScheduledStart = false;
    m_HasScheduledEnd = false;
    if (SoundChannelInstance* main = m_Channel.Get())
        main->Stop();
    m_Channel = SoundChannel();
    if (stopOneShots)
    {
        for (const SoundChannel& shot : m_OneShots)
            if (SoundChannelInstance* instance = shot.Get())
                instance->Stop();
        m_OneShots.clear();
    }
    // Hands the filter back: its DSP stops feeding a channel, both pointers are cleared together,
    // and the dirty flag lets the next ApplyFilters chain it as an ordinary effect again.
    if (AudioCustomFilter* filter = m_CustomFilter)
    {
        if (FMOD::DSP* dsp = filter->GetDSP())
            SOURCE_REPORT(dsp->remove());
        filter->m_PlayingSource = nullptr;
        m_CustomFilter = nullptr;
        m_FiltersDirty = true;
    }
    // With Stop(false), a live one-shot or an attached external channel keeps the source on the
    // manager's list.
    RemoveFromManagerIfIdle();
}

void AudioSource::Pause()
{
    m_UserPaused = true;
    UpdatePauseState();
}

// Combines three reasons to pause: the application, the manager (unless m_IgnoreListenerPause) and
// the user. Must run after any of them changes. External channels are not touched, as their owner
// controls them.
void AudioSource::UpdatePauseState()
{
    AudioManager* manager = GetAudioManagerPtr();
    const bool managerPaused = manager && manager->GetPause() && !m_IgnoreListenerPause;
    const bool appPaused = manager && manager->GetApplicationPaused();
    const bool paused = appPaused || managerPaused || m_UserPaused;
    if (manager && (appPaused || managerPaused))
    {
        // Keeps the clock of the first call only, so repeated calls during one pause do not
        // shorten it. 0 means no such pause is running. A user pause is not timed and moves no
        // scheduled delay.
        if (m_PauseStartClock == 0)
            m_PauseStartClock = manager->GetDSPClock();
    }
    else if (manager && m_PauseStartClock != 0)
    {
        const uint64_t now = manager->GetDSPClock();
        if (m_HasScheduledStart || m_HasScheduledEnd)
            ShiftScheduledDelays(now - m_PauseStartClock, now);
        m_PauseStartClock = 0;
    }
    if (SoundChannelInstance* main = m_Channel.Get())
    {
        // A queued main channel waits for the manager's next update.
        main->m_Paused = paused || m_InStartQueue;
        main->UpdatePauseState();
    }
    // One-shots never wait in the queue, so m_InStartQueue does not hold them back.
    for (const SoundChannel& shot : m_OneShots)
        if (SoundChannelInstance* instance = shot.Get())
        {
            instance->m_Paused = paused;
            instance->UpdatePauseState();
        }
}

// Scheduled delays are absolute DSP clock times, so a pause would eat into them. Adding the
// pause's length keeps the remaining wait the same.
void AudioSource::ShiftScheduledDelays(uint64_t elapsed, uint64_t now)
{
    SoundChannelInstance* main = m_Channel.Get();
    if (main == nullptr)
        return;
    const struct
    {
        bool set;
        FMOD_DELAYTYPE type;
    } delays[] = {{m_HasScheduledStart, FMOD_DELAYTYPE_DSPCLOCK_START},
        {m_HasScheduledEnd, FMOD_DELAYTYPE_DSPCLOCK_END}};
    for (const auto& delay : delays)
    {
        uint32_t hi = 0, lo = 0;
        if (!delay.set || main->getDelay(delay.type, &hi, &lo) != FMOD_OK)
            continue;
        const uint64_t moved = ((uint64_t(hi) << 32) | lo) + elapsed;
        // True just for times not yet reached when the pause began. Paused at 48000 and resumed at
        // 144000, elapsed is 96000: a start at 100000 moves to 196000 and is set, while one at
        // 40000 would give 136000, already past, and is left alone.
        if (now < moved)
            main->setDelay(delay.type, uint32_t(moved >> 32), uint32_t(moved));
    }
}

// A main channel held by the manager's or application's pause reads as not playing, while queued
// starts and live one-shots still count under that pause; only a user pause hides them.
bool AudioSource::IsPlaying() const
{
    if (!m_UserPaused)
    {
        if (m_InStartQueue)
            return true;
        for (const SoundChannel& shot : m_OneShots)
            if (!shot.IsNull())
                return true;
    }
    if (!m_ExternalChannels.empty())
        return true;
    SoundChannelInstance* main = m_Channel.Get();
    // No channel yet, but a play on awake may be waiting for AudioUpdate to carry it out.
    if (main == nullptr)
        return m_PlayPending;
    if (main->m_Paused)
        return false;
    bool playing = false;
    if (main->isPlaying(&playing) == FMOD_OK && playing)
        return true;
    // A channel still waiting for its sound counts as playing.
    return main->GetFMODChannel() == nullptr;
}

void AudioSource::AudioUpdate()
{
    if (m_PlayPending)
    {
        // Cleared before Play, so a start that fails is not tried again every frame.
        m_PlayPending = false;
        UpdateParameterCache();
        Play(0.0);
    }
    // Only the frame hook lets a source that plays nothing go; the fixed step still updates a
    // paused one.
    if (!IsPlaying())
    {
        // A paused main channel also gets here, but its handle is not null, so the source stays on
        // the list and can resume.
        RemoveFromManagerIfIdle();
        return;
    }
    UpdateChannelsInPhase(2);
}

void AudioSource::FixedStepUpdate()
{
    UpdateChannelsInPhase(1);
}

// Both hooks come through here and only the one matching m_UpdatePhase does the work, so the
// channels are not updated twice. The phase is looked up on first need and then kept.
void AudioSource::UpdateChannelsInPhase(int phase)
{
    if (m_UpdatePhase == 0)
        m_UpdatePhase = AudioPhysicsUpdatePhase(GetGameObjectPtr());
    if (m_UpdatePhase == phase)
        UpdateChannels();
}

void AudioSource::UpdateChannels()
{
    if (!CanPlay())
        return;
    SoundChannelInstance* main = m_Channel.Get();
    if (main == nullptr)
        m_HasScheduledStart = false;
    bool any = main != nullptr;
    for (const SoundChannel& shot : m_OneShots)
        any = any || !shot.IsNull();
    for (const SoundChannel& external : m_ExternalChannels)
        any = any || !external.IsNull();
    AudioManager* manager = GetAudioManagerPtr();
    const bool virtualizeEffects = manager && manager->m_VirtualizeEffects;
    if (!any)
    {
        // Nothing plays: the spatializer rests.
        if (virtualizeEffects && !m_SpatializerInactive)
        {
            SetSpatializerActive(false);
            m_SpatializerInactive = true;
        }
        return;
    }
    // Once for all channels, and before the first of them, since they take their parameters from
    // this cache.
    UpdateParameterCache();
    // The &= matters: it calls ApplyChannelParameters for each channel even after an audible one
    // was found, where && would skip the rest and leave them with old parameters.
    bool allVirtual = true;
    if (main)
        allVirtual &= ApplyChannelParameters(*main, false);
    for (const SoundChannel& external : m_ExternalChannels)
        if (SoundChannelInstance* instance = external.Get())
            allVirtual &= ApplyChannelParameters(*instance, true);
    size_t kept = 0;
    for (size_t i = 0; i < m_OneShots.size(); ++i)
        if (SoundChannelInstance* instance = m_OneShots[i].Get())
        {
            allVirtual &= ApplyChannelParameters(*instance, true);
            // Compacts in place, which is possible because kept never passes i: of live, finished,
            // live, the third moves to slot 1 and the array shrinks to 2.
            m_OneShots[kept++] = m_OneShots[i];
        }
    m_OneShots.resize_initialized(kept);
    // The spatializer runs only while one of the source's channels is heard.
    allVirtual &= virtualizeEffects;
    // With virtualizeEffects off allVirtual is false, so a spatializer still resting from before
    // is woken here. Comparing first limits the switch to real changes.
    if (allVirtual != m_SpatializerInactive)
    {
        SetSpatializerActive(!allVirtual);
        m_SpatializerInactive = allVirtual;
    }
}

// Looks at the handles themselves, so paused channels count and finished ones do not.
bool AudioSource::HasChannelsBesideMain() const
{
    for (const SoundChannel& shot : m_OneShots)
        if (!shot.IsNull())
            return true;
    for (const SoundChannel& external : m_ExternalChannels)
        if (!external.IsNull())
            return true;
    return false;
}

// Does nothing while a channel still needs the source. ignoreExternal is for external channels
// that are muted but stay attached: they no longer hold the source on the list.
void AudioSource::RemoveFromManagerIfIdle(bool ignoreExternal)
{
    if (!m_Channel.IsNull() || (!ignoreExternal && !m_ExternalChannels.empty()))
        return;
    for (const SoundChannel& shot : m_OneShots)
        if (!shot.IsNull())
            return;
    m_OneShots.clear();
    AudioManager* manager = GetAudioManagerPtr();
    if (manager && manager->m_VirtualizeEffects)
    {
        SetSpatializerActive(false);
        m_SpatializerInactive = true;
    }
    m_Node.Unlink();
    // Goes together with the unlink: left true, IsPlaying would report a start that never comes
    // and PlayOneShot would not add the source to the active ones.
    m_InStartQueue = false;
}

void AudioSource::Cleanup()
{
    // First, because decoder DSPs of the main and one-shot channels were created with
    // m_AmbisonicData, which is deleted below, and because a playing custom filter must be handed
    // back before the filter DSPs are released.
    Stop(true);
    if (GetGameObjectPtr())
        ReleaseFilterDSPs(GetGameObject());
    ReleaseSpatializer();
    if (m_AmbisonicData)
        LUDEX_DELETE(m_AmbisonicData, kMemAudio);
    m_AmbisonicData = nullptr;
    // The next groups start without filters, so ApplyFilters has to build the chain again.
    m_FiltersDirty = true;
    if (m_dryGroup)
        SOURCE_REPORT(m_dryGroup->release());
    if (m_wetGroup)
        SOURCE_REPORT(m_wetGroup->release());
    m_dryGroup = nullptr;
    m_wetGroup = nullptr;
    // External channels belong to someone else and are kept. FMOD moves the channels of a released
    // group to the master group, where they would sound outside the source's mix, so they are
    // muted until ReattachExternalChannels.
    MuteExternalChannels();
}

// An empty handle or disabled audio is ignored silently. The source's pause flag is left alone,
// and the channel is treated as a one-shot when parameters are applied.
void AudioSource::AttachExternalChannel(const SoundChannel& channel)
{
    AudioManager* manager = RunningAudio();
    SoundChannelInstance* instance = channel.Get();
    if (manager == nullptr || instance == nullptr)
        return;
    SetupGroups();
    instance->setChannelGroup(m_dryGroup);
    ApplyFilters(false);
    ApplyAndValidateSettings();
    ReactivateSpatializer(ApplyChannelParameters(*instance, true));
    if (!m_InStartQueue)
        manager->AddToActiveSources(*this);
    m_ExternalChannels.push_back(channel);
}

// Counterpart of MuteExternalChannels after a Cleanup: makes the groups again, moves the live
// channels in and drops the finished ones.
void AudioSource::ReattachExternalChannels()
{
    if (m_ExternalChannels.empty())
        return;
    SetupGroups();
    size_t kept = 0;
    for (size_t i = 0; i < m_ExternalChannels.size(); ++i)
        if (SoundChannelInstance* instance = m_ExternalChannels[i].Get())
        {
            instance->setChannelGroup(m_dryGroup);
            ApplyChannelParameters(*instance, true);
            // Undoes the forced mute by returning to the source's own setting, so a muted source
            // stays silent.
            instance->setMute(m_Mute);
            m_ExternalChannels[kept++] = m_ExternalChannels[i];
        }
    m_ExternalChannels.resize_initialized(kept);
    ApplyFilters(false);
    ApplyAndValidateSettings();
}

void AudioSource::MuteExternalChannels()
{
    size_t kept = 0;
    for (size_t i = 0; i < m_ExternalChannels.size(); ++i)
        if (SoundChannelInstance* instance = m_ExternalChannels[i].Get())
        {
            instance->setMute(true);
            m_ExternalChannels[kept++] = m_ExternalChannels[i];
        }
    m_ExternalChannels.resize_initialized(kept);
    RemoveFromManagerIfIdle(true);
}

void AudioSource::StopExternalChannels()
{
    for (const SoundChannel& external : m_ExternalChannels)
        if (SoundChannelInstance* instance = external.Get())
            instance->Stop();
    // Before the idle test, which would otherwise find the list filled and keep the source listed.
    m_ExternalChannels.clear();
    RemoveFromManagerIfIdle();
}

// Only warns; playback goes on whatever it returns.
bool AudioSource::WarnIfAmbisonicOnSpatialized(AudioClip* clip, bool oneShot)
{
    if (clip == nullptr || !clip->m_Ambisonic || !m_Spatialize)
        return false;
    LUDEX_LOG_WARNING_OBJECT(GetInstanceID(),
        "Playing an ambisonic audio clip on a spatialized audio source is not expected. Spatialization, distance "
        "attenuation, and SetSpatializerFloat script calls %s work as expected.",
        oneShot ? "will not" : "may not");
    return true;
}

// The parameter values live in m_AmbisonicData, shared by all ambisonic channels of the source,
// while each channel gets its own decoder DSP. A channel that already has an effect DSP keeps it.
void AudioSource::SetupAmbisonicDecoder(SoundChannel& channel)
{
    if (m_AmbisonicData == nullptr)
        m_AmbisonicData = LUDEX_NEW(AudioAmbisonicDecoderData, kMemAudio)();
    AudioManager* manager = RunningAudio();
    AudioEffectInternal* decoder = manager
        ? manager->FindAmbisonicDecoderEffect(kAudioEffectAmbisonicDecoder)
        : nullptr;
    dynamic_array<float>& values = m_AmbisonicData->parameters;
    // Infinity marks a parameter nobody has set. The array is sized again when the decoder's
    // parameter count differs, as after a change of plug-in.
    if (decoder && values.size() != decoder->GetDefinition().parameterCount)
        values.resize_initialized(decoder->GetDefinition().parameterCount, std::numeric_limits<float>::infinity());
    SoundChannelInstance* instance = channel.Get();
    if (instance == nullptr || instance->m_EffectDSP != nullptr)
        return;
    FMOD::DSP* dsp = instance->CreateEffectDSP(int(kAudioEffectAmbisonicDecoder), m_AmbisonicData);
    if (dsp == nullptr)
    {
        LUDEX_LOG_WARNING_OBJECT(GetInstanceID(),
            "Audio source is playing an ambisonic audio clip, but an ambisonic decoder could not be created "
            "successfully. Make sure an ambisonic decoder is selected in the audio settings.");
        return;
    }
    // Values the script set go to the decoder; the others are read from it.
    for (size_t i = 0; i < values.size(); ++i)
    {
        float value = 0.0f;
        // With infinity and 0.5 stored, 0.5 is written to parameter 1 and the decoder's own value
        // is read into slot 0. That slot then holds a number, so the next channel's decoder is
        // given it as if it had been set.
        if (values[i] != std::numeric_limits<float>::infinity())
            dsp->setParameter(int32_t(i), values[i]);
        else if (dsp->getParameter(int32_t(i), &value) == FMOD_OK)
            values[i] = value;
    }
}
