/*
 * Recognises MPEG audio and decodes it to float samples with an mpg123 handle in feed mode. Bytes
 * go in through Feed, ReadHeaders must then succeed once to fix the rate and channel count, and
 * after that Decode hands out frames until it needs more bytes or the stream ends. DecodeMpeg runs
 * the same steps over a whole file in memory. A decoder whose handle could not be made stays
 * usable but yields nothing.
 */
#include "Platform/SoundKit/MpegFile.h"

#include <cstring>
#include <mpg123.h>

#include "Runtime/Allocator/MemoryManager.h"

namespace
{
    // The fields of a frame header the kit checks before handing bytes to the decoder.
    bool IsMpegFrameHeader(const uint8_t* h)
    {
        // For the bytes FF FB 90 this gives version 3, layer 1, bitrate 9 and rate 0, so the
        // header is accepted.
        const uint32_t version = (h[1] >> 3) & 3;  // 1 is reserved
        const uint32_t layer = (h[1] >> 1) & 3;    // 0 is reserved
        const uint32_t bitrate = h[2] >> 4;        // 15 is invalid
        const uint32_t rate = (h[2] >> 2) & 3;     // 3 is reserved
        return h[0] == 0xFF && (h[1] & 0xE0) == 0xE0 && version != 1 && layer != 0 && bitrate != 15 && rate != 3;
    }
}

struct MpegDecoder::State
{
    // Null when mpg123 could not be set up; the methods that use it check for that first.
    mpg123_handle* handle = nullptr;
};

bool IsMpegData(const uint8_t* data, size_t size)
{
    // A frame header is four bytes long, so anything shorter cannot be told apart.
    if (data == nullptr || size < 4)
        return false;
    return memcmp(data, "ID3", 3) == 0 || IsMpegFrameHeader(data);
}

MpegDecoder::MpegDecoder() : m_State(LUDEX_NEW(State, kMemFMODOther)())
{
    int error = MPG123_OK;
    mpg123_handle* h = mpg123_new(nullptr, &error);
    if (h == nullptr)
        return;
    // Float samples at whatever rate and channel count the stream has; no messages on stderr.
    mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    // Clears the default formats first, so that the loop below leaves float output as the only
    // choice.
    mpg123_format_none(h);
    const long* rates = nullptr;
    size_t count = 0;
    mpg123_rates(&rates, &count);
    for (size_t i = 0; i < count; ++i)
        mpg123_format(h, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
    if (mpg123_open_feed(h) != MPG123_OK)
    {
        mpg123_delete(h);
        return;
    }
    m_State->handle = h;
}

MpegDecoder::~MpegDecoder()
{
    if (m_State->handle)
    {
        mpg123_close(m_State->handle);
        mpg123_delete(m_State->handle);
    }
    LUDEX_DELETE(m_State, kMemFMODOther);
}

void MpegDecoder::Feed(const uint8_t* data, size_t size)
{
    if (m_State->handle == nullptr || size == 0)
        return;
    // The flag drops only when mpg123 took the bytes; until then the caller is still asked for
    // more.
    if (mpg123_feed(m_State->handle, data, size) == MPG123_OK)
        m_NeedsBytes = false;
}

FMOD_RESULT MpegDecoder::ReadHeaders()
{
    mpg123_handle* h = m_State->handle;
    if (h == nullptr)
        return FMOD_ERR_FORMAT;
    // A nonzero rate doubles as the mark that the format is known, so repeated calls are cheap and
    // keep the first format.
    if (m_Rate != 0)
        return FMOD_OK;
    long rate = 0;
    int channels = 0, encoding = 0;
    // Parses as far as the first frame; the reads after it then start without a format notice.
    const int r = mpg123_getformat(h, &rate, &channels, &encoding);
    if (r == MPG123_OK)
    {
        if (encoding != MPG123_ENC_FLOAT_32 || channels < 1 || channels > 2 || rate <= 0)
            return FMOD_ERR_FORMAT;
        m_Rate = int32_t(rate);
        m_Channels = channels;
        return FMOD_OK;
    }
    if (r == MPG123_NEED_MORE)
    {
        m_NeedsBytes = true;
        return FMOD_ERR_NOTREADY;
    }
    return FMOD_ERR_FORMAT;
}

uint32_t MpegDecoder::Decode(float* out, uint32_t maxFrames)
{
    mpg123_handle* h = m_State->handle;
    // Without a successful ReadHeaders the channel count is zero, and frameBytes below would be a
    // zero divisor.
    if (h == nullptr || m_Channels == 0 || m_Ended)
        return 0;
    const size_t frameBytes = size_t(m_Channels) * sizeof(float);
    size_t total = 0;
    while (total < size_t(maxFrames) * frameBytes)
    {
        size_t done = 0;
        const int r = mpg123_read(h, reinterpret_cast<unsigned char*>(out) + total,
            size_t(maxFrames) * frameBytes - total, &done);
        // Counted before the result is looked at, because mpg123 can deliver bytes together with a
        // need-more or done result.
        total += done;
        if (r == MPG123_NEED_MORE)
        {
            m_NeedsBytes = true;
            break;
        }
        if (r == MPG123_DONE || r == MPG123_ERR)
        {
            m_Ended = true;
            break;
        }
        // A format change inside the stream is not followed: the frames keep the first format.
        if (r != MPG123_OK && r != MPG123_NEW_FORMAT)
        {
            m_Ended = true;
            break;
        }
    }
    // Converts bytes to frames: 4096 bytes of stereo float are 512 frames.
    return uint32_t(total / frameBytes);
}

FMOD_RESULT DecodeMpeg(const uint8_t* data, size_t size, WavClip& clip)
{
    if (size == 0)
        return FMOD_ERR_FILE_BAD;
    if (!IsMpegData(data, size))
        return FMOD_ERR_FORMAT;
    MpegDecoder decoder;
    decoder.Feed(data, size);
    const FMOD_RESULT headers = decoder.ReadHeaders();
    // The whole file has been fed, so even "needs more bytes" means that no frame will be found.
    if (headers != FMOD_OK)
        return FMOD_ERR_FILE_BAD;
    return DecodeAllFrames(decoder, clip);
}
