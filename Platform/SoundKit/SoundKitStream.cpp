// Streams read while they play: a WAV, Ogg Vorbis or MPEG audio file read through the sound's own file
// callbacks (a tracker module's is read whole at open), and user streams filled by their read callback. A
// channel reads what its next block reaches, in small pieces; data not there yet (FMOD_ERR_NOTREADY) starves
// the channel until a later block.
#include <cmath>

#include "Platform/SoundKit/SoundKitInternal.h"
#include "Runtime/Threads/Thread.h"

using namespace FMOD;
using namespace SoundKitDetail;

namespace
{
    // Frames one read of a stream asks for at most.
    constexpr uint32_t kStreamPieceFrames = 64;
    // Frames an endless stream keeps around its playback.
    constexpr uint32_t kEndlessWindowFrames = 16384;
    // How long opening a file stream waits for its header's bytes.
    constexpr double kHeaderWaitSeconds = 5.0;
    // Bytes of an Ogg Vorbis file read at a time, and how much of its end is searched for its length.
    constexpr uint32_t kVorbisPieceBytes = 4096;
    constexpr uint32_t kVorbisTailBytes = 65536;

    uint32_t LE32(const uint8_t* p)
    {
        return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
    }
    uint16_t LE16(const uint8_t* p)
    {
        return uint16_t(p[0] | (p[1] << 8));
    }

    // Reads exactly `size` bytes, waiting while the file answers FMOD_ERR_NOTREADY.
    FMOD_RESULT ReadExact(Sound::Impl& s, uint8_t* out, uint32_t size)
    {
        double waited = 0.0;
        uint32_t done = 0;
        while (done < size)
        {
            uint32_t got = 0;
            const FMOD_RESULT r = s.fileRead(s.file, out + done, size - done, &got, s.fileUserData);
            got = got < size - done ? got : size - done;
            done += got;
            if (got > 0)
                continue;
            if (r != FMOD_ERR_NOTREADY && r != FMOD_OK)
                return FMOD_ERR_FILE_BAD;
            if (waited >= kHeaderWaitSeconds)
                return FMOD_ERR_FILE_BAD;
            Thread::Sleep(0.001);
            waited += 0.001;
        }
        return FMOD_OK;
    }

    // Reads the RIFF header up to the start of the sample data, after its first four bytes (`tag`);
    // the format must be plain PCM or float.
    FMOD_RESULT ReadWavHeader(Sound::Impl& s, const uint8_t* tag, uint32_t fileSize, uint32_t& dataBytes)
    {
        uint8_t head[12];
        memcpy(head, tag, 4);
        if (ReadExact(s, head + 4, 8) != FMOD_OK)
            return FMOD_ERR_FILE_BAD;
        if (memcmp(head, "RIFF", 4) != 0 || memcmp(head + 8, "WAVE", 4) != 0)
            return FMOD_ERR_FORMAT;
        uint32_t pos = 12;
        bool haveFormat = false;
        WavClip& c = s.clip;
        while (pos + 8 <= fileSize)
        {
            uint8_t chunk[8];
            if (ReadExact(s, chunk, 8) != FMOD_OK)
                return FMOD_ERR_FILE_BAD;
            pos += 8;
            const uint32_t size = LE32(chunk + 4);
            if (memcmp(chunk, "data", 4) == 0)
            {
                if (!haveFormat)
                    return FMOD_ERR_FORMAT;
                dataBytes = size < fileSize - pos ? size : fileSize - pos;
                return FMOD_OK;
            }
            if (uint64_t(pos) + size > fileSize || (memcmp(chunk, "fmt ", 4) == 0 && (size < 16 || size > 64)))
                return FMOD_ERR_FILE_BAD;
            uint8_t body[64];
            for (uint32_t left = size + (size & 1); left > 0;)
            {
                const uint32_t n = left < sizeof(body) ? left : uint32_t(sizeof(body));
                if (ReadExact(s, body, n) != FMOD_OK)
                    return FMOD_ERR_FILE_BAD;
                if (left == size + (size & 1) && memcmp(chunk, "fmt ", 4) == 0)
                {
                    const uint16_t tag = LE16(body);
                    c.channels = LE16(body + 2);
                    c.frequency = int32_t(LE32(body + 4));
                    c.bits = LE16(body + 14);
                    const bool pcm = tag == 1 && (c.bits == 8 || c.bits == 16 || c.bits == 24 || c.bits == 32);
                    if ((!pcm && !(tag == 3 && c.bits == 32)) || c.channels == 0 || c.channels > 8 ||
                        c.frequency <= 0 || c.frequency > 384000)
                        return FMOD_ERR_FORMAT;
                    c.format = tag == 3 ? FMOD_SOUND_FORMAT_PCMFLOAT
                        : c.bits == 8   ? FMOD_SOUND_FORMAT_PCM8
                        : c.bits == 16  ? FMOD_SOUND_FORMAT_PCM16
                        : c.bits == 24
                        ? FMOD_SOUND_FORMAT_PCM24
                        : FMOD_SOUND_FORMAT_PCM32;
                    haveFormat = true;
                }
                left -= n;
            }
            pos += size + (size & 1);
        }
        return FMOD_ERR_FILE_BAD;
    }

