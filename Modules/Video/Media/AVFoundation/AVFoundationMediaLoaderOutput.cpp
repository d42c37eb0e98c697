// The media loader's outputs: the video output and its pixel buffers, audio tracks through processing
// taps into sample providers or played directly with a per-track volume and mute.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>

#include "Modules/Audio/Public/AudioModule.h"
#include "Modules/Video/Media/AVFoundation/AVFoundationMediaLoader.h"
#include "Runtime/Allocator/MemoryMacros.h"

namespace
{
    // Runs inside the tap's creation. clientInfo is the player record MakeAudioTap put in the
    // callbacks, and the storage made here is what the other callbacks get back from the tap;
    // MakeAudioTap fills in its track index afterwards.
    void AudioTapInit(MTAudioProcessingTap*, void* clientInfo, void** storageOut)
    {
        AudioTapStorage* storage = LUDEX_NEW(AudioTapStorage, kMemVideo)();
        storage->priv = static_cast<PlayerPriv*>(clientInfo);
        *storageOut = storage;
    }

    void AudioTapFinalize(MTAudioProcessingTap* tap)
    {
        AudioTapStorage* storage = static_cast<AudioTapStorage*>(MTAudioProcessingTapGetStorage(tap));
        if (!storage)
            return;
        GetAudioModule().ReleaseSampleProvider(storage->provider);
        LUDEX_DELETE(storage, kMemVideo);
    }

    void AudioTapPrepare(MTAudioProcessingTap* tap, int64_t maxFrames, const AudioStreamBasicDescription* format)
    {
        AudioTapStorage* storage = static_cast<AudioTapStorage*>(MTAudioProcessingTapGetStorage(tap));
        AVFoundationMediaLoader* loader = storage->priv->loader;
        const uint16_t channels = uint16_t(format->mChannelsPerFrame);
        const uint32_t rate = uint32_t(format->mSampleRate);
        // The format is read into plain values first because this work runs later, when the
        // owner's Update drains the queue and the format pointer may no longer be valid.
        loader->UpdateQueueAdd([loader, storage, maxFrames, channels, rate] {
            loader->AudioTapFinishPrepare(storage, maxFrames, channels, rate);
        });
    }

    // Interleaves the source audio and hands it to the sample provider and the owner. framesOut
    // stays 0 on every path, so the tap gives the player no samples to play itself.
    void AudioTapProcess(MTAudioProcessingTap* tap, int64_t framesAsked, MTAudioProcessingTapFlags,
        AudioBufferList* list, int64_t* framesOut, MTAudioProcessingTapFlags* flagsOut)
    {
        *framesOut = 0;
        CMTimeRange range{};
        int64_t frames = 0;
        if (MTAudioProcessingTapGetSourceAudio(tap, framesAsked, list, flagsOut, &range, &frames) != noErr)
            return;
        const uint32_t c = list->mNumberBuffers;
        if (c == 0)
            return;
        AudioTapStorage* storage = static_cast<AudioTapStorage*>(MTAudioProcessingTapGetStorage(tap));
        // Neither the buffer nor the provider is touched before the main thread has published them.
        const bool published = storage->published.load(std::memory_order_acquire);
        // Capacity counts floats, not frames: with 2 channels and room for 2048 floats, a block of
        // 1500 frames needs 3000 and is cut to 1024 frames. Before publication it is 0, so the
        // loops below copy nothing but still empty the buffers.
        const int64_t capacity = published ? int64_t(storage->interleave.size()) : 0;
        if (capacity < frames * int64_t(c))
            frames = capacity / c;
        float* out = storage->interleave.data();
        for (uint32_t k = 0; k < c; ++k)
        {
            const float* in = static_cast<const float*>(list->mBuffers[k].mData);
            for (int64_t j = 0; j < frames; ++j)
                out[j * c + k] = in[j];
            list->mBuffers[k].mDataByteSize = 0;
        }
        MediaComponent* owner = storage->priv->owner;
        // This check comes after the source was pulled and the buffers emptied, so the samples of
        // a stopped or disabled track are dropped rather than heard.
        if (storage->stopped.load() || !owner || !owner->IsAudioTrackEnabled(storage->trackIndex))
            return;
        const bool valid = CMTIME_IS_VALID(range.start) && CMTIME_IS_VALID(range.duration) &&
            range.duration.epoch == 0 && range.duration.value >= 0;
        // A range that is invalid or has zero length queues nothing and resets the owner's sample
        // providers instead.
        if (valid && range.duration.value != 0)
        {
            if (published && storage->provider)
                GetAudioModule().QueueSampleFrames(storage->provider, out, uint32_t(frames));
            if (published)
                owner->QueueMovieAudio(storage->trackIndex, out, uint32_t(frames), uint16_t(c));
        }
        else
            owner->ResetAudioSampleProviders();
    }
}

