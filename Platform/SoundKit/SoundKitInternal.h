// What the sound kit's files share: the objects' states, the kit's memory and the helpers one file
// calls in another.
#pragma once

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sndfile.h>

#include "Platform/SoundKit/MpegFile.h"
#include "Platform/SoundKit/SoundKit.h"
#include "Platform/SoundKit/SoundKitBlocks.h"
#include "Platform/SoundKit/TrackerFile.h"
#include "Platform/SoundKit/VorbisFile.h"
#include "Platform/SoundKit/WavFile.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Threads/Mutex.h"

namespace SoundKitDetail
{
    template<typename T>
    void RemoveItem(dynamic_array<T>& array, const T& item)
    {
        for (size_t i = 0; i < array.size(); ++i)
            if (array[i] == item)
            {
                for (size_t j = i + 1; j < array.size(); ++j)
                    array[j - 1] = array[j];
                array.pop_back();
                return;
            }
    }

    inline bool IsFinite(float v)
    {
        return std::isfinite(v);
    }

    // True for null or a vector of finite values.
    inline bool IsFiniteVector(const FMOD_VECTOR* v)
    {
        return v == nullptr || (IsFinite(v->x) && IsFinite(v->y) && IsFinite(v->z));
    }

    // Writes an out parameter the caller may leave null.
    template<typename T, typename V>
    FMOD_RESULT OptionalOut(T* out, const V& value)
    {
        if (out)
            *out = value;
        return FMOD_OK;
    }

    // Writes an out parameter the caller must give.
    template<typename T, typename V>
    FMOD_RESULT RequiredOut(T* out, const V& value)
    {
        if (out == nullptr)
            return FMOD_ERR_INVALID_PARAM;
        *out = value;
        return FMOD_OK;
    }

    // Writes a list's item to an out parameter the caller must give; the index must lie in the list.
    template<typename T>
    FMOD_RESULT ItemOut(T** out, const dynamic_array<T*>& list, int32_t index)
    {
        if (out == nullptr || index < 0 || size_t(index) >= list.size())
            return FMOD_ERR_INVALID_PARAM;
        *out = list[size_t(index)];
        return FMOD_OK;
    }

    // Stores a finite level, negative ones as zero.
    inline FMOD_RESULT SetLevel(float& level, float value)
    {
        if (!IsFinite(value))
            return FMOD_ERR_INVALID_FLOAT;
        level = value < 0.0f ? 0.0f : value;
        return FMOD_OK;
    }

    // Stores a finite value of [low, high].
    inline FMOD_RESULT SetInRange(float& field, float value, float low, float high)
    {
        if (!IsFinite(value))
            return FMOD_ERR_INVALID_FLOAT;
        if (value < low || value > high)
            return FMOD_ERR_INVALID_PARAM;
        field = value;
        return FMOD_OK;
    }

    constexpr int kMaxBlock = 1024;
    // The depth of group tree that is mixed, and the most sibling groups mixed in one batch
    // (SoundKitMixer.cpp). The mix's scratch holds three blocks a depth and one a batched group.
    constexpr int kMixDepths = 8;
    constexpr size_t kMaxBatch = 8;
    constexpr size_t kScratchBlocks = size_t(kMixDepths) * 3 + kMaxBatch;

    // The memory callbacks installed by Memory_Initialize, for the types in `types`.
    struct KitMemoryCallbacks
    {
        FMOD_MEMORY_ALLOCCALLBACK alloc = nullptr;
        FMOD_MEMORY_REALLOCCALLBACK realloc = nullptr;
        FMOD_MEMORY_FREECALLBACK free = nullptr;
        FMOD_MEMORY_TYPE types = 0;
    };
    inline KitMemoryCallbacks g_KitMemory;
    inline std::atomic<int32_t> g_KitSystems{0};

    // A growable block of kit memory of one memory type: through the installed memory callbacks
    // when they serve the type, else the engine allocator under the label. Growing keeps the data.
    template<typename T>
    class KitBuffer
    {
    public:
        KitBuffer(FMOD_MEMORY_TYPE type, MemLabelId label) : m_Type(type), m_Label(label) {}
        ~KitBuffer() { Release(); }
        KitBuffer(const KitBuffer&) = delete;
        KitBuffer& operator=(const KitBuffer&) = delete;

