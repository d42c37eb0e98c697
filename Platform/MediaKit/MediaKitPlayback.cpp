// Audio taps, player items with their video outputs, and players of the media kit.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Platform/MediaKit/MediaKit.h"
#include "Platform/MediaKit/MediaKitInternal.h"

const char* const AVMediaTypeVideo = "vide";
const char* const AVMediaTypeAudio = "soun";
const char* const AVURLAssetPreferPreciseDurationAndTimingKey = "AVURLAssetPreferPreciseDurationAndTimingKey";
const char* const AVAudioTimePitchAlgorithmTimeDomain = "TimeDomain";
const char* const AVAudioTimePitchAlgorithmVarispeed = "Varispeed";

// ---- Audio taps

struct MTAudioProcessingTap
{
    // Copied from the struct given at creation, so the caller's struct need not outlive the call.
    // The clientInfo pointer inside is copied only as a pointer.
    MTAudioProcessingTapCallbacks callbacks;
    void* storage = nullptr;
    // Set by setAudioMix under the item's lock before the prepare callback is queued, so a tap
    // that appears in several mixes or parameters is prepared once.
    bool prepared = false;
    // The source audio of the process call in progress.
    const std::vector<std::vector<float>>* source = nullptr;
    // Asset time range of the block being processed. RenderAudio sets it together with source just
    // before each process call.
    CMTimeRange sourceRange{};
    // Runs when the last shared reference goes, which can be a queued prepare task as well as an
    // audio mix. The storage pointer is still readable inside finalize.
    ~MTAudioProcessingTap()
    {
        if (callbacks.finalize)
            callbacks.finalize(this);
    }
};

namespace
{
    std::atomic<int32_t> s_FailTapCreations{0};
    constexpr int64_t kTapMaxFrames = 4096;
}

// Makes the next `count` tap creations fail with a parameter error. Each failing call takes one
// off the counter, so after a count of 2 two calls fail and the third succeeds.
void MediaKitFailNextTapCreations(int32_t count)
{
    s_FailTapCreations.store(count);
}

// The tap is handed out through a shared reference, and its lifetime ends in finalize. The unnamed
// flags argument is ignored.
OSStatus MTAudioProcessingTapCreate(const MTAudioProcessingTapCallbacks* callbacks, uint32_t,
    MTAudioProcessingTapRef* tapOut)
{
    if (!callbacks || !tapOut)
        return kMediaKitParamError;
    if (s_FailTapCreations.load() > 0)
    {
        s_FailTapCreations.fetch_sub(1);
        *tapOut = nullptr;
        return kMediaKitParamError;
    }
    auto tap = std::make_shared<MTAudioProcessingTap>();
    tap->callbacks = *callbacks;
    // init receives the address of the tap's storage, and whatever it writes there is what
    // MTAudioProcessingTapGetStorage returns later. It runs before the caller has received the
    // tap.
    if (tap->callbacks.init)
        tap->callbacks.init(tap.get(), callbacks->clientInfo, &tap->storage);
    *tapOut = tap;
    return noErr;
}

void* MTAudioProcessingTapGetStorage(MTAudioProcessingTap* tap)
{
    return tap ? tap->storage : nullptr;
}

// Valid only from inside a process callback: RenderAudio sets the tap's source around that call
// and clears it afterwards, so a call at another time gets a parameter error.
OSStatus MTAudioProcessingTapGetSourceAudio(MTAudioProcessingTap* tap, int64_t numberFrames, AudioBufferList* list,
    MTAudioProcessingTapFlags* flagsOut, CMTimeRange* timeRangeOut, int64_t* numberFramesOut)
{
    if (!tap || !list || !tap->source)
        return kMediaKitParamError;
    const std::vector<std::vector<float>>& src = *tap->source;
    const int64_t available = src.empty() ? 0 : int64_t(src[0].size());
    // A request for 4096 frames when the block holds 1000 gives n = 1000, so callers must expect a
    // short count near the end of a track.
    const int64_t n = std::min(numberFrames, available);
    // Copies channel by channel, as far as both sides have one. Buffers beyond the source's
    // channel count keep their content and size.
    for (uint32_t c = 0; c < list->mNumberBuffers && c < src.size(); ++c)
    {
        // The data is 32-bit float, hence the 4 bytes a sample. The buffer's byte size is an input
        // limit here and is rewritten below to what was copied: 1000 frames give 4000 bytes.
        const int64_t fit = std::min<int64_t>(n, list->mBuffers[c].mDataByteSize / 4);
        std::memcpy(list->mBuffers[c].mData, src[c].data(), size_t(fit) * 4);
        list->mBuffers[c].mDataByteSize = uint32_t(fit * 4);
    }
    if (flagsOut)
        *flagsOut = 0;
    if (timeRangeOut)
        *timeRangeOut = tap->sourceRange;
    if (numberFramesOut)
        *numberFramesOut = n;
    return noErr;
}