// Attaches the outputs to the player item; a repeat call returns at once when the video output
// exists. The ready flag is raised after the outputs and track switches are in place, because the
// ready callback and Play may rely on them immediately.
void AVFoundationMediaLoader::ConfigureOutput()
{
    if (m_VideoOutput)
        return;
    // CopyFrame passes these bytes on unchanged and UpdateRenderTexture swaps red and blue to suit
    // this format, so a change here has to be matched in both.
    m_VideoOutput = AVPlayerItemVideoOutput::create({{"PixelFormatType", int64_t(kCVPixelFormatType_32BGRA)},
        {"OpenGLESCompatibility", 1}, {"MetalCompatibility", 1}});
    if (!m_VideoOutput)
    {
        ReportError("Player failed to create video output.");
        return;
    }
    m_PlayerItem->addOutput(m_VideoOutput);
    ConfigureAudioOutput();
    bool first = true;
    for (AVPlayerItemTrack* t : m_PlayerItem->tracks())
    {
        if (t->assetTrack->mediaType != AVMediaTypeVideo)
            continue;
        t->enabled = first;
        first = false;
    }
    m_PlayerReady = true;
    if (m_ReadyCallback)
        m_ReadyCallback(m_ReadyCallbackTarget);
    // State 0 is a play request made before the player was ready. If IsReady still says no, Play
    // leaves the state at 0 and AudioTapFinishPrepare can try again.
    if (m_PlayState == 0)
        Play();
}

// The index counts audio tracks alone: with one video and two audio tracks, 0 and 1 are valid and
// 2 gives null.
std::shared_ptr<AVAssetTrack> AVFoundationMediaLoader::AudioTrack(uint16_t track) const
{
    if (!m_PlayerItem)
        return nullptr;
    std::vector<std::shared_ptr<AVAssetTrack>> audio = m_PlayerItem->asset()->tracksWithMediaType(AVMediaTypeAudio);
    return track < audio.size() ? audio[track] : nullptr;
}

bool AVFoundationMediaLoader::MakeAudioTap(uint16_t i, const std::shared_ptr<AVAssetTrack>& track, AVAudioMix& mix)
{
    MTAudioProcessingTapCallbacks callbacks{};
    callbacks.version = 0;
    callbacks.clientInfo = m_PlayerPriv;
    callbacks.init = &AudioTapInit;
    callbacks.finalize = &AudioTapFinalize;
    callbacks.prepare = &AudioTapPrepare;
    callbacks.process = &AudioTapProcess;
    MTAudioProcessingTapRef tap;
    if (MTAudioProcessingTapCreate(&callbacks, kMTAudioProcessingTapCreationFlag_PostEffects, &tap) != noErr || !tap)
        return false;
    m_AudioTaps[i] = tap;
    ++m_PendingAudioTaps;
    // AudioTapInit has already run within the create call, so the storage exists. The process
    // callback finds its track through this index.
    static_cast<AudioTapStorage*>(MTAudioProcessingTapGetStorage(tap.get()))->trackIndex = i;
    AVAudioMixInputParameters params;
    params.trackID = track->trackID;
    params.audioTapProcessor = tap;
    mix.inputParameters.push_back(params);
    return true;
}

// Sorts the audio tracks three ways: those that are unplayable, without a format or not enabled by
// the owner are switched off, those the owner has an output for get a tap, and the others play
// directly through the player. The mix reaches the item only after every tap was made.
bool AVFoundationMediaLoader::ConfigureAudioOutput()
{
    std::vector<std::shared_ptr<AVAssetTrack>> audio = m_PlayerItem->asset()->tracksWithMediaType(AVMediaTypeAudio);
    const size_t n = audio.size();
    if (n < 1)
        return true;
    m_AudioTaps.assign(n, nullptr);
    auto mix = std::make_shared<AVAudioMix>();
    bool direct = false;
    m_PendingAudioTaps = 0;
    MediaComponent* owner = m_PlayerPriv ? m_PlayerPriv->owner : nullptr;
    for (uint16_t i = 0; i < n; ++i)
    {
        const bool used = audio[i]->playable && GetAudioFormat(i) && owner && owner->IsAudioTrackEnabled(i);
        for (AVPlayerItemTrack* t : m_PlayerItem->tracks())
            if (t->assetTrack == audio[i])
            {
                t->enabled = used;
                break;
            }
        if (used && owner->HasAudioTrackOutput(i))
        {
            if (!MakeAudioTap(i, audio[i], *mix))
                return false;
        }
        else if (used)
            direct = true;
    }
    // Sized for all audio tracks so that the track index fits directly: if only the last of three
    // is direct, there are still three entries. The volume and mute setters ignore a track beyond
    // this size.
    if (direct)
        m_DirectAudioInfos.resize_initialized(n, DirectAudioInfo());
    m_PlayerItem->setAudioMix(mix);
    return true;
}

