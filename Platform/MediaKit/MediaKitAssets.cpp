// Resource loaders, assets, compositions and asset readers of the media kit.
#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "Platform/MediaKit/MediaKit.h"
#include "Platform/MediaKit/MediaKitInternal.h"

// ---- Resource loading

AVAssetResourceLoadingRequest::AVAssetResourceLoadingRequest(std::shared_ptr<NSURL> url, bool wantsInfo, int64_t offset,
    int64_t length)
    : m_Url(std::move(url)), m_WantsInfo(wantsInfo), m_Length(length)
{
    // A length of 0 together with wantsInfo is a pure information probe, for which dataRequest()
    // returns null. Without wantsInfo the data request is there even for a length of 0.
    m_Data.requestedOffset = offset;
    m_Data.requestedLength = length;
}

void AVAssetResourceLoadingRequest::respondWithData(std::shared_ptr<NSData> data)
{
    // The holder is kept, not its bytes copied, so the deallocator cannot run before the request
    // itself is gone.
    m_Responses.push_back(std::move(data));
}

void AVAssetResourceLoadingRequest::finishLoading()
{
    m_Finished = true;
}

void AVAssetResourceLoader::setDelegate(AVAssetResourceLoaderDelegate* delegate, dispatch_queue_t queue)
{
    // Read and ContentLength hold this lock while the delegate runs. The mutex is not recursive,
    // so a delegate must not call setDelegate or delegate() from its callback.
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Delegate = delegate;
    m_Queue = queue;
}

AVAssetResourceLoaderDelegate* AVAssetResourceLoader::delegate()
{
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_Delegate;
}

int64_t AVAssetResourceLoader::ContentLength(const std::shared_ptr<NSURL>& url)
{
    int64_t length = -1;
    std::lock_guard<std::mutex> guard(m_Lock);
    if (!m_Delegate)
        return -1;
    AVAssetResourceLoaderDelegate* d = m_Delegate;
    // The request lives only inside this task, so the delegate has to fill in the length and call
    // finishLoading before it returns. Accepting without finishing leaves the result at -1.
    dispatch_sync(m_Queue, [&] {
        AVAssetResourceLoadingRequest request(url, true, 0, 0);
        if (d->resourceLoaderShouldWaitForLoadingOfRequestedResource(this, &request) && request.isFinished())
            length = request.contentInformation().contentLength;
    });
    return length;
}

int64_t AVAssetResourceLoader::Read(const std::shared_ptr<NSURL>& url, int64_t position, void* buffer, int64_t count)
{
    // The delegate is held for the whole read: clearing it waits for a read in progress.
    std::lock_guard<std::mutex> guard(m_Lock);
    if (!m_Delegate)
        return -1;
    AVAssetResourceLoaderDelegate* d = m_Delegate;
    int64_t total = -1;
    dispatch_sync(m_Queue, [&] {
        AVAssetResourceLoadingRequest request(url, false, position, count);
        if (!d->resourceLoaderShouldWaitForLoadingOfRequestedResource(this, &request))
            return;
        // From here the delegate has accepted, so a read with no responses gives 0, while a
        // refusal keeps -1.
        total = 0;
        for (const std::shared_ptr<NSData>& data : request.responses())
        {
            // Clamps to the room left in the caller's buffer. With a count of 100 and two
            // responses of 60 bytes, 60 and then 40 are copied and the total is 100; any later
            // response adds 0.
            const int64_t n = std::min<int64_t>(int64_t(data->length), count - total);
            std::memcpy(static_cast<uint8_t*>(buffer) + total, data->bytes, size_t(n));
            total += n;
        }
    });
    return total;
}

// ---- Assets

std::shared_ptr<AVURLAsset> AVURLAsset::URLAssetWithURL(std::shared_ptr<NSURL> url, const std::map<std::string, bool>&)
{
    if (!url)
        return nullptr;
    // The constructor is private, so make_shared cannot be used here.
    std::shared_ptr<AVURLAsset> asset(new AVURLAsset());
    asset->m_Url = std::move(url);
    return asset;
}

AVURLAsset::~AVURLAsset() = default;

std::shared_ptr<MediaSource> AVURLAsset::Source()
{
    // Each call makes a separate source, so readers of the same asset do not move each other's
    // position. The error text is dropped; a caller only sees null.
    auto source = std::make_shared<MediaSource>();
    std::string error;
    if (!source->Open(m_Url, &m_ResourceLoader, error))
        return nullptr;
    return source;
}