// ---- Items

struct AVPlayerItem::AudioRenderer
{
    // Each renderer reads through its own source, so its read position is independent of the video
    // outputs and of the preparation.
    std::shared_ptr<MediaSource> source;
    int32_t channels = 0;
    int32_t sampleRate = 0;
    double position = 0;  // asset seconds of the next frame held
    // Decoded frames not yet given to the tap, one vector a channel. The first sample of each
    // vector lies at `position`, so removing frames from the front must move `position` by the
    // same span.
    std::vector<std::vector<float>> pending;
    bool ended = false;
};

std::shared_ptr<AVPlayerItem> AVPlayerItem::playerItemWithAsset(const std::shared_ptr<AVURLAsset>& asset)
{
    if (!asset)
        return nullptr;
    // The item must be owned by a shared_ptr before Prepare runs, because Prepare calls
    // weak_from_this; the constructor could not do this itself.
    std::shared_ptr<AVPlayerItem> item(new AVPlayerItem());
    item->m_Asset = asset;
    for (const std::shared_ptr<AVAssetTrack>& t : asset->tracks())
    {
        auto track = std::make_unique<AVPlayerItemTrack>();
        track->assetTrack = t;
        item->m_Tracks.push_back(std::move(track));
    }
    item->Prepare();
    return item;
}

std::shared_ptr<AVPlayerItem> AVPlayerItem::playerItemWithComposition(
    const std::shared_ptr<AVMutableComposition>& composition)
{
    if (!composition || !composition->asset())
        return nullptr;
    // Preparation has already been queued when this returns. It works from the asset alone, so the
    // composition can be attached afterwards.
    std::shared_ptr<AVPlayerItem> item = playerItemWithAsset(composition->asset());
    item->m_Composition = composition;
    return item;
}

// Defaulted here, not in the header, because destroying the renderers needs the complete
// AudioRenderer type.
AVPlayerItem::~AVPlayerItem() = default;

void AVPlayerItem::Prepare()
{
    // Ready once the first video frame decodes (or the first audio frames, for a movie without video).
    std::weak_ptr<AVPlayerItem> weak = weak_from_this();
    // The task owns the asset but holds the item only weakly: preparing does not keep a dropped
    // item alive, and the asset stays valid until the task ends.
    std::shared_ptr<AVURLAsset> asset = m_Asset;
    dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [weak, asset] {
        std::string error;
        // A source of its own for this test decode, so the frame consumed here is not lost to the
        // outputs or renderers.
        std::shared_ptr<MediaSource> source = asset->Source();
        bool ok = source != nullptr;
        if (!ok)
            error = "Cannot Open";
        if (ok)
        {
            std::vector<std::shared_ptr<AVAssetTrack>> v = asset->tracksWithMediaType(AVMediaTypeVideo);
            std::vector<std::shared_ptr<AVAssetTrack>> a = asset->tracksWithMediaType(AVMediaTypeAudio);
            // The first video track wins, otherwise the first audio track. With neither, ok
            // becomes false and the error falls back to "Cannot Decode".
            const std::shared_ptr<AVAssetTrack> first = !v.empty() ? v[0] : (!a.empty() ? a[0] : nullptr);
            ok = first && source->OpenDecoder(first->streamIndex, error);
            std::vector<uint8_t> pixels;
            std::vector<std::vector<float>> planes;
            int32_t w = 0, h = 0;
            double pts = 0;
            if (ok)
                ok = first->mediaType == AVMediaTypeVideo
                    ? source->NextVideoFrame(pixels, w, h, pts)
                    : source->NextAudioFrames(planes, pts);
            if (!ok && error.empty())
                error = source->decodeError.empty() ? "Cannot Decode" : source->decodeError;
        }
        std::shared_ptr<AVPlayerItem> item = weak.lock();
        if (!item)
            return;
        {
            std::lock_guard<std::mutex> guard(item->m_Lock);
            // The error is stored before the status changes, so whoever sees the failed status can
            // already read the reason.
            item->m_Error = error;
        }
        item->m_Status.store(ok ? AVPlayerItemStatusReadyToPlay : AVPlayerItemStatusFailed);
        // Sent without the lock held, since m_Lock is not recursive and an observer may call
        // errorDescription or another locking getter.
        item->DidChangeValue("status");
    });
}

