/*
 * Mixes sounds in software behind the FMOD classes. System::init makes a fixed set of channels and
 * the scratch memory, createSound decodes a sound whole or queues it for update(), and playSound
 * or playDSP gives a free channel its source. MixOutput then walks the group tree from the master,
 * adds every audible channel into a stereo block and advances the DSP clock. The mix only marks a
 * finished channel as ended; update() reports and frees it, so clients have to keep calling
 * update(). Sounds, groups and effects belong to their System and are deleted by its close().
 */
#include "Platform/SoundKit/SoundKit.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sndfile.h>

#include "Platform/SoundKit/WavFile.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Threads/Mutex.h"

namespace
{
    // The texts are string literals, so callers may keep the pointer and must not free it.
    const char* ErrorText(FMOD_RESULT r)
    {
        switch (r)
        {
            case FMOD_OK: return "No errors.";
            case FMOD_ERR_CHANNEL_ALLOC: return "Every channel of the system is in use.";
            case FMOD_ERR_FILE_BAD: return "The sound data is empty, cut short or damaged.";
            case FMOD_ERR_FILE_COULDNOTSEEK: return "The sound's position could not be moved.";
            case FMOD_ERR_FILE_EOF: return "The end of the sound's data was reached.";
            case FMOD_ERR_INITIALIZED: return "The call must come before a system exists.";
            case FMOD_ERR_INVALID_ADDRESS: return "A null file handle was passed.";
            case FMOD_ERR_FILE_NOTFOUND: return "The sound file could not be opened.";
            case FMOD_ERR_FORMAT: return "The sound data is not in a format this system plays.";
            case FMOD_ERR_INVALID_HANDLE: return "The object is no longer valid.";
            case FMOD_ERR_INVALID_FLOAT: return "A value passed was not a finite number.";
            case FMOD_ERR_INVALID_PARAM: return "A parameter passed was invalid.";
            case FMOD_ERR_MEMORY: return "Not enough memory.";
            case FMOD_ERR_NOTREADY: return "The sound is not ready yet.";
            case FMOD_ERR_OUTPUT_INIT: return "The output could not be opened.";
            case FMOD_ERR_UNSUPPORTED: return "The operation is not supported for this object.";
            default: return "Unspecified error.";
        }
    }

    template<typename T>
    void RemoveItem(dynamic_array<T>& array, const T& item)
    {
        // Removes the first match only and keeps the order of the others: taking A from A, B, C
        // leaves B, C. An item that is not there is no error, which DSP::remove relies on when it
        // sweeps every chain.
        for (size_t i = 0; i < array.size(); ++i)
            if (array[i] == item)
            {
                for (size_t j = i + 1; j < array.size(); ++j)
                    array[j - 1] = array[j];
                array.pop_back();
                return;
            }
    }

    bool IsFinite(float v)
    {
        return std::isfinite(v);
    }

    constexpr float kPi = 3.14159265358979f;
    // Upper bound of frames in one mixed block. System::init sizes the block and scratch buffers
    // by it and setDSPBufferSize refuses more, which keeps the mixing loops inside them.
    constexpr int kMaxBlock = 1024;
}

// Kit-internal types that the FMOD implementation structs hold.
namespace SoundKitDetail
{
    // The memory callbacks installed by Memory_Initialize, for the types in `types`.
    struct KitMemoryCallbacks
    {
        FMOD_MEMORY_ALLOCCALLBACK alloc = nullptr;
        FMOD_MEMORY_REALLOCCALLBACK realloc = nullptr;
        FMOD_MEMORY_FREECALLBACK free = nullptr;
        FMOD_MEMORY_TYPE types = 0;
    };
    // Written only by Memory_Initialize while no System exists; every KitBuffer reads it when it
    // grows.
    static KitMemoryCallbacks g_KitMemory;
    // Systems created and not yet released.
    static std::atomic<int32_t> g_KitSystems{0};

    // A growable block of kit memory of one memory type: through the installed memory callbacks
    // when they serve the type, else the engine allocator under the label. Growing keeps the data.
    template<typename T>
    class KitBuffer
    {
    public:
        KitBuffer(FMOD_MEMORY_TYPE type, MemLabelId label) : m_Type(type), m_Label(label) {}
        ~KitBuffer() { Release(); }
        // The buffer owns a raw block, so a copy would free it twice.
        KitBuffer(const KitBuffer&) = delete;
        KitBuffer& operator=(const KitBuffer&) = delete;

        T* data() { return m_Data; }
        const T* data() const { return m_Data; }
        size_t size() const { return m_Size; }
        // Keeps the block for reuse. Giving the memory back takes clear() followed by
        // shrink_to_fit(), which does nothing while there is data.
        void clear() { m_Size = 0; }
        void shrink_to_fit()
        {
            if (m_Size == 0)
                Release();
        }
        // False (and empty) when the memory cannot be had.
        bool resize_uninitialized(size_t count)
        {
            // Memory is requested only beyond the capacity, so making a buffer smaller cannot
            // fail. New elements hold whatever was in the block; the caller has to fill them.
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
            // Computed in 64 bits because the callbacks take a 32-bit size: 0x40000000 floats
            // would be 4 GiB, which wraps to 0 in 32 bits, and is refused here.
            const uint64_t bytes = uint64_t(count) * sizeof(T);
            if (bytes > 0xFFFFFFFFull)
                return false;
            const KitMemoryCallbacks callbacks = g_KitMemory;
            const bool viaCallbacks = callbacks.alloc && (callbacks.types & m_Type) != 0;
            void* grown = nullptr;
            // realloc may only see a block that came from the same set of callbacks. A block from
            // the engine allocator, or no block at all, takes the allocate-and-copy path.
            if (viaCallbacks && m_Data && m_Free == callbacks.free && callbacks.realloc)
                grown = callbacks.realloc(m_Data, uint32_t(bytes), m_Type);
            else
            {
                grown = viaCallbacks ? callbacks.alloc(uint32_t(bytes), m_Type) : LUDEX_MALLOC_NULL(m_Label, bytes);
                // Only the elements in use are copied, not the whole capacity.
                if (grown && m_Data && m_Size)
                    memcpy(grown, m_Data, m_Size * sizeof(T));
                // The old block goes only after its data has been copied. When the allocation
                // fails it stays, and resize_uninitialized then releases it. Release also zeroes
                // the size, which the caller sets again after growing.
                if (grown)
                    Release();
            }
            if (grown == nullptr)
                return false;
            m_Data = static_cast<T*>(grown);
            m_Capacity = count;
            // The way to free is remembered per block, so the block goes back where it came from
            // whatever g_KitMemory holds by then.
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

    // Listener 0: where it is and which way it faces (left-handed: right = up x forward).
    struct KitListener
    {
        FMOD_VECTOR pos = {0, 0, 0};
        FMOD_VECTOR forward = {0, 0, 1};
        FMOD_VECTOR up = {0, 1, 0};
    };
}

const char* FMOD_ErrorString(FMOD_RESULT result)
{
    // Guards against integers cast to the enum. Results inside the range that have no text of
    // their own still get the default text.
    if (result < 0 || result >= FMOD_RESULT_COUNT)
        return "Unknown error.";
    return ErrorText(result);
}

namespace FMOD
{
    struct Sound::Impl
    {
        System* system = nullptr;
        // Set for a subsound only. The parent owns it, deletes it and answers for its open state.
        Sound* parent = nullptr;
        dynamic_array<Sound*> subsounds{kMemFMODOther};
        FMOD_MODE mode = 0;
        // Stored with release order after the clip and mix are filled, and loaded with acquire
        // order before they are used, so whoever sees READY also sees the samples.
        std::atomic<int32_t> openState{FMOD_OPENSTATE_READY};
        // The samples in their source format. lock() hands out pointers into them, while the mixer
        // reads the float copy below.
        WavClip clip;
        SoundKitDetail::KitBuffer<float> mix{FMOD_MEMORY_SAMPLEDATA,
            kMemFMODSample};  // the samples as floats, refreshed on unlock
        uint32_t loopStart = 0;
        uint32_t loopEnd = 0;  // inclusive
        void* userData = nullptr;
        // A sound opened in the background keeps its source until update() decodes it.
        SoundKitDetail::KitBuffer<uint8_t> pendingBytes{FMOD_MEMORY_STREAM_FILE, kMemFMODStreamFile};
        // Number of channels that have this sound as their source: playSound adds one,
        // DetachChannel takes it away.
        int32_t playing = 0;
        // A user sound filled by its read callback: frames read so far (all of a sample).
        FMOD_SOUND_PCMREADCALLBACK pcmRead = nullptr;
        FMOD_SOUND_PCMSETPOSCALLBACK pcmSetPos = nullptr;
        // Frames below this are valid in both the clip and the mix. playSound sets it back to 0
        // for a stream.
        uint32_t framesRead = 0;
        bool streamStarted = false;
    };

    struct Channel::Impl
    {
        System* system = nullptr;
        // True from TakeChannel until EndChannel. A channel pointer whose slot is not in use
        // answers FMOD_ERR_INVALID_HANDLE.
        bool inUse = false;
        // Set by the mix when the source has run out or the end delay has passed. The slot stays
        // in use until update() ends it.
        bool ended = false;
        // Value of the system's freeCounter when the slot was last freed, 0 if it never was.
        uint64_t freedAt = 0;
        Sound* sound = nullptr;
        // In source frames, with the fraction between two frames that resampling needs.
        double position = 0.0;
        float frequency = 0.0f;
        float volume = 1.0f;
        float pan = 0.0f;
        bool paused = false;
        bool mute = false;
        int32_t priority = 128;
        FMOD_MODE mode = 0;
        // High and low halves of 64-bit DSP clock times, one pair per delay type. Zero means no
        // delay.
        uint32_t delayHi[FMOD_DELAYTYPE_MAX] = {};
        uint32_t delayLo[FMOD_DELAYTYPE_MAX] = {};
        FMOD_REVERB_CHANNELPROPERTIES reverb = {};
        // Kept in step with the group's channels list: a channel in use is on exactly the list of
        // this group.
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
        // A second gain beside the volume; the mix multiplies the two.
        float audibility = 1.0f;
        float pitch = 1.0f;
        bool mute = false;
        // Null for the master group, and for a new group until addGroup has placed it.
        ChannelGroup* parent = nullptr;
        dynamic_array<ChannelGroup*> groups{kMemFMODOther};
        dynamic_array<Channel*> channels{kMemFMODOther};
        dynamic_array<DSP*> dsps{kMemFMODOther};
        DSP* head = nullptr;
    };

    struct DSP::Impl
    {
        System* system = nullptr;
        FMOD_DSP_TYPE type = FMOD_DSP_TYPE_UNKNOWN;
        // For effects created by type this stays empty, and without a read function the mix passes
        // over them.
        FMOD_DSP_DESCRIPTION description = {};
        FMOD_DSP_STATE state = {};
        bool active = true;
        bool bypass = false;
        float parameters[16] = {};
        // Each connection is on the inputs of one DSP and the outputs of another. Both lists hold
        // the same object, so it must be deleted once and leave both.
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
        // Generation of the driver table this system last saw; update() reports a device change
        // when the table has moved on.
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
        uint32_t bufferLength = kMaxBlock;
        int32_t numBuffers = 4;
        // Frames that update() mixes and discards by itself; 0 leaves the mixing to MixOutput
        // calls.
        uint32_t updateFrames = 0;
        // Output frames mixed since creation. Start and end delays are compared with it.
        uint64_t dspClock = 0;
        uint64_t freeCounter = 0;
        // Pointers into channelBlock, which must not be resized while they or any client's handle
        // are in use.
        dynamic_array<Channel*> channels{kMemFMODOther};
        // The channels and their states, made once per init: one block each instead of two
        // allocations per channel (hundreds of channels per init).
        dynamic_array<Channel> channelBlock{kMemFMODOther};
        dynamic_array<Channel::Impl> channelImplBlock{kMemFMODOther};
        ChannelGroup* master = nullptr;
        dynamic_array<ChannelGroup*> groups{kMemFMODOther};
        dynamic_array<DSP*> dsps{kMemFMODOther};
        // Guards sounds and opening. The channel, group and DSP lists have no lock.
        Mutex soundsMutex;
        dynamic_array<Sound*> sounds{kMemFMODOther};
        dynamic_array<Sound*> opening{kMemFMODOther};
        // Lets update() skip the mutex on the usual call when nothing is waiting to be decoded.
        std::atomic<bool> openingQueued{false};
        bool channelEnded = false;  // a mix ended a channel that update() has not ended yet
        // The last mix found the group tree silent and nothing that can make it sound (a channel
        // given a source, unpaused or moved, a group moved or given an effect) happened since.
        bool knownSilent = false;
        SoundKitDetail::KitListener listener;
        FMOD_FILE_OPENCALLBACK fileOpen = nullptr;
        FMOD_FILE_CLOSECALLBACK fileClose = nullptr;
        FMOD_FILE_READCALLBACK fileRead = nullptr;
        FMOD_FILE_SEEKCALLBACK fileSeek = nullptr;
        SNDFILE* wav = nullptr;
        // One mixed stereo block: kMaxBlock frames of two floats.
        dynamic_array<float> block{kMemFMODOther};
        // Three stereo blocks for each of the eight group depths, handed out by MixGroup.
        dynamic_array<float> scratch{kMemFMODOther};
    };
}

using namespace FMOD;
using namespace SoundKitDetail;

namespace
{
    struct KitDriver
    {
        core::string name;
        SoundKitDriver record;
    };