        T* data() { return m_Data; }
        const T* data() const { return m_Data; }
        size_t size() const { return m_Size; }
        void clear() { m_Size = 0; }
        void shrink_to_fit()
        {
            if (m_Size == 0)
                Release();
        }
        // False (and empty) when the memory cannot be had.
        bool resize_uninitialized(size_t count)
        {
            if (count > m_Capacity && !Grow(count))
            {
                Release();
                return false;
            }
            m_Size = count;
            return true;
        }
        bool assign(const T* begin, const T* end)
        {
            const size_t count = size_t(end - begin);
            if (!resize_uninitialized(count))
                return false;
            if (count)
                memmove(m_Data, begin, count * sizeof(T));
            return true;
        }

    private:
        bool Grow(size_t count)
        {
            const uint64_t bytes = uint64_t(count) * sizeof(T);
            if (bytes > 0xFFFFFFFFull)
                return false;
            const KitMemoryCallbacks callbacks = g_KitMemory;
            const bool viaCallbacks = callbacks.alloc && (callbacks.types & m_Type) != 0;
            void* grown = nullptr;
            if (viaCallbacks && m_Data && m_Free == callbacks.free && callbacks.realloc)
                grown = callbacks.realloc(m_Data, uint32_t(bytes), m_Type);
            else
            {
                grown = viaCallbacks ? callbacks.alloc(uint32_t(bytes), m_Type) : LUDEX_MALLOC_NULL(m_Label, bytes);
                if (grown && m_Data && m_Size)
                    memcpy(grown, m_Data, m_Size * sizeof(T));
                if (grown)
                    Release();
            }
            if (grown == nullptr)
                return false;
            m_Data = static_cast<T*>(grown);
            m_Capacity = count;
            m_Free = viaCallbacks ? callbacks.free : nullptr;
            return true;
        }
        void Release()
        {
            if (m_Data)
            {
                if (m_Free)
                    m_Free(m_Data, m_Type);
                else
                    LUDEX_FREE(m_Label, m_Data);
            }
            m_Data = nullptr;
            m_Size = m_Capacity = 0;
            m_Free = nullptr;
        }

        T* m_Data = nullptr;
        size_t m_Size = 0;
        size_t m_Capacity = 0;
        FMOD_MEMORY_FREECALLBACK m_Free = nullptr;  // how m_Data goes (null: the engine allocator)
        FMOD_MEMORY_TYPE m_Type;
        MemLabelId m_Label;
    };

    // The system's reverb: four damped combs and two all-passes a side over the channels' room sends.
    struct KitReverb
    {
        static constexpr int kCombs = 4;
        static constexpr int kAllPasses = 2;
        static constexpr int kLines = (kCombs + kAllPasses) * 2;

        FMOD_REVERB_PROPERTIES props = {-10000, 1.49f};
        dynamic_array<float> lines{kMemFMODOther};  // every delay line, one after the other
        uint32_t length[kLines] = {};
        uint32_t start[kLines] = {};
        uint32_t index[kLines] = {};
        float feedback[kCombs * 2] = {};
        float damped[kCombs * 2] = {};
        dynamic_array<float> in{kMemFMODOther};  // the sends of the block being mixed
        dynamic_array<float> out{kMemFMODOther};
        bool processed = false;  // out holds this block's reverb
    };

    // Listener 0: where it is and which way it faces (left-handed: right = up x forward).
    struct KitListener
    {
        FMOD_VECTOR pos = {0, 0, 0};
        FMOD_VECTOR forward = {0, 0, 1};
        FMOD_VECTOR up = {0, 1, 0};
    };
}