bool AVPlayerItem::IsValueNull(const std::string&) const
{
    return false;
}

std::string AVPlayerItem::errorDescription() const
{
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_Error;
}

// The pointers are borrowed from the item and are valid only while it lives.
std::vector<AVPlayerItemTrack*> AVPlayerItem::tracks()
{
    std::vector<AVPlayerItemTrack*> out;
    for (auto& t : m_Tracks)
        out.push_back(t.get());
    return out;
}

void AVPlayerItem::setAudioTimePitchAlgorithm(const std::string& algorithm)
{
    std::lock_guard<std::mutex> guard(m_Lock);
    m_PitchAlgorithm = algorithm;
}

std::string AVPlayerItem::audioTimePitchAlgorithm() const
{
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_PitchAlgorithm;
}

void AVPlayerItem::addOutput(const std::shared_ptr<AVPlayerItemVideoOutput>& output)
{
    // Lock order is the item first, then the output, here and in removeOutput. Code that holds an
    // output's lock must therefore not take the item's lock, or the two can deadlock.
    std::lock_guard<std::mutex> guard(m_Lock);
    std::lock_guard<std::mutex> outputGuard(output->m_Lock);
    // The item owns its outputs, so the way back is weak; a strong pointer would form a cycle and
    // neither would be freed.
    output->m_Item = weak_from_this();
    m_Outputs.push_back(output);
}

void AVPlayerItem::removeOutput(const std::shared_ptr<AVPlayerItemVideoOutput>& output)
{
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Outputs.erase(std::remove(m_Outputs.begin(), m_Outputs.end(), output), m_Outputs.end());
    std::lock_guard<std::mutex> outputGuard(output->m_Lock);
    // Once detached, the output fails to lock its item and answers that it has no new frame, even
    // if it still holds a decoded one.
    output->m_Item.reset();
}

// Stores the mix and prepares each tap not prepared before. Taps are collected under the lock, and
// their formats are looked up after it is released. A null mix clears the current one and leaves
// nothing to prepare.
void AVPlayerItem::setAudioMix(const std::shared_ptr<AVAudioMix>& mix)
{
    std::vector<MTAudioProcessingTapRef> toPrepare;
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        m_AudioMix = mix;
        for (const AVAudioMixInputParameters& p : mix ? mix->inputParameters : std::vector<AVAudioMixInputParameters>())
        {
            if (!p.audioTapProcessor || p.audioTapProcessor->prepared)
                continue;
            // Marked while still in the loop, so a tap shared by two parameters is collected once.
            p.audioTapProcessor->prepared = true;
            toPrepare.push_back(p.audioTapProcessor);
        }
    }
    // The platform prepares a tap on its audio thread with the track's own format.
    for (const MTAudioProcessingTapRef& tap : toPrepare)
    {
        int32_t trackID = 0;
        for (const AVAudioMixInputParameters& p : mix->inputParameters)
            if (p.audioTapProcessor == tap)
                trackID = p.trackID;
        // Stays zeroed when no track with that ID has a format description, so prepare callbacks
        // can receive an empty format.
        AudioStreamBasicDescription format{};
        for (const auto& t : m_Tracks)
            if (t->assetTrack->trackID == trackID && !t->assetTrack->formatDescriptions.empty())
                format = t->assetTrack->formatDescriptions[0].audioFormat.mASBD;
        // The captured reference keeps the tap alive until prepare has run, even if the mix is
        // replaced meanwhile.
        dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [tap, format] {
            if (tap->callbacks.prepare)
                tap->callbacks.prepare(tap.get(), kTapMaxFrames, &format);
        });
    }
}

std::shared_ptr<AVAudioMix> AVPlayerItem::audioMix() const
{
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_AudioMix;
}

// Asset seconds per item second. With a factor of 2, item time 3 s is asset time 6 s: multiply to
// reach the asset, divide to come back.
double AVPlayerItem::AssetTimeScaleFactor() const
{
    return m_Composition ? m_Composition->AssetTimeScaleFactor() : 1.0;
}

CMTime AVPlayerItem::duration() const
{
    if (m_Composition)
        return m_Composition->duration();
    return m_Asset->duration();
}

// Takes item seconds, not asset seconds, and does not clamp; the callers bring the value into
// range first.
void AVPlayerItem::SetTime(double seconds)
{
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Time = seconds;
}

