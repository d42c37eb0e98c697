/*
 * Turns file bytes or callback data into sounds ready to play, and answers the FMOD Sound calls on
 * them. Bytes come in through ReadFileRange, DecodeSoundData unpacks them into the sound's clip,
 * and FinishOpen converts the clip into the float buffer `mix` and publishes the outcome in
 * `openState`. `clip.samples` and `mix` hold the same audio twice, so code that changes the bytes,
 * as ReadUserFrames and unlock do, must convert the same span again. NewSound and DeleteSound
 * bracket a sound's life; release first takes the sound away from the channels and the system's
 * lists.
 */
#include "Platform/SoundKit/SoundKitInternal.h"

using namespace FMOD;
using namespace SoundKitDetail;

namespace SoundKitDetail
{
    // Ends an open, failed or not. The clip must already be decoded when `result` is FMOD_OK,
    // since its frame count, channels and format are all read here.
    void FinishOpen(Sound* sound, FMOD_RESULT result)
    {
        Sound::Impl& s = *sound->m_Impl;
        if (result != FMOD_OK)
        {
            s.openState.store(FMOD_OPENSTATE_ERROR, std::memory_order_release);
            return;
        }
        // One float per channel per frame: 1000 stereo frames need 2000 values. The product is
        // taken in size_t so a long clip does not wrap in 32 bits.
        if (!s.mix.resize_uninitialized(size_t(s.clip.frames) * s.clip.channels))
        {
            s.openState.store(FMOD_OPENSTATE_ERROR, std::memory_order_release);
            return;
        }
        WavSamplesToFloat(s.clip.format, s.clip.samples.data(), s.mix.size(), s.mix.data());
        s.loopStart = 0;
        // The loop end is inclusive, so 48000 frames give 47999. An empty clip is kept at 0,
        // because the unsigned subtraction would wrap.
        s.loopEnd = s.clip.frames > 0 ? s.clip.frames - 1 : 0;
        // Stored last and with release order: a thread that loads READY with acquire, as lock
        // does, also sees the finished mix and loop points.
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
        // For 16-bit stereo a frame is 4 bytes, so a block is 4096 frames. A frame wider than 16
        // KiB would give 0 and the loop would never advance, hence the minimum of one.
        const uint32_t blockFrames = (16384u / frameBytes) > 0 ? 16384u / frameBytes : 1u;
        while (s.framesRead < upTo)
        {
            const uint32_t n = upTo - s.framesRead < blockFrames ? upTo - s.framesRead : blockFrames;
            uint8_t* bytes = s.clip.samples.data() + size_t(s.framesRead) * frameBytes;
            if (s.pcmRead(reinterpret_cast<FMOD_SOUND*>(sound), bytes, n * frameBytes) != FMOD_OK)
            {
                // Counting every frame as read keeps later calls out of the loop, so the failing
                // callback is not called again.
                s.framesRead = s.clip.frames;
                return;
            }
            const size_t values = size_t(n) * uint32_t(s.clip.channels);
            WavSamplesToFloat(s.clip.format, bytes, values, s.mix.data() + size_t(s.framesRead) * s.clip.channels);
            s.framesRead += n;
        }
    }

