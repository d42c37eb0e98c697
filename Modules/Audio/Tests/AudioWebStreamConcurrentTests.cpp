// A clip of a web download from a loopback server: it has no sound until the download completes,
// then plays the same samples as the file it was served from.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

#include "Modules/Audio/AudioSource.h"
#include "Modules/Audio/AudioWebStream.h"
#include "Modules/Audio/Tests/SoundTestSupport.h"
#include "Modules/LudexWebRequest/LudexWebRequest.h"
#include "Platform/SoundKit/Tests/WavTestData.h"
#include "Runtime/File/AsyncReadManagerThreaded.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Testing/LogCapture.h"
#include "Testing/LoopbackHttpServer.h"
#include "Testing/MainThreadJobsWait.h"
#include "Tools/SoundWriter/SoundWriter.h"

namespace
{
    // A download that never delivers a byte.
    class EmptyDownload : public IWWWStream
    {
    public:
        bool HasError() const override { return false; }
        bool IsDownloadComplete() const override { return true; }
        void Lock() override {}
        void Unlock() override {}
        const uint8_t* GetData() const override { return nullptr; }
        uint32_t GetDownloadedBytes() const override { return 0; }
        float GetProgress() const override { return 1.0f; }
        bool IsSizeKnown() const override { return true; }
        uint32_t GetSize() const override { return 0; }
        bool AreHeadersDone() const override { return true; }
        void AddRef() override {}
        void Release() override {}
    };

    class AudioWebStreamConcurrentTest : public SoundTests::SoundLayerTest
    {
    protected:
        void SetUp() override
        {
            SoundLayerTest::SetUp();
            if (GetBackgroundJobQueue() == nullptr)
            {
                CreateBackgroundJobQueue();
                m_OwnQueue = true;
            }
            WebRequestModuleInitialize();
            // Compressed clips read their bytes through the read manager.
            CreateAsyncReadManager();
        }
        void TearDown() override
        {
            DestroyAsyncReadManager();
            WebRequestModuleCleanup();
            if (m_OwnQueue)
            {
                GetBackgroundJobQueue()->GetJobQueue()->Shutdown(JobQueue::kQuitWhenEmpty);
                GetBackgroundJobQueue()->ExecuteMainThreadJobs();
                DestroyBackgroundJobQueue();
            }
            SoundLayerTest::TearDown();
        }

        // The left side of the first frames a clip's sound plays.
        std::vector<float> Heard(SampleClip& clip, uint32_t frames)
        {
            SoundChannel channel = clip.CreateChannel(false);
            EXPECT_FALSE(channel.IsNull());
            std::vector<float> stereo(size_t(frames) * 2);
            m_Kit->MixOutput(stereo.data(), frames);
            channel->Stop();
            Frame();
            std::vector<float> left(frames);
            for (uint32_t i = 0; i < frames; ++i)
                left[i] = stereo[size_t(i) * 2];
            return left;
        }

        // Mixes a block of 4096 frames of a channel that plays `expected` while its bytes arrive, one
        // piece of the kit's own block length at a time: the kit reads what has arrived for each such
        // piece, so a piece that ran dry is silent at its end while the next one may play again. What
        // the channel played since a piece began must be the next expected frames, the rest of the
        // piece silence. Answers the new position (the end once the channel is over); a piece that ran
        // dry before the end sets starved.
        uint32_t CheckArrivingBlock(FMOD::Channel* kit, const std::vector<float>& expected, uint32_t played,
            bool& starved)
        {
            uint32_t piece = 0;
            int32_t buffers = 0;
            EXPECT_EQ(FMOD_OK, m_Kit->getDSPBufferSize(&piece, &buffers));
            piece = std::clamp(piece, 1u, 4096u);
            const uint32_t end = uint32_t(expected.size());
            std::vector<float> stereo(size_t(piece) * 2);
            for (uint32_t from = 0; from < 4096; from += piece)
            {
                const uint32_t frames = std::min(piece, 4096 - from);
                m_Kit->MixOutput(stereo.data(), frames);
                uint32_t position = 0;
                bool playing = false;
                if (kit->isPlaying(&playing) != FMOD_OK || !playing ||
                    kit->getPosition(&position, FMOD_TIMEUNIT_PCM) != FMOD_OK)
                    position = end;
                const uint32_t now = position - played;
                starved |= now < frames && position < end;
                for (uint32_t i = 0; i < frames; ++i)
                    if (stereo[size_t(i) * 2] != (i < now ? expected[played + i] : 0.0f))
                    {
                        ADD_FAILURE() << "frame " << from + i << " of the block from " << played;
                        return end;
                    }
                played = position;
            }
            return played;
        }