double AVPlayerItem::Time() const
{
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_Time;
}

CMTime AVPlayerItem::currentTime() const
{
    return CMTimeMakeWithSeconds(Time(), 1000000);
}

double AVPlayerItem::FrameDuration() const
{
    std::vector<std::shared_ptr<AVAssetTrack>> v = m_Asset->tracksWithMediaType(AVMediaTypeVideo);
    const double fps = v.empty() ? 0 : v[0]->nominalFrameRate;
    // Length of one frame in item time: 30 fps at a factor of 2 gives 1/60 s. Zero means there is
    // no video track or no known rate, and stepping is then refused.
    return fps > 0 ? 1.0 / fps / AssetTimeScaleFactor() : 0;
}

bool AVPlayerItem::canStepForward() const
{
    // The whole next frame must fit before the end. A duration that converts to NaN makes the
    // comparison false, so such an item cannot step.
    return status() == AVPlayerItemStatusReadyToPlay && FrameDuration() > 0 &&
        Time() + FrameDuration() <= CMTimeGetSeconds(duration());
}

void AVPlayerItem::stepByCount(int32_t count)
{
    if (!canStepForward())
        return;
    const double step = FrameDuration() * count;
    const double end = CMTimeGetSeconds(duration());
    // At 25 fps, three steps from 1.0 s lead to 1.12 s. The result is held between 0 and the
    // duration.
    SetTime(std::min(std::max(Time() + step, 0.0), end));
}

// Posts the failure at most once per item, whichever reader meets it first, since video outputs
// and audio renderers can both run into the same damaged data.
void AVPlayerItem::ReportPlaybackFailure(const std::string& error)
{
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        if (m_ReportedFailure)
            return;
        m_ReportedFailure = true;
    }
    // The lock is released by now, because an observer may call straight back into the item.
    NSNotification n;
    n.name = AVPlayerItemFailedToPlayToEndTimeNotification;
    n.object = this;
    n.errorDescription = error;
    NSNotificationCenter::defaultCenter().postNotification(n);
}

// Drops the buffered audio and moves each existing renderer to the given asset time. Called on a
// seek; without it the tap would still receive frames decoded for the old position.
void AVPlayerItem::ResetAudio(double assetSeconds)
{
    std::lock_guard<std::mutex> guard(m_Lock);
    for (auto& entry : m_AudioRenderers)
    {
        AudioRenderer& r = *entry.second;
        r.pending.clear();
        r.ended = false;
        r.position = assetSeconds;
        if (r.source)
            r.source->SeekTo(assetSeconds);
    }
}

namespace
{
    // Drops or keeps source frames so that the renderer's next frame is at `from`.
    void AlignAudio(std::vector<std::vector<float>>& pending, double& position, double from, int32_t rate)
    {
        if (pending.empty() || position >= from)
            return;
        // At 48000 Hz, a position of 1.00 s and a target of 1.01 s drop 480 frames. The minimum
        // keeps the erase inside the buffer when fewer are held.
        const size_t skip = std::min(pending[0].size(), size_t(std::llround((from - position) * rate)));
        for (auto& p : pending)
            p.erase(p.begin(), p.begin() + std::ptrdiff_t(skip));
        // Advances by what was really dropped, not to `from`, so that the position still matches
        // the first sample held.
        position += double(skip) / rate;
    }
}