    // Reads a file range (length 0: to the end) through the system's file callbacks, or directly.
    FMOD_RESULT ReadFileRange(const System::Impl& sys, const FMOD_CREATESOUNDEXINFO* exinfo, const char* path,
        uint32_t offset, uint32_t length, KitBuffer<uint8_t>& out)
    {
        // The sound's own callbacks count only as a full set of four; if one is missing, all four
        // come from the system, so a handle is never passed between two different sets.
        const bool own = exinfo && exinfo->useropen && exinfo->userclose && exinfo->userread && exinfo->userseek;
        const FMOD_FILE_OPENCALLBACK fileOpen = own ? exinfo->useropen : sys.fileOpen;
        const FMOD_FILE_CLOSECALLBACK fileClose = own ? exinfo->userclose : sys.fileClose;
        const FMOD_FILE_READCALLBACK fileRead = own ? exinfo->userread : sys.fileRead;
        const FMOD_FILE_SEEKCALLBACK fileSeek = own ? exinfo->userseek : sys.fileSeek;
        if (fileOpen)
        {
            uint32_t size = 0;
            void* handle = nullptr;
            void* userData = own ? exinfo->fileuserdata : nullptr;
            const FMOD_RESULT opened = fileOpen(path, 0, &size, &handle, &userData);
            if (opened != FMOD_OK)
                return opened;
            // An offset at or past the end leaves a length of 0 rather than a wrapped, huge one.
            if (length == 0)
                length = size > offset ? size - offset : 0;
            FMOD_RESULT result = FMOD_OK;
            // The limits are checked before the buffer is allocated, and in 64 bits, so that
            // offset plus length cannot wrap and slip under the file size.
            if (uint64_t(length) > kWavMaxSampleBytes + (1u << 20) || uint64_t(offset) + length > size)
                result = FMOD_ERR_FILE_BAD;
            else if (!out.resize_uninitialized(length))
                result = FMOD_ERR_MEMORY;
            else if (fileSeek(handle, offset, userData) != FMOD_OK)
                result = FMOD_ERR_FILE_BAD;
            else
            {
                uint32_t done = 0;
                while (done < length && result == FMOD_OK)
                {
                    uint32_t got = 0;
                    const FMOD_RESULT r = fileRead(handle, out.data() + done, length - done, &got, userData);
                    // The callback's count is cut to what was asked for, which keeps `done` from
                    // passing `length` and the next write inside the buffer.
                    got = got < length - done ? got : length - done;
                    done += got;
                    // Short reads are continued, and an end-of-file answer is fine with the last
                    // bytes. For 100 bytes, 60 and then 40 with EOF succeeds, while 60 with EOF
                    // fails, as does a read of nothing, which would otherwise loop forever.
                    if ((r != FMOD_OK && r != FMOD_ERR_FILE_EOF) ||
                        (done < length && (r == FMOD_ERR_FILE_EOF || got == 0)))
                        result = FMOD_ERR_FILE_BAD;
                }
            }
            // Every path after a successful open comes through here, so the handle is closed
            // exactly once; a failed open has returned earlier without closing.
            fileClose(handle, userData);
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
        if (uint64_t(length) > kWavMaxSampleBytes + (1u << 20))
            result = FMOD_ERR_FILE_BAD;
        else if (!out.resize_uninitialized(length))
            result = FMOD_ERR_MEMORY;
        else if (fseek(f, long(offset), SEEK_SET) != 0 || fread(out.data(), 1, length, f) != length)
            result = FMOD_ERR_FILE_BAD;
        fclose(f);
        return result;
    }

    // Decodes a whole file image into the sound's clip. A suggested type is taken at its word;
    // only an unknown one is worked out from the data, tracker modules first, then Ogg, then MPEG,
    // with WAV for whatever is left.
    FMOD_RESULT DecodeSoundData(Sound::Impl& s, const uint8_t* data, size_t size, int32_t suggestedType)
    {
        int32_t type = suggestedType;
        if (type == FMOD_SOUND_TYPE_UNKNOWN)
            type = TrackerTypeOfData(data, size);
        if (type == FMOD_SOUND_TYPE_UNKNOWN)
            type = IsOggData(data, size) ? FMOD_SOUND_TYPE_OGGVORBIS
                : IsMpegData(data, size)
                ? FMOD_SOUND_TYPE_MPEG
                : FMOD_SOUND_TYPE_WAV;
        // Stays the answer for a type that none of the decoders below takes.
        FMOD_RESULT result = FMOD_ERR_FORMAT;
        if (type == FMOD_SOUND_TYPE_WAV)
            result = DecodeWav(data, size, s.clip);
        else if (type == FMOD_SOUND_TYPE_OGGVORBIS)
            result = DecodeVorbis(data, size, s.clip);
        else if (type == FMOD_SOUND_TYPE_MPEG)
            result = DecodeMpeg(data, size, s.clip);
        else if (IsTrackerSoundType(type))
            result = DecodeTracker(data, size, type, s.clip);
        s.type = type;
        // Decoded at once all the same: what is kept compressed answers as compressed.
        s.compressed = (type == FMOD_SOUND_TYPE_OGGVORBIS || type == FMOD_SOUND_TYPE_MPEG) &&
            (s.mode & (FMOD_CREATECOMPRESSEDSAMPLE | FMOD_CREATESTREAM));
        return result;
    }

    // The new sound is in none of the system's lists yet; the caller adds it, or hands it to
    // DeleteSound if opening fails.
    Sound* NewSound(System* system, FMOD_MODE mode)
    {
        Sound* sound = LUDEX_NEW(Sound, kMemFMODOther)();
        sound->m_Impl = LUDEX_NEW(Sound::Impl, kMemFMODOther)();
        sound->m_Impl->system = system;
        sound->m_Impl->mode = mode;
        return sound;
    }

    // Frees a sound together with the subsounds it owns. It neither stops channels nor takes the
    // sound off the system's lists, so both must be done before, as release does.
    void DeleteSound(Sound* sound)
    {
        for (Sound* sub : sound->m_Impl->subsounds)
            DeleteSound(sub);
        // Must come before the Impl is deleted, which holds the file handle, its close callback
        // and the decoders that this call lets go.
        CloseStreamFile(*sound->m_Impl);
        LUDEX_DELETE(sound->m_Impl, kMemFMODOther);
        LUDEX_DELETE(sound, kMemFMODOther);
    }
}

// ---- Sound ----

FMOD_RESULT Sound::release()
{
    // A subsound belongs to its parent, whose list would keep a dangling pointer and delete it a
    // second time.
    if (m_Impl->parent)
        return FMOD_ERR_UNSUPPORTED;
    System::Impl& s = *m_Impl->system->m_Impl;
    // Channels point at the sound they play, so those in use on it, or on one of its subsounds,
    // are ended before the memory goes.
    auto stopUsing = [&](Sound* target) {
        for (Channel* c : s.channels)
            if (c->m_Impl->inUse && c->m_Impl->sound == target)
                EndChannel(c);
    };
    stopUsing(this);
    for (Sound* sub : m_Impl->subsounds)
        stopUsing(sub);
    {
        // The scope drops the lock before DeleteSound, which may run the file's close callback.
        Mutex::AutoLock lock(s.soundsMutex);
        RemoveItem(s.sounds, this);
        RemoveItem(s.opening, this);
    }
    DeleteSound(this);
    return FMOD_OK;
}

FMOD_RESULT Sound::getSystemObject(System** system)
{
    return OptionalOut(system, m_Impl->system);
}

// Gives direct access to the sample bytes, treating them as a ring. With 1000 bytes, offset 900
// and length 300, the first part is 100 bytes at 900 and the second 200 bytes from the start. The
// outputs are cleared first, so a refused call leaves null pointers and zero lengths.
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
    if ((s.mode & FMOD_CREATESTREAM) || s.compressed)
        return FMOD_ERR_UNSUPPORTED;
    const uint32_t total = uint32_t(s.clip.samples.size());
    // As length is at most the total, the wrapped part ends at or before `offset` and the two
    // parts never overlap.
    if (offset >= total || length == 0 || length > total)
        return FMOD_ERR_INVALID_PARAM;
    uint8_t* base = s.clip.samples.data();
    *ptr1 = base + offset;
    if (offset + uint64_t(length) <= total)
    {
        *len1 = length;
        return FMOD_OK;
    }
    *len1 = total - offset;
    // A caller that passes no second pair gets just the part up to the end, with its shorter
    // length in `len1`.
    if (ptr2 == nullptr || len2 == nullptr)
        return FMOD_OK;
    *ptr2 = base;
    *len2 = length - *len1;
    return FMOD_OK;
}