namespace FMOD
{
    struct Sound::Impl
    {
        System* system = nullptr;
        Sound* parent = nullptr;
        dynamic_array<Sound*> subsounds{kMemFMODOther};
        FMOD_MODE mode = 0;
        std::atomic<int32_t> openState{FMOD_OPENSTATE_READY};
        WavClip clip;
        SoundKitDetail::KitBuffer<float> mix{FMOD_MEMORY_SAMPLEDATA,
            kMemFMODSample};  // the samples as floats, refreshed on unlock
        uint32_t loopStart = 0;
        uint32_t loopEnd = 0;  // inclusive
        void* userData = nullptr;
        // A sound opened in the background keeps its source until update() decodes it.
        SoundKitDetail::KitBuffer<uint8_t> pendingBytes{FMOD_MEMORY_STREAM_FILE, kMemFMODStreamFile};
        int32_t playing = 0;
        // A user sound filled by its read callback: frames read so far (all of a sample).
        FMOD_SOUND_PCMREADCALLBACK pcmRead = nullptr;
        FMOD_SOUND_PCMSETPOSCALLBACK pcmSetPos = nullptr;
        uint32_t framesRead = 0;
        bool streamStarted = false;
        // A stream read while it plays (SoundKitStream.cpp): its frames arrive as a channel reaches
        // them; readEnded once no more will come.
        bool progressive = false;
        bool readEnded = false;
        // An endless user stream holds a window of its frames: frame 0 of the window is windowStart.
        bool endless = false;
        uint64_t windowStart = 0;
        // A file stream's open file and the bytes of its sample data read so far.
        void* file = nullptr;
        FMOD_FILE_READCALLBACK fileRead = nullptr;
        FMOD_FILE_CLOSECALLBACK fileClose = nullptr;
        void* fileUserData = nullptr;
        uint32_t fileBytesRead = 0;
        // What the data is (FMOD_SOUND_TYPE), the type a sound opened in the background was
        // suggested, and whether its samples count as compressed (Ogg Vorbis or MPEG audio not decoded at load).
        int32_t type = FMOD_SOUND_TYPE_WAV;
        int32_t pendingType = FMOD_SOUND_TYPE_UNKNOWN;
        bool compressed = false;
        // An Ogg Vorbis or MPEG audio file stream's decoder, fed the file's bytes as they are read.
        VorbisDecoder* vorbis = nullptr;
        MpegDecoder* mpeg = nullptr;
    };

    struct Channel::Impl
    {
        System* system = nullptr;
        bool inUse = false;
        bool ended = false;
        uint64_t freedAt = 0;
        Sound* sound = nullptr;
        double position = 0.0;
        // Negative: backwards.
        float frequency = 0.0f;
        // Set once the channel moved backwards, so that its start is taken from the end only once.
        bool movedBackwards = false;
        float volume = 1.0f;
        // The last volumes setVolume was given (a ring) and how many it was given in all.
        float volumesSet[4] = {};
        int32_t volumesSetCount = 0;
        float pan = 0.0f;
        bool paused = false;
        bool mute = false;
        int32_t priority = 128;
        FMOD_MODE mode = 0;
        uint32_t delayHi[FMOD_DELAYTYPE_MAX] = {};
        uint32_t delayLo[FMOD_DELAYTYPE_MAX] = {};
        FMOD_REVERB_CHANNELPROPERTIES reverb = {};
        ChannelGroup* group = nullptr;
        FMOD_CHANNEL_CALLBACK callback = nullptr;
        void* userData = nullptr;
        FMOD_VECTOR pos = {0, 0, 0};
        FMOD_VECTOR vel = {0, 0, 0};
        float minDistance = 1.0f;
        float maxDistance = 10000.0f;
        float spread = 0.0f;
        float panLevel = 1.0f;
        dynamic_array<DSP*> dsps{kMemFMODOther};
        // A channel started by playDSP plays what this DSP's read writes, at the output rate.
        DSP* dspSource = nullptr;
    };

    struct ChannelGroup::Impl
    {
        System* system = nullptr;
        core::string name;
        float volume = 1.0f;
        float audibility = 1.0f;
        float pitch = 1.0f;
        bool mute = false;
        ChannelGroup* parent = nullptr;
        dynamic_array<ChannelGroup*> groups{kMemFMODOther};
        dynamic_array<Channel*> channels{kMemFMODOther};
        dynamic_array<DSP*> dsps{kMemFMODOther};
        DSP* head = nullptr;
        DSP* mix = nullptr;  // below the group's effects: what its channels and groups mix into
    };