void AVURLAsset::loadValuesAsynchronouslyForKeys(const std::vector<std::string>& keys, std::function<void()> completion)
{
    {
        // The keys are marked before the task is queued, so a caller that asks right after this
        // call sees Loading and not Unknown. The lock ends with the block, before the dispatch.
        std::lock_guard<std::mutex> guard(m_Lock);
        for (const std::string& k : keys)
            m_Status[k] = AVKeyValueStatusLoading;
    }
    // Keeps the asset alive until the completion has run, even if the caller drops it meanwhile.
    std::shared_ptr<AVURLAsset> self = shared_from_this();
    dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0),
        [self, keys, completion = std::move(completion)] {
            // Load has stored the final statuses and released the lock before the completion runs,
            // so the completion may query the asset. It is called unchecked and must not be empty.
            self->Load(keys);
            completion();
        });
}

void AVURLAsset::Load(const std::vector<std::string>& keys)
{
    // Opening and probing work on locals without m_Lock, so the getters do not block on slow
    // input. The results are published together under the lock at the end.
    MediaSource source;
    std::string error;
    const bool opened = source.Open(m_Url, &m_ResourceLoader, error);
    std::vector<std::shared_ptr<AVAssetTrack>> tracks;
    bool playable = false;
    const double duration = opened ? source.Duration() : -1;
    // A source that did not open is not asked for streams; the empty vector skips the loop.
    for (const media_kit::StreamInfo& s : opened ? source.Streams() : std::vector<media_kit::StreamInfo>())
    {
        auto t = std::make_shared<AVAssetTrack>();
        // Track IDs count from 1 in list order, whereas streamIndex keeps the source's own number,
        // which startReading passes to OpenDecoder. Streams with the indices 0 and 2 become tracks
        // 1 and 2.
        t->trackID = int32_t(tracks.size()) + 1;
        t->streamIndex = s.index;
        t->mediaType = s.video ? AVMediaTypeVideo : AVMediaTypeAudio;
        t->playable = s.decodable;
        // One decodable stream is enough to make the whole asset playable.
        playable |= s.decodable;
        t->naturalSize = CGSize{double(s.width), double(s.height)};
        t->naturalTimeScale = s.timeScale;
        t->timeRange = CMTimeRangeMake(kCMTimeZero, CMTimeMakeWithSeconds(std::max(s.duration, 0.0), s.timeScale));
        t->nominalFrameRate = float(s.frameRate);
        t->estimatedDataRate = float(s.bitRate);
        t->languageCode = s.language;
        CMFormatDescription desc;
        desc.mediaSubType = s.codecTag;
        desc.presentationDimensions = t->naturalSize;
        if (!s.video)
        {
            AudioStreamBasicDescription& f = desc.audioFormat.mASBD;
            f.mSampleRate = s.sampleRate;
            f.mFormatID = kAudioFormatLinearPCM;
            f.mChannelsPerFrame = uint32_t(s.channels);
            f.mBitsPerChannel = 32;
            // A packet is one frame of interleaved 32-bit samples, so both sizes are equal: 8
            // bytes for stereo.
            f.mBytesPerFrame = f.mBytesPerPacket = 4 * uint32_t(s.channels);
            f.mFramesPerPacket = 1;
        }
        t->formatDescriptions.push_back(desc);
        tracks.push_back(t);
    }
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Error = error;
    // A repeated load installs new track objects; callers that still hold the old ones keep them
    // unchanged.
    m_Tracks = tracks;
    m_Playable = playable;
    // Stored in microseconds: 12.5 seconds becomes 12500000 at a scale of 1000000. A negative
    // duration means none is known.
    m_Duration = duration >= 0 ? CMTimeMakeWithSeconds(duration, 1000000) : kCMTimeInvalid;
    for (const std::string& k : keys)
    {
        // Every key needs an opened source with at least one track, and "duration" also needs a
        // known duration. A stream without one gives Loaded for "tracks" but Failed for
        // "duration".
        bool loaded = opened && !tracks.empty();
        if (k == "duration")
            loaded = loaded && duration >= 0;
        m_Status[k] = loaded ? AVKeyValueStatusLoaded : AVKeyValueStatusFailed;
    }
}