        bool m_OwnQueue = false;
    };

    // Where the count-th page of an Ogg file ends.
    uint32_t OggPageEnd(const std::vector<uint8_t>& ogg, int count)
    {
        size_t at = 0;
        for (int page = 0; page < count && at + 27 <= ogg.size(); ++page)
        {
            const size_t segments = ogg[at + 26];
            size_t body = 0;
            for (size_t i = 0; i < segments && at + 27 + i < ogg.size(); ++i)
                body += ogg[at + 27 + i];
            at += 27 + segments + body;
        }
        return uint32_t(std::min(at, ogg.size()));
    }

    // A mono 16-bit WAV at 48 kHz of a saw that has no zeros in a row.
    std::vector<uint8_t> SawWav(size_t frames)
    {
        std::vector<int16_t> values(frames);
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = int16_t((i * 37) % 20000 - 10000);
        return wav_test::Wav(wav_test::Pcm16(values), 1, 48000, 16);
    }
}

TEST_F(AudioWebStreamConcurrentTest, AClipStreamedFromALoopbackServerPlaysTheSamplesOfTheFile)
{
    const std::vector<uint8_t> wav = SawWav(6000);
    LoopbackHttpServer server;
    LoopbackHttpRoute route;
    route.body.assign(wav.begin(), wav.end());
    // In small pieces after a pause, so the clip sees the download unfinished first.
    route.chunked = true;
    route.chunkSize = 1000;
    route.stallMs = 200;
    server.SetRoute("/music/clip.wav", route);
    LoopbackHttpRoute missing;
    missing.status = 404;
    missing.body = "no such clip";
    server.SetRoute("/music/gone.wav", missing);

    AudioWebStream* stream = AudioWebStream::Start(server.Url("/music/clip.wav").c_str());
    ASSERT_NE(stream, nullptr);
    AudioClip* clip = AudioClip::CreateFromStream(stream, server.Url("/music/clip.wav").c_str(), false, false, 0);
    ASSERT_NE(clip, nullptr);
    ASSERT_NE(clip->GetLegacyData(), nullptr);
    EXPECT_EQ(clip->GetLegacyData()->m_AudioType, AudioClip::kAudioTypeWAV);
    EXPECT_FALSE(stream->IsDownloadComplete());
    EXPECT_TRUE(clip->GetSoundHandle().IsNull());
    EXPECT_EQ(clip->GetLegacyData()->m_LegacyStatus, 3);
    ASSERT_TRUE(WaitUntil([&] { return stream->IsDownloadComplete() || stream->HasError(); }));
    ASSERT_FALSE(stream->HasError());
    ASSERT_TRUE(clip->Reload());
    EXPECT_EQ(clip->GetLegacyData()->m_LegacyStatus, 0);
    // A whole download becomes a sample without tag reading, decoded in blocks of 16,384; its
    // length and channels are its sound's.
    EXPECT_EQ(0x2000051u | FMOD_CREATESAMPLE, SoundKit_GetLastSoundRequest().mode);
    EXPECT_EQ(16384u, SoundKit_GetLastSoundRequest().decodebuffersize);
    EXPECT_EQ(6000u, clip->GetSampleCount());
    EXPECT_EQ(1, clip->GetChannelCount());
    EXPECT_FLOAT_EQ(0.125f, clip->GetLengthSeconds());
    {
        // A source playing a download's sound keeps its pitch within 0..3.
        AudioSource* source = static_cast<AudioSource*>(
            Object::Produce(TypeOf<AudioSource>(), TypeOf<AudioSource>(), 0, kMemBaseObject, kCreateObjectDefault));
        source->SetClip(clip);
        source->SetPitch(5.0f);
        EXPECT_EQ(3.0f, source->GetPitch());
        source->SetPitch(-1.0f);
        EXPECT_EQ(0.0f, source->GetPitch());
        source->SetPitch(1.5f);
        EXPECT_EQ(1.5f, source->GetPitch());
        Object::DestroyObject(source);
    }

    const std::string path = WriteFile("served.wav", wav);
    AudioClip* file = MakeClip(path, wav.size(), SampleClip::kDecompressOnLoad);
    ASSERT_TRUE(file->LoadFromResource());
    const std::vector<float> fromFile = Heard(*file, 4096);
    EXPECT_NE(fromFile[100], 0.0f);
    EXPECT_EQ(Heard(*clip, 4096), fromFile);

    // Refused: a type the URL does not tell, a tracker module in real time; a failed download
    // never gets a sound.
    {
        LogCapture log;
        EXPECT_EQ(AudioClip::CreateFromStream(stream, server.Url("/music/clip").c_str(), false, false, 0), nullptr);
        EXPECT_TRUE(log.Contains("Unable to determine the audio type from the URL (" + server.Url("/music/clip") +
            "). Please specify the type."));
        EXPECT_EQ(AudioClip::CreateFromStream(stream, server.Url("/music/clip.xm").c_str(), true, false, 0), nullptr);
        EXPECT_TRUE(log.Contains(
            "Tracker files (XM/IT/MOD/S3M) cannot be streamed in realtime but must be fully downloaded before they "
            "can play."));
    }
    AudioWebStream* gone = AudioWebStream::Start(server.Url("/music/gone.wav").c_str());
    ASSERT_NE(gone, nullptr);
    AudioClip* goneClip = AudioClip::CreateFromStream(gone, server.Url("/music/gone.wav").c_str(), false, false, 0);
    ASSERT_NE(goneClip, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return gone->IsDownloadComplete() || gone->HasError(); }));
    EXPECT_TRUE(gone->HasError());
    EXPECT_FALSE(goneClip->Reload());
    gone->Release();
    DestroyObjectHighLevel(goneClip);
    DestroyObjectHighLevel(clip);
    stream->Release();
}