    const SoundKitDriver kDefaultDriver = {"Default Output", {1, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}}, 48000,
        FMOD_SPEAKERMODE_STEREO, 0, 0, false};

    struct KitDriverTable
    {
        dynamic_array<KitDriver> drivers{kMemFMODOther};
        uint32_t generation = 0;

        KitDriverTable() { Set(&kDefaultDriver, 1); }
        void Set(const SoundKitDriver* list, int32_t count)
        {
            // The list is replaced, not added to, so driver indices from before may now name
            // another device or none.
            drivers.clear();
            for (int32_t i = 0; i < count; ++i)
            {
                KitDriver d;
                d.name = list[i].name ? list[i].name : "";
                d.record = list[i];
                // The name now lives in d.name. The caller's pointer is dropped so that the table
                // never depends on the caller's string.
                d.record.name = nullptr;
                drivers.push_back(d);
            }
            // The constructor's own Set makes the first generation 1, so a System, which starts at
            // 0, sees a change in its first update(). setCallback takes over the current value, so
            // a callback hears only of later changes.
            ++generation;
        }
    };

    KitDriverTable& Drivers()
    {
        // Built on first use and shared by all systems, so SoundKit_SetDrivers works before any
        // System exists.
        static KitDriverTable table;
        return table;
    }

    const KitDriver* DriverAt(int32_t index)
    {
        KitDriverTable& t = Drivers();
        return index >= 0 && size_t(index) < t.drivers.size() ? &t.drivers[size_t(index)] : nullptr;
    }

    // The device a system's settings are checked against; null for the no-sound and file outputs.
    const KitDriver* SelectedDevice(const System::Impl& s)
    {
        return s.output == FMOD_OUTPUTTYPE_AUTODETECT ? DriverAt(s.driver) : nullptr;
    }
    // Last step of opening a sound: makes the float copy for the mixer, sets the loop to the whole
    // sound and publishes the state. The state is stored last, because other code touches the
    // samples once it reads READY.
    void FinishOpen(Sound* sound, FMOD_RESULT result)
    {
        Sound::Impl& s = *sound->m_Impl;
        if (result != FMOD_OK)
        {
            s.openState.store(FMOD_OPENSTATE_ERROR, std::memory_order_release);
            return;
        }
        // One float per sample: 1000 stereo frames need 2000.
        if (!s.mix.resize_uninitialized(size_t(s.clip.frames) * s.clip.channels))
        {
            s.openState.store(FMOD_OPENSTATE_ERROR, std::memory_order_release);
            return;
        }
        WavSamplesToFloat(s.clip.format, s.clip.samples.data(), s.mix.size(), s.mix.data());
        s.loopStart = 0;
        // The end is inclusive, so a sound of 1000 frames loops from 0 to 999. The empty sound is
        // singled out because 0 - 1 would wrap.
        s.loopEnd = s.clip.frames > 0 ? s.clip.frames - 1 : 0;
        s.openState.store(FMOD_OPENSTATE_READY, std::memory_order_release);
    }

    // Reads a user sound's frames [framesRead, upTo) through its read callback, in blocks of at
    // most 16 KiB; a failed read leaves the rest silent and ends the reading.
    void ReadUserFrames(Sound* sound, uint32_t upTo)
    {
        Sound::Impl& s = *sound->m_Impl;
        const uint32_t frameBytes = uint32_t(s.clip.channels) * uint32_t(s.clip.bits / 8);
        if (s.pcmRead == nullptr || frameBytes == 0)
            return;
        upTo = upTo < s.clip.frames ? upTo : s.clip.frames;
        // For 16-bit stereo a frame has 4 bytes, which gives blocks of 4096 frames. The minimum of
        // one frame keeps the loop below moving.
        const uint32_t blockFrames = (16384u / frameBytes) > 0 ? 16384u / frameBytes : 1u;
        while (s.framesRead < upTo)
        {
            const uint32_t n = upTo - s.framesRead < blockFrames ? upTo - s.framesRead : blockFrames;
            uint8_t* bytes = s.clip.samples.data() + size_t(s.framesRead) * frameBytes;
            if (s.pcmRead(reinterpret_cast<FMOD_SOUND*>(sound), bytes, n * frameBytes) != FMOD_OK)
            {
                // Counting all frames as read stops further callbacks. The clip was zeroed when it
                // was created.
                s.framesRead = s.clip.frames;
                return;
            }
            const size_t values = size_t(n) * uint32_t(s.clip.channels);
            // The callback filled the clip in the sound's own format; the same frames are
            // converted here into the mix, which is what the channels play.
            WavSamplesToFloat(s.clip.format, bytes, values, s.mix.data() + size_t(s.framesRead) * s.clip.channels);
            s.framesRead += n;
        }
    }

    // Reads a file range (length 0: to the end) through the system's file callbacks, or directly.
    FMOD_RESULT ReadFileRange(const System::Impl& sys, const char* path, uint32_t offset, uint32_t length,
        KitBuffer<uint8_t>& out)
    {
        // setFileSystem accepts all four callbacks or none, so testing one stands for the others.
        if (sys.fileOpen)
        {
            uint32_t size = 0;
            void* handle = nullptr;
            void* userData = nullptr;
            const FMOD_RESULT opened = sys.fileOpen(path, 0, &size, &handle, &userData);
            if (opened != FMOD_OK)
                return opened;
            if (length == 0)
                length = size > offset ? size - offset : 0;
            FMOD_RESULT result = FMOD_OK;
            // Checked before any memory is requested. The sums are done in 64 bits so that a large
            // offset plus length cannot wrap and pass.
            if (uint64_t(length) > kWavMaxSampleBytes + (1u << 20) || uint64_t(offset) + length > size)
                result = FMOD_ERR_FILE_BAD;
            else if (!out.resize_uninitialized(length))
                result = FMOD_ERR_MEMORY;
            else if (sys.fileSeek(handle, offset, userData) != FMOD_OK)
                result = FMOD_ERR_FILE_BAD;
            else
            {
                uint32_t done = 0;
                while (done < length && result == FMOD_OK)
                {
                    uint32_t got = 0;
                    const FMOD_RESULT r = sys.fileRead(handle, out.data() + done, length - done, &got, userData);
                    // A callback that claims more bytes than it was asked for must not push done
                    // past the buffer.
                    got = got < length - done ? got : length - done;
                    done += got;
                    // Short reads are fine and the loop asks for the rest. An end of file counts
                    // as an error only while bytes are missing, and a read of 0 bytes does too,
                    // since the loop would otherwise never end.
                    if ((r != FMOD_OK && r != FMOD_ERR_FILE_EOF) ||
                        (done < length && (r == FMOD_ERR_FILE_EOF || got == 0)))
                        result = FMOD_ERR_FILE_BAD;
                }
            }
            // Reached after every successful open, so a handle is closed on the error paths too.
            sys.fileClose(handle, userData);
            return result;
        }
        FILE* f = fopen(path, "rb");
        if (f == nullptr)
            return FMOD_ERR_FILE_NOTFOUND;
        FMOD_RESULT result = FMOD_OK;
        if (length == 0)
        {
            fseek(f, 0, SEEK_END);
            long end = ftell(f);
            length = end > long(offset) ? uint32_t(end - long(offset)) : 0;
        }
        // The same limit as for the callback path; a file that is shorter than the range shows up
        // as a short fread.
        if (uint64_t(length) > kWavMaxSampleBytes + (1u << 20))
            result = FMOD_ERR_FILE_BAD;
        else if (!out.resize_uninitialized(length))
            result = FMOD_ERR_MEMORY;
        else if (fseek(f, long(offset), SEEK_SET) != 0 || fread(out.data(), 1, length, f) != length)
            result = FMOD_ERR_FILE_BAD;
        fclose(f);
        return result;
    }

    Sound* NewSound(System* system, FMOD_MODE mode)
    {
        Sound* sound = LUDEX_NEW(Sound, kMemFMODOther)();
        sound->m_Impl = LUDEX_NEW(Sound::Impl, kMemFMODOther)();
        sound->m_Impl->system = system;
        sound->m_Impl->mode = mode;
        return sound;
    }

    // Deletes the subsounds first, then the sound. It neither stops channels nor touches the
    // system's lists; callers must have ended every channel that plays any of them.
    void DeleteSound(Sound* sound)
    {
        for (Sound* sub : sound->m_Impl->subsounds)
            DeleteSound(sub);
        LUDEX_DELETE(sound->m_Impl, kMemFMODOther);
        LUDEX_DELETE(sound, kMemFMODOther);
    }

    bool ChannelValid(Channel* c)
    {
        return c != nullptr && c->m_Impl->inUse;
    }

    // Something in the group tree may sound again: the next mix checks the tree.
    void MixMaySound(System* system)
    {
        system->m_Impl->knownSilent = false;
    }

    // Cuts each tie between a channel and its group, source and effects. It leaves inUse alone, so
    // that EndChannel can still report through the channel.
    void DetachChannel(Channel* c)
    {
        Channel::Impl& ch = *c->m_Impl;
        if (ch.group)
            RemoveItem(ch.group->m_Impl->channels, c);
        ch.group = nullptr;
        // A channel started by playDSP has no sound and so nothing to count down.
        if (ch.sound)
            ch.sound->m_Impl->playing--;
        ch.sound = nullptr;
        ch.dspSource = nullptr;
        // Clearing the mark lets these effects be added to another chain. They are not deleted,
        // since the system owns them.
        for (DSP* d : ch.dsps)
            d->m_Impl->attachedTo = nullptr;
        ch.dsps.clear();
    }

    // Reports the end, then frees the slot.
    void EndChannel(Channel* c)
    {
        Channel::Impl& ch = *c->m_Impl;
        // Done before the callback, so a client that is told of the end finds the channel without
        // a sound or group.
        DetachChannel(c);
        ch.ended = false;
        if (ch.callback)
            ch.callback(c, FMOD_CHANNEL_CALLBACKTYPE_END, nullptr, nullptr);
        // Only after the callback: during it the channel is still valid, so the client can read
        // its user data. From here on the handle answers FMOD_ERR_INVALID_HANDLE.
        ch.inUse = false;
        ch.callback = nullptr;
        ch.userData = nullptr;
        // Counts up before storing, so a freed slot has at least 1 and ranks behind slots that
        // were never used.
        ch.freedAt = ++ch.system->m_Impl->freeCounter;
    }

    // Runs a chain in place on an interleaved stereo buffer: each effect reads a copy of what the
    // one before it left and writes its result back to the buffer.
    void RunDSPs(const dynamic_array<DSP*>& dsps, float* buffer, float* scratch, uint32_t frames)
    {
        for (DSP* d : dsps)
        {
            DSP::Impl& di = *d->m_Impl;
            // A skipped effect leaves the buffer untouched and so passes the sound through.
            if (!di.active || di.bypass || di.description.read == nullptr)
                continue;
            memcpy(scratch, buffer, frames * 2 * sizeof(float));
            di.state.instance = d;
            di.state.plugindata = di.description.userdata;
            // The callback may have written part of its output before failing, so the input is put
            // back and the failed effect acts as a bypass.
            if (di.description.read(&di.state, scratch, buffer, frames, 2, 2) != FMOD_OK)
                memcpy(buffer, scratch, frames * 2 * sizeof(float));
        }
    }

    // Gain from distance: 1 up to the minimum distance, then the minimum divided by the distance.
    // With a minimum of 1, a source 4 away gets 0.25, and a pan level of 0.5 brings that to 0.5 +
    // 0.5 * 0.25 = 0.625.
    float Attenuation3D(Channel* c, const KitListener& listener)
    {
        const Channel::Impl& ch = *c->m_Impl;
        if ((ch.mode & FMOD_3D) == 0 || ch.panLevel <= 0.0f)
            return 1.0f;
        const float dx = ch.pos.x - listener.pos.x, dy = ch.pos.y - listener.pos.y, dz = ch.pos.z - listener.pos.z;
        float d = std::sqrt(dx * dx + dy * dy + dz * dz);
        float a;
        if (FMOD_3D_ROLLOFFCALLBACK rolloff = ch.system->m_Impl->rolloff)
        {
            a = rolloff(c, d);
            // The callback is client code: a result that is not finite becomes silence, as does a
            // negative one, and neither reaches the mix.
            a = IsFinite(a) ? (a < 0.0f ? 0.0f : a) : 0.0f;
        }
        else
        {
            const float minD = ch.minDistance > 0.0f ? ch.minDistance : 0.0f;
            // Beyond the maximum distance the gain stops falling; it does not drop to zero.
            if (d > ch.maxDistance)
                d = ch.maxDistance;
            // The test for a zero distance also keeps the division defined when the minimum
            // distance is 0.
            a = d <= minD || d <= 0.0f ? 1.0f : minD / d;
        }
        return 1.0f - ch.panLevel + ch.panLevel * a;
    }

