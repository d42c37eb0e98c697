// Clips of web downloads: the clip's stream record, the kit sound made from the downloaded bytes
// and the file callbacks the kit reads those bytes through.
#include <chrono>
#include <cinttypes>
#include <cstdio>

#include "Modules/Audio/AudioClip.h"
#include "Modules/Audio/AudioManager.h"
#include "Modules/Audio/Public/AudioModule.h"
#include "Modules/Audio/sound/SoundManager.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Threads/Thread.h"

namespace
{
    // The open callback's handle.
    struct WWWStreamHandle
    {
        // Borrowed: opening takes no reference to the stream and closing drops none.
        IWWWStream* stream;
        // Byte offset of the next read, moved on by WWWStreamRead and set by WWWStreamSeek.
        uint32_t position;
        // The size reported at open. Reads end here, and a seek needs this many bytes to have
        // arrived.
        uint32_t totalSize;
    };

    // Reverses the "0x%p" text that CreateFMODSoundFromStream writes. The text is turned straight
    // back into a pointer, so it has meaning only in the same process and while the stream is
    // alive. Null, malformed text and a zero address all log an error and give null.
    IWWWStream* GetStreamFromName(const char* name)
    {
        void* pointer = nullptr;
        if (name == nullptr || sscanf(name, "0x%p", &pointer) != 1 || pointer == nullptr)
        {
            LUDEX_LOG_ERROR("Error obtaining IWWWStream from formatted string: %s", name ? name : "");
            return nullptr;
        }
        return static_cast<IWWWStream*>(pointer);
    }

    // Holds the stream's lock for a scope, so that early returns unlock too. Byte count and data
    // pointer read under one StreamLock belong to the same state of the download.
    class StreamLock
    {
    public:
        explicit StreamLock(IWWWStream& stream) : m_Stream(stream) { m_Stream.Lock(); }
        ~StreamLock() { m_Stream.Unlock(); }

    private:
        IWWWStream& m_Stream;
    };
}

// Blocks the calling thread until the stream knows its size, for about five seconds at most,
// because the kit needs a file size at open. The bytes themselves need not be there yet: reads
// deal with that.
FMOD_RESULT WWWStreamOpen(const char* name, int32_t, uint32_t* fileSize, void** handle, void** userData)
{
    IWWWStream* stream = GetStreamFromName(name);
    if (stream == nullptr || fileSize == nullptr || handle == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    if (stream->HasError())
        return FMOD_ERR_FILE_EOF;
    // A steady clock, so that a change of the system time can neither shorten nor stretch the
    // wait.
    const auto start = std::chrono::steady_clock::now();
    while (!stream->IsSizeKnown())
    {
        // Asked again on each turn, so a download that fails during the wait ends it at once and
        // not at the time limit.
        if (stream->HasError())
            return FMOD_ERR_FILE_EOF;
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(5))
        {
            LUDEX_LOG_WARNING(
                "Playback of audio clip not yet possible; headers are %sdone, %d/? (%.2f%%) bytes downloaded but "
                "size is still not known",
                stream->AreHeadersDone() ? "" : "not ", int(stream->GetDownloadedBytes()),
                stream->GetProgress() * 100.0f);
            return FMOD_ERR_HTTP_TIMEOUT;
        }
        Thread::Sleep(0.001);
    }
    // Taken only after the wait, so the lock is not held while this thread sleeps.
    StreamLock lock(*stream);
    *fileSize = stream->GetSize();
    *handle = LUDEX_NEW(WWWStreamHandle, kMemAudio)(WWWStreamHandle{stream, 0, *fileSize});
    if (userData)
        *userData = stream;
    return FMOD_OK;
}