// Feeds the taps the asset audio between `from` and `to`, both in asset seconds. For each mix
// parameter with a process callback it finds the track, creates the renderer on first use, decodes
// enough frames, aligns them to `from` and calls the tap block by block. The item's lock is held
// while decoding and slicing but not during callbacks.
void AVPlayerItem::RenderAudio(double from, double to, bool seeking)
{
    // Fetched before the lock below is taken, as audioMix locks the same mutex. The local
    // reference keeps the mix and its taps alive if another mix is set during the callbacks.
    std::shared_ptr<AVAudioMix> mix = audioMix();
    if (!mix || to <= from)
        return;
    for (const AVAudioMixInputParameters& p : mix->inputParameters)
    {
        MTAudioProcessingTapRef tap = p.audioTapProcessor;
        if (!tap || !tap->callbacks.process)
            continue;
        std::shared_ptr<AVAssetTrack> track;
        for (const auto& t : m_Tracks)
            if (t->assetTrack->trackID == p.trackID)
                track = t->assetTrack;
        if (!track)
            continue;
        std::unique_lock<std::mutex> guard(m_Lock);
        std::unique_ptr<AudioRenderer>& slot = m_AudioRenderers[p.trackID];
        if (!slot)
        {
            slot = std::make_unique<AudioRenderer>();
            std::string error;
            slot->source = m_Asset->Source();
            if (!slot->source || !slot->source->OpenDecoder(track->streamIndex, error))
                slot->ended = true;
            slot->channels = int32_t(track->formatDescriptions[0].audioFormat.mASBD.mChannelsPerFrame);
            slot->sampleRate = int32_t(track->formatDescriptions[0].audioFormat.mASBD.mSampleRate);
            slot->position = from;
            // The first span may start in the middle of the movie, when the mix was set during
            // playback or after a seek.
            if (slot->source && from > 0)
                slot->source->SeekTo(from);
        }
        AudioRenderer& r = *slot;
        if (r.sampleRate <= 0 || r.channels <= 0)
            continue;
        // Frames in the span: 1/60 s at 48000 Hz is 800.
        int64_t frames = std::llround((to - from) * r.sampleRate);
        // Decode what this span needs.
        while (!r.ended &&
            (r.pending.empty() ||
                int64_t(r.pending[0].size()) < frames + std::llround(std::max(0.0, from - r.position) * r.sampleRate)))
        {
            std::vector<std::vector<float>> planes;
            double pts = 0;
            if (!r.source->NextAudioFrames(planes, pts))
            {
                r.ended = true;
                if (r.source->failed)
                {
                    const std::string error = r.source->decodeError;
                    // ReportPlaybackFailure takes the same non-recursive mutex and then calls
                    // observers, so the lock has to be given up around it.
                    guard.unlock();
                    ReportPlaybackFailure(error);
                    guard.lock();
                }
                break;
            }
            // An empty buffer takes its position from the decoder, which need not land exactly on
            // the time asked for. Later chunks are taken to follow on directly, and their own
            // times are ignored.
            if (r.pending.empty())
            {
                r.pending = planes;
                r.position = pts;
            }
            else
                for (size_t c = 0; c < r.pending.size() && c < planes.size(); ++c)
                    r.pending[c].insert(r.pending[c].end(), planes[c].begin(), planes[c].end());
        }
        AlignAudio(r.pending, r.position, from, r.sampleRate);
        // Holds the current block, one vector for each channel of the track's format. Being local,
        // it stays valid for the tap while the lock is released.
        std::vector<std::vector<float>> cycle(size_t(r.channels));
        guard.unlock();
        // One process call per block of at most the tap's maximum frames.
        while (frames > 0)
        {
            // A span of 10000 frames becomes calls of 4096, 4096 and 1808.
            const int64_t n = std::min(frames, kTapMaxFrames);
            guard.lock();
            // Looked up anew under the lock for each block, because a seek on another thread may
            // have emptied the buffer during the previous callback. Past the end of the track it
            // is 0, and the tap is still called.
            const int64_t have = r.pending.empty() ? 0 : std::min<int64_t>(n, int64_t(r.pending[0].size()));
            // Moves the block out of the buffer. A channel the decoder did not deliver is filled
            // with silence, so that all planes have the same length.
            for (size_t c = 0; c < cycle.size(); ++c)
            {
                if (c < r.pending.size())
                {
                    cycle[c].assign(r.pending[c].begin(), r.pending[c].begin() + std::ptrdiff_t(have));
                    r.pending[c].erase(r.pending[c].begin(), r.pending[c].begin() + std::ptrdiff_t(have));
                }
                else
                    cycle[c].assign(size_t(have), 0.0f);
            }
            const double start = r.position;
            r.position += double(have) / r.sampleRate;
            guard.unlock();
            // Zero-filled and sized for the full n frames even when fewer are available, so the
            // unfilled tail is silence.
            std::vector<std::vector<float>> storage(cycle.size(), std::vector<float>(size_t(n)));
            AudioBufferList list{};
            list.mNumberBuffers = uint32_t(cycle.size());
            for (size_t c = 0; c < cycle.size(); ++c)
                list.mBuffers[c] = AudioBuffer{1, uint32_t(n * 4), storage[c].data()};
            // Opens the window in which MTAudioProcessingTapGetSourceAudio works; it is closed
            // again right after the callback.
            tap->source = &cycle;
            // While a seek is pending, or with no source frames, the range is invalid, so a tap
            // has to check it before using the times.
            tap->sourceRange = seeking || have == 0
                ? CMTimeRangeMake(kCMTimeInvalid, kCMTimeInvalid)
                : CMTimeRangeMake(CMTimeMakeWithSeconds(start, r.sampleRate), CMTimeMake(have, r.sampleRate));
            int64_t framesOut = 0;
            MTAudioProcessingTapFlags flagsOut = 0;
            // Called without the item's lock, so the callback may use the item's getters.
            tap->callbacks.process(tap.get(), n, 0, &list, &framesOut, &flagsOut);
            tap->source = nullptr;
            frames -= n;
        }
    }
}

