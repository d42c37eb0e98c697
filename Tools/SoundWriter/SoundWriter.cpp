/*
 * Encodes float samples as sound files in memory and synthesises a fixed set of clips. The WAV and
 * module writers lay out their bytes by hand, while Ogg Vorbis goes through libvorbis and libogg
 * and MPEG Layer III through libsndfile on a virtual file. Samples are interleaved floats, clamped
 * to [-1, 1] before encoding. The synthesised clips can be passed to the resource function, which
 * packs them as WAVs into one image and returns their ranges.
 */
#include "Tools/SoundWriter/SoundWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sndfile.h>
#include <vorbis/vorbisenc.h>

namespace
{
    void Put16(std::vector<uint8_t>& out, uint32_t v)
    {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    }

    // Low half first, so the bytes are little-endian as RIFF needs: 0x11223344 becomes 44 33 22
    // 11.
    void Put32(std::vector<uint8_t>& out, uint32_t v)
    {
        Put16(out, v & 0xFFFF);
        Put16(out, v >> 16);
    }

    // Copies exactly four characters and no terminator, so the tag must have at least four.
    void PutTag(std::vector<uint8_t>& out, const char* tag)
    {
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(tag[i]));
    }

    // A growing byte vector as libsndfile's virtual file.
    struct MemoryFile
    {
        std::vector<uint8_t> bytes;
        sf_count_t position = 0;

        static sf_count_t Length(void* self) { return sf_count_t(static_cast<MemoryFile*>(self)->bytes.size()); }
        // A position past the end is accepted and only a negative one is refused; the vector grows
        // at the next write, not here.
        static sf_count_t Seek(sf_count_t offset, int whence, void* self)
        {
            MemoryFile& f = *static_cast<MemoryFile*>(self);
            const sf_count_t base = whence == SEEK_CUR ? f.position : whence == SEEK_END ? Length(self) : 0;
            if (base + offset < 0)
                return -1;
            f.position = base + offset;
            return f.position;
        }
        // Past the end nothing is left, so the count is 0 and the position stays.
        static sf_count_t Read(void* dst, sf_count_t count, void* self)
        {
            MemoryFile& f = *static_cast<MemoryFile*>(self);
            const sf_count_t left = std::max<sf_count_t>(0, Length(self) - f.position);
            const sf_count_t n = std::min(count, left);
            if (n > 0)
                memcpy(dst, f.bytes.data() + f.position, size_t(n));
            f.position += n;
            return n;
        }
        // Writes over existing bytes and grows the vector only when the range passes its end, so
        // the library can seek back and rewrite a header without cutting off what follows.
        static sf_count_t Write(const void* src, sf_count_t count, void* self)
        {
            MemoryFile& f = *static_cast<MemoryFile*>(self);
            if (size_t(f.position + count) > f.bytes.size())
                f.bytes.resize(size_t(f.position + count));
            memcpy(f.bytes.data() + f.position, src, size_t(count));
            f.position += count;
            return count;
        }
        static sf_count_t Tell(void* self) { return static_cast<MemoryFile*>(self)->position; }
    };

    constexpr float kTwoPi = 6.28318530717958647692f;

    // A fixed linear congruential sequence in [-1, 1], so every build writes the same bytes.
    struct Noise
    {
        uint32_t state = 12345u;
        float Next()
        {
            // Unsigned arithmetic wraps at 32 bits, which is the modulus of the sequence.
            state = state * 1664525u + 1013904223u;
            // The top 24 bits divided by 2^23 lie in [0, 2): a value of 0 gives -1 and 2^23 gives
            // 0. A float holds 24 bits exactly, so the conversion does not round.
            return float(state >> 8) / float(1u << 23) - 1.0f;
        }
    };
}