    // Reads the next piece of a compressed stream's file into its decoder (Ogg Vorbis or MPEG
    // audio); got: the bytes read.
    template<class Decoder>
    FMOD_RESULT FeedDecoderPiece(Sound::Impl& s, Decoder& decoder, uint32_t& got)
    {
        uint8_t piece[kVorbisPieceBytes];
        got = 0;
        const FMOD_RESULT r = s.fileRead(s.file, piece, sizeof(piece), &got, s.fileUserData);
        got = got < sizeof(piece) ? got : uint32_t(sizeof(piece));
        decoder.Feed(piece, got);
        s.fileBytesRead += got;
        return r;
    }

    // Feeds a compressed stream's decoder until its headers are read, waiting for bytes still to
    // come as the WAV header does.
    template<class Decoder>
    FMOD_RESULT ReadDecoderHeaders(Sound::Impl& s, Decoder& decoder)
    {
        double waited = 0.0;
        for (;;)
        {
            const FMOD_RESULT headers = decoder.ReadHeaders();
            if (headers != FMOD_ERR_NOTREADY)
                return headers;
            uint32_t got = 0;
            const FMOD_RESULT r = FeedDecoderPiece(s, decoder, got);
            if (got > 0)
                continue;
            if ((r != FMOD_ERR_NOTREADY && r != FMOD_OK) || waited >= kHeaderWaitSeconds)
                return FMOD_ERR_FILE_BAD;
            Thread::Sleep(0.001);
            waited += 0.001;
        }
    }

    // The sample count of an Ogg Vorbis file whose end can be read now (a download not yet whole
    // cannot seek): from its last page, then back to where the reading was; 0 when unknown. A file
    // that cannot seek back is damaged.
    FMOD_RESULT VorbisStreamFrames(Sound::Impl& s, FMOD_FILE_SEEKCALLBACK seek, uint32_t fileSize, uint64_t& frames)
    {
        frames = 0;
        if (seek == nullptr || fileSize <= s.fileBytesRead)
            return FMOD_OK;
        const uint32_t tailStart = fileSize > kVorbisTailBytes ? fileSize - kVorbisTailBytes : 0;
        if (seek(s.file, tailStart, s.fileUserData) != FMOD_OK)
            return FMOD_OK;
        dynamic_array<uint8_t> tail(kMemFMODStreamFile);
        tail.resize_uninitialized(fileSize - tailStart);
        // What has not arrived yet is not waited for: the length stays unknown.
        uint32_t done = 0;
        while (done < tail.size())
        {
            uint32_t got = 0;
            const FMOD_RESULT r = s.fileRead(s.file, tail.data() + done, uint32_t(tail.size()) - done, &got,
                s.fileUserData);
            got = got < uint32_t(tail.size()) - done ? got : uint32_t(tail.size()) - done;
            done += got;
            if (got == 0 || (r != FMOD_OK && r != FMOD_ERR_FILE_EOF))
                break;
        }
        if (seek(s.file, s.fileBytesRead, s.fileUserData) != FMOD_OK)
            return FMOD_ERR_FILE_BAD;
        if (done == tail.size())
            frames = VorbisFramesFromTail(tail.data(), tail.size());
        return FMOD_OK;
    }