// ---- Video output

struct AVPlayerItemVideoOutput::Decoder
{
    std::shared_ptr<MediaSource> source;
    bool ended = false;
    // Read-ahead frame: decoded already, but later than the last time asked for. It waits here
    // until playback reaches it.
    std::vector<uint8_t> next;
    int32_t nextWidth = 0, nextHeight = 0;
    // Presentation time of the waiting frame in asset seconds; negative means that none is held.
    double nextTime = -1;
};

std::shared_ptr<AVPlayerItemVideoOutput> AVPlayerItemVideoOutput::create(const std::map<std::string, int64_t>&)
{
    return std::make_shared<AVPlayerItemVideoOutput>();
}

AVPlayerItemVideoOutput::~AVPlayerItemVideoOutput()
{
    CVPixelBufferRelease(m_Current);
}

// Makes m_Current the last frame at or before the asset time.
bool AVPlayerItemVideoOutput::DecodeTo(double t)
{
    std::shared_ptr<AVPlayerItem> item = m_Item.lock();
    if (!item || item->status() != AVPlayerItemStatusReadyToPlay)
        return false;
    // Seeks on first use, on a step back, or when the target is over a second past the waiting
    // frame. With that frame at 2.04 s, a request for 3.0 s decodes forward while 3.5 s seeks. The
    // small tolerance absorbs rounding in time conversions.
    if (!m_Decoder || t + 1e-6 < m_CurrentTime || (m_Decoder->nextTime >= 0 && t > m_Decoder->nextTime + 1.0))
    {
        std::vector<std::shared_ptr<AVAssetTrack>> v = item->asset()->tracksWithMediaType(AVMediaTypeVideo);
        if (v.empty())
            return false;
        if (!m_Decoder)
        {
            m_Decoder = std::make_unique<Decoder>();
            std::string error;
            m_Decoder->source = item->asset()->Source();
            if (!m_Decoder->source || !m_Decoder->source->OpenDecoder(v[0]->streamIndex, error))
                m_Decoder->ended = true;
        }
        if (m_Decoder->source)
            m_Decoder->source->SeekTo(t);
        m_Decoder->nextTime = -1;
        // A seek makes a source that ran to its end readable again. Without a source the flag
        // stays set, which keeps the loop below from using a null pointer.
        m_Decoder->ended = m_Decoder->ended && !m_Decoder->source;
        m_CurrentTime = -1;
        CVPixelBufferRelease(m_Current);
        m_Current = nullptr;
    }
    Decoder& d = *m_Decoder;
    for (;;)
    {
        if (d.nextTime < 0 && !d.ended)
        {
            if (!d.source->NextVideoFrame(d.next, d.nextWidth, d.nextHeight, d.nextTime))
            {
                d.ended = true;
                d.nextTime = -1;
                if (d.source->failed)
                    m_PendingFailure = d.source->decodeError;
            }
        }
        // A frame later than t stays waiting for a later call. After the last frame nothing waits
        // any more, and the current frame goes on being shown.
        if (d.nextTime < 0 || d.nextTime > t + 1e-6)
            break;
        CVPixelBufferRelease(m_Current);
        // Each frame gets a new buffer, since callers of copyPixelBufferForItemTime may still hold
        // the previous one.
        m_Current = CVPixelBufferCreate(size_t(d.nextWidth), size_t(d.nextHeight), kCVPixelFormatType_32BGRA);
        std::memcpy(CVPixelBufferGetBaseAddress(m_Current), d.next.data(), d.next.size());
        m_CurrentTime = d.nextTime;
        d.nextTime = -1;
    }
    return m_Current != nullptr;
}

void AVPlayerItemVideoOutput::PostPendingFailure(const std::shared_ptr<AVPlayerItem>& item)
{
    std::string failure;
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        // Swapping under the lock empties the field, so each failure is taken by one caller only.
        failure.swap(m_PendingFailure);
    }
    // Posted outside the output's lock: an observer may ask the output again.
    if (item && !failure.empty())
        item->ReportPlaybackFailure(failure);
}