std::vector<uint8_t> WriteWav16(const std::vector<float>& samples, int channels, int frequency)
{
    const uint32_t dataBytes = uint32_t(samples.size() * 2);
    std::vector<uint8_t> out;
    out.reserve(44 + dataBytes);
    PutTag(out, "RIFF");
    // The RIFF size leaves out the tag and the size field itself. With 100 mono samples the data
    // takes 200 bytes, this field holds 236 and the file has 244.
    Put32(out, 36 + dataBytes);
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    Put32(out, 16);
    // Format 1 is uncompressed PCM.
    Put16(out, 1);
    Put16(out, uint32_t(channels));
    Put32(out, uint32_t(frequency));
    // Bytes per second, then bytes per frame: mono at 22,050 Hz gives 44,100 and 2.
    Put32(out, uint32_t(frequency * channels * 2));
    Put16(out, uint32_t(channels * 2));
    Put16(out, 16);
    PutTag(out, "data");
    Put32(out, dataBytes);
    for (float s : samples)
    {
        // Clamping comes first because a larger value would not fit in 16 bits. The scale is
        // symmetric: 1 becomes 32767 and -1 becomes -32767.
        const float c = s < -1.0f ? -1.0f : s > 1.0f ? 1.0f : s;
        Put16(out, uint32_t(uint16_t(int16_t(std::lround(c * 32767.0f)))));
    }
    return out;
}

namespace
{
    // One stream per file: its serial number is fixed, so the bytes depend on the samples alone.
    constexpr int kOggSerial = 0x4C554458;
    // The encoder is fed in pieces of at most this many frames and drained after each one.
    constexpr int kOggFeedFrames = 1024;

    void AppendPage(std::vector<uint8_t>& out, const ogg_page& page)
    {
        // The page only points into the stream's own memory, so header and body are copied before
        // the next libogg call.
        out.insert(out.end(), page.header, page.header + page.header_len);
        out.insert(out.end(), page.body, page.body + page.body_len);
    }

    // Moves what the encoder has analysed into pages.
    void DrainEncoder(vorbis_dsp_state& dsp, vorbis_block& block, ogg_stream_state& stream, std::vector<uint8_t>& out)
    {
        ogg_packet packet;
        ogg_page page;
        while (vorbis_analysis_blockout(&dsp, &block) == 1)
        {
            // No packet is taken here because the bitrate manager hands them out below.
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            while (vorbis_bitrate_flushpacket(&dsp, &packet))
            {
                ogg_stream_packetin(&stream, &packet);
                // Yields a page only once enough data has gathered; the rest stays in the stream
                // until later packets or the final flush.
                while (ogg_stream_pageout(&stream, &page))
                    AppendPage(out, page);
            }
        }
    }
}

std::vector<uint8_t> WriteMpegLayer3(const std::vector<float>& samples, int channels, int frequency)
{
    if (channels < 1 || channels > 2 || frequency <= 0)
        return {};
    SF_VIRTUAL_IO io = {&MemoryFile::Length, &MemoryFile::Seek, &MemoryFile::Read, &MemoryFile::Write,
        &MemoryFile::Tell};
    // The library gets this object as its user pointer and calls back into it until the close, so
    // it must outlive the handle.
    MemoryFile file;
    SF_INFO info = {};
    info.samplerate = frequency;
    info.channels = channels;
    info.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    SNDFILE* sf = sf_open_virtual(&io, SFM_WRITE, &info, &file);
    if (sf == nullptr)
        return {};
    std::vector<float> clamped(samples.size());
    std::transform(samples.begin(), samples.end(), clamped.begin(), [](float v) { return std::clamp(v, -1.0f, 1.0f); });
    // Counts whole frames only: 7 stereo samples make 3 frames and the last sample is dropped.
    const sf_count_t frames = sf_count_t(clamped.size() / size_t(channels));
    const bool written = sf_writef_float(sf, clamped.data(), frames) == frames;
    // Closing lets the encoder write out what it still holds, so the bytes are complete only after
    // this call.
    sf_close(sf);
    return written ? file.bytes : std::vector<uint8_t>();
}

