/*
 * Decodes Ogg Vorbis incrementally through libogg and libvorbis, and builds a whole-file decode on
 * top. Fed bytes enter the sync layer, which cuts them into pages; pages of the chosen stream go
 * into the stream layer, which yields packets; packets become samples. ReadHeaders must return
 * FMOD_OK before Decode gives any frames. Both can stop for lack of bytes and carry on after
 * another Feed, because their progress stays in the State object.
 */
#include "Platform/SoundKit/VorbisFile.h"

#include <cstring>
#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include "Runtime/Allocator/MemoryManager.h"

namespace
{
    // Bytes of the file the whole-file decode hands over at a time.
    constexpr size_t kFeedBytes = 65536;
    // Decoded frames the whole-file decode takes at a time.
    constexpr uint32_t kDecodeFrames = 4096;
}

// The libraries' structures, with flags telling which of the late ones exist. The stream is set up
// at the first page, the dsp and block only after all three headers, so the destructor has to
// consult the flags before clearing them.
struct VorbisDecoder::State
{
    ogg_sync_state sync;
    ogg_stream_state stream;
    vorbis_info info;
    vorbis_comment comment;
    vorbis_dsp_state dsp;
    vorbis_block block;
    bool streamStarted = false;
    bool synthesisStarted = false;
    int headers = 0;
};

bool IsOggData(const uint8_t* data, size_t size)
{
    return data != nullptr && size >= 4 && memcmp(data, "OggS", 4) == 0;
}

VorbisDecoder::VorbisDecoder() : m_State(LUDEX_NEW(State, kMemFMODOther)())
{
    ogg_sync_init(&m_State->sync);
    vorbis_info_init(&m_State->info);
    vorbis_comment_init(&m_State->comment);
}

VorbisDecoder::~VorbisDecoder()
{
    State& s = *m_State;
    // Torn down in reverse: the block hangs on the dsp and the dsp on the info, so the info must
    // outlive both.
    if (s.synthesisStarted)
    {
        vorbis_block_clear(&s.block);
        vorbis_dsp_clear(&s.dsp);
    }
    if (s.streamStarted)
        ogg_stream_clear(&s.stream);
    vorbis_comment_clear(&s.comment);
    vorbis_info_clear(&s.info);
    ogg_sync_clear(&s.sync);
    LUDEX_DELETE(m_State, kMemFMODOther);
}

void VorbisDecoder::Feed(const uint8_t* data, size_t size)
{
    // Copies the input piece by piece into the sync layer's own buffer: 150000 bytes go in as
    // 65536, 65536 and 18928. The caller's memory is not needed afterwards.
    while (size > 0)
    {
        const size_t n = size < kFeedBytes ? size : kFeedBytes;
        char* buffer = ogg_sync_buffer(&m_State->sync, long(n));
        if (buffer == nullptr)
            return;
        memcpy(buffer, data, n);
        ogg_sync_wrote(&m_State->sync, long(n));
        data += n;
        size -= n;
    }
    m_NeedsBytes = false;
}

// Drains packets already assembled before asking for another page. The header count survives a
// FMOD_ERR_NOTREADY return, so a later call goes on with the next header and does not start over.
FMOD_RESULT VorbisDecoder::ReadHeaders()
{
    State& s = *m_State;
    while (s.headers < 3)
    {
        ogg_packet packet;
        const int got = s.streamStarted ? ogg_stream_packetout(&s.stream, &packet) : 0;
        // A gap among the headers is fatal, unlike one in the audio, because nothing can be
        // decoded without all three.
        if (got < 0)
            return FMOD_ERR_FILE_BAD;
        if (got > 0)
        {
            const int r = vorbis_synthesis_headerin(&s.info, &s.comment, &packet);
            // Only the first packet can show that the stream is another codec; the same error on a
            // later one means damage.
            if (r != 0)
                return s.headers == 0 && r == OV_ENOTVORBIS ? FMOD_ERR_FORMAT : FMOD_ERR_FILE_BAD;
            ++s.headers;
            continue;
        }
        ogg_page page;
        const int pages = ogg_sync_pageout(&s.sync, &page);
        if (pages == 0)
        {
            m_NeedsBytes = true;
            return FMOD_ERR_NOTREADY;
        }
        if (pages < 0)
            continue;  // bytes skipped to the next page
        if (!s.streamStarted)
        {
            // The first page found must open a logical stream, and its serial number picks the
            // stream that is followed from then on.
            if (!ogg_page_bos(&page))
                return FMOD_ERR_FILE_BAD;
            ogg_stream_init(&s.stream, ogg_page_serialno(&page));
            s.streamStarted = true;
        }
        // The headers of a second stream multiplexed beside this one are not its.
        if (ogg_page_serialno(&page) == s.stream.serialno)
            ogg_stream_pagein(&s.stream, &page);
    }
    if (s.info.channels <= 0 || s.info.channels > 8 || s.info.rate <= 0 || s.info.rate > 384000)
        return FMOD_ERR_FORMAT;
    // Guards against a second initialisation when the headers are read again after success.
    if (!s.synthesisStarted)
    {
        if (vorbis_synthesis_init(&s.dsp, &s.info) != 0)
            return FMOD_ERR_FILE_BAD;
        vorbis_block_init(&s.dsp, &s.block);
        s.synthesisStarted = true;
    }
    return FMOD_OK;
}

int32_t VorbisDecoder::Channels() const
{
    return m_State->info.channels;
}