    // The pan of a 3D channel: its side of the listener (-1 left .. 1 right), narrowed by the spread
    // (0 a point, 180 degrees centred, 360 mirrored) and blended with the 2D pan by the pan level.
    float ChannelPan(const Channel::Impl& ch, const KitListener& listener)
    {
        const float pan2D = ch.pan < -1.0f ? -1.0f : ch.pan > 1.0f ? 1.0f : ch.pan;
        if ((ch.mode & FMOD_3D) == 0 || ch.panLevel <= 0.0f)
            return pan2D;
        const FMOD_VECTOR& f = listener.forward;
        const FMOD_VECTOR& u = listener.up;
        // With the default listener, up (0,1,0) and forward (0,0,1), this is (1,0,0), so a source
        // at positive x is heard on the right.
        const FMOD_VECTOR right = {u.y * f.z - u.z * f.y, u.z * f.x - u.x * f.z, u.x * f.y - u.y * f.x};
        const float rightLength = std::sqrt(right.x * right.x + right.y * right.y + right.z * right.z);
        const float dx = ch.pos.x - listener.pos.x, dy = ch.pos.y - listener.pos.y, dz = ch.pos.z - listener.pos.z;
        const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
        float pan3D = 0.0f;
        // Without a usable right vector, or with the source on top of the listener, there is no
        // side to speak of and the 3D pan stays centred.
        if (rightLength > 1e-6f && distance > 1e-6f && IsFinite(rightLength) && IsFinite(distance))
        {
            // Dividing by both lengths makes this the cosine of the angle to the right axis, so
            // listener vectors need not be normalised.
            pan3D = (dx * right.x + dy * right.y + dz * right.z) / (rightLength * distance);
            // Half the spread is the angle: 90 degrees scales the pan by cos 45, about 0.71.
            pan3D *= std::cos(ch.spread * kPi / 360.0f);
            pan3D = pan3D < -1.0f ? -1.0f : pan3D > 1.0f ? 1.0f : pan3D;
        }
        const float level = ch.panLevel > 1.0f ? 1.0f : ch.panLevel;
        // A pan level of 0.25 takes three quarters of the 2D pan and one quarter of the 3D pan.
        return pan2D * (1.0f - level) + pan3D * level;
    }

    // Left and right gains of a channel with nc source channels: volume, mute, 3D attenuation, then
    // a constant-power pan for mono and a balance for more channels.
    void ChannelGains(Channel* c, int32_t nc, float gain, const KitListener& listener, float& gl, float& gr)
    {
        const Channel::Impl& ch = *c->m_Impl;
        const float g = ch.mute ? 0.0f : gain * ch.volume * Attenuation3D(c, listener);
        const float p = ChannelPan(ch, listener);
        if (nc == 1)
        {
            // Maps pan -1 to 1 onto 0 to 90 degrees. A centred mono source gets about 0.707 on
            // each side, and the squares of the two gains add up to the same power at any pan.
            const float angle = (p + 1.0f) * kPi * 0.25f;
            gl = g * std::cos(angle);
            gr = g * std::sin(angle);
        }
        else
        {
            // Only the side away from the pan gets quieter: a pan of 0.5 gives 0.5 left and 1
            // right, and the centre leaves both at full gain.
            gl = g * (p > 0.0f ? 1.0f - p : 1.0f);
            gr = g * (p < 0.0f ? 1.0f + p : 1.0f);
        }
    }

    // Adds the frames a channel started by playDSP reads from its DSP; false once its end delay passed.
    bool MixDSPChannel(Channel* c, float* out, uint32_t frames, uint64_t clock, float gain, const KitListener& listener,
        float* chainBuffer, float* scratch)
    {
        Channel::Impl& ch = *c->m_Impl;
        uint32_t start = 0;
        // The two halves make one 64-bit output frame number. At clock 1000 with 256 frames, a
        // start of 1100 leaves the first 100 frames of the block empty.
        const uint64_t startClock = (uint64_t(ch.delayHi[FMOD_DELAYTYPE_DSPCLOCK_START]) << 32) |
            ch.delayLo[FMOD_DELAYTYPE_DSPCLOCK_START];
        if (startClock > clock)
        {
            // The whole block lies before the start: nothing is read from the DSP, and the channel
            // stays alive.
            if (startClock >= clock + frames)
                return true;
            start = uint32_t(startClock - clock);
        }
        const uint64_t endClock = (uint64_t(ch.delayHi[FMOD_DELAYTYPE_DSPCLOCK_END]) << 32) |
            ch.delayLo[FMOD_DELAYTYPE_DSPCLOCK_END];
        uint32_t stop = frames;
        bool endsHere = false;
        // Zero means no end. At clock 1000 an end of 1200 stops the block after 200 frames and
        // ends the channel; an end already past gives a stop of 0.
        if (endClock != 0 && endClock < clock + frames)
        {
            stop = endClock > clock ? uint32_t(endClock - clock) : 0;
            endsHere = true;
        }
        // An inactive or bypassed source writes nothing, so the channel is then silent but keeps
        // playing.
        memset(chainBuffer, 0, frames * 2 * sizeof(float));
        DSP::Impl& di = *ch.dspSource->m_Impl;
        if (di.active && !di.bypass && di.description.read != nullptr && start < stop)
        {
            const uint32_t n = stop - start;
            // As a source the DSP has no input, so it is given silence to read.
            memset(scratch, 0, n * 2 * sizeof(float));
            di.state.instance = ch.dspSource;
            di.state.plugindata = di.description.userdata;
            if (di.description.read(&di.state, scratch, chainBuffer + start * 2, n, 2, 2) != FMOD_OK)
                memset(chainBuffer + start * 2, 0, n * 2 * sizeof(float));
        }
        // The effects run over the whole block, including the silent frames before the start and
        // after the stop.
        if (!ch.dsps.empty())
            RunDSPs(ch.dsps, chainBuffer, scratch, frames);
        float gl, gr;
        // Gains are applied after the channel's effects here. The DSP writes two channels, so the
        // pan acts as a balance.
        ChannelGains(c, 2, gain, listener, gl, gr);
        for (uint32_t k = start; k < stop; ++k)
        {
            out[k * 2] += chainBuffer[k * 2] * gl;
            out[k * 2 + 1] += chainBuffer[k * 2 + 1] * gr;
        }
        return !endsHere;
    }

    // Adds one channel's next frames to out (interleaved stereo); false once a one-shot has run out.
    bool MixChannel(Channel* c, float* out, uint32_t frames, uint64_t clock, int32_t outRate, float pitch, float gain,
        const KitListener& listener, float* chainBuffer, float* scratch)
    {
        Channel::Impl& ch = *c->m_Impl;
        Sound::Impl& s = *ch.sound->m_Impl;
        uint32_t start = 0;
        const uint64_t startClock = (uint64_t(ch.delayHi[FMOD_DELAYTYPE_DSPCLOCK_START]) << 32) |
            ch.delayLo[FMOD_DELAYTYPE_DSPCLOCK_START];
        if (startClock > clock)
        {
            if (startClock >= clock + frames)
                return true;
            start = uint32_t(startClock - clock);
        }
        // The end is worked out per frame as in MixDSPChannel, so a sound can stop in the middle
        // of a block.
        const uint64_t endClock = (uint64_t(ch.delayHi[FMOD_DELAYTYPE_DSPCLOCK_END]) << 32) |
            ch.delayLo[FMOD_DELAYTYPE_DSPCLOCK_END];
        uint32_t stop = frames;
        bool endsHere = false;
        if (endClock != 0 && endClock < clock + frames)
        {
            stop = endClock > clock ? uint32_t(endClock - clock) : 0;
            endsHere = true;
        }
        const uint32_t length = s.clip.frames;
        const int32_t nc = s.clip.channels;
        // An empty sound ends at once, and the code below may count on at least one frame and one
        // channel.
        if (length == 0 || nc == 0)
            return false;

        float gl, gr;
        ChannelGains(c, nc, gain, listener, gl, gr);
        const bool loop = (ch.mode & FMOD_LOOP_NORMAL) != 0;
        // Loop points are taken from the sound at each block, so a change by setLoopPoints reaches
        // channels that are already playing.
        double loopStart = s.loopStart;
        // Turns the inclusive end into an exclusive one and holds it within the sound:
        // setLoopPoints does not compare its values with the length.
        const double loopEnd = double(s.loopEnd < length ? s.loopEnd : length - 1) + 1.0;
        if (loopStart >= loopEnd)
            loopStart = 0.0;
        // Source frames per output frame. A sound of 24000 Hz at an output of 48000 Hz and pitch 1
        // advances by 0.5.
        const double step = double(ch.frequency) * pitch / outRate;
        if (s.pcmRead && s.framesRead < length)
        {
            // A script stream is read up to the frames this block reaches (two more for interpolation).
            const double reach = ch.position + std::fabs(step) * double(frames) + 2.0;
            // From position 100 with a step of 0.5, a block of 1024 frames reaches 614. The
            // negated comparison also catches a value that is not a number and reads everything,
            // so the cast is never made on one.
            ReadUserFrames(ch.sound, reach >= double(length) || !(reach >= 0.0) ? length : uint32_t(reach));
        }
        const float* data = s.mix.data();
        // The offset of the right sample within a frame: mono feeds both sides from sample 0, and
        // of more than two channels only the first two are heard.
        const int32_t right = nc > 1 ? 1 : 0;

        float* target = out;
        // With effects the channel is first mixed alone into the chain buffer, since the effects
        // must not touch what other channels have put in out.
        if (!ch.dsps.empty())
        {
            memset(chainBuffer, 0, frames * 2 * sizeof(float));
            target = chainBuffer;
        }
        double pos = ch.position;
        bool finished = false;
        uint32_t i = start;
        if (step == 1.0 && pos == std::floor(pos))
        {
            // Same rate, whole position: no interpolation.
            while (i < stop && !finished)
            {
                uint64_t idx = uint64_t(pos);
                const double limit = loop ? loopEnd : double(length);
                // Copies up to the end of the block or of the region, whichever is nearer. With
                // 256 frames to fill and 100 left in a long loop, 100 are copied, the position
                // wraps, and the next pass copies 156.
                uint32_t run = uint32_t(std::min<double>(stop - i, limit - pos));
                const float* src = data + idx * nc;
                float* dst = target + i * 2;
                for (uint32_t k = 0; k < run; ++k)
                {
                    dst[k * 2] += src[k * nc] * gl;
                    dst[k * 2 + 1] += src[k * nc + right] * gr;
                }
                i += run;
                pos += run;
                // A one-shot that ends exactly with the block finishes in this block, not in the
                // next one.
                if (pos >= limit)
                {
                    if (loop)
                        pos = loopStart;
                    else
                        finished = true;
                }
            }
        }
        else
        {
            // Frames whose two source samples lie inside the region need no wrap or end checks; one
            // frame of margin keeps rounding in the running position from reaching the last sample.
            const double safeLimit = (loop ? loopEnd : double(length)) - 1.0;
            for (; i < stop; ++i)
            {
                // A zero step, from a frequency or pitch of 0, would divide by zero here. It takes
                // the careful path instead, where the position simply stands still.
                if (step > 0.0 && pos < safeLimit)
                {
                    // For 1000 frames from position 0 with a step of 0.5, the limit is 999 and
                    // 1997 output frames fit before any check is needed. The next line cuts that
                    // to what the block still wants.
                    double fit = std::floor((safeLimit - pos) / step) - 1.0;
                    fit = fit < double(stop - i) ? fit : double(stop - i);
                    const uint32_t run = fit > 0.0 ? uint32_t(fit) : 0u;
                    for (uint32_t k = 0; k < run; ++k, ++i)
                    {
                        const uint64_t idx = uint64_t(pos);
                        const float frac = float(pos - double(idx));
                        const float* a = data + idx * nc;
                        const float* b = a + nc;
                        target[i * 2] += (a[0] + (b[0] - a[0]) * frac) * gl;
                        target[i * 2 + 1] += (a[right] + (b[right] - a[right]) * frac) * gr;
                        pos += step;
                    }
                    if (i >= stop)
                        break;
                }
                const uint64_t idx = uint64_t(pos);
                const float frac = float(pos - double(idx));
                uint64_t next = idx + 1;
                const float* a = data + idx * nc;
                // At the end of a one-shot the missing neighbour stays 0, so the last frame fades
                // towards silence.
                float bl = 0.0f, br = 0.0f;
                // In a loop the last frame blends into the first frame of the loop, which keeps
                // the seam smooth.
                if (loop && double(next) >= loopEnd)
                    next = uint64_t(loopStart);
                if (next < length)
                {
                    bl = data[next * nc];
                    br = data[next * nc + right];
                }
                const float l = a[0] + (bl - a[0]) * frac;
                const float r = a[right] + (br - a[right]) * frac;
                target[i * 2] += l * gl;
                target[i * 2 + 1] += r * gr;
                pos += step;
                if (loop)
                {
                    // fmod, not repeated subtraction: a huge rate must not spin here.
                    if (pos >= loopEnd)
                        pos = loopStart + std::fmod(pos - loopStart, loopEnd - loopStart);
                }
                else if (pos >= double(length))
                {
                    finished = true;
                    ++i;
                    break;
                }
            }
        }
        // Carries the fraction over to the next block, so there is no jump between blocks.
        ch.position = pos;
        if (!ch.dsps.empty())
        {
            // Gain and pan were already applied while filling the buffer, so these effects work on
            // the sound at its final level and their result is added as it is.
            RunDSPs(ch.dsps, chainBuffer, scratch, frames);
            for (uint32_t k = 0; k < frames * 2; ++k)
                out[k] += chainBuffer[k];
        }
        // Either the sound ran out or the end delay fell in this block; the caller then marks the
        // channel as ended.
        return !finished && !endsHere;
    }