bool AVPlayerItemVideoOutput::hasNewPixelBufferForItemTime(CMTime itemTime)
{
    std::shared_ptr<AVPlayerItem> item;
    bool fresh = false;
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        item = m_Item.lock();
        if (!item || !CMTIME_IS_NUMERIC(itemTime))
            return false;
        const double t = CMTimeGetSeconds(itemTime) * item->AssetTimeScaleFactor();
        // Fresh means that the frame differs in time from the one last copied. Asking alone does
        // not mark it as seen; only copyPixelBufferForItemTime does.
        fresh = DecodeTo(t) && m_CurrentTime != m_HandedOutTime;
    }
    PostPendingFailure(item);
    return fresh;
}

// Returns a retained buffer that the caller must release, or null when no frame lies at or before
// the time.
CVPixelBufferRef AVPlayerItemVideoOutput::copyPixelBufferForItemTime(CMTime itemTime, CMTime* displayTime)
{
    std::shared_ptr<AVPlayerItem> item;
    CVPixelBufferRef out = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        item = m_Item.lock();
        if (!item || !CMTIME_IS_NUMERIC(itemTime))
            return nullptr;
        const double factor = item->AssetTimeScaleFactor();
        if (DecodeTo(CMTimeGetSeconds(itemTime) * factor))
        {
            m_HandedOutTime = m_CurrentTime;
            // Converted back to item time: a frame at asset time 6.0 s with a factor of 2 is
            // reported as 3.0 s. It is the frame's own time, not the requested one.
            if (displayTime)
                *displayTime = CMTimeMakeWithSeconds(m_CurrentTime / factor, 1000000);
            out = CVPixelBufferRetain(m_Current);
        }
    }
    PostPendingFailure(item);
    return out;
}

// ---- Players

std::shared_ptr<AVPlayer> AVPlayer::playerWithPlayerItem(const std::shared_ptr<AVPlayerItem>& item)
{
    // Shared ownership is needed from the start, because seekToTime calls weak_from_this.
    std::shared_ptr<AVPlayer> player(new AVPlayer());
    player->m_Item = item;
    media_kit::RegisterPlayer(player);
    return player;
}

AVPlayer::~AVPlayer() = default;

bool AVPlayer::IsValueNull(const std::string&) const
{
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    // The key is ignored; the answer only tells whether the player has an item.
    return m_Item == nullptr;
}

std::shared_ptr<AVPlayerItem> AVPlayer::currentItem() const
{
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    return m_Item;
}

void AVPlayer::replaceCurrentItemWithPlayerItem(const std::shared_ptr<AVPlayerItem>& item)
{
    {
        std::lock_guard<std::recursive_mutex> guard(m_Lock);
        m_Item = item;
    }
    // Sent after the lock is released, so observers on other threads can read the new item without
    // waiting.
    DidChangeValue("currentItem");
}

void AVPlayer::play()
{
    setRate(1.0f);
}

void AVPlayer::pause()
{
    setRate(0.0f);
}

float AVPlayer::rate() const
{
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    return m_Rate;
}

void AVPlayer::setRate(float rate)
{
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    m_Rate = rate;
}

AVPlayerActionAtItemEnd AVPlayer::actionAtItemEnd() const
{
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    return m_ActionAtItemEnd;
}

void AVPlayer::setActionAtItemEnd(AVPlayerActionAtItemEnd action)
{
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    m_ActionAtItemEnd = action;
}

bool AVPlayer::allowsExternalPlayback() const
{
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    return m_AllowsExternalPlayback;
}

void AVPlayer::setAllowsExternalPlayback(bool allows)
{
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    m_AllowsExternalPlayback = allows;
}

std::vector<AVPlayer::SeekRecord> AVPlayer::SeekHistory() const
{
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    return m_Seeks;
}