    // Starts a compressed file stream on its decoder, fed the first four bytes: the headers are read
    // and the clip takes the decoder's float format.
    template<class Decoder>
    FMOD_RESULT StartDecodedStream(Sound::Impl& s, Decoder& decoder, const uint8_t* tag, int32_t type)
    {
        decoder.Feed(tag, 4);
        s.fileBytesRead = 4;
        s.type = type;
        s.compressed = true;
        const FMOD_RESULT headers = ReadDecoderHeaders(s, decoder);
        if (headers != FMOD_OK)
            return headers;
        WavClip& c = s.clip;
        c.format = FMOD_SOUND_FORMAT_PCMFLOAT;
        c.bits = 32;
        c.channels = decoder.Channels();
        c.frequency = decoder.Rate();
        return FMOD_OK;
    }

    // An Ogg Vorbis file stream: its headers now, its samples as they play. One whose length cannot
    // be known yet plays through a window, as an endless stream does, until its data ends.
    FMOD_RESULT OpenVorbisStream(Sound* sound, const uint8_t* tag, FMOD_FILE_SEEKCALLBACK seek, uint32_t fileSize)
    {
        Sound::Impl& s = *sound->m_Impl;
        s.vorbis = LUDEX_NEW(VorbisDecoder, kMemFMODOther)();
        const FMOD_RESULT started = StartDecodedStream(s, *s.vorbis, tag, FMOD_SOUND_TYPE_OGGVORBIS);
        if (started != FMOD_OK)
            return started;
        WavClip& c = s.clip;
        const uint32_t frameBytes = uint32_t(c.channels) * sizeof(float);
        uint64_t frames = 0;
        if (VorbisStreamFrames(s, seek, fileSize, frames) != FMOD_OK)
            return FMOD_ERR_FILE_BAD;
        if (frames == 0)
            return MakeEndlessStream(sound, frameBytes) ? FMOD_OK : FMOD_ERR_MEMORY;
        if (frames * frameBytes > kWavMaxSampleBytes)
            return FMOD_ERR_FILE_BAD;
        c.frames = uint32_t(frames);
        c.samples.resize_initialized(size_t(c.frames) * frameBytes);
        return s.mix.resize_uninitialized(size_t(c.frames) * uint32_t(c.channels)) ? FMOD_OK : FMOD_ERR_MEMORY;
    }

    // An MPEG audio file stream: its first frame's format now, its samples as they play, through a
    // window until its data ends (its length is not read ahead).
    FMOD_RESULT OpenMpegStream(Sound* sound, const uint8_t* tag)
    {
        Sound::Impl& s = *sound->m_Impl;
        s.mpeg = LUDEX_NEW(MpegDecoder, kMemFMODOther)();
        const FMOD_RESULT started = StartDecodedStream(s, *s.mpeg, tag, FMOD_SOUND_TYPE_MPEG);
        if (started != FMOD_OK)
            return started == FMOD_ERR_FORMAT ? FMOD_ERR_FILE_BAD : started;
        return MakeEndlessStream(sound, uint32_t(s.clip.channels) * sizeof(float)) ? FMOD_OK : FMOD_ERR_MEMORY;
    }

    // Decodes a compressed stream's frames up to `upTo`, reading its file as the decoder asks.
    template<class Decoder>
    void ReadDecodedFrames(Sound::Impl& s, Decoder& decoder, uint32_t upTo)
    {
        const uint32_t nc = uint32_t(s.clip.channels);
        while (s.framesRead < upTo && !s.readEnded)
        {
            float* at = s.mix.data() + size_t(s.framesRead) * nc;
            const uint32_t n = decoder.Decode(at, upTo - s.framesRead);
            memcpy(s.clip.samples.data() + size_t(s.framesRead) * nc * sizeof(float), at,
                size_t(n) * nc * sizeof(float));
            s.framesRead += n;
            if (s.framesRead >= upTo)
                break;
            bool ended = decoder.Ended();
            if (!ended)
            {
                uint32_t got = 0;
                const FMOD_RESULT r = FeedDecoderPiece(s, decoder, got);
                if (got > 0)
                    continue;
                if (r == FMOD_ERR_NOTREADY)
                    return;  // not there yet
                ended = true;
            }
            // The end of the data, or a failed read: the sound ends with the frames it has.
            s.readEnded = true;
            s.clip.frames = s.framesRead;
        }
        if (!s.endless && s.framesRead >= s.clip.frames)
            s.readEnded = true;
    }