    struct DSP::Impl
    {
        System* system = nullptr;
        FMOD_DSP_TYPE type = FMOD_DSP_TYPE_UNKNOWN;
        FMOD_DSP_DESCRIPTION description = {};
        FMOD_DSP_STATE state = {};
        bool active = true;
        bool bypass = false;
        float parameters[16] = {};
        // The built-in filters' memory, one value a side.
        float filterMemory[2] = {};
        dynamic_array<DSPConnection*> inputs{kMemFMODOther};
        dynamic_array<DSPConnection*> outputs{kMemFMODOther};
        void* userData = nullptr;
        // The channel or group whose chain runs this DSP, if any.
        void* attachedTo = nullptr;
    };

    struct System::Impl
    {
        System* self = nullptr;
        bool initialised = false;
        FMOD_OUTPUTTYPE output = FMOD_OUTPUTTYPE_AUTODETECT;
        core::string outputFile;
        int32_t driver = 0;
        uint32_t driverGeneration = 0;
        FMOD_SPEAKERMODE speakerMode = FMOD_SPEAKERMODE_STEREO;
        int32_t softwareChannels = 64;
        FMOD_SYSTEM_CALLBACK callback = nullptr;
        FMOD_3D_ROLLOFFCALLBACK rolloff = nullptr;
        float dopplerScale = 1.0f;
        float distanceFactor = 1.0f;
        float rolloffScale = 1.0f;
        int32_t sampleRate = 48000;
        int32_t outputChannels = 2;
        uint32_t bufferLength = SoundKitDetail::kMaxBlock;
        int32_t numBuffers = 4;
        uint32_t updateFrames = 0;
        uint64_t dspClock = 0;
        uint64_t freeCounter = 0;
        dynamic_array<Channel*> channels{kMemFMODOther};
        // The channels and their states, made once per init: one block each instead of two
        // allocations per channel (hundreds of channels per init).
        dynamic_array<Channel> channelBlock{kMemFMODOther};
        dynamic_array<Channel::Impl> channelImplBlock{kMemFMODOther};
        ChannelGroup* master = nullptr;
        dynamic_array<ChannelGroup*> groups{kMemFMODOther};
        dynamic_array<DSP*> dsps{kMemFMODOther};
        Mutex soundsMutex;
        dynamic_array<Sound*> sounds{kMemFMODOther};
        dynamic_array<Sound*> opening{kMemFMODOther};
        std::atomic<bool> openingQueued{false};
        bool channelEnded = false;  // a mix ended a channel that update() has not ended yet
        // The last mix found the group tree silent and nothing that can make it sound (a channel
        // given a source, unpaused or moved, a group moved or given an effect) happened since.
        bool knownSilent = false;
        SoundKitDetail::KitListener listener;
        SoundKitDetail::KitReverb reverb;
        // The kit's own units (SoundKitReverb.cpp): the output unit, the reverb and the master's mix.
        DSP* outputUnit = nullptr;
        DSP* reverbUnit = nullptr;
        DSP* masterMix = nullptr;
        FMOD_FILE_OPENCALLBACK fileOpen = nullptr;
        FMOD_FILE_CLOSECALLBACK fileClose = nullptr;
        FMOD_FILE_READCALLBACK fileRead = nullptr;
        FMOD_FILE_SEEKCALLBACK fileSeek = nullptr;
        // Registered output plug-ins (handle kOutputHandleBase + index) and the recorders running them.
        dynamic_array<const FMOD_OUTPUT_DESCRIPTION*> outputs{kMemFMODOther};
        dynamic_array<OutputRecorder*> recorders{kMemFMODOther};
        SNDFILE* wav = nullptr;
        dynamic_array<float> block{kMemFMODOther};
        dynamic_array<float> scratch{kMemFMODOther};
        // What went into a chain's DSP that another takes a dry path around (SoundKitMixer.cpp).
        dynamic_array<float> dryPath{kMemFMODOther};
    };
}