// Frees just the handle made by WWWStreamOpen. The stream belongs to the clip's record, which
// releases its reference separately.
FMOD_RESULT WWWStreamClose(void* handle, void*)
{
    if (handle == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    LUDEX_DELETE(static_cast<WWWStreamHandle*>(handle), kMemAudio);
    return FMOD_OK;
}

// Copies what has arrived, which may be less than was asked. With a total of 1,000 bytes, 600
// downloaded and the position at 500, a request for 200 copies 100 and moves the position to 600.
// The next read gets FMOD_ERR_NOTREADY until more arrives, and at position 1,000 reads give
// FMOD_ERR_FILE_EOF.
FMOD_RESULT WWWStreamRead(void* handle, void* buffer, uint32_t sizeBytes, uint32_t* bytesRead, void*)
{
    if (handle == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    WWWStreamHandle& h = *static_cast<WWWStreamHandle*>(handle);
    // Cleared first, so that the end-of-file and not-ready returns below report 0 bytes.
    if (bytesRead)
        *bytesRead = 0;
    if (h.position >= h.totalSize)
        return FMOD_ERR_FILE_EOF;
    StreamLock lock(*h.stream);
    const uint32_t available = h.stream->GetDownloadedBytes();
    // Nothing new at this position: "not ready" asks the kit to try later, while after a failed
    // download no more bytes will come, so the file ends here.
    if (h.position >= available)
        return h.stream->HasError() ? FMOD_ERR_FILE_EOF : FMOD_ERR_NOTREADY;
    const uint32_t n = std::min(available - h.position, sizeBytes);
    memcpy(buffer, h.stream->GetData() + h.position, n);
    if (bytesRead)
        *bytesRead = n;
    h.position += n;
    return FMOD_OK;
}

// Seeks only in a complete download. With 999 of 1,000 bytes there, even a seek to 0 is refused
// and the position stays as it was.
FMOD_RESULT WWWStreamSeek(void* handle, uint32_t position, void*)
{
    if (handle == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    WWWStreamHandle& h = *static_cast<WWWStreamHandle*>(handle);
    StreamLock lock(*h.stream);
    const uint32_t downloaded = h.stream->GetDownloadedBytes();
    if (downloaded != h.totalSize)
        return FMOD_ERR_FILE_COULDNOTSEEK;
    // A position equal to the size is accepted; the read that follows then reports the end of the
    // file.
    if (position > downloaded)
        return FMOD_ERR_FILE_EOF;
    h.position = position;
    return FMOD_OK;
}

namespace
{
    // Mode bits of downloads and movies the kit takes as given: no tag reading, a search for
    // frames (MPEG audio), raw bytes.
    constexpr FMOD_MODE kModeSkipTags = 0x2000000u, kModeSearchFrames = 0x8000u, kModeRaw = 0x1000u;
}

// Opens the sound through the WWWStream callbacks instead of a real file. A failure of the kit is
// kept in m_LastErrorText and m_LastErrorCode; a missing system, sound manager or stream returns
// an empty handle without touching them.
SoundHandle AudioManager::CreateFMODSoundFromStream(IWWWStream* stream, int32_t audioType, int32_t soundFormat,
    int32_t frequency, int32_t channels, bool streamed, bool compressed, SampleClip* clip)
{
    SoundManager* sounds = m_SoundManager;
    if (m_FMODSystem == nullptr || sounds == nullptr || stream == nullptr)
        return SoundHandle();
    FMOD_CREATESOUNDEXINFO exinfo = {};
    exinfo.cbsize = 216;
    exinfo.numchannels = channels;
    exinfo.defaultfrequency = frequency;
    exinfo.format = FMOD_SOUND_FORMAT(soundFormat);
    // The clip's type codes are the kit's: WAV and Ogg Vorbis play, other types are refused.
    exinfo.suggestedsoundtype = audioType;
    exinfo.useropen = &WWWStreamOpen;
    exinfo.userclose = &WWWStreamClose;
    exinfo.userread = &WWWStreamRead;
    exinfo.userseek = &WWWStreamSeek;
    exinfo.fileuserdata = stream;
    exinfo.decodebuffersize = 16384;
    // Exactly one creation flag is chosen, and streaming wins: compressed counts only when
    // streamed is false. An Ogg clip with both set gets FMOD_CREATESTREAM and kModeSkipTags; an
    // MPEG one gets kModeSearchFrames in place of the tag flag.
    const FMOD_MODE mode = (audioType == AudioClip::kAudioTypeMPEG ? kModeSearchFrames : kModeSkipTags) |
        (audioType == AudioClip::kAudioTypeRaw ? kModeRaw : 0u) | FMOD_LOOP_OFF | FMOD_3D | FMOD_SOFTWARE |
        (streamed            ? FMOD_CREATESTREAM
                : compressed ? FMOD_CREATECOMPRESSEDSAMPLE
                             : FMOD_CREATESAMPLE);
    char name[32];
    // The kit hands this name to WWWStreamOpen, so the format must stay the one GetStreamFromName
    // parses. A 64-bit address needs at most 2 + 18 characters and the terminator, which fits in
    // 32.
    snprintf(name, sizeof(name), "0x%p", static_cast<void*>(stream));
    SoundHandle handle;
    const FMOD_RESULT result = sounds->CreateSoundInternal(name, mode, &exinfo, handle, 0, clip);
    if (result != FMOD_OK)
    {
        m_LastErrorText = FMOD_ErrorString(result);
        m_LastErrorCode = result;
        return SoundHandle();
    }
    return handle;
}

// There is no file behind this sound: FMOD_OPENUSER with a null name makes the kit pull samples
// from moviepcmread, which finds the clip again through the sound. The format here must match what
// InitMovie stores and what the producer queues.
SoundHandle AudioManager::CreateFMODSoundFromMovie(SampleClip* clip)
{
    SoundManager* sounds = m_SoundManager;
    if (m_FMODSystem == nullptr || sounds == nullptr || clip == nullptr)
        return SoundHandle();
    FMOD_CREATESOUNDEXINFO exinfo = {};
    exinfo.cbsize = 216;
    // A movie's length is not known, so the largest byte count stands in for it. At 44,100 bytes a
    // second (22,050 samples of 2 bytes) that is about 27 hours.
    exinfo.length = 0xFFFFFFFFu;
    exinfo.numchannels = 1;
    exinfo.defaultfrequency = 22050;
    exinfo.format = FMOD_SOUND_FORMAT_PCM16;
    exinfo.pcmreadcallback = &AudioClip::moviepcmread;
    // Counted in samples: 4,096 at 22,050 Hz are about 0.19 seconds.
    exinfo.decodebuffersize = 4096;
    const FMOD_MODE mode = kModeSkipTags | FMOD_OPENUSER | FMOD_CREATESTREAM | FMOD_SOFTWARE | FMOD_3D | FMOD_LOOP_OFF;
    SoundHandle handle;
    const FMOD_RESULT result = sounds->CreateSoundInternal(nullptr, mode, &exinfo, handle, 0, clip);
    if (!ValidateFMODResult(result, __LINE__, __FILE__, "Failed to create FMOD sound from movie"))
        return SoundHandle();
    return handle;
}

namespace
{
    // Guards the queued movie audio of every clip.
    Mutex& QueuedDataMutex()
    {
        // Made on first use, which C++ guarantees happens once even when several threads arrive
        // together. Being shared, it also makes the queues of different clips wait for each other,
        // so hold it briefly.
        static Mutex mutex;
        return mutex;
    }
}

const AudioClipLegacyData* AudioClip::LegacyDataOf(const SampleClip& clip)
{
    // Compares the exact type, which is what makes the static_cast valid.
    return clip.GetType() == TypeOf<AudioClip>() ? static_cast<const AudioClip&>(clip).m_LegacyClipData : nullptr;
}

void AudioClip::LogNonLegacyCall(const SampleClip& clip, const char* function)
{
    LUDEX_LOG_ERROR_OBJECT(clip.GetInstanceID(), "Trying to call %s on non-legacy AudioClip!", function);
}

AudioClip* AudioClip::NewLegacyClip()
{
    AudioClip* clip = static_cast<AudioClip*>(
        Object::Produce(TypeOf<AudioClip>(), TypeOf<AudioClip>(), 0, kMemBaseObject, kCreateObjectDefault));
    if (clip == nullptr)
        return nullptr;
    clip->EnsureLegacyData();
    clip->Reset();
    return clip;
}

AudioClip* AudioClip::CreateFromMovie(void* movie)
{
    AudioClip* clip = NewLegacyClip();
    // The result is not needed: InitStream cannot refuse when the stream is null, and it then
    // ignores the URL, the flags and the type.
    if (clip)
        clip->InitStream(nullptr, "", movie, false, false, 0);
    return clip;
}

// Only sets the clip up; the sound is made by the Reload that InitStream calls next. With audio
// off nothing changes, and a null movie just clears m_Movie, leaving a stream and the stored
// format alone.
void AudioClip::InitMovie(void* movie)
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr || manager->IsAudioDisabled())
        return;
    EnsureLegacyData();
    AudioClipLegacyData& legacy = *m_LegacyClipData;
    legacy.m_Movie = movie;
    if (movie == nullptr)
        return;
    legacy.m_IsLegacyStream = true;
    if (legacy.m_Stream)
        legacy.m_Stream->Release();
    // CreateSound picks the movie only while m_Stream is null, so the pointer has to be cleared
    // and not just released.
    legacy.m_Stream = nullptr;
    m_MovieSound = true;
    m_Frequency = 22050;
    m_Channels = 1;
    m_BitsPerSample = 16;
    legacy.m_SoundFormat = FMOD_SOUND_FORMAT_PCM16;
    legacy.m_AudioType = kAudioTypeRaw;
    legacy.m_LegacyStatus = 3;
    ReserveQueuedData();
}

void AudioClip::ReserveQueuedData()
{
    Mutex::AutoLock lock(QueuedDataMutex());
    // 65,536 bytes hold about 1.5 seconds of movie audio (44,100 bytes a second), so the queue
    // need not grow while it stays below that.
    m_LegacyClipData->m_QueuedData.reserve(kQueuedDataReserve);
}

// The bytes are copied, so the caller may reuse its buffer afterwards. Null data is accepted with
// a length of 0, which queues nothing and returns true.
bool AudioClip::QueueAudioData(const void* data, uint32_t length)
{
    if (m_LegacyClipData == nullptr || m_LegacyClipData->m_Movie == nullptr || (data == nullptr && length != 0))
        return false;
    Mutex::AutoLock lock(QueuedDataMutex());
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    m_LegacyClipData->m_QueuedData.insert(m_LegacyClipData->m_QueuedData.end(), bytes, bytes + length);
    return true;
}

// All or nothing: with 3,000 bytes queued a request for 4,096 returns false and takes none, while
// with 5,000 queued it copies 4,096 and leaves 904. The caller provides the buffer *data points
// to.
bool AudioClip::GetQueuedAudioData(void** data, uint32_t length)
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr || manager->IsAudioDisabled() || data == nullptr || *data == nullptr)
        return false;
    if (m_LegacyClipData == nullptr)
    {
        LogNonLegacyCall(*this, "bool AudioClip::GetQueuedAudioData(void **, unsigned int)");
        return false;
    }
    Mutex::AutoLock lock(QueuedDataMutex());
    dynamic_array<uint8_t>& queued = m_LegacyClipData->m_QueuedData;
    if (queued.size() < length)
        return false;
    memcpy(*data, queued.data(), length);
    // Moves the remaining bytes to the front, so the oldest audio is again at index 0 for the next
    // call.
    queued.erase(queued.begin(), queued.begin() + length);
    return true;
}