// Moves the item at once and reports completion later on a global queue. A seek still pending when
// another arrives has its completion called with false, and the latest one gets true. The
// tolerances are only recorded in the history.
void AVPlayer::seekToTime(CMTime time, CMTime before, CMTime after, std::function<void(bool)> completion)
{
    std::function<void(bool)> replaced;
    std::shared_ptr<AVPlayerItem> item;
    {
        std::lock_guard<std::recursive_mutex> guard(m_Lock);
        m_Seeks.push_back(SeekRecord{time, before, after});
        // Only one completion is kept. The older one is moved out under the lock and called from
        // the queue, so client code never runs inside it.
        replaced = std::move(m_PendingCompletion);
        m_PendingCompletion = std::move(completion);
        item = m_Item;
        // A seek also ends a simulated stall, so Advance works again.
        m_Stalled = false;
        ++m_SeeksPending;
        ++m_SeekSerial;
    }
    dispatch_queue_t queue = dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0);
    if (replaced)
        dispatch_async(queue, [replaced] { replaced(false); });
    if (item)
    {
        const double end = CMTimeGetSeconds(item->duration());
        double t = CMTIME_IS_NUMERIC(time) ? CMTimeGetSeconds(time) : 0;
        // With an end of 10 s, 12 becomes 10 and -1 becomes 0. A non-finite duration sets no upper
        // limit, and a non-numeric time has already become 0.
        t = std::max(0.0, std::isfinite(end) ? std::min(t, end) : t);
        item->SetTime(t);
        // The item's clock runs in item seconds, the renderers in asset seconds, hence the factor.
        item->ResetAudio(t * item->AssetTimeScaleFactor());
    }
    std::weak_ptr<AVPlayer> weak = weak_from_this();
    uint64_t serial = 0;
    {
        std::lock_guard<std::recursive_mutex> guard(m_Lock);
        serial = m_SeekSerial;
    }
    dispatch_async(queue, [weak, serial] {
        std::shared_ptr<AVPlayer> self = weak.lock();
        if (!self)
            return;
        std::function<void(bool)> done;
        {
            std::lock_guard<std::recursive_mutex> guard(self->m_Lock);
            // Counted down before the serial check, because superseded seeks were counted too;
            // otherwise Advance would treat the player as seeking forever.
            --self->m_SeeksPending;
            if (serial != self->m_SeekSerial)
                return;
            done = std::move(self->m_PendingCompletion);
            // A moved-from std::function has an unspecified value, so it is cleared explicitly; a
            // later seek could otherwise take it for a waiting completion.
            self->m_PendingCompletion = nullptr;
        }
        if (done)
            done(true);
    });
}

// Freezes Advance until the next seek and posts the stall notification from a global queue.
void AVPlayer::SimulateStall()
{
    std::shared_ptr<AVPlayerItem> item;
    {
        std::lock_guard<std::recursive_mutex> guard(m_Lock);
        m_Stalled = true;
        item = m_Item;
    }
    const void* object = item.get();
    dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [object] {
        NSNotification n;
        n.name = AVPlayerItemPlaybackStalledNotification;
        n.object = object;
        NSNotificationCenter::defaultCenter().postNotification(n);
    });
}

// Drives playback by `seconds` of real time: moves the item's clock, renders the audio of the span
// passed and handles the end. Video is not pushed from here; outputs decode when asked for a time.
void AVPlayer::Advance(double seconds)
{
    std::shared_ptr<AVPlayerItem> item;
    float rate = 0;
    bool seeking = false;
    {
        std::lock_guard<std::recursive_mutex> guard(m_Lock);
        // State is copied out under the lock and used after it, so tap callbacks and observers run
        // without the player's lock.
        if (m_Stalled || !m_Item || m_Item->status() != AVPlayerItemStatusReadyToPlay)
            return;
        item = m_Item;
        rate = m_Rate;
        seeking = m_SeeksPending > 0;
    }
    if (rate == 0 || seconds <= 0)
        return;
    const double end = CMTimeGetSeconds(item->duration());
    const double from = item->Time();
    double to = from + rate * seconds;
    bool reachedEnd = false;
    // At rate 2 from 9.5 s, half a second leads to 10.5 s; with an end of 10 s it is cut to 10 s,
    // and the audio rendered stops there too.
    if (rate > 0 && std::isfinite(end) && to >= end)
    {
        to = end;
        reachedEnd = true;
    }
    if (to < 0)
        to = 0;
    item->SetTime(to);
    const double factor = item->AssetTimeScaleFactor();
    // Reverse playback moves the clock but gives the taps no audio.
    if (rate > 0)
        item->RenderAudio(from * factor, to * factor, seeking);
    if (!reachedEnd)
        return;
    // Pausing comes before the notification, so an observer that restarts playback is not
    // overruled. With the rate at 0 the next Advance returns early and the end is not announced
    // again.
    if (actionAtItemEnd() == AVPlayerActionAtItemEndPause)
        setRate(0);
    NSNotification n;
    n.name = AVPlayerItemDidPlayToEndTimeNotification;
    n.object = item.get();
    NSNotificationCenter::defaultCenter().postNotification(n);
}