int32_t VorbisDecoder::Rate() const
{
    return int32_t(m_State->info.rate);
}

// Each turn tries the cheapest source first: samples already decoded, then a waiting packet, then
// a new page. It returns what it has when the output is full, the bytes run out or the stream
// ends, and 0 when the headers have not been read.
uint32_t VorbisDecoder::Decode(float* out, uint32_t maxFrames)
{
    State& s = *m_State;
    if (!s.synthesisStarted)
        return 0;
    const int32_t channels = s.info.channels;
    uint32_t done = 0;
    while (done < maxFrames && !m_Ended)
    {
        float** pcm = nullptr;
        const int ready = vorbis_synthesis_pcmout(&s.dsp, &pcm);
        if (ready > 0)
        {
            // Samples that do not fit stay in the library: with 1024 ready and room for 300, only
            // 300 are marked as read and the next call gets the other 724.
            const uint32_t take = uint32_t(ready) < maxFrames - done ? uint32_t(ready) : maxFrames - done;
            float* dst = out + size_t(done) * uint32_t(channels);
            // The library hands out one array per channel; the clip wants the channels
            // interleaved.
            for (uint32_t i = 0; i < take; ++i)
                for (int32_t c = 0; c < channels; ++c)
                    dst[size_t(i) * uint32_t(channels) + uint32_t(c)] = pcm[c][i];
            vorbis_synthesis_read(&s.dsp, int(take));
            done += take;
            continue;
        }
        ogg_packet packet;
        const int got = ogg_stream_packetout(&s.stream, &packet);
        if (got > 0)
        {
            // A packet that fails to decode is dropped and the loop moves on to the next.
            if (vorbis_synthesis(&s.block, &packet) == 0)
                vorbis_synthesis_blockin(&s.dsp, &s.block);
            continue;
        }
        if (got < 0)
            continue;  // a gap in the data: decoding goes on after it
        // Asked only once no packet is left, since the flag is set as soon as the last page goes
        // in, while its packets still wait to be decoded.
        if (ogg_stream_eos(&s.stream))
        {
            m_Ended = true;
            break;
        }
        ogg_page page;
        const int pages = ogg_sync_pageout(&s.sync, &page);
        if (pages == 0)
        {
            m_NeedsBytes = true;
            break;
        }
        if (pages > 0 && ogg_page_serialno(&page) == s.stream.serialno)
            ogg_stream_pagein(&s.stream, &page);
    }
    return done;
}

// The tail may begin in the middle of a page, as the sync layer searches for the next page start.
// Each page with a positive granule position replaces the value before it, so the last one in the
// tail wins.
uint64_t VorbisFramesFromTail(const uint8_t* tail, size_t size)
{
    // The pages whose checksums hold: a damaged one claims no length.
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    char* buffer = ogg_sync_buffer(&sync, long(size));
    uint64_t frames = 0;
    if (buffer != nullptr && size > 0)
    {
        memcpy(buffer, tail, size);
        ogg_sync_wrote(&sync, long(size));
        ogg_page page;
        int got = 0;
        // A negative result means bytes were skipped, so the search goes on; only 0 ends it.
        while ((got = ogg_sync_pageout(&sync, &page)) != 0)
            if (got > 0 && ogg_page_granulepos(&page) > 0)
                frames = uint64_t(ogg_page_granulepos(&page));
    }
    ogg_sync_clear(&sync);
    return frames;
}

FMOD_RESULT DecodeVorbis(const uint8_t* data, size_t size, WavClip& clip)
{
    if (!IsOggData(data, size))
        return size == 0 ? FMOD_ERR_FILE_BAD : FMOD_ERR_FORMAT;
    VorbisDecoder decoder;
    decoder.Feed(data, size);
    const FMOD_RESULT headers = decoder.ReadHeaders();
    // Everything was fed at once, so a decoder still waiting for bytes means the file was cut
    // inside its headers.
    if (headers != FMOD_OK)
        return headers == FMOD_ERR_NOTREADY ? FMOD_ERR_FILE_BAD : headers;
    const uint32_t channels = uint32_t(decoder.Channels());
    const uint64_t maxValues = kWavMaxSampleBytes / sizeof(float);
    dynamic_array<float> values(kMemFMODSample);
    uint64_t frames = 0;
    for (;;)
    {
        // Checked before the buffer grows, counting a full piece. 256 MiB holds 67108864 floats,
        // so a stereo clip goes on only while frames + 4096 is at most 33554432.
        if ((frames + kDecodeFrames) * channels > maxValues)
            return FMOD_ERR_FILE_BAD;
        values.resize_uninitialized(size_t(frames + kDecodeFrames) * channels);
        const uint32_t got = decoder.Decode(values.data() + size_t(frames) * channels, kDecodeFrames);
        frames += got;
        // A short count means either the end of the stream or the end of the bytes; both keep the
        // frames decoded so far.
        if (got < kDecodeFrames)
            break;
    }
    clip.format = FMOD_SOUND_FORMAT_PCMFLOAT;
    clip.channels = int32_t(channels);
    clip.bits = 32;
    clip.frequency = decoder.Rate();
    clip.frames = uint32_t(frames);
    // Copies only the decoded frames, leaving behind the unused end of the last piece.
    clip.samples.resize_initialized(size_t(frames) * channels * sizeof(float));
    if (frames > 0)
        memcpy(clip.samples.data(), values.data(), size_t(frames) * channels * sizeof(float));
    return FMOD_OK;
}