// Too little queued audio is reported as not ready rather than filled with silence, and what is
// queued stays for a later call.
FMOD_RESULT AudioClip::moviepcmread(FMOD_SOUND* sound, void* data, uint32_t byteLength)
{
    SampleClip* clip = ClipOfKitSound(sound);
    if (clip == nullptr || clip->GetType() != TypeOf<AudioClip>())
        return FMOD_ERR_FILE_NOTFOUND;
    AudioClip& audioClip = static_cast<AudioClip&>(*clip);
    if (audioClip.m_LegacyClipData == nullptr)
    {
        LogNonLegacyCall(audioClip, "static FMOD_RESULT AudioClip::moviepcmread(FMOD_SOUND *, void *, unsigned int)");
        return FMOD_ERR_NOTREADY;
    }
    return audioClip.GetQueuedAudioData(&data, byteLength) ? FMOD_OK : FMOD_ERR_NOTREADY;
}

AudioClip::~AudioClip()
{
    if (m_LegacyClipData)
    {
        // Gives back the reference InitStream took; this must come before the record that holds
        // the pointer is deleted.
        if (m_LegacyClipData->m_Stream)
            m_LegacyClipData->m_Stream->Release();
        LUDEX_DELETE(m_LegacyClipData, kMemAudio);
    }
}