    // A file stream opened: listed with the system's sounds; a failed one is deleted.
    FMOD_RESULT FinishFileStream(System* system, Sound* created, FMOD_RESULT result, Sound** sound)
    {
        if (result != FMOD_OK)
        {
            DeleteSound(created);
            return result;
        }
        Sound::Impl& s = *created->m_Impl;
        if (s.mix.size() != 0)  // a stream of no frames has no buffer to clear
            memset(s.mix.data(), 0, s.mix.size() * sizeof(float));
        s.progressive = true;
        s.loopStart = 0;
        s.loopEnd = s.clip.frames > 0 ? s.clip.frames - 1 : 0;
        Mutex::AutoLock lock(system->m_Impl->soundsMutex);
        system->m_Impl->sounds.push_back(created);
        *sound = created;
        return FMOD_OK;
    }

    // A file stream of a tracker module (or of bytes of no type the first four tell): its whole file
    // read now and decoded as a sample is; what is not a module gets the WAV reading's refusal.
    FMOD_RESULT FinishTrackerStream(System* system, Sound* created, const uint8_t* tag, uint32_t fileSize,
        int32_t suggestedType, Sound** sound)
    {
        Sound::Impl& s = *created->m_Impl;
        // Held as a sound's file bytes are until decoded (the kit's stream-file memory).
        KitBuffer<uint8_t>& bytes = s.pendingBytes;
        FMOD_RESULT r = fileSize < 4 || uint64_t(fileSize) > kWavMaxSampleBytes ? FMOD_ERR_FILE_BAD : FMOD_OK;
        if (r == FMOD_OK && !bytes.resize_uninitialized(fileSize))
            r = FMOD_ERR_MEMORY;
        if (r == FMOD_OK)
        {
            memcpy(bytes.data(), tag, 4);
            r = ReadExact(s, bytes.data() + 4, fileSize - 4);
        }
        if (r == FMOD_OK)
        {
            const int32_t found = TrackerTypeOfData(bytes.data(), bytes.size());
            const int32_t type = suggestedType != FMOD_SOUND_TYPE_UNKNOWN ? suggestedType : found;
            r = IsTrackerSoundType(type) ? DecodeSoundData(s, bytes.data(), bytes.size(), type) : FMOD_ERR_FORMAT;
        }
        bytes.clear();
        bytes.shrink_to_fit();
        if (r == FMOD_OK)
        {
            FinishOpen(created, FMOD_OK);
            if (s.openState.load(std::memory_order_acquire) != FMOD_OPENSTATE_READY)
                r = FMOD_ERR_MEMORY;
        }
        if (r != FMOD_OK)
        {
            DeleteSound(created);
            return r;
        }
        CloseStreamFile(s);
        Mutex::AutoLock lock(system->m_Impl->soundsMutex);
        system->m_Impl->sounds.push_back(created);
        *sound = created;
        return FMOD_OK;
    }

    // Reads a file stream's next bytes up to frame `upTo`; whole frames become floats.
    void ReadFileFrames(Sound::Impl& s, uint32_t upTo)
    {
        const uint32_t frameBytes = uint32_t(s.clip.channels) * uint32_t(s.clip.bits / 8);
        const uint32_t totalBytes = uint32_t(s.clip.samples.size());
        while (s.framesRead < upTo && !s.readEnded)
        {
            const uint32_t wanted =
                (upTo - s.framesRead < kStreamPieceFrames ? upTo - s.framesRead : kStreamPieceFrames);
            uint32_t ask = wanted * frameBytes - (s.fileBytesRead - s.framesRead * frameBytes);
            ask = ask < totalBytes - s.fileBytesRead ? ask : totalBytes - s.fileBytesRead;
            uint32_t got = 0;
            uint8_t* at = s.clip.samples.data() + s.fileBytesRead;
            const FMOD_RESULT r = s.fileRead(s.file, at, ask, &got, s.fileUserData);
            got = got < ask ? got : ask;
            if (s.clip.format == FMOD_SOUND_FORMAT_PCM8)
                for (uint32_t i = 0; i < got; ++i)
                    at[i] ^= 0x80;  // WAV's 8-bit samples are unsigned
            s.fileBytesRead += got;
            const uint32_t whole = s.fileBytesRead / frameBytes;
            if (whole > s.framesRead)
            {
                const size_t first = size_t(s.framesRead) * uint32_t(s.clip.channels);
                WavSamplesToFloat(s.clip.format, s.clip.samples.data() + size_t(s.framesRead) * frameBytes,
                    size_t(whole - s.framesRead) * uint32_t(s.clip.channels), s.mix.data() + first);
                s.framesRead = whole;
            }
            if (s.fileBytesRead >= totalBytes || (r != FMOD_OK && r != FMOD_ERR_NOTREADY) || (r == FMOD_OK && got == 0))
            {
                // The end of the file, or a failed read: the sound ends with the frames it has.
                s.readEnded = true;
                s.clip.frames = s.framesRead;
            }
            else if (got < ask)
                return;  // not there yet
        }
    }

