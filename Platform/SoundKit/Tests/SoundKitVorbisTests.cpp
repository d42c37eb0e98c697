// Ogg Vorbis clips, written by the sound writer at test time: decoded whole in every load mode, refused
// when damaged or of another type, and streamed through file callbacks while their bytes arrive.
#include <cmath>
#include <gtest/gtest.h>
#include <ogg/ogg.h>
#include <random>
#include <vector>

#include "Platform/SoundKit/SoundKit.h"
#include "Platform/SoundKit/Tests/StreamTestSupport.h"
#include "Platform/SoundKit/Tests/WavTestData.h"
#include "Testing/FuzzSupport.h"
#include "Tools/SoundWriter/SoundWriter.h"

namespace
{
    constexpr int kRate = 48000;
    constexpr uint32_t kFrames = 96000;
    // Blocks of 1024 frames that playing it takes, and a few more.
    constexpr int kBlocks = int(kFrames / 1024) + 3;

    // Two seconds of stereo (several pages): 440 Hz on the left, 660 Hz at half the level on the right.
    std::vector<float> Tone()
    {
        std::vector<float> samples(size_t(kFrames) * 2);
        for (uint32_t i = 0; i < kFrames; ++i)
        {
            const double t = double(i) / kRate;
            samples[size_t(i) * 2] = float(0.5 * std::sin(2.0 * M_PI * 440.0 * t));
            samples[size_t(i) * 2 + 1] = float(0.25 * std::sin(2.0 * M_PI * 660.0 * t));
        }
        return samples;
    }

    // An Ogg stream whose one packet is not a Vorbis header.
    std::vector<uint8_t> OggOfAnotherCodec()
    {
        ogg_stream_state stream;
        ogg_stream_init(&stream, 7);
        unsigned char body[19] = {'O', 'p', 'u', 's', 'H', 'e', 'a', 'd', 1, 2};
        ogg_packet packet = {};
        packet.packet = body;
        packet.bytes = sizeof(body);
        packet.b_o_s = 1;
        ogg_stream_packetin(&stream, &packet);
        std::vector<uint8_t> out;
        ogg_page page;
        while (ogg_stream_flush(&stream, &page))
        {
            out.insert(out.end(), page.header, page.header + page.header_len);
            out.insert(out.end(), page.body, page.body + page.body_len);
        }
        ogg_stream_clear(&stream);
        return out;
    }

    class SoundKitVorbisTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_EQ(FMOD::System_Create(&system), FMOD_OK);
            ASSERT_EQ(system->setOutput(FMOD_OUTPUTTYPE_NOSOUND), FMOD_OK);
            ASSERT_EQ(system->init(8, 0, nullptr), FMOD_OK);
            ogg = WriteOggVorbis(Tone(), 2, kRate);
            ASSERT_GT(ogg.size(), 1000u);
        }
        void TearDown() override { system->release(); }

        FMOD_RESULT Open(const std::vector<uint8_t>& bytes, FMOD_MODE mode, int32_t type, FMOD::Sound** sound)
        {
            FMOD_CREATESOUNDEXINFO ex = {};
            ex.length = uint32_t(bytes.size());
            ex.suggestedsoundtype = type;
            *sound = nullptr;
            return system->createSound(reinterpret_cast<const char*>(bytes.data()),
                mode | FMOD_OPENMEMORY | FMOD_2D | FMOD_LOOP_OFF, &ex, sound);
        }

        FMOD::System* system = nullptr;
        std::vector<uint8_t> ogg;
    };
}