    // Adds a group with its children to out. Pitch and gain multiply on the way down: a group with
    // volume 0.5 inside another with 0.5 plays at 0.25.
    void MixGroup(System::Impl& sys, ChannelGroup* group, float* out, uint32_t frames, float pitch, float gain,
        int depth)
    {
        ChannelGroup::Impl& g = *group->m_Impl;
        const float groupPitch = pitch * g.pitch;
        const float groupGain = g.mute ? 0.0f : gain * g.volume * g.audibility;
        const size_t blockValues = size_t(kMaxBlock) * 2;
        // Each depth has its own three blocks, because a parent's buffer is still in use while its
        // children are mixed. A block is 2048 floats, so depth 2 starts at 12288.
        float* buffer = sys.scratch.data() + blockValues * (depth * 3);
        float* chain = buffer + blockValues;
        float* scratch = chain + blockValues;
        // A group with effects collects its content in its own buffer first. Without effects
        // everything goes straight to the parent's target and no extra pass is needed.
        const bool ownBuffer = !g.dsps.empty();
        float* target = out;
        if (ownBuffer)
        {
            memset(buffer, 0, frames * 2 * sizeof(float));
            target = buffer;
        }
        for (size_t i = 0; i < g.channels.size(); ++i)
        {
            Channel* c = g.channels[i];
            Channel::Impl& ch = *c->m_Impl;
            // A paused channel is skipped whole, so its position stands still. One that has ended
            // waits here for update().
            if (ch.paused || ch.ended || (ch.sound == nullptr && ch.dspSource == nullptr))
                continue;
            if (ch.dspSource)
            {
                // The group pitch is not passed on: a DSP source is read at the output rate.
                if (!MixDSPChannel(c, target, frames, sys.dspClock, ownBuffer ? 1.0f : groupGain, sys.listener, chain,
                        scratch))
                {
                    // Only marked here. Ending it now would take it off the list this loop is
                    // walking and would run client callbacks in the middle of the mix.
                    ch.ended = true;
                    sys.channelEnded = true;
                }
                continue;
            }
            if (!MixChannel(c, target, frames, sys.dspClock, sys.sampleRate, groupPitch, ownBuffer ? 1.0f : groupGain,
                    sys.listener, chain, scratch))
            {
                ch.ended = true;
                sys.channelEnded = true;
            }
        }
        for (ChannelGroup* child : g.groups)
            if (depth + 1 < 8)
                MixGroup(sys, child, target, frames, groupPitch, ownBuffer ? 1.0f : groupGain, depth + 1);
        if (ownBuffer)
        {
            // The content was mixed at gain 1, so the effects hear it before the group's volume,
            // which is applied while adding to out.
            RunDSPs(g.dsps, buffer, scratch, frames);
            for (uint32_t k = 0; k < frames * 2; ++k)
                out[k] += buffer[k] * groupGain;
        }
    }

    // True when mixing the group adds nothing: no channel of it or its children plays and none of
    // them runs effects (an effect may keep sounding after its input stops).
    bool GroupIsSilent(const ChannelGroup* group, int depth)
    {
        const ChannelGroup::Impl& g = *group->m_Impl;
        if (!g.dsps.empty())
            return false;
        for (const Channel* c : g.channels)
        {
            const Channel::Impl& ch = *c->m_Impl;
            // The same test MixGroup uses to skip a channel, negated; the two must stay alike, or
            // the shortcut in MixOutput would drop sound.
            if (!(ch.paused || ch.ended || (ch.sound == nullptr && ch.dspSource == nullptr)))
                return false;
        }
        for (const ChannelGroup* child : g.groups)
            if (depth + 1 < 8 && !GroupIsSilent(child, depth + 1))
                return false;
        return true;
    }