std::vector<uint8_t> WriteModTone(int period, int rows)
{
    // One sine cycle in bytes. It must be even, since the module stores sample lengths in 16-bit
    // words: 32 bytes are stored as 16.
    constexpr int kCycle = 32;
    constexpr int kChannels = 4;
    rows = std::clamp(rows, 1, 64);
    const auto put16be = [](std::vector<uint8_t>& out, uint32_t v) {
        out.push_back(uint8_t(v >> 8));
        out.push_back(uint8_t(v));
    };
    std::vector<uint8_t> out(20, 0);  // title
    memcpy(out.data(), "tone", 4);
    // All 31 sample headers must be present for the tables after them to sit at the right offsets;
    // the other 30 have length 0 and so need no data at the end.
    for (int i = 0; i < 31; ++i)
    {
        const size_t at = out.size();
        out.resize(at + 22, 0);  // name
        const bool tone = i == 0;
        put16be(out, tone ? kCycle / 2 : 0);  // length in words
        out.push_back(0);                     // finetune
        out.push_back(tone ? 64 : 0);         // volume
        put16be(out, 0);                      // loop start
        put16be(out, tone ? kCycle / 2 : 1);  // loop length (1: none)
    }
    out.push_back(1);    // song length
    out.push_back(127);  // restart position
    // The order table is all zeros, so the single song position plays pattern 0.
    out.resize(out.size() + 128, 0);
    PutTag(out, "M.K.");
    // A pattern has 64 rows whatever the caller asks for; the break below ends play early.
    std::vector<uint8_t> pattern(64 * kChannels * 4, 0);
    const uint32_t p = uint32_t(std::clamp(period, 113, 856));
    uint8_t* first = pattern.data();
    // The period's 12 bits are split over two bytes: 428 is 0x1AC, stored as 0x01 and 0xAC.
    first[0] = uint8_t((p >> 8) & 0x0F);  // sample 1: high nibble 0
    first[1] = uint8_t(p);
    first[2] = 0x10 | 0x0F;  // sample 1 low nibble, effect F: speed
    first[3] = 3;
    // Channel 2 is used so that with one row the break does not overwrite the note on channel 1:
    // the offset is then 4. With 64 rows it is 1012 of 1024 bytes.
    uint8_t* last = pattern.data() + size_t(rows - 1) * kChannels * 4 + 4;  // channel 2 of the last row
    last[2] = 0x0D;  // pattern break to the next (missing) order: the song ends
    last[3] = 0;
    out.insert(out.end(), pattern.begin(), pattern.end());
    // Signed 8-bit samples: step 0 gives 0, step 8 gives 127 and step 24 gives -127.
    for (int i = 0; i < kCycle; ++i)
        out.push_back(uint8_t(int8_t(std::lround(127.0 * std::sin(double(kTwoPi) * i / kCycle)))));
    return out;
}

std::vector<uint8_t> WriteOggVorbis(const std::vector<float>& samples, int channels, int frequency, float quality)
{
    std::vector<uint8_t> out;
    if (channels <= 0)
        return out;
    vorbis_info info;
    vorbis_info_init(&info);
    // A refused combination of channels, rate and quality gives an empty result; the info
    // structure must still be cleared.
    if (vorbis_encode_init_vbr(&info, channels, frequency, quality) != 0)
    {
        vorbis_info_clear(&info);
        return out;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, kOggSerial);

    ogg_packet identification, comments, codebooks;
    vorbis_analysis_headerout(&dsp, &comment, &identification, &comments, &codebooks);
    // Vorbis decoders expect these three headers in this order, ahead of any audio packet.
    ogg_stream_packetin(&stream, &identification);
    ogg_stream_packetin(&stream, &comments);
    ogg_stream_packetin(&stream, &codebooks);
    ogg_page page;
    // The headers end their own pages, so the samples start on a page of their own.
    while (ogg_stream_flush(&stream, &page))
        AppendPage(out, page);

    const size_t frames = samples.size() / size_t(channels);
    for (size_t done = 0; done < frames;)
    {
        const int n = int(std::min<size_t>(frames - done, kOggFeedFrames));
        // The encoder wants one array per channel, so the loop separates the interleaved samples:
        // frame 3 of the second stereo channel is read from index 7.
        float** buffer = vorbis_analysis_buffer(&dsp, n);
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < channels; ++c)
            {
                const float v = samples[(done + size_t(i)) * size_t(channels) + size_t(c)];
                buffer[c][i] = v < -1.0f ? -1.0f : v > 1.0f ? 1.0f : v;
            }
        vorbis_analysis_wrote(&dsp, n);
        DrainEncoder(dsp, block, stream, out);
        done += size_t(n);
    }
    // Writing zero frames marks the end of the stream, which lets the encoder release its last
    // blocks; the flush then puts out the page that is not yet full.
    vorbis_analysis_wrote(&dsp, 0);
    DrainEncoder(dsp, block, stream, out);
    while (ogg_stream_flush(&stream, &page))
        AppendPage(out, page);

    // Freed in reverse order of setup, because the block refers to the encoder state and that
    // state refers to the info.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