// Takes back the parts lock gave out. The bytes were written in place, so what is left to do is to
// convert them again into `mix`, which would otherwise keep the old audio.
FMOD_RESULT Sound::unlock(void* ptr1, void* ptr2, uint32_t len1, uint32_t len2)
{
    Impl& s = *m_Impl;
    uint8_t* base = s.clip.samples.data();
    const size_t total = s.clip.samples.size();
    const uint32_t sampleBytes = uint32_t(s.clip.bits / 8);
    if (sampleBytes == 0)
        return FMOD_ERR_INVALID_PARAM;
    // A null part counts as done, so a lock that did not wrap can be returned with its empty
    // second part.
    auto refresh = [&](void* p, uint32_t len) -> bool {
        if (p == nullptr)
            return true;
        uint8_t* b = static_cast<uint8_t*>(p);
        if (b < base || b + len > base + total)
            return false;
        // Counts single channel values, not frames, because that is how `mix` is indexed: for
        // 16-bit data, 40 bytes at byte 100 are 20 values from index 50.
        const size_t first = size_t(b - base) / sampleBytes;
        const size_t count = len / sampleBytes;
        WavSamplesToFloat(s.clip.format, base + first * sampleBytes, count, s.mix.data() + first);
        return true;
    };
    // The parts are handled in order: a refused first part leaves the second unconverted, while a
    // refused second one leaves the first already converted.
    return refresh(ptr1, len1) && refresh(ptr2, len2) ? FMOD_OK : FMOD_ERR_INVALID_PARAM;
}

