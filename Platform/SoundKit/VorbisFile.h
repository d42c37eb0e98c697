// Ogg Vorbis clips over libvorbis: a decoder fed bytes as they come (a stream still arriving reads
// on where it stopped), and the whole-file decode on it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Platform/SoundKit/WavFile.h"

// True when the bytes start as an Ogg page does.
bool IsOggData(const uint8_t* data, size_t size);

class VorbisDecoder
{
public:
    VorbisDecoder();
    ~VorbisDecoder();
    VorbisDecoder(const VorbisDecoder&) = delete;
    VorbisDecoder& operator=(const VorbisDecoder&) = delete;

    // Hands over the next bytes of the file.
    void Feed(const uint8_t* data, size_t size);
    // Reads the three header packets from what was fed: FMOD_OK once they are read,
    // FMOD_ERR_NOTREADY while more bytes are needed, FMOD_ERR_FORMAT when the first stream of the
    // file is not Vorbis (or its channels or rate are out of range), FMOD_ERR_FILE_BAD when a header
    // is damaged.
    FMOD_RESULT ReadHeaders();
    int32_t Channels() const;
    int32_t Rate() const;
    // Writes up to maxFrames interleaved frames; fewer when the fed bytes run out (NeedsBytes) or
    // the stream has ended (Ended).
    uint32_t Decode(float* out, uint32_t maxFrames);
    bool NeedsBytes() const { return m_NeedsBytes; }
    bool Ended() const { return m_Ended; }

private:
    struct State;
    State* m_State;
    bool m_NeedsBytes = true;
    bool m_Ended = false;
};

// The sample count of an Ogg Vorbis file from the granule position of its last page in `tail` (the
// file's last bytes); 0 when the tail holds no whole page whose checksum holds.
uint64_t VorbisFramesFromTail(const uint8_t* tail, size_t size);

// Decodes a whole Ogg Vorbis file into 32-bit float samples: FMOD_ERR_FORMAT when it is not Vorbis,
// FMOD_ERR_FILE_BAD when its headers are cut short or damaged, or it holds more than the kit takes.
// A file cut after its headers keeps the samples before the cut.
FMOD_RESULT DecodeVorbis(const uint8_t* data, size_t size, WavClip& clip);