AVKeyValueStatus AVURLAsset::statusOfValueForKey(const std::string& key, std::string* error) const
{
    std::lock_guard<std::mutex> guard(m_Lock);
    auto it = m_Status.find(key);
    // This is the text of the last load, whatever the key, and it overwrites the caller's string
    // even when empty. Judge success by the status.
    if (error)
        *error = m_Error;
    return it == m_Status.end() ? AVKeyValueStatusUnknown : it->second;
}

bool AVURLAsset::playable() const
{
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_Playable;
}

CMTime AVURLAsset::duration() const
{
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_Duration;
}

std::vector<std::shared_ptr<AVAssetTrack>> AVURLAsset::tracks() const
{
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_Tracks;
}

std::vector<std::shared_ptr<AVAssetTrack>> AVURLAsset::tracksWithMediaType(const std::string& mediaType) const
{
    std::vector<std::shared_ptr<AVAssetTrack>> out;
    // tracks() takes m_Lock itself, so this method must not hold it.
    for (const std::shared_ptr<AVAssetTrack>& t : tracks())
        if (t->mediaType == mediaType)
            out.push_back(t);
    return out;
}

// ---- Compositions

std::shared_ptr<AVMutableComposition> AVMutableComposition::composition()
{
    return std::make_shared<AVMutableComposition>();
}

bool AVMutableComposition::insertTimeRange(CMTimeRange range, const std::shared_ptr<AVURLAsset>& asset, CMTime)
{
    // An asset whose duration has not been loaded reports an invalid one, so load it before
    // building the range.
    if (!asset || !CMTIME_IS_NUMERIC(range.duration))
        return false;
    std::lock_guard<std::mutex> guard(m_Lock);
    // The composition holds one asset. Another insertion replaces it and also resets any scaling,
    // so scaleTimeRange has to come after.
    m_Asset = asset;
    m_AssetDuration = range.duration;
    m_Duration = range.duration;
    return true;
}

void AVMutableComposition::scaleTimeRange(CMTimeRange, CMTime toDuration)
{
    // The numeric check is needed too: other times convert to NaN, and NaN <= 0 is false.
    if (!CMTIME_IS_NUMERIC(toDuration) || CMTimeGetSeconds(toDuration) <= 0)
        return;
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Duration = toDuration;
}

CMTime AVMutableComposition::duration() const
{
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_Duration;
}

double AVMutableComposition::AssetTimeScaleFactor() const
{
    std::lock_guard<std::mutex> guard(m_Lock);
    const double d = CMTimeGetSeconds(m_Duration);
    // A 10 second asset scaled to 5 seconds gives 2.0. An empty composition has duration 0 and
    // gives 1.0 instead of dividing by zero.
    return d > 0 ? CMTimeGetSeconds(m_AssetDuration) / d : 1.0;
}

// ---- Asset readers

struct CMSampleBuffer
{
    // The sample owns one reference, dropped in CMSampleBufferRelease.
    CVPixelBufferRef image;
    CMTime presentationTime;
};

CVPixelBufferRef CMSampleBufferGetImageBuffer(CMSampleBufferRef buffer)
{
    return buffer ? buffer->image : nullptr;
}

CMTime CMSampleBufferGetPresentationTimeStamp(CMSampleBufferRef buffer)
{
    return buffer ? buffer->presentationTime : kCMTimeInvalid;
}

void CMSampleBufferRelease(CMSampleBufferRef buffer)
{
    if (!buffer)
        return;
    CVPixelBufferRelease(buffer->image);
    delete buffer;
}

std::shared_ptr<AVAssetReaderTrackOutput> AVAssetReaderTrackOutput::assetReaderTrackOutputWithTrack(
    const std::shared_ptr<AVAssetTrack>& track, const std::map<std::string, int64_t>&)
{
    if (!track)
        return nullptr;
    auto output = std::make_shared<AVAssetReaderTrackOutput>();
    output->m_Track = track;
    return output;
}

AVAssetReaderTrackOutput::~AVAssetReaderTrackOutput() = default;