TEST_F(AudioWebStreamConcurrentTest, ARealTimeClipPlaysWhileItsFileIsStillArriving)
{
    const std::vector<uint8_t> wav = SawWav(48000);
    LoopbackHttpServer server;
    LoopbackHttpRoute route;
    route.body.assign(wav.begin(), wav.end());
    // The header and about 10,000 frames, then nothing until the test lets the rest go.
    route.holdAfter = 20044;
    route.hold = std::make_shared<std::atomic<bool>>(true);
    server.SetRoute("/music/live.wav", route);

    const std::string path = WriteFile("live.wav", wav);
    AudioClip* file = MakeClip(path, wav.size(), SampleClip::kDecompressOnLoad);
    ASSERT_TRUE(file->LoadFromResource());
    const std::vector<float> fromFile = Heard(*file, 48000);

    AudioWebStream* stream = AudioWebStream::Start(server.Url("/music/live.wav").c_str());
    ASSERT_NE(stream, nullptr);
    AudioClip* clip = AudioClip::CreateFromStream(stream, server.Url("/music/live.wav").c_str(), true, false, 0);
    ASSERT_NE(clip, nullptr);
    ASSERT_FALSE(clip->GetSoundHandle().IsNull());
    EXPECT_EQ(clip->GetLegacyData()->m_LegacyStatus, 0);
    SoundChannel channel = clip->CreateChannel(false);
    ASSERT_FALSE(channel.IsNull());
    FMOD::Channel* kit = SoundTests::KitChannel(channel);
    ASSERT_NE(kit, nullptr);

    // Blocks of 4096 frames: each plays the file's next frames that have arrived, the rest of a
    // starved block is silent, and the channel goes on where it stopped once more arrive.
    uint32_t played = 0;
    bool starved = false;
    for (int block = 0; block < 20 && played < 48000; ++block)
    {
        if (block == 6)
        {
            EXPECT_FALSE(stream->IsDownloadComplete());
            route.hold->store(false);
            ASSERT_TRUE(WaitUntil([&] { return stream->IsDownloadComplete() || stream->HasError(); }));
        }
        played = CheckArrivingBlock(kit, fromFile, played, starved);
    }
    EXPECT_TRUE(starved);
    EXPECT_EQ(played, 48000u);
    channel->Stop();
    Frame();
    DestroyObjectHighLevel(clip);
    stream->Release();
}