    ChannelGroup* NewGroup(System* system, const char* name)
    {
        ChannelGroup* group = LUDEX_NEW(ChannelGroup, kMemFMODOther)();
        group->m_Impl = LUDEX_NEW(ChannelGroup::Impl, kMemFMODOther)();
        group->m_Impl->system = system;
        group->m_Impl->name = name ? name : "";
        // The head goes on the system's list of DSPs, which is why close() deletes the groups
        // without touching their heads.
        system->createDSPByType(FMOD_DSP_TYPE_MIXER, &group->m_Impl->head);
        return group;
    }
}

// ---- System ----

FMOD_RESULT FMOD::Memory_Initialize(void* poolmem, int32_t poollen, FMOD_MEMORY_ALLOCCALLBACK useralloc,
    FMOD_MEMORY_REALLOCCALLBACK userrealloc, FMOD_MEMORY_FREECALLBACK userfree, FMOD_MEMORY_TYPE memtypeflags)
{
    // The callbacks are fixed as soon as the first System exists, and can change again after the
    // last one is released.
    if (g_KitSystems.load() != 0)
        return FMOD_ERR_INITIALIZED;
    // Working from a caller's fixed pool is not supported; memory comes from the callbacks or the
    // engine.
    if (poolmem != nullptr || poollen != 0)
        return FMOD_ERR_UNSUPPORTED;
    KitMemoryCallbacks callbacks;
    // All three are needed together. With none of them, the empty set goes in and the engine
    // allocator serves everything again.
    if (useralloc && userrealloc && userfree)
    {
        callbacks.alloc = useralloc;
        callbacks.realloc = userrealloc;
        callbacks.free = userfree;
        callbacks.types = memtypeflags;
    }
    else if (useralloc || userrealloc || userfree)
        return FMOD_ERR_INVALID_PARAM;
    g_KitMemory = callbacks;
    return FMOD_OK;
}

FMOD_RESULT FMOD::System_Create(System** system)
{
    if (system == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    System* s = LUDEX_NEW(System, kMemFMODOther)();
    s->m_Impl = LUDEX_NEW(System::Impl, kMemFMODOther)();
    s->m_Impl->self = s;
    // Paired with the decrement in System::release.
    g_KitSystems.fetch_add(1);
    *system = s;
    return FMOD_OK;
}

void SoundKit_SetDrivers(const SoundKitDriver* drivers, int32_t count)
{
    if (drivers == nullptr || count <= 0)
        Drivers().Set(&kDefaultDriver, 1);
    else
        Drivers().Set(drivers, count);
}

FMOD_RESULT System::setOutput(FMOD_OUTPUTTYPE output)
{
    // The output decides which devices and limits the other setters check against, so it can only
    // change before init.
    if (m_Impl->initialised || output < FMOD_OUTPUTTYPE_AUTODETECT || output > FMOD_OUTPUTTYPE_NOSOUND)
        return FMOD_ERR_INVALID_PARAM;
    m_Impl->output = output;
    return FMOD_OK;
}

FMOD_RESULT System::getOutput(FMOD_OUTPUTTYPE* output)
{
    if (output == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *output = m_Impl->output;
    return FMOD_OK;
}

FMOD_RESULT System::setOutputFile(const char* path)
{
    // Takes effect at the next init, and only for the automatic output. The path is copied.
    m_Impl->outputFile = path ? path : "";
    return FMOD_OK;
}

FMOD_RESULT System::getVersion(uint32_t* version)
{
    if (version == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *version = 0x00010000;
    return FMOD_OK;
}

FMOD_RESULT System::getNumDrivers(int32_t* numdrivers)
{
    if (numdrivers == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *numdrivers = m_Impl->output == FMOD_OUTPUTTYPE_AUTODETECT ? int32_t(Drivers().drivers.size()) : 1;
    return FMOD_OK;
}

FMOD_RESULT System::getDriver(int32_t* driver)
{
    if (driver == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *driver = m_Impl->driver;
    return FMOD_OK;
}

FMOD_RESULT System::setDriver(int32_t driver)
{
    Impl& s = *m_Impl;
    // These outputs have no device table, only index 0.
    if (s.output != FMOD_OUTPUTTYPE_AUTODETECT)
        return driver == 0 ? FMOD_OK : FMOD_ERR_INVALID_PARAM;
    const KitDriver* d = DriverAt(driver);
    if (d == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    // Before init a failing device can still be chosen, and init then reports it. On a running
    // system the change is refused at once.
    if (s.initialised && d->record.failsInit)
        return FMOD_ERR_OUTPUT_INIT;
    s.driver = driver;
    return FMOD_OK;
}

FMOD_RESULT System::getDriverInfo(int32_t id, char* name, int32_t namelen, FMOD_GUID* guid)
{
    Impl& s = *m_Impl;
    // Read straight from the table by id, so a client can list devices without selecting them
    // first.
    const KitDriver* d = s.output == FMOD_OUTPUTTYPE_AUTODETECT ? DriverAt(id) : nullptr;
    if (s.output != FMOD_OUTPUTTYPE_AUTODETECT && id != 0)
        return FMOD_ERR_INVALID_PARAM;
    if (s.output == FMOD_OUTPUTTYPE_AUTODETECT && d == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    const char* text = d ? d->name.c_str() : (s.output == FMOD_OUTPUTTYPE_NOSOUND ? "No Sound" : "WAV Writer");
    if (name && namelen > 0)
    {
        // Leaves room for the terminating null: a buffer of 5 receives "No S" from "No Sound".
        const size_t n = strnlen(text, size_t(namelen) - 1);
        memcpy(name, text, n);
        name[n] = '\0';
    }
    if (guid)
    {
        if (d)
            *guid = d->record.guid;
        else
            memset(guid, 0, sizeof(*guid));
    }
    return FMOD_OK;
}

FMOD_RESULT System::getDriverCaps(int32_t id, uint32_t* caps, int32_t* controlpaneloutputrate,
    FMOD_SPEAKERMODE* controlpanelspeakermode)
{
    Impl& s = *m_Impl;
    // An id is looked up only when a device is selected. Otherwise any id is accepted and gets the
    // defaults, 48000 Hz and stereo.
    const KitDriver* d = SelectedDevice(s) ? DriverAt(id) : nullptr;
    if (SelectedDevice(s) && d == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    if (caps)
        *caps = 0;
    if (controlpaneloutputrate)
        *controlpaneloutputrate = d ? d->record.rate : 48000;
    if (controlpanelspeakermode)
        *controlpanelspeakermode = d ? d->record.speakerMode : FMOD_SPEAKERMODE_STEREO;
    return FMOD_OK;
}

FMOD_RESULT System::setSpeakerMode(FMOD_SPEAKERMODE speakermode)
{
    Impl& s = *m_Impl;
    if (s.initialised || speakermode < 1 || speakermode > FMOD_SPEAKERMODE_MAX)
        return FMOD_ERR_INVALID_PARAM;
    const KitDriver* d = SelectedDevice(s);
    // A maximum of 0 in the driver record means that the device sets no limit.
    if (d && d->record.maxSpeakerMode > 0 && speakermode > d->record.maxSpeakerMode)
        return FMOD_ERR_UNSUPPORTED;
    s.speakerMode = speakermode;
    return FMOD_OK;
}

FMOD_RESULT System::getSpeakerMode(FMOD_SPEAKERMODE* speakermode)
{
    if (speakermode == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *speakermode = m_Impl->speakerMode;
    return FMOD_OK;
}

FMOD_RESULT System::setSoftwareChannels(int32_t numsoftwarechannels)
{
    if (m_Impl->initialised || numsoftwarechannels < 0 || numsoftwarechannels > 4096)
        return FMOD_ERR_INVALID_PARAM;
    m_Impl->softwareChannels = numsoftwarechannels;
    return FMOD_OK;
}

FMOD_RESULT System::getSoftwareChannels(int32_t* numsoftwarechannels)
{
    if (numsoftwarechannels == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *numsoftwarechannels = m_Impl->softwareChannels;
    return FMOD_OK;
}

FMOD_RESULT System::setStreamBufferSize(uint32_t filebuffersize, FMOD_TIMEUNIT)
{
    // Streams are decoded whole when opened; the size is only checked.
    return filebuffersize == 0 ? FMOD_ERR_INVALID_PARAM : FMOD_OK;
}

FMOD_RESULT System::setFileSystem(FMOD_FILE_OPENCALLBACK useropen, FMOD_FILE_CLOSECALLBACK userclose,
    FMOD_FILE_READCALLBACK userread, FMOD_FILE_SEEKCALLBACK userseek, int32_t)
{
    const bool all = useropen && userclose && userread && userseek;
    const bool none = !useropen && !userclose && !userread && !userseek;
    // A partial set is refused, because ReadFileRange tests only the open callback before using
    // the other three.
    if (!all && !none)
        return FMOD_ERR_INVALID_PARAM;
    m_Impl->fileOpen = useropen;
    m_Impl->fileClose = userclose;
    m_Impl->fileRead = userread;
    m_Impl->fileSeek = userseek;
    return FMOD_OK;
}

FMOD_RESULT System::setCallback(FMOD_SYSTEM_CALLBACK callback)
{
    m_Impl->callback = callback;
    // Marks the present device list as known, so the new callback is not called for changes made
    // before it was set.
    m_Impl->driverGeneration = Drivers().generation;
    return FMOD_OK;
}

FMOD_RESULT System::set3DRolloffCallback(FMOD_3D_ROLLOFFCALLBACK callback)
{
    m_Impl->rolloff = callback;
    return FMOD_OK;
}

FMOD_RESULT System::set3DSettings(float dopplerscale, float distancefactor, float rolloffscale)
{
    // All three values are checked before the first is stored, so a refused call leaves the old
    // settings whole.
    if (!IsFinite(dopplerscale) || !IsFinite(distancefactor) || !IsFinite(rolloffscale))
        return FMOD_ERR_INVALID_FLOAT;
    if (dopplerscale < 0.0f || distancefactor <= 0.0f || rolloffscale < 0.0f)
        return FMOD_ERR_INVALID_PARAM;
    m_Impl->dopplerScale = dopplerscale;
    m_Impl->distanceFactor = distancefactor;
    m_Impl->rolloffScale = rolloffscale;
    return FMOD_OK;
}

FMOD_RESULT System::get3DSettings(float* dopplerscale, float* distancefactor, float* rolloffscale)
{
    if (dopplerscale)
        *dopplerscale = m_Impl->dopplerScale;
    if (distancefactor)
        *distancefactor = m_Impl->distanceFactor;
    if (rolloffscale)
        *rolloffscale = m_Impl->rolloffScale;
    return FMOD_OK;
}

FMOD_RESULT System::setSoftwareFormat(int32_t samplerate, int32_t numoutputchannels)
{
    // The mixer writes interleaved stereo throughout, so two output channels are the only count
    // accepted.
    if (m_Impl->initialised || samplerate < 8000 || samplerate > 192000 || numoutputchannels != 2)
        return FMOD_ERR_INVALID_PARAM;
    const KitDriver* d = SelectedDevice(*m_Impl);
    if (d && d->record.maxRate > 0 && samplerate > d->record.maxRate)
        return FMOD_ERR_UNSUPPORTED;
    m_Impl->sampleRate = samplerate;
    return FMOD_OK;
}

FMOD_RESULT System::getSoftwareFormat(int32_t* samplerate, int32_t* numoutputchannels)
{
    if (samplerate)
        *samplerate = m_Impl->sampleRate;
    if (numoutputchannels)
        *numoutputchannels = m_Impl->outputChannels;
    return FMOD_OK;
}

FMOD_RESULT System::setDSPBufferSize(uint32_t bufferlength, int32_t numbuffers)
{
    // A length of 0 would keep MixOutput's loop from ever advancing, and one above kMaxBlock would
    // overrun its buffers.
    if (m_Impl->initialised || bufferlength == 0 || bufferlength > kMaxBlock || numbuffers < 1)
        return FMOD_ERR_INVALID_PARAM;
    m_Impl->bufferLength = bufferlength;
    m_Impl->numBuffers = numbuffers;
    return FMOD_OK;
}

FMOD_RESULT System::getDSPBufferSize(uint32_t* bufferlength, int32_t* numbuffers)
{
    if (bufferlength)
        *bufferlength = m_Impl->bufferLength;
    if (numbuffers)
        *numbuffers = m_Impl->numBuffers;
    return FMOD_OK;
}

FMOD_RESULT System::init(int32_t maxchannels, uint32_t, void* extradriverdata)
{
    Impl& s = *m_Impl;
    if (s.initialised || maxchannels <= 0 || maxchannels > 4096)
        return FMOD_ERR_INVALID_PARAM;
    const char* wavPath = nullptr;
    if (s.output == FMOD_OUTPUTTYPE_WAVWRITER)
    {
        if (extradriverdata == nullptr)
            return FMOD_ERR_INVALID_PARAM;
        // For the WAV writer the extra driver data is the path of the file to write.
        wavPath = static_cast<const char*>(extradriverdata);
    }
    else if (s.output == FMOD_OUTPUTTYPE_AUTODETECT)
    {
        const KitDriver* d = DriverAt(s.driver);
        if (d == nullptr || d->record.failsInit)
            return FMOD_ERR_OUTPUT_INIT;
        // A device output writes a file as well when setOutputFile gave a path.
        if (!s.outputFile.empty())
            wavPath = s.outputFile.c_str();
    }
    if (wavPath)
    {
        SF_INFO info;
        memset(&info, 0, sizeof(info));
        info.samplerate = s.sampleRate;
        info.channels = 2;
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        // Opened before any channel or group is made, so a failure leaves the system as it was and
        // init can be tried again.
        s.wav = sf_open(wavPath, SFM_WRITE, &info);
        if (s.wav == nullptr)
            return FMOD_ERR_OUTPUT_INIT;
        // No PEAK chunk: it stamps the time of writing, so the same mix would give different files.
        sf_command(s.wav, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    }
    // Sized once here; the pointers taken in the loop below would dangle after another resize.
    s.channelBlock.resize_initialized(size_t(maxchannels));
    s.channelImplBlock.resize_initialized(size_t(maxchannels));
    s.channels.reserve(size_t(maxchannels));
    for (int32_t i = 0; i < maxchannels; ++i)
    {
        Channel* c = &s.channelBlock[size_t(i)];
        c->m_Impl = &s.channelImplBlock[size_t(i)];
        c->m_Impl->system = this;
        s.channels.push_back(c);
    }
    s.block.resize_initialized(size_t(kMaxBlock) * 2);
    // Room for 49152 floats: 2048 per stereo block, three blocks per depth, eight depths.
    s.scratch.resize_initialized(size_t(kMaxBlock) * 2 * 3 * 8);
    s.master = NewGroup(this, "master");
    s.initialised = true;
    // A new init must look at the tree once before it may take the silent shortcut.
    s.knownSilent = false;
    return FMOD_OK;
}

FMOD_RESULT System::close()
{
    Impl& s = *m_Impl;
    // Makes a second close() harmless, and release() after close() too.
    if (!s.initialised)
        return FMOD_OK;
    // Channels end first, because EndChannel still reaches into the sound, group and effects that
    // are deleted below. End callbacks run here.
    for (Channel* c : s.channels)
        if (c->m_Impl->inUse)
            EndChannel(c);
    s.channels.clear();
    s.channelBlock.clear_dealloc();
    s.channelImplBlock.clear_dealloc();
    {
        Mutex::AutoLock lock(s.soundsMutex);
        // Only top-level sounds are listed; DeleteSound takes their subsounds along.
        for (Sound* sound : s.sounds)
            DeleteSound(sound);
        s.sounds.clear();
        s.opening.clear();
    }
    // The master group is not on this list and is deleted after it.
    for (ChannelGroup* g : s.groups)
    {
        LUDEX_DELETE(g->m_Impl, kMemFMODOther);
        LUDEX_DELETE(g, kMemFMODOther);
    }
    s.groups.clear();
    LUDEX_DELETE(s.master->m_Impl, kMemFMODOther);
    LUDEX_DELETE(s.master, kMemFMODOther);
    s.master = nullptr;
    // Also covers each group's head, which was created through createDSPByType.
    for (DSP* d : s.dsps)
    {
        if (d->m_Impl->description.release)
        {
            // The release callback receives the same state as the read callback did, so plugin
            // code can find its data.
            d->m_Impl->state.instance = d;
            d->m_Impl->state.plugindata = d->m_Impl->description.userdata;
            d->m_Impl->description.release(&d->m_Impl->state);
        }
        // Each connection is on exactly one inputs list, so deleting along the inputs frees it
        // once; the outputs lists are left alone.
        for (DSPConnection* conn : d->m_Impl->inputs)
            LUDEX_DELETE(conn, kMemFMODOther);
        LUDEX_DELETE(d->m_Impl, kMemFMODOther);
        LUDEX_DELETE(d, kMemFMODOther);
    }
    s.dsps.clear();
    // Closing the file is what completes the WAV header.
    if (s.wav)
        sf_close(s.wav);
    s.wav = nullptr;
    s.initialised = false;
    return FMOD_OK;
}

FMOD_RESULT System::release()
{
    // Ends playback and deletes the contents while the implementation still exists. Afterwards the
    // pointer to the System is dead.
    close();
    LUDEX_DELETE(m_Impl, kMemFMODOther);
    LUDEX_DELETE(this, kMemFMODOther);
    g_KitSystems.fetch_sub(1);
    return FMOD_OK;
}

FMOD_RESULT System::setUpdateFrames(uint32_t frames)
{
    m_Impl->updateFrames = frames;
    return FMOD_OK;
}

FMOD_RESULT System::MixOutput(float* out, uint32_t frames)
{
    Impl& s = *m_Impl;
    if (!s.initialised)
        return FMOD_ERR_NOTREADY;
    // A WAV file has to receive its silent frames too, so the shortcut is only for outputs without
    // a file. Once the tree was found silent, knownSilent spares the walk until something changes.
    if (s.wav == nullptr && (s.knownSilent || GroupIsSilent(s.master, 0)))
    {
        s.knownSilent = true;
        // Nothing plays and no effect can ring on: the mix is silence.
        if (out)
            memset(out, 0, size_t(frames) * 2 * sizeof(float));
        // The clock runs on through silence, so that a start delay set against it still falls on
        // the right frame.
        s.dspClock += frames;
        return FMOD_OK;
    }
    while (frames > 0)
    {
        // A request for 1500 frames with a buffer length of 1024 is mixed as 1024 and then 476.
        const uint32_t n = frames < s.bufferLength ? frames : s.bufferLength;
        memset(s.block.data(), 0, n * 2 * sizeof(float));
        MixGroup(s, s.master, s.block.data(), n, 1.0f, 1.0f, 0);
        // Without a target the mix still moves the channels and the clock on; update() uses that.
        if (out)
        {
            memcpy(out, s.block.data(), n * 2 * sizeof(float));
            out += n * 2;
        }
        if (s.wav)
            sf_writef_float(s.wav, s.block.data(), n);
        // Advanced only after the block is mixed, since the delays in it are measured from its
        // first frame.
        s.dspClock += n;
        frames -= n;
    }
    return FMOD_OK;
}

// Does the work the mix leaves behind, in this order: decode queued sounds, mix if asked to, end
// finished channels and report device changes.
FMOD_RESULT System::update()
{
    Impl& s = *m_Impl;
    if (!s.initialised)
        return FMOD_ERR_NOTREADY;
    dynamic_array<Sound*> opening(kMemFMODOther);
    if (s.openingQueued.load(std::memory_order_acquire))
    {
        Mutex::AutoLock lock(s.soundsMutex);
        // The queue is copied out under the lock and decoded after it, so slow decoding does not
        // block the threads that create sounds.
        opening = s.opening;
        s.opening.clear();
        s.openingQueued.store(false, std::memory_order_relaxed);
    }
    for (Sound* sound : opening)
    {
        Sound::Impl& si = *sound->m_Impl;
        FMOD_RESULT r = DecodeWav(si.pendingBytes.data(), si.pendingBytes.size(), si.clip);
        // The source bytes are not needed after decoding; the samples now live in the clip.
        si.pendingBytes.clear();
        si.pendingBytes.shrink_to_fit();
        FinishOpen(sound, r);
    }
    // Before the sweep below, so a channel that ends in this mix is reported by the same update().
    if (s.updateFrames > 0)
        MixOutput(nullptr, s.updateFrames);
    if (s.channelEnded)
    {
        // Cleared before the callbacks run, so an end noted during them is kept for the next
        // update().
        s.channelEnded = false;
        for (Channel* c : s.channels)
            if (c->m_Impl->inUse && c->m_Impl->ended)
                EndChannel(c);
    }
    if (s.driverGeneration != Drivers().generation)
    {
        // Stored before the callback, so a list change made inside it is noticed by the next
        // update().
        s.driverGeneration = Drivers().generation;
        if (s.callback)
            s.callback(this, FMOD_SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED, nullptr, nullptr);
    }
    return FMOD_OK;
}

FMOD_RESULT System::getDSPClock(uint32_t* hi, uint32_t* lo)
{
    // A client rebuilds the time as hi shifted left by 32 plus lo, the same split that
    // Channel::setDelay takes.
    if (hi)
        *hi = uint32_t(m_Impl->dspClock >> 32);
    if (lo)
        *lo = uint32_t(m_Impl->dspClock);
    return FMOD_OK;
}

FMOD_RESULT System::createSound(const char* name_or_data, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, Sound** sound)
{
    Impl& s = *m_Impl;
    if (sound == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *sound = nullptr;
    if (!s.initialised)
        return FMOD_ERR_NOTREADY;
    const uint32_t length = exinfo ? exinfo->length : 0;
    const uint32_t offset = exinfo ? exinfo->fileoffset : 0;

    if (mode & FMOD_OPENUSER)
    {
        if (exinfo == nullptr || exinfo->numchannels <= 0 || exinfo->numchannels > 8 || exinfo->defaultfrequency <= 0)
            return FMOD_ERR_INVALID_PARAM;
        // User sounds come without a header, so the sample size follows from the format alone.
        int32_t bits = 0;
        switch (exinfo->format)
        {
            case FMOD_SOUND_FORMAT_PCM8: bits = 8; break;
            case FMOD_SOUND_FORMAT_PCM16: bits = 16; break;
            case FMOD_SOUND_FORMAT_PCM24: bits = 24; break;
            case FMOD_SOUND_FORMAT_PCM32:
            case FMOD_SOUND_FORMAT_PCMFLOAT: bits = 32; break;
            default: return FMOD_ERR_FORMAT;
        }
        const uint32_t frameBytes = uint32_t(exinfo->numchannels) * (bits / 8);
        if (length > kWavMaxSampleBytes || exinfo->numsubsounds < 0 || exinfo->numsubsounds > 1024)
            return FMOD_ERR_INVALID_PARAM;
        auto makeUser = [&](Sound* parent) {
            // The non-blocking flag is removed because a user sound has nothing to decode and is
            // ready when the call returns.
            Sound* u = NewSound(this, mode & ~FMOD_NONBLOCKING);
            u->m_Impl->parent = parent;
            WavClip& c = u->m_Impl->clip;
            c.format = exinfo->format;
            c.channels = exinfo->numchannels;
            c.bits = bits;
            c.frequency = exinfo->defaultfrequency;
            // A length that is not a whole number of frames is rounded down: 1002 bytes of 16-bit
            // stereo are 250 frames.
            c.frames = length / frameBytes;
            // Zeroed, so frames the read callback has not delivered are silent for signed and
            // float formats.
            c.samples.resize_initialized(size_t(c.frames) * frameBytes);
            // Sizes the float mix, so it has to come before ReadUserFrames writes into it.
            FinishOpen(u, FMOD_OK);
            return u;
        };
        Sound* created = makeUser(nullptr);
        // Subsounds are empty sounds of the same format and length. The callbacks set below belong
        // to the parent alone.
        for (int32_t i = 0; i < exinfo->numsubsounds; ++i)
            created->m_Impl->subsounds.push_back(makeUser(created));
        created->m_Impl->userData = exinfo->userdata;
        created->m_Impl->pcmRead = exinfo->pcmreadcallback;
        created->m_Impl->pcmSetPos = exinfo->pcmsetposcallback;
        // A plain sample is filled at once. A stream is read by MixChannel as playback gets to it.
        if (created->m_Impl->pcmRead && (mode & FMOD_CREATESTREAM) == 0)
            ReadUserFrames(created, created->m_Impl->clip.frames);
        Mutex::AutoLock lock(s.soundsMutex);
        // Subsounds are not listed: they live and go with their parent.
        s.sounds.push_back(created);
        *sound = created;
        return FMOD_OK;
    }

    if ((mode & (FMOD_OPENMEMORY | FMOD_OPENMEMORY_POINT)) && length == 0)
        return FMOD_ERR_FILE_BAD;
    if (name_or_data == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    // The kit reads WAV only: a suggested type other than "detect" or WAV is refused.
    if (exinfo && exinfo->suggestedsoundtype != FMOD_SOUND_TYPE_UNKNOWN &&
        exinfo->suggestedsoundtype != FMOD_SOUND_TYPE_WAV)
        return FMOD_ERR_FORMAT;

    Sound* created = NewSound(this, mode);
    Sound::Impl& si = *created->m_Impl;
    si.userData = exinfo ? exinfo->userdata : nullptr;
    FMOD_RESULT result = FMOD_OK;
    const uint8_t* bytes = nullptr;
    size_t byteCount = 0;
    if (mode & (FMOD_OPENMEMORY | FMOD_OPENMEMORY_POINT))
    {
        if (length == 0)
            result = FMOD_ERR_FILE_BAD;
        // The offset applies to FMOD_OPENMEMORY; for FMOD_OPENMEMORY_POINT by itself the data
        // starts at the pointer.
        bytes = reinterpret_cast<const uint8_t*>(name_or_data) + ((mode & FMOD_OPENMEMORY) ? offset : 0);
        byteCount = length;
    }
    else
    {
        // Read at once even for a non-blocking sound, so a missing file is reported by this call
        // and only the decoding is put off.
        result = ReadFileRange(s, name_or_data, offset, length, si.pendingBytes);
        bytes = si.pendingBytes.data();
        byteCount = si.pendingBytes.size();
    }
    if (result == FMOD_OK && (mode & FMOD_NONBLOCKING))
    {
        // Decoded by the next update(); errors show as FMOD_OPENSTATE_ERROR.
        if (bytes != si.pendingBytes.data() && !si.pendingBytes.assign(bytes, bytes + byteCount))
        {
            DeleteSound(created);
            return FMOD_ERR_MEMORY;
        }
        // Set before the sound is queued, so nobody sees it as ready while its clip is still
        // empty.
        si.openState.store(FMOD_OPENSTATE_LOADING, std::memory_order_release);
        Mutex::AutoLock lock(s.soundsMutex);
        s.sounds.push_back(created);
        s.opening.push_back(created);
        s.openingQueued.store(true, std::memory_order_release);
        *sound = created;
        return FMOD_OK;
    }
    if (result == FMOD_OK)
        result = DecodeWav(bytes, byteCount, si.clip);
    si.pendingBytes.clear();
    si.pendingBytes.shrink_to_fit();
    if (result != FMOD_OK)
    {
        // The sound is not on any list yet, so it can be deleted directly.
        DeleteSound(created);
        return result;
    }
    FinishOpen(created, FMOD_OK);
    Mutex::AutoLock lock(s.soundsMutex);
    s.sounds.push_back(created);
    *sound = created;
    return FMOD_OK;
}

namespace
{
    // The free channel slot freed longest ago, reset for a new playback in the master group.
    Channel* TakeChannel(System::Impl& s, bool paused)
    {
        Channel* best = nullptr;
        // Taking the slot that has been free longest keeps stale handles invalid for as long as
        // possible; slots never used have 0 and go first.
        for (Channel* c : s.channels)
            if (!c->m_Impl->inUse && (best == nullptr || c->m_Impl->freedAt < best->m_Impl->freedAt))
                best = c;
        if (best == nullptr)
            return nullptr;
        Channel::Impl& ch = *best->m_Impl;
        System* system = ch.system;
        const uint64_t freedAt = ch.freedAt;
        // Rebuilding the state in place gives every field its default while the Channel pointer
        // stays the same. Only the system and the freeing order are carried over.
        ch.~Impl();
        new (&ch) Channel::Impl();
        ch.system = system;
        ch.freedAt = freedAt;
        ch.inUse = true;
        ch.paused = paused;
        ch.group = s.master;
        // A new channel starts in the master group; Channel::setChannelGroup moves it.
        s.master->m_Impl->channels.push_back(best);
        // The caller gives the channel its source before any mix.
        s.knownSilent = false;
        return best;
    }
}

FMOD_RESULT System::playSound(FMOD_CHANNELINDEX, Sound* sound, bool paused, Channel** channel)
{
    Impl& s = *m_Impl;
    if (channel)
        *channel = nullptr;
    if (sound == nullptr || channel == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    Sound::Impl& si = *sound->m_Impl;
    // A sound still loading, or one that failed to open, cannot be played.
    if (si.openState.load(std::memory_order_acquire) != FMOD_OPENSTATE_READY)
        return FMOD_ERR_NOTREADY;
    Channel* best = TakeChannel(s, paused);
    // When every slot is taken the call fails; no playing channel is stopped to make room.
    if (best == nullptr)
        return FMOD_ERR_CHANNEL_ALLOC;
    Channel::Impl& ch = *best->m_Impl;
    if (si.pcmRead && (si.mode & FMOD_CREATESTREAM))
    {
        // Each playback of a script stream reads it from the start.
        if (si.streamStarted && si.pcmSetPos)
            si.pcmSetPos(reinterpret_cast<FMOD_SOUND*>(sound), 0, 0, FMOD_TIMEUNIT_PCM);
        si.streamStarted = true;
        // Makes MixChannel ask for the frames again, over those of the last playback.
        si.framesRead = 0;
    }
    ch.sound = sound;
    ch.frequency = float(si.clip.frequency);
    // Only the loop and 2D/3D flags pass to the channel; how the sound was opened does not matter
    // for playing it.
    ch.mode = si.mode & (FMOD_LOOP_OFF | FMOD_LOOP_NORMAL | FMOD_2D | FMOD_3D);
    if ((ch.mode & (FMOD_2D | FMOD_3D)) == 0)
        ch.mode |= FMOD_2D;
    si.playing++;
    *channel = best;
    return FMOD_OK;
}

FMOD_RESULT System::playDSP(FMOD_CHANNELINDEX, DSP* dsp, bool paused, Channel** channel)
{
    Impl& s = *m_Impl;
    if (channel)
        *channel = nullptr;
    if (dsp == nullptr || channel == nullptr || dsp->m_Impl->system != this)
        return FMOD_ERR_INVALID_PARAM;
    if (!s.initialised)
        return FMOD_ERR_NOTREADY;
    // A DSP is run by one chain or channel at a time.
    dsp->remove();
    // remove() does not stop a channel that plays this DSP as its source, so that case is refused
    // here.
    for (Channel* c : s.channels)
        if (c->m_Impl->inUse && c->m_Impl->dspSource == dsp)
            return FMOD_ERR_INVALID_PARAM;
    Channel* best = TakeChannel(s, paused);
    if (best == nullptr)
        return FMOD_ERR_CHANNEL_ALLOC;
    Channel::Impl& ch = *best->m_Impl;
    ch.dspSource = dsp;
    ch.frequency = float(s.sampleRate);
    // With the 2D mode neither distance nor listener changes the sound, until Channel::setMode
    // says otherwise.
    ch.mode = FMOD_2D;
    *channel = best;
    return FMOD_OK;
}

FMOD_RESULT System::createChannelGroup(const char* name, ChannelGroup** channelgroup)
{
    if (channelgroup == nullptr || !m_Impl->initialised)
        return FMOD_ERR_INVALID_PARAM;
    ChannelGroup* g = NewGroup(this, name);
    // Listed with the system for deletion, and placed under the master so that it is heard.
    m_Impl->groups.push_back(g);
    m_Impl->master->addGroup(g);
    *channelgroup = g;
    return FMOD_OK;
}

FMOD_RESULT System::getMasterChannelGroup(ChannelGroup** channelgroup)
{
    if (channelgroup == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *channelgroup = m_Impl->master;
    return FMOD_OK;
}

FMOD_RESULT System::createDSP(const FMOD_DSP_DESCRIPTION* description, DSP** dsp)
{
    if (description == nullptr || dsp == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    // Created as an unknown type first; the description copied in below is what gives it a read
    // function.
    FMOD_RESULT r = createDSPByType(FMOD_DSP_TYPE_UNKNOWN, dsp);
    if (r == FMOD_OK)
    {
        (*dsp)->m_Impl->description = *description;
        (*dsp)->m_Impl->userData = description->userdata;
    }
    return r;
}

FMOD_RESULT System::createDSPByType(FMOD_DSP_TYPE type, DSP** dsp)
{
    if (dsp == nullptr || type < FMOD_DSP_TYPE_UNKNOWN || type > FMOD_DSP_TYPE_HIGHPASS)
        return FMOD_ERR_INVALID_PARAM;
    DSP* d = LUDEX_NEW(DSP, kMemFMODOther)();
    d->m_Impl = LUDEX_NEW(DSP::Impl, kMemFMODOther)();
    d->m_Impl->system = this;
    d->m_Impl->type = type;
    // The system owns every DSP from here on, until DSP::release or close().
    m_Impl->dsps.push_back(d);
    *dsp = d;
    return FMOD_OK;
}

FMOD_RESULT System::set3DListenerAttributes(int32_t listener, const FMOD_VECTOR* pos, const FMOD_VECTOR*,
    const FMOD_VECTOR* forward, const FMOD_VECTOR* up)
{
    if (listener != 0)
        return FMOD_ERR_INVALID_PARAM;
    // A null vector means "leave as it is" and passes. All vectors are checked before one is
    // stored, so a refused call changes nothing.
    const auto finite = [](const FMOD_VECTOR* v) {
        return v == nullptr || (IsFinite(v->x) && IsFinite(v->y) && IsFinite(v->z));
    };
    if (!finite(pos) || !finite(forward) || !finite(up))
        return FMOD_ERR_INVALID_FLOAT;
    if (pos)
        m_Impl->listener.pos = *pos;
    if (forward)
        m_Impl->listener.forward = *forward;
    if (up)
        m_Impl->listener.up = *up;
    return FMOD_OK;
}

FMOD_RESULT System::getChannelsPlaying(int32_t* channels)
{
    int32_t n = 0;
    // Counts slots in use, so paused channels are included, and so are ended ones that update()
    // has not freed yet.
    for (Channel* c : m_Impl->channels)
        n += c->m_Impl->inUse ? 1 : 0;
    if (channels)
        *channels = n;
    return FMOD_OK;
}

// ---- Sound ----

FMOD_RESULT Sound::release()
{
    // The parent holds a pointer to its subsound and deletes it itself, so a subsound cannot go
    // alone.
    if (m_Impl->parent)
        return FMOD_ERR_UNSUPPORTED;
    System::Impl& s = *m_Impl->system->m_Impl;
    // Channels must let go before the deletion, because EndChannel counts down the sound's playing
    // field. Their end callbacks run here, outside the lock.
    auto stopUsing = [&](Sound* target) {
        for (Channel* c : s.channels)
            if (c->m_Impl->inUse && c->m_Impl->sound == target)
                EndChannel(c);
    };
    stopUsing(this);
    for (Sound* sub : m_Impl->subsounds)
        stopUsing(sub);
    {
        Mutex::AutoLock lock(s.soundsMutex);
        RemoveItem(s.sounds, this);
        // A sound released before its decoding must not be found by the next update().
        RemoveItem(s.opening, this);
    }
    DeleteSound(this);
    return FMOD_OK;
}

FMOD_RESULT Sound::getSystemObject(System** system)
{
    if (system)
        *system = m_Impl->system;
    return FMOD_OK;
}

FMOD_RESULT Sound::lock(uint32_t offset, uint32_t length, void** ptr1, void** ptr2, uint32_t* len1, uint32_t* len2)
{
    if (ptr1 == nullptr || len1 == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *ptr1 = nullptr;
    *len1 = 0;
    if (ptr2)
        *ptr2 = nullptr;
    if (len2)
        *len2 = 0;
    Impl& s = *m_Impl;
    if (s.openState.load(std::memory_order_acquire) != FMOD_OPENSTATE_READY)
        return FMOD_ERR_NOTREADY;
    // A stream's frames are read while it plays, so there is no finished sample to lock.
    if (s.mode & FMOD_CREATESTREAM)
        return FMOD_ERR_UNSUPPORTED;
    const uint32_t total = uint32_t(s.clip.samples.size());
    // The range may run past the end, but it can cover the sound at most once.
    if (offset >= total || length == 0 || length > total)
        return FMOD_ERR_INVALID_PARAM;
    uint8_t* base = s.clip.samples.data();
    *ptr1 = base + offset;
    // A range past the end wraps to the start: for 1000 bytes, offset 900 and length 300 give 100
    // bytes at 900 and 200 at the start.
    if (offset + uint64_t(length) <= total)
    {
        *len1 = length;
        return FMOD_OK;
    }
    *len1 = total - offset;
    // A caller that does not ask for the second part gets the first part alone, and its length
    // tells.
    if (ptr2 == nullptr || len2 == nullptr)
        return FMOD_OK;
    *ptr2 = base;
    *len2 = length - *len1;
    return FMOD_OK;
}

// Carries what was written through lock() over to the float mix. Without this call the channels go
// on playing the old samples.
FMOD_RESULT Sound::unlock(void* ptr1, void* ptr2, uint32_t len1, uint32_t len2)
{
    Impl& s = *m_Impl;
    uint8_t* base = s.clip.samples.data();
    const size_t total = s.clip.samples.size();
    const uint32_t sampleBytes = uint32_t(s.clip.bits / 8);
    if (sampleBytes == 0)
        return FMOD_ERR_INVALID_PARAM;
    auto refresh = [&](void* p, uint32_t len) -> bool {
        if (p == nullptr)
            return true;
        uint8_t* b = static_cast<uint8_t*>(p);
        // Only pointers into this sound's samples are accepted, as lock() returned them.
        if (b < base || b + len > base + total)
            return false;
        // For 16-bit samples, 200 bytes at offset 100 refresh the floats 50 to 149.
        const size_t first = size_t(b - base) / sampleBytes;
        const size_t count = len / sampleBytes;
        WavSamplesToFloat(s.clip.format, base + first * sampleBytes, count, s.mix.data() + first);
        return true;
    };
    // A null pointer counts as done, so the second part may be left out.
    return refresh(ptr1, len1) && refresh(ptr2, len2) ? FMOD_OK : FMOD_ERR_INVALID_PARAM;
}

FMOD_RESULT Sound::getNumSubSounds(int32_t* numsubsounds)
{
    if (numsubsounds == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *numsubsounds = int32_t(m_Impl->subsounds.size());
    return FMOD_OK;
}

FMOD_RESULT Sound::getSubSound(int32_t index, Sound** subsound)
{
    if (subsound == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *subsound = nullptr;
    if (index < 0 || size_t(index) >= m_Impl->subsounds.size())
        return FMOD_ERR_INVALID_PARAM;
    *subsound = m_Impl->subsounds[size_t(index)];
    return FMOD_OK;
}

FMOD_RESULT Sound::getLength(uint32_t* length, FMOD_TIMEUNIT lengthtype)
{
    if (length == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    const WavClip& c = m_Impl->clip;
    switch (lengthtype)
    {
        case FMOD_TIMEUNIT_PCM: *length = c.frames; return FMOD_OK;
        case FMOD_TIMEUNIT_PCMBYTES: *length = uint32_t(c.samples.size()); return FMOD_OK;
        case FMOD_TIMEUNIT_MS:
            *length = c.frequency > 0 ? uint32_t(uint64_t(c.frames) * 1000 / uint32_t(c.frequency)) : 0;
            return FMOD_OK;
        default: return FMOD_ERR_INVALID_PARAM;
    }
}

FMOD_RESULT Sound::getFormat(FMOD_SOUND_TYPE* type, FMOD_SOUND_FORMAT* format, int32_t* channels, int32_t* bits)
{
    const WavClip& c = m_Impl->clip;
    if (type)
        *type = (m_Impl->mode & FMOD_OPENUSER) ? FMOD_SOUND_TYPE_USER : FMOD_SOUND_TYPE_WAV;
    if (format)
        *format = c.format;
    if (channels)
        *channels = c.channels;
    if (bits)
        *bits = c.bits;
    return FMOD_OK;
}

FMOD_RESULT Sound::getDefaults(float* frequency, float* volume, float* pan, int32_t* priority)
{
    if (frequency)
        *frequency = float(m_Impl->clip.frequency);
    // The volume, pan and priority are the same values a new channel starts with.
    if (volume)
        *volume = 1.0f;
    if (pan)
        *pan = 0.0f;
    if (priority)
        *priority = 128;
    return FMOD_OK;
}

FMOD_RESULT Sound::getOpenState(FMOD_OPENSTATE* openstate, uint32_t* percentbuffered, bool* starving)
{
    if (openstate == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    // A subsound answers with its parent's state.
    const Sound* owner = m_Impl->parent ? m_Impl->parent : this;
    *openstate = FMOD_OPENSTATE(owner->m_Impl->openState.load(std::memory_order_acquire));
    if (percentbuffered)
        *percentbuffered = *openstate == FMOD_OPENSTATE_READY ? 100 : 0;
    if (starving)
        *starving = false;
    return FMOD_OK;
}

FMOD_RESULT Sound::setLoopPoints(uint32_t loopstart, FMOD_TIMEUNIT loopstarttype, uint32_t loopend,
    FMOD_TIMEUNIT loopendtype)
{
    // Both points are inclusive frame numbers, so 0 and 999 loop 1000 frames. They are not
    // compared with the length here, since MixChannel clamps the end as it plays.
    if (loopstarttype != FMOD_TIMEUNIT_PCM || loopendtype != FMOD_TIMEUNIT_PCM || loopstart > loopend)
        return FMOD_ERR_INVALID_PARAM;
    m_Impl->loopStart = loopstart;
    m_Impl->loopEnd = loopend;
    return FMOD_OK;
}

FMOD_RESULT Sound::getLoopPoints(uint32_t* loopstart, FMOD_TIMEUNIT, uint32_t* loopend, FMOD_TIMEUNIT)
{
    if (loopstart)
        *loopstart = m_Impl->loopStart;
    if (loopend)
        *loopend = m_Impl->loopEnd;
    return FMOD_OK;
}

FMOD_RESULT Sound::getMode(FMOD_MODE* mode)
{
    if (mode == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *mode = m_Impl->mode;
    return FMOD_OK;
}

FMOD_RESULT Sound::setUserData(void* userdata)
{
    m_Impl->userData = userdata;
    return FMOD_OK;
}

FMOD_RESULT Sound::getUserData(void** userdata)
{
    if (userdata == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *userdata = m_Impl->userData;
    return FMOD_OK;
}

// ---- Channel ----

#define LUDEX_CHANNEL_CHECK() \
    if (!ChannelValid(this)) \
        return FMOD_ERR_INVALID_HANDLE; \
    Channel::Impl& ch = *m_Impl

FMOD_RESULT Channel::stop()
{
    // Checked by hand because the macro would also declare a reference that is not used here.
    if (!ChannelValid(this))
        return FMOD_ERR_INVALID_HANDLE;
    // The client's end callback runs inside this call, just as for a channel that ran out by
    // itself.
    EndChannel(this);
    return FMOD_OK;
}

FMOD_RESULT Channel::setPaused(bool paused)
{
    LUDEX_CHANNEL_CHECK();
    ch.paused = paused;
    // A channel resumed in a silent tree must be looked at by the next mix. Doing the same on a
    // pause costs only one more walk of the tree.
    MixMaySound(ch.system);
    return FMOD_OK;
}

FMOD_RESULT Channel::getPaused(bool* paused)
{
    LUDEX_CHANNEL_CHECK();
    if (paused)
        *paused = ch.paused;
    return FMOD_OK;
}

FMOD_RESULT Channel::setVolume(float volume)
{
    LUDEX_CHANNEL_CHECK();
    if (!IsFinite(volume))
        return FMOD_ERR_INVALID_FLOAT;
    // There is no upper limit, so values above 1 amplify. Volume does not enter the silence check,
    // and so nothing has to be reset here.
    ch.volume = volume < 0.0f ? 0.0f : volume;
    return FMOD_OK;
}

FMOD_RESULT Channel::getVolume(float* volume)
{
    LUDEX_CHANNEL_CHECK();
    if (volume)
        *volume = ch.volume;
    return FMOD_OK;
}

FMOD_RESULT Channel::setFrequency(float frequency)
{
    LUDEX_CHANNEL_CHECK();
    if (!IsFinite(frequency))
        return FMOD_ERR_INVALID_FLOAT;
    // Playing backwards is not supported: negative rates stop the voice's advance.
    ch.frequency = frequency < 0.0f ? 0.0f : frequency;
    return FMOD_OK;
}

FMOD_RESULT Channel::getFrequency(float* frequency)
{
    LUDEX_CHANNEL_CHECK();
    if (frequency == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *frequency = ch.frequency;
    return FMOD_OK;
}

FMOD_RESULT Channel::setPan(float pan)
{
    LUDEX_CHANNEL_CHECK();
    if (!IsFinite(pan))
        return FMOD_ERR_INVALID_FLOAT;
    ch.pan = pan < -1.0f ? -1.0f : pan > 1.0f ? 1.0f : pan;
    return FMOD_OK;
}

FMOD_RESULT Channel::setDelay(FMOD_DELAYTYPE delaytype, uint32_t delayhi, uint32_t delaylo)
{
    LUDEX_CHANNEL_CHECK();
    if (delaytype < 0 || delaytype >= FMOD_DELAYTYPE_MAX)
        return FMOD_ERR_INVALID_PARAM;
    // Stored as given; the mixer joins the halves into one 64-bit clock value when it compares
    // them. Setting both to 0 removes the delay.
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
    if (mute)
        *mute = ch.mute;
    return FMOD_OK;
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
    if (priority)
        *priority = ch.priority;
    return FMOD_OK;
}

FMOD_RESULT Channel::setPosition(uint32_t position, FMOD_TIMEUNIT postype)
{
    LUDEX_CHANNEL_CHECK();
    // A channel that plays a DSP has no sound and therefore no position to move.
    if (ch.sound == nullptr)
        return FMOD_ERR_UNSUPPORTED;
    const WavClip& c = ch.sound->m_Impl->clip;
    uint64_t frames = position;
    // 1500 ms at 44100 Hz are frame 66150; the product is formed in 64 bits.
    if (postype == FMOD_TIMEUNIT_MS)
        frames = uint64_t(position) * uint32_t(c.frequency) / 1000;
    else if (postype == FMOD_TIMEUNIT_PCMBYTES)
        frames = c.channels > 0 && c.bits > 0 ? position / uint32_t(c.channels * c.bits / 8) : 0;
    else if (postype != FMOD_TIMEUNIT_PCM)
        return FMOD_ERR_INVALID_PARAM;
    // The frame must exist, because the mixer reads at this position without checking again. An
    // empty sound therefore accepts none.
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
    *position = uint32_t(ch.position);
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
    if (prop == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *prop = ch.reverb;
    return FMOD_OK;
}

FMOD_RESULT Channel::setChannelGroup(ChannelGroup* channelgroup)
{
    LUDEX_CHANNEL_CHECK();
    ChannelGroup* target = channelgroup ? channelgroup : ch.system->m_Impl->master;
    // Moving to the group it is already in would only change the channel's place in the list.
    if (ch.group == target)
        return FMOD_OK;
    // Leaves the old list before joining the new one; a channel on two lists would be mixed twice
    // per block.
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
    if (channelgroup)
        *channelgroup = ch.group;
    return FMOD_OK;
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
    // Both vectors are checked before either is stored. A null one leaves its old value in place.
    if ((pos && !(IsFinite(pos->x) && IsFinite(pos->y) && IsFinite(pos->z))) ||
        (vel && !(IsFinite(vel->x) && IsFinite(vel->y) && IsFinite(vel->z))))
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
    // A minimum of 0 is allowed; Attenuation3D gives full gain at distance 0 and silence
    // everywhere else for it.
    if (mindistance < 0.0f || maxdistance < mindistance)
        return FMOD_ERR_INVALID_PARAM;
    ch.minDistance = mindistance;
    ch.maxDistance = maxdistance;
    return FMOD_OK;
}

FMOD_RESULT Channel::set3DSpread(float angle)
{
    LUDEX_CHANNEL_CHECK();
    if (!IsFinite(angle))
        return FMOD_ERR_INVALID_FLOAT;
    if (angle < 0.0f || angle > 360.0f)
        return FMOD_ERR_INVALID_PARAM;
    ch.spread = angle;
    return FMOD_OK;
}

FMOD_RESULT Channel::set3DPanLevel(float level)
{
    LUDEX_CHANNEL_CHECK();
    if (!IsFinite(level))
        return FMOD_ERR_INVALID_FLOAT;
    if (level < 0.0f || level > 1.0f)
        return FMOD_ERR_INVALID_PARAM;
    ch.panLevel = level;
    return FMOD_OK;
}

FMOD_RESULT Channel::addDSP(DSP* dsp, DSPConnection** connection)
{
    LUDEX_CHANNEL_CHECK();
    // A DSP has one state, so it can sit in one chain only. The caller has to remove() it before
    // adding it elsewhere.
    if (dsp == nullptr || dsp->m_Impl->attachedTo != nullptr)
        return FMOD_ERR_INVALID_PARAM;
    dsp->m_Impl->attachedTo = this;
    // Effects run in the order in which they were added.
    ch.dsps.push_back(dsp);
    if (connection)
        *connection = nullptr;
    return FMOD_OK;
}

FMOD_RESULT Channel::isPlaying(bool* isplaying)
{
    if (isplaying == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *isplaying = ChannelValid(this) && !m_Impl->ended;
    return ChannelValid(this) ? FMOD_OK : FMOD_ERR_INVALID_HANDLE;
}

FMOD_RESULT Channel::isVirtual(bool* isvirtual)
{
    LUDEX_CHANNEL_CHECK();
    (void)ch;
    if (isvirtual == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *isvirtual = false;
    return FMOD_OK;
}

FMOD_RESULT Channel::setMode(FMOD_MODE mode)
{
    LUDEX_CHANNEL_CHECK();
    // The loop flags and the 2D/3D flags are replaced separately: setting FMOD_3D on a looping 2D
    // channel leaves it looping. If both 2D and 3D are passed, 3D wins.
    if (mode & (FMOD_LOOP_OFF | FMOD_LOOP_NORMAL))
        ch.mode = (ch.mode & ~(FMOD_LOOP_OFF | FMOD_LOOP_NORMAL)) | (mode & (FMOD_LOOP_OFF | FMOD_LOOP_NORMAL));
    if (mode & (FMOD_2D | FMOD_3D))
        ch.mode = (ch.mode & ~(FMOD_2D | FMOD_3D)) | ((mode & FMOD_3D) ? FMOD_3D : FMOD_2D);
    return FMOD_OK;
}

FMOD_RESULT Channel::getMode(FMOD_MODE* mode)
{
    LUDEX_CHANNEL_CHECK();
    if (mode == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *mode = ch.mode;
    return FMOD_OK;
}

FMOD_RESULT Channel::getCurrentSound(Sound** sound)
{
    LUDEX_CHANNEL_CHECK();
    if (sound)
        *sound = ch.sound;
    return FMOD_OK;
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
    if (userdata == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *userdata = ch.userData;
    return FMOD_OK;
}

// ---- ChannelGroup ----

FMOD_RESULT ChannelGroup::release()
{
    Impl& g = *m_Impl;
    System::Impl& s = *g.system->m_Impl;
    // The master is the root of the mix and goes only with close().
    if (this == s.master)
        return FMOD_ERR_INVALID_PARAM;
    // Channels and child groups fall back to the master group.
    while (!g.channels.empty())
        g.channels.back()->setChannelGroup(s.master);
    while (!g.groups.empty())
        s.master->addGroup(g.groups.back());
    if (g.parent)
        RemoveItem(g.parent->m_Impl->groups, this);
    // The effects outlive the group and may be attached again.
    for (DSP* d : g.dsps)
        d->m_Impl->attachedTo = nullptr;
    RemoveItem(s.groups, this);
    LUDEX_DELETE(m_Impl, kMemFMODOther);
    LUDEX_DELETE(this, kMemFMODOther);
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::setVolume(float volume)
{
    if (!IsFinite(volume))
        return FMOD_ERR_INVALID_FLOAT;
    // Scales everything in the group and its children, unlike a channel's own volume. Negative
    // values become silence.
    m_Impl->volume = volume < 0.0f ? 0.0f : volume;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getVolume(float* volume)
{
    if (volume)
        *volume = m_Impl->volume;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::setAudibilityFactor(float factor)
{
    if (!IsFinite(factor))
        return FMOD_ERR_INVALID_FLOAT;
    m_Impl->audibility = factor < 0.0f ? 0.0f : factor;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::setPitch(float pitch)
{
    if (!IsFinite(pitch))
        return FMOD_ERR_INVALID_FLOAT;
    // Multiplies into the step of every channel below: a group at 2 inside a group at 0.5 plays at
    // normal speed. At 0 the sounds stand still.
    m_Impl->pitch = pitch < 0.0f ? 0.0f : pitch;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getPitch(float* pitch)
{
    if (pitch)
        *pitch = m_Impl->pitch;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::setMute(bool mute)
{
    // The mix still runs with a gain of 0, so muted channels move on and can end.
    m_Impl->mute = mute;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getMute(bool* mute)
{
    if (mute)
        *mute = m_Impl->mute;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::addGroup(ChannelGroup* group)
{
    if (group == nullptr || group == this || group == m_Impl->system->m_Impl->master)
        return FMOD_ERR_INVALID_PARAM;
    // Walking up from this group finds the case where the new child is one of its ancestors.
    // Allowing it would close a circle, and the tree walks would go round in it.
    for (ChannelGroup* p = this; p; p = p->m_Impl->parent)
        if (p == group)
            return FMOD_ERR_INVALID_PARAM;
    // A group has one parent at most; on two lists it would be mixed twice.
    if (group->m_Impl->parent)
        RemoveItem(group->m_Impl->parent->m_Impl->groups, group);
    group->m_Impl->parent = this;
    m_Impl->groups.push_back(group);
    // The moved group may bring playing channels or effects into the tree.
    MixMaySound(m_Impl->system);
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getNumGroups(int32_t* numgroups)
{
    if (numgroups == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *numgroups = int32_t(m_Impl->groups.size());
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getGroup(int32_t index, ChannelGroup** group)
{
    if (group == nullptr || index < 0 || size_t(index) >= m_Impl->groups.size())
        return FMOD_ERR_INVALID_PARAM;
    *group = m_Impl->groups[size_t(index)];
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getParentGroup(ChannelGroup** group)
{
    if (group == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *group = m_Impl->parent;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getDSPHead(DSP** dsp)
{
    if (dsp == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *dsp = m_Impl->head;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::addDSP(DSP* dsp, DSPConnection** connection)
{
    if (dsp == nullptr || dsp->m_Impl->attachedTo != nullptr)
        return FMOD_ERR_INVALID_PARAM;
    dsp->m_Impl->attachedTo = this;
    m_Impl->dsps.push_back(dsp);
    // A group with effects is never taken for silent, as an effect may produce sound without
    // input.
    MixMaySound(m_Impl->system);
    if (connection)
        *connection = nullptr;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getNumChannels(int32_t* numchannels)
{
    if (numchannels == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *numchannels = int32_t(m_Impl->channels.size());
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getChannel(int32_t index, Channel** channel)
{
    if (channel == nullptr || index < 0 || size_t(index) >= m_Impl->channels.size())
        return FMOD_ERR_INVALID_PARAM;
    *channel = m_Impl->channels[size_t(index)];
    return FMOD_OK;
}

// ---- DSP ----

FMOD_RESULT DSP::remove()
{
    Impl& d = *m_Impl;
    System::Impl& s = *d.system->m_Impl;
    if (d.attachedTo)
    {
        // attachedTo does not tell which kind of object holds the DSP, so all chains are searched;
        // lists without it are left unchanged.
        for (Channel* c : s.channels)
            RemoveItem(c->m_Impl->dsps, this);
        RemoveItem(s.master->m_Impl->dsps, this);
        for (ChannelGroup* g : s.groups)
            RemoveItem(g->m_Impl->dsps, this);
        // Only now can addDSP accept it again. A channel that plays the DSP as its source is not
        // affected.
        d.attachedTo = nullptr;
    }
    return FMOD_OK;
}

FMOD_RESULT DSP::release()
{
    Impl& d = *m_Impl;
    System::Impl& s = *d.system->m_Impl;
    // First out of every chain, so that no later mix finds the deleted object.
    remove();
    // A channel playing this DSP ends with it.
    for (Channel* c : s.channels)
        if (c->m_Impl->inUse && c->m_Impl->dspSource == this)
            EndChannel(c);
    // Called while the state and description are still whole, so plugin code can free its own
    // data.
    if (d.description.release)
    {
        d.state.instance = this;
        d.state.plugindata = d.description.userdata;
        d.description.release(&d.state);
    }
    for (DSPConnection* conn : d.inputs)
    {
        // The other end still holds the pointer and has to drop it before the connection is
        // deleted. It is never this DSP, since addInput refuses that, so the list being walked
        // does not change.
        RemoveItem(conn->m_Input->m_Impl->outputs, conn);
        LUDEX_DELETE(conn, kMemFMODOther);
    }
    for (DSPConnection* conn : d.outputs)
    {
        RemoveItem(conn->m_Output->m_Impl->inputs, conn);
        LUDEX_DELETE(conn, kMemFMODOther);
    }
    // Off the system's list, or close() would delete it again.
    RemoveItem(s.dsps, this);
    LUDEX_DELETE(m_Impl, kMemFMODOther);
    LUDEX_DELETE(this, kMemFMODOther);
    return FMOD_OK;
}

FMOD_RESULT DSP::getSystemObject(System** system)
{
    if (system == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *system = m_Impl->system;
    return FMOD_OK;
}

FMOD_RESULT DSP::addInput(DSP* target, DSPConnection** connection)
{
    // A DSP connected to itself would have the same connection on both of its lists, which would
    // break the walk in release().
    if (target == nullptr || target == this)
        return FMOD_ERR_INVALID_PARAM;
    DSPConnection* conn = LUDEX_NEW(DSPConnection, kMemFMODOther)();
    conn->m_Input = target;
    conn->m_Output = this;
    // Full level, to be changed through DSPConnection::setMix.
    conn->m_Mix = 1.0f;
    // One object goes on both lists, and releasing either DSP removes it. These links describe the
    // graph for the getters; the mixer runs the chains filled by addDSP.
    m_Impl->inputs.push_back(conn);
    target->m_Impl->outputs.push_back(conn);
    if (connection)
        *connection = conn;
    return FMOD_OK;
}

FMOD_RESULT DSP::getNumInputs(int32_t* numinputs)
{
    if (numinputs == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *numinputs = int32_t(m_Impl->inputs.size());
    return FMOD_OK;
}

FMOD_RESULT DSP::getInput(int32_t index, DSP** input, DSPConnection** inputconnection)
{
    // The index is checked before the optional outputs, so a bad one is reported even if both are
    // null.
    if (index < 0 || size_t(index) >= m_Impl->inputs.size())
        return FMOD_ERR_INVALID_PARAM;
    if (input)
        *input = m_Impl->inputs[size_t(index)]->m_Input;
    if (inputconnection)
        *inputconnection = m_Impl->inputs[size_t(index)];
    return FMOD_OK;
}

FMOD_RESULT DSP::getNumOutputs(int32_t* numoutputs)
{
    if (numoutputs == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *numoutputs = int32_t(m_Impl->outputs.size());
    return FMOD_OK;
}

FMOD_RESULT DSP::getOutput(int32_t index, DSP** output, DSPConnection** outputconnection)
{
    if (index < 0 || size_t(index) >= m_Impl->outputs.size())
        return FMOD_ERR_INVALID_PARAM;
    if (output)
        *output = m_Impl->outputs[size_t(index)]->m_Output;
    if (outputconnection)
        *outputconnection = m_Impl->outputs[size_t(index)];
    return FMOD_OK;
}

FMOD_RESULT DSP::setActive(bool active)
{
    // No need to wake the mix: the silence check counts a group's effects and a playing DSP source
    // whether they are active or not.
    m_Impl->active = active;
    return FMOD_OK;
}

FMOD_RESULT DSP::getActive(bool* active)
{
    if (active == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *active = m_Impl->active;
    return FMOD_OK;
}

FMOD_RESULT DSP::setBypass(bool bypass)
{
    // Has the same effect in the mix as being inactive: in a chain the sound passes unchanged, and
    // as a channel's source the DSP gives silence.
    m_Impl->bypass = bypass;
    return FMOD_OK;
}

FMOD_RESULT DSP::getBypass(bool* bypass)
{
    if (bypass == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *bypass = m_Impl->bypass;
    return FMOD_OK;
}

FMOD_RESULT DSP::setParameter(int32_t index, float value)
{
    if (index < 0 || index >= 16)
        return FMOD_ERR_INVALID_PARAM;
    // Keeps values that are not finite from being stored. The range is otherwise not limited here.
    if (!IsFinite(value))
        return FMOD_ERR_INVALID_FLOAT;
    m_Impl->parameters[index] = value;
    return FMOD_OK;
}

FMOD_RESULT DSP::getParameter(int32_t index, float* value)
{
    if (index < 0 || index >= 16 || value == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *value = m_Impl->parameters[index];
    return FMOD_OK;
}

FMOD_RESULT DSP::getUserData(void** userdata)
{
    if (userdata == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *userdata = m_Impl->userData;
    return FMOD_OK;
}

FMOD_RESULT DSP::setUserData(void* userdata)
{
    // Changes only what getUserData returns. The callbacks go on receiving the userdata of the
    // description as their plugin data.
    m_Impl->userData = userdata;
    return FMOD_OK;
}

// ---- DSPConnection ----

FMOD_RESULT DSPConnection::setMix(float volume)
{
    // Checked for being finite only, so negative mixes and those above 1 are kept as given.
    if (!IsFinite(volume))
        return FMOD_ERR_INVALID_FLOAT;
    m_Mix = volume;
    return FMOD_OK;
}

FMOD_RESULT DSPConnection::getMix(float* volume)
{
    if (volume == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *volume = m_Mix;
    return FMOD_OK;
}

FMOD_RESULT DSPConnection::getInput(DSP** input)
{
    if (input == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *input = m_Input;
    return FMOD_OK;
}

FMOD_RESULT DSPConnection::getOutput(DSP** output)
{
    if (output == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *output = m_Output;
    return FMOD_OK;
}