CMSampleBufferRef AVAssetReaderTrackOutput::copyNextSampleBuffer()
{
    // m_Reader is null before addOutput and after the reader is destroyed; m_Source is null before
    // startReading and after cancelReading.
    if (!m_Reader || m_Reader->m_Status != AVAssetReaderStatusReading || !m_Source)
        return nullptr;
    // The end is exclusive: start 2 and duration 3 stop at a frame stamped 5. The default infinite
    // duration converts to NaN, which makes pts >= end false, so reading goes on until the source
    // runs out.
    const double end = CMTimeGetSeconds(m_Reader->m_Range.start) + CMTimeGetSeconds(m_Reader->m_Range.duration);
    std::vector<uint8_t> pixels;
    int32_t width = 0, height = 0;
    double pts = 0;
    if (!m_Source->NextVideoFrame(pixels, width, height, pts) || pts >= end)
    {
        // No frame can mean the end of the stream or a decoding error; the source's failed flag
        // tells them apart.
        m_Reader->m_Status = m_Source->failed ? AVAssetReaderStatusFailed : AVAssetReaderStatusCompleted;
        m_Reader->m_Error = m_Source->decodeError;
        return nullptr;
    }
    CMSampleBuffer* sample = new CMSampleBuffer();
    sample->image = CVPixelBufferCreate(size_t(width), size_t(height), kCVPixelFormatType_32BGRA);
    // One copy for the whole image relies on pixels and buffer having the same row length.
    std::memcpy(CVPixelBufferGetBaseAddress(sample->image), pixels.data(), pixels.size());
    // A time scale must be positive, so a track without one falls back to 600.
    sample->presentationTime = CMTimeMakeWithSeconds(pts,
        m_Track->naturalTimeScale > 0 ? m_Track->naturalTimeScale : 600);
    return sample;
}

std::shared_ptr<AVAssetReader> AVAssetReader::assetReaderWithAsset(const std::shared_ptr<AVURLAsset>& asset,
    std::string* error)
{
    // The "tracks" key must have been requested and loaded first; a key never requested is Unknown
    // and is refused here.
    if (!asset || asset->statusOfValueForKey("tracks") != AVKeyValueStatusLoaded)
    {
        if (error)
            *error = "Cannot Open";
        return nullptr;
    }
    auto reader = std::make_shared<AVAssetReader>();
    reader->m_Asset = asset;
    return reader;
}

AVAssetReader::~AVAssetReader()
{
    // Outputs are shared and may outlive the reader, so their raw back pointers are cleared;
    // copyNextSampleBuffer then returns null.
    for (const std::shared_ptr<AVAssetReaderTrackOutput>& output : m_Outputs)
        output->m_Reader = nullptr;
}

bool AVAssetReader::canAddOutput(const std::shared_ptr<AVAssetReaderTrackOutput>& output) const
{
    // Outputs are accepted only before reading starts, because startReading opens the sources just
    // once.
    return output && m_Status == AVAssetReaderStatusUnknown && output->m_Track &&
        output->m_Track->mediaType == AVMediaTypeVideo && output->m_Track->playable;
}

void AVAssetReader::addOutput(const std::shared_ptr<AVAssetReaderTrackOutput>& output)
{
    if (!canAddOutput(output))
        return;
    output->m_Reader = this;
    m_Outputs.push_back(output);
}

bool AVAssetReader::startReading()
{
    // A reader is single use: once the status has left Unknown it never returns to it.
    if (m_Status != AVAssetReaderStatusUnknown || m_Outputs.empty())
        return false;
    for (const std::shared_ptr<AVAssetReaderTrackOutput>& output : m_Outputs)
    {
        output->m_Source = m_Asset->Source();
        if (!output->m_Source || !output->m_Source->OpenDecoder(output->m_Track->streamIndex, m_Error))
        {
            m_Status = AVAssetReaderStatusFailed;
            // OpenDecoder may supply its own reason, but a failed Source() supplies none.
            if (m_Error.empty())
                m_Error = "Cannot Open";
            return false;
        }
        const double start = CMTimeGetSeconds(m_Range.start);
        if (start > 0)
            output->m_Source->SeekTo(start);
    }
    // Set only after every output has its decoder, so no output delivers frames from a
    // half-started reader.
    m_Status = AVAssetReaderStatusReading;
    return true;
}

void AVAssetReader::cancelReading()
{
    // A completed or failed reader keeps its status. Cancelling before the start also blocks a
    // later startReading.
    if (m_Status == AVAssetReaderStatusReading || m_Status == AVAssetReaderStatusUnknown)
        m_Status = AVAssetReaderStatusCancelled;
    for (const std::shared_ptr<AVAssetReaderTrackOutput>& output : m_Outputs)
        output->m_Source.reset();
}