    // Reads a user stream's frames up to `upTo` through its read callback.
    void ReadStreamUserFrames(Sound* sound, uint32_t upTo)
    {
        Sound::Impl& s = *sound->m_Impl;
        const uint32_t frameBytes = uint32_t(s.clip.channels) * uint32_t(s.clip.bits / 8);
        while (s.framesRead < upTo && !s.readEnded)
        {
            const uint32_t n = upTo - s.framesRead < kStreamPieceFrames ? upTo - s.framesRead : kStreamPieceFrames;
            uint8_t* bytes = s.clip.samples.data() + size_t(s.framesRead) * frameBytes;
            const FMOD_RESULT r = s.pcmRead(reinterpret_cast<FMOD_SOUND*>(sound), bytes, n * frameBytes);
            if (r == FMOD_ERR_NOTREADY)
                return;
            if (r != FMOD_OK)
            {
                // A failed read ends the stream: an endless one here, a sized one with silence.
                s.readEnded = true;
                if (s.endless)
                    s.clip.frames = s.framesRead;
                else
                    s.framesRead = s.clip.frames;
                return;
            }
            const size_t values = size_t(n) * uint32_t(s.clip.channels);
            WavSamplesToFloat(s.clip.format, bytes, values, s.mix.data() + size_t(s.framesRead) * s.clip.channels);
            s.framesRead += n;
        }
    }

    // Drops an endless stream's frames before the channel's position (the window moves on).
    void SlideWindow(Channel::Impl& ch)
    {
        Sound::Impl& s = *ch.sound->m_Impl;
        const uint32_t drop = uint32_t(ch.position);
        if (drop == 0)
            return;
        const uint32_t nc = uint32_t(s.clip.channels);
        const uint32_t frameBytes = nc * uint32_t(s.clip.bits / 8);
        const uint32_t keep = s.framesRead > drop ? s.framesRead - drop : 0;
        memmove(s.mix.data(), s.mix.data() + size_t(drop) * nc, size_t(keep) * nc * sizeof(float));
        memmove(s.clip.samples.data(), s.clip.samples.data() + size_t(drop) * frameBytes, size_t(keep) * frameBytes);
        s.framesRead = keep;
        if (s.readEnded)
            s.clip.frames = keep;
        s.windowStart += drop;
        ch.position -= double(drop);
    }
}