// An Ogg Vorbis clip written by the sound writer: from a file in every load mode, downloaded whole,
// and streamed in real time while it arrives, it plays the same samples.
TEST_F(AudioWebStreamConcurrentTest, AnOggVorbisClipPlaysFromAFileADownloadAndAStreamAlike)
{
    constexpr uint32_t kFrames = 144000;
    std::vector<float> tone(kFrames);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = float(0.5 * std::sin(2.0 * M_PI * 440.0 * double(i) / 48000.0));
    const std::vector<uint8_t> ogg = WriteOggVorbis(tone, 1, 48000);
    const std::string path = WriteFile("tone.ogg", ogg);
    AudioClip* file = MakeClip(path, ogg.size(), SampleClip::kDecompressOnLoad);
    ASSERT_TRUE(file->LoadFromResource());
    std::vector<float> decoded(kFrames);
    ASSERT_TRUE(file->GetData(decoded.data(), kFrames, 0));
    double error = 0.0;
    for (size_t i = 0; i < tone.size(); ++i)
        error += (decoded[i] - tone[i]) * (decoded[i] - tone[i]);
    EXPECT_LT(error, 0.125 * tone.size() * 1e-3);  // the tone's power is 0.125
    const std::vector<float> fromFile = Heard(*file, kFrames);
    for (SampleClip::LoadType load : {SampleClip::kCompressedInMemory, SampleClip::kStreaming})
    {
        AudioClip* kept = MakeClip(path, ogg.size(), load);
        ASSERT_TRUE(kept->LoadFromResource()) << load;
        EXPECT_EQ(Heard(*kept, kFrames), fromFile) << load;
    }

    LoopbackHttpServer server;
    LoopbackHttpRoute whole;
    whole.body.assign(ogg.begin(), ogg.end());
    whole.chunked = true;
    whole.chunkSize = 1000;
    server.SetRoute("/music/tone.ogg", whole);
    LoopbackHttpRoute live;
    live.body = whole.body;
    // The headers and the first page of samples, then nothing until the test lets the rest go.
    live.holdAfter = OggPageEnd(ogg, 3);
    live.hold = std::make_shared<std::atomic<bool>>(true);
    server.SetRoute("/music/live.ogg", live);

    AudioWebStream* stream = AudioWebStream::Start(server.Url("/music/tone.ogg").c_str());
    ASSERT_NE(stream, nullptr);
    AudioClip* clip = AudioClip::CreateFromStream(stream, server.Url("/music/tone.ogg").c_str(), false, false, 0);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->GetLegacyData()->m_AudioType, AudioClip::kAudioTypeOGG);
    ASSERT_TRUE(WaitUntil([&] { return stream->IsDownloadComplete() || stream->HasError(); }));
    ASSERT_TRUE(clip->Reload());
    EXPECT_EQ(kFrames, clip->GetSampleCount());
    EXPECT_EQ(1, clip->GetChannelCount());
    EXPECT_EQ(Heard(*clip, kFrames), fromFile);
    DestroyObjectHighLevel(clip);
    stream->Release();

    stream = AudioWebStream::Start(server.Url("/music/live.ogg").c_str());
    ASSERT_NE(stream, nullptr);
    clip = AudioClip::CreateFromStream(stream, server.Url("/music/live.ogg").c_str(), true, false, 0);
    ASSERT_NE(clip, nullptr);
    ASSERT_FALSE(clip->GetSoundHandle().IsNull());
    SoundChannel channel = clip->CreateChannel(false);
    FMOD::Channel* kit = SoundTests::KitChannel(channel);
    ASSERT_NE(kit, nullptr);
    uint32_t played = 0;
    bool starved = false;
    for (int block = 0; block < 80 && played < kFrames; ++block)
    {
        // The first page's frames are played by then: the channel has starved for a while.
        if (block == 30)
        {
            EXPECT_FALSE(stream->IsDownloadComplete());
            live.hold->store(false);
            ASSERT_TRUE(WaitUntil([&] { return stream->IsDownloadComplete() || stream->HasError(); }));
        }
        played = CheckArrivingBlock(kit, fromFile, played, starved);
    }
    EXPECT_TRUE(starved);
    EXPECT_EQ(played, kFrames);
    channel->Stop();
    Frame();
    DestroyObjectHighLevel(clip);
    stream->Release();
}

// The mode words and decode buffer sizes the kit is asked for: by the download's type and how it
// plays, and for a movie's audio.
TEST_F(AudioWebStreamConcurrentTest, DownloadsAndMoviesAskTheKitForTheirModes)
{
    struct Case
    {
        int32_t type;
        bool streamed, compressed;
        FMOD_MODE mode;
    };
    const Case cases[] = {
        {AudioClip::kAudioTypeWAV, false, false, 0x2000151u},
        {AudioClip::kAudioTypeOGG, true, false, 0x20000D1u},
        {AudioClip::kAudioTypeMPEG, true, false, 0x80D1u},
        {AudioClip::kAudioTypeRaw, false, false, 0x2001151u},
    };
    EmptyDownload download;
    for (const Case& c : cases)
    {
        m_Manager->CreateFMODSoundFromStream(&download, c.type, 2, 48000, 1, c.streamed, c.compressed, nullptr);
        EXPECT_EQ(c.mode, SoundKit_GetLastSoundRequest().mode) << c.type;
        EXPECT_EQ(16384u, SoundKit_GetLastSoundRequest().decodebuffersize) << c.type;
    }
    int movie = 0;
    AudioClip* clip = AudioClip::CreateFromMovie(&movie);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(0x20004D1u, SoundKit_GetLastSoundRequest().mode);
    EXPECT_EQ(4096u, SoundKit_GetLastSoundRequest().decodebuffersize);
    DestroyObjectHighLevel(clip);
}