TEST_F(SoundKitVorbisTest, AClipDecodesToItsToneAndPlaysTheSameInEveryLoadMode)
{
    // The same samples always encode to the same bytes.
    EXPECT_EQ(WriteOggVorbis(Tone(), 2, kRate), ogg);

    FMOD::Sound* sample = nullptr;
    ASSERT_EQ(Open(ogg, FMOD_CREATESAMPLE, FMOD_SOUND_TYPE_UNKNOWN, &sample), FMOD_OK);
    uint32_t frames = 0;
    ASSERT_EQ(sample->getLength(&frames, FMOD_TIMEUNIT_PCM), FMOD_OK);
    EXPECT_EQ(frames, kFrames);
    FMOD_SOUND_TYPE type = FMOD_SOUND_TYPE_UNKNOWN;
    FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_NONE;
    int32_t channels = 0;
    ASSERT_EQ(sample->getFormat(&type, &format, &channels, nullptr), FMOD_OK);
    EXPECT_EQ(type, FMOD_SOUND_TYPE_OGGVORBIS);
    EXPECT_EQ(format, FMOD_SOUND_FORMAT_PCMFLOAT);
    EXPECT_EQ(channels, 2);
    float frequency = 0.0f;
    sample->getDefaults(&frequency, nullptr, nullptr, nullptr);
    EXPECT_EQ(frequency, float(kRate));

    // Decoded, the samples are the tone's within what the encoding loses.
    void* data = nullptr;
    uint32_t bytes = 0;
    ASSERT_EQ(sample->lock(0, frames * 8, &data, nullptr, &bytes, nullptr), FMOD_OK);
    const std::vector<float> tone = Tone();
    const float* decoded = static_cast<const float*>(data);
    double error = 0.0, level = 0.0;
    for (size_t i = 0; i < tone.size(); ++i)
    {
        error += (decoded[i] - tone[i]) * (decoded[i] - tone[i]);
        level += tone[i] * tone[i];
    }
    EXPECT_LT(error, level * 1e-3);
    const std::vector<float> heard = stream_test::PlayToEnd(system, sample, 1024, kBlocks);
    ASSERT_GT(heard.size(), size_t(kFrames));
    EXPECT_EQ(heard[1000], decoded[2000]);

    // Kept compressed (a compressed sample, a stream read from memory), it plays the same but its
    // samples cannot be locked; Vorbis suggested opens it too.
    for (FMOD_MODE mode : {FMOD_CREATECOMPRESSEDSAMPLE, FMOD_CREATESTREAM})
    {
        FMOD::Sound* kept = nullptr;
        ASSERT_EQ(Open(ogg, mode, FMOD_SOUND_TYPE_OGGVORBIS, &kept), FMOD_OK) << mode;
        ASSERT_EQ(kept->getFormat(&type, &format, &channels, nullptr), FMOD_OK);
        EXPECT_EQ(type, FMOD_SOUND_TYPE_OGGVORBIS);
        EXPECT_EQ(format, FMOD_SOUND_FORMAT_VORBIS) << mode;
        EXPECT_EQ(kept->lock(0, 64, &data, nullptr, &bytes, nullptr), FMOD_ERR_UNSUPPORTED) << mode;
        EXPECT_EQ(stream_test::PlayToEnd(system, kept, 1024, kBlocks), heard) << mode;
        kept->release();
    }
    sample->release();
}

TEST_F(SoundKitVorbisTest, DamagedFilesAndOtherTypesAreRefusedAndACutFileKeepsWhatItHolds)
{
    const std::vector<uint8_t> wav = wav_test::Wav(wav_test::Pcm16(std::vector<int16_t>(100, 1000)), 1, kRate, 16);
    const std::vector<uint8_t> headersCut(ogg.begin(), ogg.begin() + 100);
    const std::vector<uint8_t> otherCodec = OggOfAnotherCodec();
    struct Case
    {
        const char* name;
        const std::vector<uint8_t>* bytes;
        int32_t type;
        FMOD_RESULT expected;
    };
    const Case cases[] = {
        {"WAV bytes with Vorbis suggested", &wav, FMOD_SOUND_TYPE_OGGVORBIS, FMOD_ERR_FORMAT},
        {"Vorbis bytes with WAV suggested", &ogg, FMOD_SOUND_TYPE_WAV, FMOD_ERR_FORMAT},
        {"a type the kit does not read (MPEG audio)", &ogg, 13, FMOD_ERR_FORMAT},
        {"cut inside its headers", &headersCut, FMOD_SOUND_TYPE_UNKNOWN, FMOD_ERR_FILE_BAD},
        {"an Ogg file of another codec", &otherCodec, FMOD_SOUND_TYPE_UNKNOWN, FMOD_ERR_FORMAT},
    };
    for (const Case& c : cases)
    {
        FMOD::Sound* sound = nullptr;
        EXPECT_EQ(Open(*c.bytes, FMOD_CREATESAMPLE, c.type, &sound), c.expected) << c.name;
        EXPECT_EQ(sound, nullptr) << c.name;
        // Opened in the background, a refusal of the bytes shows as the open state.
        const FMOD_RESULT background = Open(*c.bytes, FMOD_CREATESAMPLE | FMOD_NONBLOCKING, c.type, &sound);
        if (background != FMOD_OK)
        {
            EXPECT_EQ(background, c.expected) << c.name;
            continue;
        }
        system->update();
        FMOD_OPENSTATE state = FMOD_OPENSTATE_READY;
        sound->getOpenState(&state, nullptr, nullptr);
        EXPECT_EQ(state, FMOD_OPENSTATE_ERROR) << c.name;
        sound->release();
    }

    // Cut after its headers, a file plays the samples before the cut.
    const std::vector<uint8_t> cut(ogg.begin(), ogg.begin() + ogg.size() * 3 / 4);
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(Open(cut, FMOD_CREATESAMPLE, FMOD_SOUND_TYPE_UNKNOWN, &sound), FMOD_OK);
    uint32_t frames = 0;
    sound->getLength(&frames, FMOD_TIMEUNIT_PCM);
    EXPECT_GT(frames, kFrames / 4);
    EXPECT_LT(frames, kFrames);
    sound->release();
}