namespace SoundKitDetail
{
    // Sounds (SoundKitSound.cpp).
    void FinishOpen(FMOD::Sound* sound, FMOD_RESULT result);
    void ReadUserFrames(FMOD::Sound* sound, uint32_t upTo);
    FMOD_RESULT ReadFileRange(const FMOD::System::Impl& sys, const FMOD_CREATESOUNDEXINFO* exinfo, const char* path,
        uint32_t offset, uint32_t length, KitBuffer<uint8_t>& out);
    // Decodes a sound's bytes by the suggested type (0: the data's own) into its clip; records its
    // type and whether it counts as compressed.
    FMOD_RESULT DecodeSoundData(FMOD::Sound::Impl& s, const uint8_t* data, size_t size, int32_t suggestedType);
    FMOD::Sound* NewSound(FMOD::System* system, FMOD_MODE mode);
    void DeleteSound(FMOD::Sound* sound);

    // Streams (SoundKitStream.cpp). A WAV or Ogg Vorbis file stream read through the sound's own
    // file callbacks.
    FMOD_RESULT CreateFileStream(FMOD::System* system, const char* name, FMOD_MODE mode,
        const FMOD_CREATESOUNDEXINFO& exinfo, FMOD::Sound** sound);
    // A user stream of unknown length (0xFFFFFFFF bytes) read through a window; false without memory.
    bool MakeEndlessStream(FMOD::Sound* sound, uint32_t frameBytes);
    void CloseStreamFile(FMOD::Sound::Impl& s);
    // Reads what a channel's block reaches (reach: a frame position); the frames the sound holds.
    uint32_t ReadStreamForBlock(FMOD::Channel::Impl& ch, double reach);

    // Channels (SoundKitChannel.cpp).
    void EndChannel(FMOD::Channel* c);
    // The state a DSP's callbacks get, pointed at the DSP and its description's user data.
    FMOD_DSP_STATE* DSPState(FMOD::DSP* dsp);

    // Something in the group tree may sound again: the next mix checks the tree.
    inline void MixMaySound(FMOD::System* system)
    {
        system->m_Impl->knownSilent = false;
    }

    // Groups (SoundKitChannelGroup.cpp).
    FMOD::ChannelGroup* NewGroup(FMOD::System* system, const char* name);

    // DSP connections (SoundKitDSP.cpp): a group's added DSP goes below its head; removing it joins
    // what it sat between.
    void ConnectBelowHead(FMOD::DSP* head, FMOD::DSP* dsp);
    void SpliceOut(FMOD::DSP* dsp);

    // Output plug-ins (SoundKitOutput.cpp).
    constexpr uint32_t kOutputHandleBase = 0x100;
    void ReleaseRecorders(FMOD::System::Impl& sys);

    // Mixing (SoundKitMixer.cpp). post: the gain the group's output gets after it leaves `out`.
    void MixGroup(FMOD::System::Impl& sys, FMOD::ChannelGroup* group, float* out, uint32_t frames, float pitch,
        float gain, float post, int depth);

    // The reverb (SoundKitReverb.cpp).
    void CreateKitUnits(FMOD::System* system);
    void ReleaseKitUnits(FMOD::System::Impl& sys);
    bool IsKitUnit(const FMOD::System::Impl& sys, const FMOD::DSP* dsp);
    inline bool ReverbOn(const FMOD::System::Impl& sys)
    {
        return sys.reverb.props.Room > -10000 && !sys.reverb.lines.empty();
    }
    // The gain a channel's room level sends with (0 when the reverb is off).
    float ReverbSend(const FMOD::System::Impl& sys, int32_t room);
    void BeginReverbBlock(FMOD::System::Impl& sys, uint32_t frames);
    inline void SendToReverb(FMOD::System::Impl& sys, const float* samples, uint32_t frames, float gain)
    {
        AddScaled(sys.reverb.in.data(), samples, size_t(frames) * 2, gain);
    }
    // Adds the block's reverb to `target` when the reverb is connected into `point`, at that
    // connection's mix times gain.
    void AddReverb(FMOD::System::Impl& sys, const FMOD::DSP* point, float* target, uint32_t frames, float gain);
    bool GroupIsSilent(const FMOD::ChannelGroup* group, int depth);
}