// May be called repeatedly: an existing record is kept with its contents.
void AudioClip::EnsureLegacyData()
{
    if (m_LegacyClipData == nullptr)
        m_LegacyClipData = LUDEX_NEW(AudioClipLegacyData, kMemAudio)();
}

AudioClip* AudioClip::CreateFromStream(IWWWStream* stream, const char* url, bool streamRealtime, bool streamCompressed,
    int32_t audioType)
{
    AudioClip* clip = NewLegacyClip();
    if (clip == nullptr)
        return nullptr;
    // A refusal comes before InitStream adds its reference, so the caller's stream is left with
    // the count it had.
    if (!clip->InitStream(stream, url, nullptr, streamRealtime, streamCompressed, audioType))
    {
        DestroyObjectHighLevel(clip);
        return nullptr;
    }
    return clip;
}

// Returning true does not mean that the clip can play. The results of Reload are ignored, so a
// download that is still incomplete leaves the clip without a sound until a later Reload finds it
// complete.
bool AudioClip::InitStream(IWWWStream* stream, const char* url, void* movie, bool streamRealtime, bool streamCompressed,
    int32_t audioType)
{
    EnsureLegacyData();
    if (stream == nullptr)
    {
        InitMovie(movie);
        if (movie != nullptr)
            Reload();
        return true;
    }
    m_StreamSound = true;
    if (audioType == kAudioTypeUnknown)
        audioType = GetAudioTypeFromExtension(GetExtensionOfURL(url ? url : "").c_str());
    m_LegacyClipData->m_AudioType = audioType;
    if (audioType == kAudioTypeUnknown)
    {
        LUDEX_LOG_ERROR_OBJECT(GetInstanceID(),
            "Unable to determine the audio type from the URL (%s). Please specify the type.", url ? url : "");
        return false;
    }
    if (streamRealtime && IsTrackerType(audioType))
    {
        LUDEX_LOG_ERROR_OBJECT(GetInstanceID(),
            "Tracker files (XM/IT/MOD/S3M) cannot be streamed in realtime but must be fully downloaded before they "
            "can play.");
        return false;
    }
    // The new reference is added before the old one is dropped, so passing the stream the clip
    // already holds cannot bring its count to zero in between.
    stream->AddRef();
    if (m_LegacyClipData->m_Stream)
        m_LegacyClipData->m_Stream->Release();
    m_LegacyClipData->m_Stream = stream;
    m_LegacyClipData->m_IsLegacyStream = true;
    m_LegacyClipData->m_StreamRealtime = streamRealtime;
    m_LegacyClipData->m_StreamCompressed = streamCompressed;
    ReserveQueuedData();
    Reload();
    // With a null movie this at most clears m_Movie, so the stream stays the clip's source.
    InitMovie(movie);
    if (movie != nullptr)
        Reload();
    return true;
}