TEST_F(SoundKitVorbisTest, AStreamPlaysItsFramesInOrderWhileItsBytesArrive)
{
    FMOD::Sound* sample = nullptr;
    ASSERT_EQ(Open(ogg, FMOD_CREATESAMPLE, FMOD_SOUND_TYPE_UNKNOWN, &sample), FMOD_OK);
    const std::vector<float> whole = stream_test::PlayToEnd(system, sample, 1024, kBlocks);
    sample->release();

    // All there: its length is known from its last page and it plays as the sample does.
    stream_test::MemoryFile file;
    file.bytes = &ogg;
    file.arrived = uint32_t(ogg.size());
    FMOD::Sound* stream = nullptr;
    ASSERT_EQ(stream_test::OpenStream(system, file, &stream), FMOD_OK);
    uint32_t frames = 0;
    stream->getLength(&frames, FMOD_TIMEUNIT_PCM);
    EXPECT_EQ(frames, kFrames);
    EXPECT_EQ(stream_test::PlayToEnd(system, stream, 1024, kBlocks), whole);
    stream->release();

    // Its headers there: its length is unknown; each block plays the frames that have arrived, a
    // starved one goes on where it stopped, and it ends with the last frame.
    file.arrived = 4000;
    file.position = 0;
    ASSERT_EQ(stream_test::OpenStream(system, file, &stream), FMOD_OK);
    stream->getLength(&frames, FMOD_TIMEUNIT_PCM);
    EXPECT_EQ(frames, 0xFFFFFFFFu);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, stream, false, &channel), FMOD_OK);
    std::vector<float> stereo(1024 * 2);
    uint32_t played = 0;
    bool starved = false, playing = true;
    for (int block = 0; block < 400 && playing; ++block)
    {
        system->MixOutput(stereo.data(), 1024);
        uint32_t position = 0;
        if (channel->isPlaying(&playing) != FMOD_OK || !playing ||
            channel->getPosition(&position, FMOD_TIMEUNIT_PCM) != FMOD_OK)
            position = kFrames;
        const uint32_t now = position - played;
        starved |= now < 1024 && position < kFrames;
        for (uint32_t i = 0; i < 1024; ++i)
            ASSERT_EQ(stereo[size_t(i) * 2], i < now ? whole[played + i] : 0.0f) << "block " << block << " frame " << i;
        played = position;
        file.arrived = std::min(uint32_t(ogg.size()), file.arrived + 100);
        system->update();
    }
    EXPECT_TRUE(starved);
    EXPECT_FALSE(playing);
    EXPECT_EQ(played, kFrames);
    stream->release();
}

TEST_F(SoundKitVorbisTest, MutatedFilesAreRefusedOrPlayToTheirEnd)
{
    std::mt19937 random(1717);
    std::vector<float> tone(4800);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = float(0.5 * std::sin(double(i) * 0.05));
    const std::vector<std::vector<uint8_t>> seeds = {WriteOggVorbis(tone, 1, 48000, 0.0f),
        WriteOggVorbis(tone, 2, 24000, 0.8f)};
    for (int iteration = 0; iteration < 600; ++iteration)
    {
        std::vector<uint8_t> bytes = seeds[size_t(iteration) % seeds.size()];
        fuzz_support::Mutate(bytes, random);
        FMOD::Sound* sound = nullptr;
        // Whole, and as a stream through file callbacks.
        FMOD_RESULT result = Open(bytes, FMOD_CREATESAMPLE, FMOD_SOUND_TYPE_UNKNOWN, &sound);
        ASSERT_TRUE(result == FMOD_OK || result == FMOD_ERR_FILE_BAD || result == FMOD_ERR_FORMAT) << iteration;
        if (sound)
            sound->release();
        stream_test::MemoryFile file{&bytes, uint32_t(bytes.size())};
        result = stream_test::OpenStream(system, file, &sound);
        ASSERT_TRUE(result == FMOD_OK || result == FMOD_ERR_FILE_BAD || result == FMOD_ERR_FORMAT) << iteration;
        if (sound == nullptr)
            continue;
        // Over once its data has played, whether its length was read or not.
        const std::vector<float> heard = stream_test::PlayToEnd(system, sound, 1024, 64);
        EXPECT_LT(heard.size(), size_t(64 * 1024)) << iteration;
        sound->release();
    }
}