void AVFoundationMediaLoader::AudioTapFinishPrepare(AudioTapStorage* storage, int64_t maxFrames, uint16_t channels,
    uint32_t rate)
{
    MediaComponent* owner = m_PlayerPriv->owner;
    if (!owner->SetupAudioTrackOutput(storage->trackIndex, channels, rate))
        return;
    // Buffer and provider are complete before the release store, which pairs with the acquire load
    // in AudioTapProcess; storing earlier would expose a half-built buffer to the audio callback.
    // A later prepare skips this block, since the callback may by then be using both.
    if (!storage->published.load(std::memory_order_relaxed))
    {
        GetAudioModule().AcquireSampleProvider(owner->GetAudioSampleProviderId(storage->trackIndex),
            &storage->provider);
        storage->interleave.resize_initialized(size_t(maxFrames) * channels, 0.0f);
        storage->published.store(true, std::memory_order_release);
    }
    --m_PendingAudioTaps;
    if (m_PlayState == 0)
        m_PlayerPriv->owner->ResumeRequestedPlay();
}

// Returns a buffer the caller must release, or null when there is no new frame for the time. On
// null it also checks whether a network stream has gone too long without one.
CVPixelBufferRef AVFoundationMediaLoader::CopyPixelBufferForItemTime(CMTime time)
{
    if (!m_VideoOutput)
        return nullptr;
    // The time comes in as movie time, while the item runs on a composition scaled by the
    // multiplier: at 4, movie second 8 is item second 2.
    const CMTime itemTime = DivideTimeByMultiplier(time, m_CompositionRateMultiplier);
    if (m_VideoOutput->hasNewPixelBufferForItemTime(itemTime))
    {
        if (CVPixelBufferRef buffer = m_VideoOutput->copyPixelBufferForItemTime(itemTime, nullptr))
        {
            m_LastProducedPixelBufferTime = MediaKitHostTime();
            m_HaveReportedConnectivityError = false;
            return buffer;
        }
    }
    const std::string& scheme = m_Asset->URL()->scheme;
    const bool network = strcasecmp(scheme.c_str(), "http") == 0 || strcasecmp(scheme.c_str(), "https") == 0;
    if (!m_HaveReportedConnectivityError && m_PlayState == 1 && CMTIME_IS_INVALID(m_PendingSeekTime) && network)
    {
        const double rate = double(m_Player->rate());
        // Allows two frame intervals but at least 5 seconds: 30 frames per second at rate 1 gives
        // max(0.067, 5) = 5, and 0.25 frames per second gives 8. A zero frame rate or player rate
        // makes the wait infinite, which avoids the division and any report.
        const double wait = std::max(m_FrameRate * rate == 0 ? INFINITY : 2.0 / (m_FrameRate * rate), 5.0);
        if (MediaKitHostTime() - m_LastProducedPixelBufferTime > wait)
        {
            // Keeps the error to one report per gap; the next frame that arrives clears the flag.
            m_HaveReportedConnectivityError = true;
            ReportError("Player having difficulty streaming video \"%s\"", AssetURLText().c_str());
        }
    }
    return nullptr;
}

core::string AVFoundationMediaLoader::GetAudioLanguageCode(uint16_t track) const
{
    std::shared_ptr<AVAssetTrack> t = AudioTrack(track);
    return core::string(t ? t->languageCode.c_str() : "", kMemVideo);
}

// The result points into the track's own format list, so it must not be kept beyond the life of
// that track.
const AudioFormatListItem* AVFoundationMediaLoader::GetAudioFormat(uint16_t track) const
{
    std::shared_ptr<AVAssetTrack> t = AudioTrack(track);
    if (!t || t->formatDescriptions.empty())
        return nullptr;
    return &t->formatDescriptions[0].audioFormat;
}

// Takes a further reference through the provider's id, which the caller has to release as
// GetAudioChannelCount does. Null means the track has no tap or its provider is not set up yet.
AudioSampleProvider* AVFoundationMediaLoader::GetSampleProvider(uint16_t track) const
{
    if (track >= m_AudioTaps.size() || !m_AudioTaps[track])
        return nullptr;
    const AudioTapStorage* s = static_cast<AudioTapStorage*>(MTAudioProcessingTapGetStorage(m_AudioTaps[track].get()));
    AudioSampleProvider* out = nullptr;
    IAudio& audio = GetAudioModule();
    if (s->provider)
        audio.AcquireSampleProvider(audio.GetSampleProviderId(s->provider), &out);
    return out;
}