// Picks the source in a fixed order: without a record, or with one that is neither stream nor
// script sound, the clip's own resource; then the movie, if no stream is held; then the stream. An
// empty handle means "not now", as with audio off or a download still running.
SoundHandle AudioClip::CreateSound()
{
    AudioClipLegacyData* legacy = m_LegacyClipData;
    if (legacy == nullptr)
    {
        LoadFromResource();
        return m_Sound;
    }
    AudioManager* manager = GetAudioManagerPtr();
    if (!legacy->m_IsLegacyStream)
    {
        if (legacy->m_IsUserSound)
            return CreateUserSoundHandle();
        LoadFromResource();
        return m_Sound;
    }
    if (legacy->m_Stream == nullptr && legacy->m_Movie != nullptr)
        return manager && !manager->IsAudioDisabled() ? manager->CreateFMODSoundFromMovie(this) : SoundHandle();
    if (legacy->m_Stream == nullptr)
        return m_Sound;
    // A real-time stream plays while it downloads; any other waits for the whole file.
    if (!legacy->m_StreamRealtime && !legacy->m_Stream->IsDownloadComplete())
        return SoundHandle();
    if (manager == nullptr || manager->IsAudioDisabled())
        return SoundHandle();
    // m_StreamRealtime also decides how the kit opens the sound: a real-time clip is streamed, and
    // the compressed flag matters only for one that waited for its whole file.
    return manager->CreateFMODSoundFromStream(legacy->m_Stream, legacy->m_AudioType, legacy->m_SoundFormat, m_Frequency,
        m_Channels, legacy->m_StreamRealtime, legacy->m_StreamCompressed, this);
}

bool AudioClip::Reload()
{
    // Released first, because LoadFromResource fetches a sound only when the clip has none;
    // otherwise the old one would be kept.
    m_Sound.Release();
    m_Sound = CreateSound();
    if (m_Sound.IsNull())
        return false;
    // Reached only with a sound in hand, so after a failed attempt the status keeps its earlier
    // value.
    if (m_LegacyClipData)
        m_LegacyClipData->m_LegacyStatus = 0;
    return true;
}
