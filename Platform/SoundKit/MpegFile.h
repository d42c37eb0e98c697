// MPEG audio clips (layers I to III) over libmpg123: a decoder fed bytes as they come, and the
// whole-file decode on it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Platform/SoundKit/WavFile.h"

// True when the bytes start with an ID3v2 tag or an MPEG audio frame header.
bool IsMpegData(const uint8_t* data, size_t size);

class MpegDecoder
{
public:
    MpegDecoder();
    ~MpegDecoder();
    MpegDecoder(const MpegDecoder&) = delete;
    MpegDecoder& operator=(const MpegDecoder&) = delete;

    // Hands over the next bytes of the file.
    void Feed(const uint8_t* data, size_t size);
    // Finds the first frame in what was fed: FMOD_OK once its format is known, FMOD_ERR_NOTREADY
    // while more bytes are needed, FMOD_ERR_FORMAT when the decoder cannot start.
    FMOD_RESULT ReadHeaders();
    int32_t Channels() const { return m_Channels; }
    int32_t Rate() const { return m_Rate; }
    // Writes up to maxFrames interleaved float frames; fewer when the fed bytes run out (NeedsBytes)
    // or the stream is damaged past repair (Ended).
    uint32_t Decode(float* out, uint32_t maxFrames);
    bool NeedsBytes() const { return m_NeedsBytes; }
    bool Ended() const { return m_Ended; }

private:
    struct State;
    State* m_State;
    int32_t m_Channels = 0;
    int32_t m_Rate = 0;
    bool m_NeedsBytes = true;
    bool m_Ended = false;
};

// Decodes a whole MPEG audio file into 32-bit float samples: FMOD_ERR_FORMAT when it does not
// start as MPEG audio, FMOD_ERR_FILE_BAD when no frame of it decodes, it is empty, or it holds
// more than the kit takes. A file cut inside a frame keeps the frames before the cut.
FMOD_RESULT DecodeMpeg(const uint8_t* data, size_t size, WavClip& clip);