std::vector<SynthSound> MakeGameSounds()
{
    const int rate = 22050;
    std::vector<SynthSound> sounds;
    // One sequence serves both the impact and the launch, so changing how many values the impact
    // draws also changes the launch.
    Noise noise;

    // Impact: a low sine sweeping down under a burst of noise, decaying fast.
    {
        SynthSound s{"Impact", 1, rate, {}};
        const int n = rate * 3 / 10;
        float phase = 0.0f;
        for (int i = 0; i < n; ++i)
        {
            const float t = float(i) / float(rate);
            // The phase is summed step by step so that the wave stays continuous while its
            // frequency falls from 120 Hz to 60 Hz at 0.3 s.
            phase += kTwoPi * (120.0f - 200.0f * t) / float(rate);
            const float envelope = std::exp(-t * 18.0f);
            s.samples.push_back(envelope * (0.35f * std::sin(phase) + 0.15f * noise.Next()));
        }
        sounds.push_back(std::move(s));
    }
    // Coin: two tones a fifth apart, the second after 80 ms.
    {
        SynthSound s{"Coin", 1, rate, {}};
        const int n = rate * 4 / 10;
        for (int i = 0; i < n; ++i)
        {
            const float t = float(i) / float(rate);
            const float f = t < 0.08f ? 988.0f : 1319.0f;
            // The decay restarts with the second tone, so it begins at full level.
            const float local = t < 0.08f ? t : t - 0.08f;
            s.samples.push_back(0.5f * std::exp(-local * 8.0f) * std::sin(kTwoPi * f * t));
        }
        sounds.push_back(std::move(s));
    }
    // Launch: filtered noise rising and falling over half a second.
    {
        SynthSound s{"Launch", 1, rate, {}};
        const int n = rate / 2;
        float low = 0.0f;
        for (int i = 0; i < n; ++i)
        {
            const float t = float(i) / float(n);
            // A one-pole low-pass: the value moves 15% of the way to the new noise each step,
            // which dulls the hiss.
            low += 0.15f * (noise.Next() - low);
            // Half a sine over the clip: 0 at the start, full in the middle and near 0 at the end.
            s.samples.push_back(0.8f * std::sin(kTwoPi * 0.5f * t) * low);
        }
        sounds.push_back(std::move(s));
    }
    // Music: a four-second loop of plucked notes over a soft bass, each note fading out before the next, so
    // the loop joins without a click.
    {
        SynthSound s{"Music", 1, rate, {}};
        static const float kMelody[16] = {523.25f, 659.25f, 783.99f, 659.25f, 587.33f, 698.46f, 880.0f, 698.46f,
            523.25f, 659.25f, 783.99f, 1046.5f, 987.77f, 783.99f, 587.33f, 493.88f};
        static const float kBass[4] = {130.81f, 146.83f, 130.81f, 98.0f};
        // Integer division gives 5512 samples a note, so the 16 notes make 88,192 samples, just
        // under four seconds.
        const int noteLength = rate / 4;
        for (int note = 0; note < 16; ++note)
            for (int i = 0; i < noteLength; ++i)
            {
                const float t = float(i) / float(rate);
                const float fade = 1.0f - float(i) / float(noteLength);
                const float pluck = std::exp(-t * 9.0f) * fade * std::sin(kTwoPi * kMelody[note] * t);
                // Bass time runs on through four melody notes, so one bass note and its half-sine
                // fade last about a second.
                const float bassTime = float((note % 4) * noteLength + i) / float(rate);
                const float bassFade = std::sin(kTwoPi * 0.5f * bassTime);
                const float bass = 0.5f * std::fabs(bassFade) * std::sin(kTwoPi * kBass[note / 4] * bassTime);
                s.samples.push_back(0.22f * pluck + 0.12f * bass);
            }
        sounds.push_back(std::move(s));
    }
    return sounds;
}

std::vector<SoundResourceEntry> AppendSoundResources(const std::vector<SynthSound>& sounds, std::string& image)
{
    std::vector<SoundResourceEntry> entries;
    for (const SynthSound& sound : sounds)
    {
        // WAVs start on 16-byte boundaries, as resource data does.
        while (image.size() % 16 != 0)
            image.push_back('\0');
        const std::vector<uint8_t> wav = WriteWav16(sound.samples, sound.channels, sound.frequency);
        // The offset is taken after the padding and before the append. Starting from an empty
        // image, a WAV of 13,274 bytes gets offset 0 and the next one 13,280.
        entries.push_back(SoundResourceEntry{uint64_t(image.size()), uint64_t(wav.size())});
        image.append(wav.begin(), wav.end());
    }
    return entries;
}