// Tells the channel count and sample rate getters where to look: true sends them to the tap's
// sample provider, false to the format stored in the movie.
bool AVFoundationMediaLoader::HasEnabledAudioSource(uint16_t track) const
{
    const MediaComponent* owner = m_PlayerPriv ? m_PlayerPriv->owner : nullptr;
    return track < m_AudioTaps.size() && m_AudioTaps[track] && owner && owner->IsAudioTrackEnabled(track) &&
        owner->HasAudioTrackOutput(track);
}

uint16_t AVFoundationMediaLoader::GetAudioChannelCount(uint16_t track) const
{
    if (!IsReady())
        return 0;
    if (!HasEnabledAudioSource(track))
    {
        const AudioFormatListItem* f = GetAudioFormat(track);
        return f ? uint16_t(f->mASBD.mChannelsPerFrame & 0xFFFF) : 0;
    }
    AudioSampleProvider* p = GetSampleProvider(track);
    const uint16_t channels = GetAudioModule().GetSampleProviderChannelCount(p);
    GetAudioModule().ReleaseSampleProvider(p);
    return channels;
}

uint32_t AVFoundationMediaLoader::GetAudioSampleRate(uint16_t track) const
{
    if (!IsReady())
        return 0;
    if (!HasEnabledAudioSource(track))
    {
        const AudioFormatListItem* f = GetAudioFormat(track);
        return f ? uint32_t(f->mASBD.mSampleRate) : 0;
    }
    AudioSampleProvider* p = GetSampleProvider(track);
    const uint32_t rate = GetAudioModule().GetSampleProviderSampleRate(p);
    GetAudioModule().ReleaseSampleProvider(p);
    return rate;
}

// Puts a new mix on the item with this track's volume changed. ConfigureAudioOutput adds no
// parameters for direct tracks, so the first call for one has to append an entry.
void AVFoundationMediaLoader::ApplyDirectAudioMix(uint16_t track, float volume)
{
    std::shared_ptr<AVAssetTrack> t = AudioTrack(track);
    if (!t || !m_PlayerItem)
        return;
    // The other tracks keep their parameters: a tapped track keeps its tap, a direct one its volume.
    auto mix = std::make_shared<AVAudioMix>();
    if (std::shared_ptr<AVAudioMix> current = m_PlayerItem->audioMix())
        mix->inputParameters = current->inputParameters;
    auto own = std::find_if(mix->inputParameters.begin(), mix->inputParameters.end(),
        [&](const AVAudioMixInputParameters& p) { return p.trackID == t->trackID; });
    if (own == mix->inputParameters.end())
    {
        AVAudioMixInputParameters params;
        params.trackID = t->trackID;
        // Appending may move the vector's elements, so the iterator is taken afresh from insert.
        own = mix->inputParameters.insert(mix->inputParameters.end(), params);
    }
    own->volume = volume;
    m_PlayerItem->setAudioMix(mix);
}

// The volume is stored even while the track is muted but not applied: setting 0.5 under mute stays
// silent, and unmuting then applies 0.5.
void AVFoundationMediaLoader::SetDirectAudioVolume(float volume, uint16_t track)
{
    if (track >= m_DirectAudioInfos.size() || m_DirectAudioInfos[track].volume == volume)
        return;
    m_DirectAudioInfos[track].volume = volume;
    if (m_DirectAudioInfos[track].mute != 0.0f)
        return;
    ApplyDirectAudioMix(track, volume);
}

float AVFoundationMediaLoader::GetDirectAudioVolume(uint16_t track) const
{
    return track < m_DirectAudioInfos.size() ? m_DirectAudioInfos[track].volume : 0.0f;
}

void AVFoundationMediaLoader::SetDirectAudioMute(bool mute, uint16_t track)
{
    const float value = mute ? 1.0f : 0.0f;
    if (track >= m_DirectAudioInfos.size() || m_DirectAudioInfos[track].mute == value)
        return;
    m_DirectAudioInfos[track].mute = value;
    ApplyDirectAudioMix(track, mute ? 0.0f : m_DirectAudioInfos[track].volume);
}

bool AVFoundationMediaLoader::GetDirectAudioMute(uint16_t track) const
{
    return track < m_DirectAudioInfos.size() && m_DirectAudioInfos[track].mute != 0.0f;
}