namespace SoundKitDetail
{
    FMOD_RESULT CreateFileStream(System* system, const char* name, FMOD_MODE mode, const FMOD_CREATESOUNDEXINFO& exinfo,
        Sound** sound)
    {
        Sound* created = NewSound(system, mode & ~FMOD_NONBLOCKING);
        Sound::Impl& s = *created->m_Impl;
        s.userData = exinfo.userdata;
        s.fileRead = exinfo.userread;
        s.fileClose = exinfo.userclose;
        s.fileUserData = exinfo.fileuserdata;
        uint32_t fileSize = 0;
        FMOD_RESULT r = exinfo.useropen(name, 0, &fileSize, &s.file, &s.fileUserData);
        if (r != FMOD_OK)
        {
            s.file = nullptr;
            DeleteSound(created);
            return r;
        }
        // The first four bytes tell WAV from Ogg Vorbis and MPEG audio; a suggested type takes only its own.
        uint8_t tag[4];
        r = ReadExact(s, tag, 4) == FMOD_OK ? FMOD_OK : FMOD_ERR_FILE_BAD;
        const bool ogg = r == FMOD_OK && IsOggData(tag, 4);
        const bool mpeg = r == FMOD_OK && !ogg && IsMpegData(tag, 4);
        const int32_t type = ogg ? FMOD_SOUND_TYPE_OGGVORBIS : mpeg ? FMOD_SOUND_TYPE_MPEG : FMOD_SOUND_TYPE_WAV;
        // A tracker module's signature may lie past its first bytes (a MOD's at 1080), and its song is
        // rendered from the whole file: asked for one, or not RIFF, the stream reads its file whole.
        const bool riff = r == FMOD_OK && memcmp(tag, "RIFF", 4) == 0;
        if (r == FMOD_OK && !ogg && !mpeg &&
            (IsTrackerSoundType(exinfo.suggestedsoundtype) ||
                (!riff && exinfo.suggestedsoundtype == FMOD_SOUND_TYPE_UNKNOWN && fileSize >= 48 &&
                    fileSize <= kWavMaxSampleBytes)))
            return FinishTrackerStream(system, created, tag, fileSize, exinfo.suggestedsoundtype, sound);
        if (r == FMOD_OK && exinfo.suggestedsoundtype != FMOD_SOUND_TYPE_UNKNOWN && exinfo.suggestedsoundtype != type)
            r = FMOD_ERR_FORMAT;
        if (r == FMOD_OK && ogg)
            r = OpenVorbisStream(created, tag, exinfo.userseek, fileSize);
        else if (r == FMOD_OK && mpeg)
            r = OpenMpegStream(created, tag);
        if (r != FMOD_OK || ogg || mpeg)
            return FinishFileStream(system, created, r, sound);
        uint32_t dataBytes = 0;
        r = ReadWavHeader(s, tag, fileSize, dataBytes);
        const uint32_t frameBytes = uint32_t(s.clip.channels) * uint32_t(s.clip.bits / 8);
        if (r == FMOD_OK && dataBytes > kWavMaxSampleBytes)
            r = FMOD_ERR_FILE_BAD;
        if (r == FMOD_OK)
        {
            s.clip.frames = dataBytes / frameBytes;
            s.clip.samples.resize_initialized(size_t(s.clip.frames) * frameBytes);
            if (!s.mix.resize_uninitialized(size_t(s.clip.frames) * uint32_t(s.clip.channels)))
                r = FMOD_ERR_MEMORY;
        }
        return FinishFileStream(system, created, r, sound);
    }

    bool MakeEndlessStream(Sound* sound, uint32_t frameBytes)
    {
        Sound::Impl& s = *sound->m_Impl;
        s.endless = true;
        s.progressive = true;
        s.mode = (s.mode & ~FMOD_LOOP_NORMAL) | FMOD_LOOP_OFF;
        s.clip.frames = kEndlessWindowFrames;
        s.clip.samples.resize_initialized(size_t(kEndlessWindowFrames) * frameBytes);
        return s.mix.resize_uninitialized(size_t(kEndlessWindowFrames) * uint32_t(s.clip.channels));
    }

    void CloseStreamFile(Sound::Impl& s)
    {
        if (s.file && s.fileClose)
            s.fileClose(s.file, s.fileUserData);
        s.file = nullptr;
        if (s.vorbis)
            LUDEX_DELETE(s.vorbis, kMemFMODOther);
        s.vorbis = nullptr;
        if (s.mpeg)
            LUDEX_DELETE(s.mpeg, kMemFMODOther);
        s.mpeg = nullptr;
    }

    uint32_t ReadStreamForBlock(Channel::Impl& ch, double reach)
    {
        Sound::Impl& s = *ch.sound->m_Impl;
        if (s.endless && reach > double(s.clip.frames))
        {
            const double before = ch.position;
            SlideWindow(ch);
            reach -= before - ch.position;
        }
        // Rounded up: the last frame a block interpolates towards must have arrived, or a slow stream
        // (under one source frame a block) would wait on it for good.
        const uint32_t upTo = reach >= double(s.clip.frames) || !(reach >= 0.0)
            ? s.clip.frames
            : uint32_t(std::ceil(reach));
        if (s.vorbis)
            ReadDecodedFrames(s, *s.vorbis, upTo);
        else if (s.mpeg)
            ReadDecodedFrames(s, *s.mpeg, upTo);
        else if (s.file)
            ReadFileFrames(s, upTo);
        else if (s.pcmRead)
            ReadStreamUserFrames(ch.sound, upTo);
        return s.framesRead;
    }
}