FMOD_RESULT Sound::getNumSubSounds(int32_t* numsubsounds)
{
    return RequiredOut(numsubsounds, int32_t(m_Impl->subsounds.size()));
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
    // An endless stream's clip is only a window over its data, so its frame count says nothing
    // about the length; all ones is answered whatever the unit.
    if (m_Impl->endless)
    {
        *length = 0xFFFFFFFFu;
        return FMOD_OK;
    }
    switch (lengthtype)
    {
        case FMOD_TIMEUNIT_PCM: *length = c.frames; return FMOD_OK;
        case FMOD_TIMEUNIT_PCMBYTES: *length = uint32_t(c.samples.size()); return FMOD_OK;
        // Multiplied in 64 bits: 5,000,000 frames times 1000 exceeds 32 bits, yet at 44100 Hz the
        // answer is just 113378 ms. A rate of 0 answers 0 instead of dividing by it.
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
        *type = (m_Impl->mode & FMOD_OPENUSER) ? FMOD_SOUND_TYPE_USER : FMOD_SOUND_TYPE(m_Impl->type);
    // A sound marked compressed reports its codec here, although `clip` holds decoded samples;
    // `bits` below still describes those decoded samples.
    if (format)
        *format = !m_Impl->compressed ? c.format
            : m_Impl->type == FMOD_SOUND_TYPE_MPEG
            ? FMOD_SOUND_FORMAT_MPEG
            : FMOD_SOUND_FORMAT_VORBIS;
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
    // A subsound has its parent's open state, since the two are opened as one.
    const Sound* owner = m_Impl->parent ? m_Impl->parent : this;
    *openstate = FMOD_OPENSTATE(owner->m_Impl->openState.load(std::memory_order_acquire));
    if (percentbuffered)
        *percentbuffered = *openstate == FMOD_OPENSTATE_READY ? 100 : 0;
    if (starving)
        *starving = false;
    return FMOD_OK;
}

// Takes PCM frames only, with an inclusive end, matching what FinishOpen sets; equal points are
// accepted as a loop of one frame.
FMOD_RESULT Sound::setLoopPoints(uint32_t loopstart, FMOD_TIMEUNIT loopstarttype, uint32_t loopend,
    FMOD_TIMEUNIT loopendtype)
{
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
    return RequiredOut(mode, m_Impl->mode);
}

FMOD_RESULT Sound::setUserData(void* userdata)
{
    m_Impl->userData = userdata;
    return FMOD_OK;
}

FMOD_RESULT Sound::getUserData(void** userdata)
{
    return RequiredOut(userdata, m_Impl->userData);
}
