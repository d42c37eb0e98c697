// Playback of a real movie through the loader over the media kit: frames at known times carry the
// pattern's colours, the audio track's tone reaches a sample provider, control and recovery paths,
// and damaged input refused without a hang.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <future>
#include <new>
#include <thread>

#include "Modules/Audio/AudioSampleProvider.h"
#include "Modules/Video/Base/VideoDataProvider.h"
#include "Modules/Video/Tests/VideoOpenCheck.h"
#include "Modules/Video/Tests/VideoTestSupport.h"
#include "Platform/SoundKit/WavFile.h"
#include "Runtime/VirtualFileSystem/VirtualFileSystem.h"
#include "Testing/FuzzSupport.h"
#include "Testing/LogCapture.h"
#include "Testing/LoopbackHttpServer.h"
#include "Tools/SoundWriter/SoundWriter.h"

namespace
{
    // Record of what the loader's callbacks reported. Its address is handed over as the untyped
    // target, so it must stay in place as long as a loader may call back.
    struct Events
    {
        std::vector<std::string> errors;
        int ready = 0;
        int reachedEnd = 0;
        int seekCompleted = 0;
    };

    void OnError(void* target, const core::string& message)
    {
        static_cast<Events*>(target)->errors.push_back(message.c_str());
    }
    void OnReady(void* target)
    {
        ++static_cast<Events*>(target)->ready;
    }
    void OnEnd(void* target)
    {
        ++static_cast<Events*>(target)->reachedEnd;
    }
    // Unlike the other three, this callback is not registered in SetUp; a test passes it with each
    // SeekTo call it wants counted.
    void OnSeek(void* target)
    {
        ++static_cast<Events*>(target)->seekCompleted;
    }

    class VideoPlaybackConcurrent : public ::testing::Test
    {
    protected:
        // Prepares the kit, the file system and a playback whose first audio track goes to a
        // sample provider. The tests open their movies themselves, since many change the set-up
        // first.
        void SetUp() override
        {
            // With the manual clock, movie time moves by MediaKitAdvance and not by real time, so
            // a test can ask for the frame at an exact time.
            MediaKitSetManualClock(true);
            // The file system is global and may already exist. The flag makes TearDown destroy it
            // only if this fixture created it.
            m_CreatedFileSystem = GetVirtualFileSystem() == nullptr;
            if (m_CreatedFileSystem)
                CreateVirtualFileSystem();
            ASSERT_FALSE(video_test::MoviePath().empty());
            m_Playback = std::make_unique<AVFoundationVideoPlayback>();
            // The output entry is added before a movie is opened, so the track's provider can be
            // set up while the movie becomes ready.
            AudioTrackOutput out;
            out.enabled = true;
            out.providerOnly = true;
            m_Playback->GetAudioTrackOutputs().push_back(out);
            Loader().SetErrorCallback(&OnError, &m_Events);
            Loader().SetReadyCallback(&OnReady, &m_Events);
            Loader().SetReachedEndCallback(&OnEnd, &m_Events);
        }
        void TearDown() override
        {
            // The order matters: the playback goes first, then the kit's background work runs out,
            // and only then may the file system those tasks could be reading be destroyed.
            m_Playback.reset();
            MediaKitWaitIdle();
            if (m_CreatedFileSystem)
                DestroyVirtualFileSystem();
        }
        AVFoundationMediaLoader& Loader() { return m_Playback->GetLoader(); }
        // Pumps the playback until the loader is ready and returns false if that does not happen
        // within the helper's limit, so a movie that never loads fails the test instead of
        // blocking it.
        bool WaitReady()
        {
            return video_test::PumpUntil(*m_Playback, [this] { return Loader().IsReady(); });
        }
        // The top-half and bottom-half centre pixels (0xAARRGGBB) of the frame for the time.
        bool Frame(double t, uint32_t& top, uint32_t& bottom)
        {
            std::vector<uint8_t> bgra(64 * 64 * 4);
            // A false return also covers the case of no new frame since the last copy; top and
            // bottom are then left untouched.
            if (!m_Playback->CopyFrame(t, bgra.data(), 64, 64))
                return false;
            auto at = [&](int x, int y) {
                // The bytes lie in the order blue, green, red, alpha. They are put together as
                // 0xAARRGGBB with alpha forced to 0xFF, so the frame's own alpha is not examined.
                const uint8_t* p = &bgra[size_t(y * 64 + x) * 4];
                return 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
            };
            // Rows 0 to 31 are the top half and 32 to 63 the bottom half, so rows 16 and 48 lie
            // well away from the edge, where compression could mix the colours.
            top = at(32, 16);
            bottom = at(32, 48);
            return true;
        }
        // Moves the clock in steps of 0.05 seconds and lets the kit and the playback catch up
        // after each, so audio and frames are handled along the way rather than in one jump. A
        // span that is no multiple is rounded up: 0.12 takes three steps, 0.15 in all. Zero or a
        // negative span does nothing.
        void Advance(double seconds)
        {
            // The small margin absorbs the rounding error of adding 0.05 repeatedly; without it a
            // span such as 0.6 could get a thirteenth step.
            for (double done = 0; done < seconds - 1e-9; done += 0.05)
            {
                MediaKitAdvance(0.05);
                // Waiting comes before Update so that work started by this step has finished and
                // its results can be picked up.
                MediaKitWaitIdle();
                m_Playback->Update();
            }
        }

        bool m_CreatedFileSystem = false;
        // Declared before m_Playback, so it is destroyed after it and the callback target outlives
        // the loader.
        Events m_Events;
        std::unique_ptr<AVFoundationVideoPlayback> m_Playback;
    };

    void ExpectColorNear(uint32_t expected, uint32_t actual, const char* what)
    {
        // Shifts 0, 8 and 16 compare blue, green and red; alpha is skipped. The tolerance of 24
        // per channel leaves room for the loss from video encoding and colour conversion.
        for (int shift = 0; shift < 24; shift += 8)
        {
            const int e = int((expected >> shift) & 0xFF);
            const int a = int((actual >> shift) & 0xFF);
            EXPECT_NEAR(e, a, 24) << what << std::hex << " expected " << expected << " got " << actual;
        }
    }

    // Zero crossings of one channel, as a frequency.
    double MeasureFrequency(const std::vector<float>& samples, int channels, int rate)
    {
        // Starting at the second frame and moving by whole frames compares each sample of the
        // first channel with the one before it.
        int crossings = 0;
        for (size_t i = size_t(channels); i < samples.size(); i += size_t(channels))
            if ((samples[i - size_t(channels)] < 0) != (samples[i] < 0))
                ++crossings;
        const size_t frames = samples.size() / size_t(channels);
        const double seconds = double(frames) / rate;
        // A tone changes sign twice per cycle, so one second of 440 Hz has about 880 crossings,
        // and halving them gives 440. Callers check the sample count first, since no samples would
        // mean zero divided by zero.
        return crossings / 2.0 / seconds;
    }
}

TEST_F(VideoPlaybackConcurrent, FileMovieGivesPatternFramesAndToneInProvider)
{
    ASSERT_TRUE(Loader().OpenWithURL(video_test::MoviePath().c_str()));
    Loader().Play();
    ASSERT_TRUE(WaitReady());
    EXPECT_EQ(1, m_Events.ready);
    EXPECT_TRUE(m_Events.errors.empty());
    EXPECT_EQ(64u, Loader().GetWidth());
    EXPECT_EQ(64u, Loader().GetHeight());
    EXPECT_NEAR(25.0, Loader().GetFrameRate(), 0.01);
    EXPECT_NEAR(2.0, Loader().GetDuration(), 0.05);
    EXPECT_EQ(1, Loader().GetPlayState());
    ASSERT_EQ(1u, Loader().GetAudioTrackCount());
    EXPECT_EQ(1, Loader().GetAudioChannelCount(0));
    EXPECT_EQ(44100u, Loader().GetAudioSampleRate(0));
    EXPECT_EQ("eng", std::string(Loader().GetAudioLanguageCode(0).c_str()));

    AudioSampleProvider* provider = Loader().GetSampleProvider(0);
    ASSERT_NE(nullptr, provider);
    // The consumer is attached before the clock moves, so the samples of the first stretch are
    // there to be collected as well.
    provider->SetConsumerAttached(true);
    std::vector<float> samples;
    for (double t : {0.25, 0.75, 1.25, 1.75})
    {
        // The step is the distance from the loader's current time, not a fixed amount, so a small
        // deviation in one round does not add up over the next ones.
        Advance(t - CMTimeGetSeconds(Loader().GetCurrentTime()));
        uint32_t top = 0, bottom = 0;
        ASSERT_TRUE(Frame(t, top, bottom)) << t;
        ExpectColorNear(TestPatternColor(t), top, "top");
        ExpectColorNear(0xFF000000u, bottom, "bottom");
        // The block is sized for all queued frames and then cut to the number really delivered.
        // The track is mono, so frames and floats are the same count.
        std::vector<float> block(provider->GetQueuedFrameCount());
        block.resize(provider->ConsumeSampleFrames(block.data(), uint32_t(block.size())));
        samples.insert(samples.end(), block.begin(), block.end());
    }
    // A second copy at the same time has no new frame.
    uint32_t top = 0, bottom = 0;
    EXPECT_FALSE(Frame(1.75, top, bottom));
    // About 1.75 seconds were played, near 77,000 samples. Asking for more than one second's worth
    // allows for audio still on its way and is enough for a steady frequency.
    ASSERT_GT(samples.size(), 44100u);
    // The provider's frames as a WAV file, read back: the tone is 440 Hz.
    const std::vector<uint8_t> wav = WriteWav16(samples, 1, 44100);
    WavClip clip;
    ASSERT_EQ(FMOD_OK, DecodeWav(wav.data(), wav.size(), clip));
    ASSERT_EQ(16, clip.bits);
    std::vector<float> decoded(clip.frames);
    // Samples are little-endian 16-bit. The cast to int16_t brings back the sign: bytes 0x00 and
    // 0xC0 make 0xC000, which is -16384 and becomes -0.5.
    for (uint32_t i = 0; i < clip.frames; ++i)
        decoded[i] = float(int16_t(clip.samples[2 * i] | (clip.samples[2 * i + 1] << 8))) / 32768.0f;
    EXPECT_NEAR(440.0, MeasureFrequency(decoded, 1, clip.frequency), 8.0);
    // A provider got from GetSampleProvider is released by its caller when the test is done with
    // it.
    provider->Release();
}

TEST_F(VideoPlaybackConcurrent, RegionOfLargerFileOpensThroughInFileScheme)
{
    std::vector<uint8_t> movie = video_test::ReadBytes(video_test::MoviePath());
    // The movie sits between 1000 and 777 bytes of filler, so a wrong offset or a read past the
    // region's end would meet bytes that are not part of the movie.
    std::vector<uint8_t> packed(1000, 0xAB);
    packed.insert(packed.end(), movie.begin(), movie.end());
    packed.insert(packed.end(), 777, 0xCD);
    const std::string path = video_test::TempPath("video-packed.bin");
    video_test::WriteBytes(path, packed);

    ASSERT_TRUE(Loader().OpenWithFile(path.c_str(), 1000, movie.size()));
    // The chunk size is still 0 here because it follows from the movie's data rate, which is known
    // only once the movie is ready.
    EXPECT_EQ(0u, Loader().GetReadChunkSize());
    ASSERT_TRUE(WaitReady()) << (m_Events.errors.empty() ? "" : m_Events.errors[0]);
    // rfind with position 0 looks at the start alone, so a result of 0 means the URL begins with
    // the in-file scheme.
    EXPECT_EQ(0, Loader().GetPlayerItem()->asset()->URL()->absoluteString.rfind("ludexvideo://", 0));
    EXPECT_EQ(131072u, Loader().GetReadChunkSize());
    uint32_t top = 0, bottom = 0;
    Advance(0.6);
    ASSERT_TRUE(Frame(0.6, top, bottom));
    ExpectColorNear(TestPatternColor(0.6), top, "top");
}

// A network movie from the loopback server, which answers byte ranges as a movie server does: the
// loader opens it by its http URL, loads it without asking for the duration, and plays the pattern's
// frames and the tone. A URL the server does not have is refused with the load error.
TEST_F(VideoPlaybackConcurrent, NetworkMovieFromTheLoopbackServerPlaysItsFramesAndTone)
{
    const std::string movie = [] {
        const std::vector<uint8_t> bytes = video_test::ReadBytes(video_test::MoviePath());
        return std::string(bytes.begin(), bytes.end());
    }();
    LoopbackHttpServer server;
    ASSERT_TRUE(server.IsRunning());
    // The handler keeps a reference to movie, which is declared before the server and therefore
    // outlives it.
    server.SetHandler("/movies/", [&movie](const LoopbackHttpRequest& request) {
        LoopbackHttpRoute route;
        if (request.path != "/movies/pattern.mp4")
        {
            route.status = 404;
            return route;
        }
        route.headers.push_back({"Content-Type", "video/mp4"});
        route.headers.push_back({"Accept-Ranges", "bytes"});
        // Without a usable Range header these bounds cover the whole movie, and the answer keeps
        // the route's default status.
        size_t first = 0, last = movie.size() - 1;
        const std::string* range = request.Header("Range");
        // One converted number is enough: "bytes=100-" sets first to 100 and leaves last at the
        // movie's final byte.
        if (range && std::sscanf(range->c_str(), "bytes=%zu-%zu", &first, &last) >= 1 && first < movie.size())
        {
            // The requested end may lie beyond the movie; it is pulled back to the last byte so
            // that Content-Range and the body agree.
            last = std::min(last, movie.size() - 1);
            route.status = 206;
            route.headers.push_back({"Content-Range",
                "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" + std::to_string(movie.size())});
        }
        // Both bounds are inclusive, hence the plus one: a request for bytes 0-1 gets two bytes.
        route.body = movie.substr(first, last - first + 1);
        return route;
    });

    const std::string url = server.Url("/movies/pattern.mp4");
    ASSERT_TRUE(Loader().OpenWithURL(url.c_str()));
    Loader().Play();
    ASSERT_TRUE(WaitReady()) << (m_Events.errors.empty() ? "" : m_Events.errors[0]);
    EXPECT_TRUE(m_Events.errors.empty());
    EXPECT_EQ(url, Loader().GetPlayerItem()->asset()->URL()->absoluteString);
    EXPECT_EQ(64u, Loader().GetWidth());
    EXPECT_NEAR(2.0, Loader().GetDuration(), 0.05);
    AudioSampleProvider* provider = Loader().GetSampleProvider(0);
    ASSERT_NE(nullptr, provider);
    provider->SetConsumerAttached(true);
    for (double t : {0.25, 1.25})
    {
        Advance(t - CMTimeGetSeconds(Loader().GetCurrentTime()));
        uint32_t top = 0, bottom = 0;
        ASSERT_TRUE(Frame(t, top, bottom)) << t;
        ExpectColorNear(TestPatternColor(t), top, "top");
    }
    // 1.25 seconds hold about 55,000 samples; half a second's worth is asked for, which proves the
    // tone arrived without depending on exact timing.
    EXPECT_GT(provider->GetQueuedFrameCount(), 22050u);
    provider->Release();
    ASSERT_GT(server.GetRequestCount(), 0u);
    for (const LoopbackHttpRequest& request : server.GetRequests())
        EXPECT_EQ("/movies/pattern.mp4", request.path);
    Loader().Close();

    // The error callback is registered again after Close and before the next open, so the failure
    // that comes later has a receiver.
    Loader().SetErrorCallback(&OnError, &m_Events);
    const std::string missing = server.Url("/movies/missing.mp4");
    // The open itself succeeds even though the server has no such movie. The refusal is learned
    // from the network and arrives through the error callback while pumping.
    ASSERT_TRUE(Loader().OpenWithURL(missing.c_str()));
    ASSERT_TRUE(video_test::PumpUntil(*m_Playback, [this] { return !m_Events.errors.empty(); }));
    EXPECT_EQ("Player failed to load \"" + missing + "\"", m_Events.errors[0]);
    EXPECT_EQ(2, Loader().GetStatus());
}

TEST_F(VideoPlaybackConcurrent, SeekStepRateLoopAndStallRecovery)
{
    ASSERT_TRUE(Loader().OpenWithURL(video_test::MoviePath().c_str()));
    ASSERT_TRUE(WaitReady());
    Loader().Play();
    EXPECT_EQ(1, Loader().GetCompositionRateMultiplier());

    // A seek replaced by a later one before it finished completes once, at the later time. The kit's
    // completions wait behind a gate until both seeks are asked.
    std::promise<void> gate;
    // A shared future is used because the task's lambda is copied when it is queued, and a plain
    // future cannot be copied.
    std::shared_future<void> opened = gate.get_future().share();
    dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [opened] { opened.wait(); });
    Loader().SeekTo(CMTimeMakeWithSeconds(0.5, 600), true, &OnSeek, &m_Events, kCMTimeZero, kCMTimeZero);
    Loader().SeekTo(CMTimeMakeWithSeconds(1.6, 600), true, &OnSeek, &m_Events, kCMTimeZero, kCMTimeZero);
    // No ASSERT stands between holding the queue and this line, so a failed check cannot leave the
    // test early with the queue still blocked.
    gate.set_value();
    ASSERT_TRUE(video_test::PumpUntil(*m_Playback, [this] { return m_Events.seekCompleted >= 1; }));
    // The predicate is never true, so the pump uses up its whole limit. A second, unwanted
    // completion gets the chance to arrive before the count is checked.
    video_test::PumpUntil(
        *m_Playback, [] { return false; }, 3);
    EXPECT_EQ(1, m_Events.seekCompleted);
    EXPECT_NEAR(1.6, CMTimeGetSeconds(Loader().GetCurrentTime()), 0.01);
    uint32_t top = 0, bottom = 0;
    ASSERT_TRUE(Frame(1.6, top, bottom));
    ExpectColorNear(TestPatternColor(1.6), top, "after seek");

    // Rate 3 plays a composition at a quarter of the asset's length at player rate 0.75.
    Loader().SetPlaybackRate(3.0f);
    EXPECT_EQ(4, Loader().GetCompositionRateMultiplier());
    EXPECT_FLOAT_EQ(0.75f, Loader().GetPlayer()->rate());
    EXPECT_NEAR(0.5, CMTimeGetSeconds(Loader().GetComposition()->duration()), 0.02);
    // The composition is four times shorter, so its own position is about 0.4, yet the loader must
    // go on reporting 1.6 in the movie's time.
    EXPECT_NEAR(1.6, CMTimeGetSeconds(Loader().GetCurrentTime()), 0.01);
    video_test::PumpUntil(
        *m_Playback, [] { return false; }, 3);
    EXPECT_NEAR(1.6, CMTimeGetSeconds(Loader().GetCurrentTime()), 0.01);
    Loader().SetPlaybackRate(1.0f);
    video_test::PumpUntil(
        *m_Playback, [] { return false; }, 3);
    EXPECT_EQ(1, Loader().GetCompositionRateMultiplier());

    // A stalled player is sought back to its time and moves again.
    {
        LogCapture log;
        Loader().GetPlayer()->SimulateStall();
        video_test::PumpUntil(
            *m_Playback, [] { return false; }, 3);
        EXPECT_TRUE(log.Contains(
            "Video playback stalled at 1.60s. Forcing resume.\n\nUnable to maintain real-time playback of clip."));
        // Two steps of 0.05 lead from 1.6 to 1.7, which shows that the player really moves again
        // and was not merely set back to its time.
        Advance(0.1);
        EXPECT_NEAR(1.7, CMTimeGetSeconds(Loader().GetCurrentTime()), 0.02);
    }

    // Looping: the end seeks to zero and still reports the end.
    Loader().SetLoop(true);
    // From 1.7 the clock goes 0.4 further, past the end at 2.0. After the jump to zero at most the
    // rest has been played, so the time must be below 0.2.
    Advance(0.4);
    EXPECT_EQ(1, m_Events.reachedEnd);
    EXPECT_LT(CMTimeGetSeconds(Loader().GetCurrentTime()), 0.2);
    EXPECT_TRUE(Loader().IsPlaying());

    Loader().Pause();
    const double before = CMTimeGetSeconds(Loader().GetCurrentTime());
    ASSERT_TRUE(Loader().CanStep());
    Loader().StepForward();
    // One step is one frame, and at 25 frames per second that is 0.04 seconds.
    EXPECT_NEAR(before + 0.04, CMTimeGetSeconds(Loader().GetCurrentTime()), 0.001);

    Loader().Stop();
    // Stop seeks back to zero, and the pump lets that seek finish before the time is read.
    video_test::PumpUntil(
        *m_Playback, [] { return false; }, 3);
    EXPECT_EQ(0.0, CMTimeGetSeconds(Loader().GetCurrentTime()));
    EXPECT_FALSE(Loader().IsPlaying());
    EXPECT_TRUE(m_Events.errors.empty());
}

TEST_F(VideoPlaybackConcurrent, DamagedOrCutMovieIsRefusedWithoutHang)
{
    std::vector<uint8_t> movie = video_test::ReadBytes(video_test::MoviePath());
    // The first half of the movie has a valid beginning but lacks the rest, while the other input
    // has the full size with no structure at all. The two fail at different depths of the loading.
    std::vector<uint8_t> cut(movie.begin(), movie.begin() + std::ptrdiff_t(movie.size() / 2));
    std::vector<uint8_t> garbage(movie.size(), 0x5A);
    for (const std::vector<uint8_t>* bytes : {&cut, &garbage})
    {
        const std::string path = video_test::TempPath("video-damaged.mp4");
        video_test::WriteBytes(path, *bytes);
        m_Events = Events();
        // Each input gets a new playback, so the error state left by the first one cannot be taken
        // for the second one's answer.
        m_Playback = std::make_unique<AVFoundationVideoPlayback>();
        Loader().SetErrorCallback(&OnError, &m_Events);
        ASSERT_TRUE(Loader().OpenWithURL(path.c_str()));
        ASSERT_TRUE(video_test::PumpUntil(*m_Playback, [this] { return !m_Events.errors.empty(); }));
        // A refused movie must not leave a player item behind. If one exists, the expected URL
        // becomes empty and the comparison below fails.
        const std::string url = Loader().GetPlayerItem() ? "" : NSURL::fileURLWithPath(path)->absoluteString;
        EXPECT_EQ("Player failed to load \"" + url + "\"", m_Events.errors[0]);
        EXPECT_EQ(2, Loader().GetStatus());
        EXPECT_FALSE(Loader().IsReady());
        // The extra rounds would bring out a repeated report; a refusal must reach the owner
        // exactly once.
        video_test::PumpUntil(
            *m_Playback, [] { return false; }, 5);
        EXPECT_EQ(1u, m_Events.errors.size());
    }
}

TEST_F(VideoPlaybackConcurrent, MutatedMoviesPlayOrAreRefused)
{
    const std::vector<uint8_t> movie = video_test::ReadBytes(video_test::MoviePath());
    // The fixed seed makes the generator give the same numbers in each run, so the mutation index
    // in a failure message leads back to the same input.
    std::mt19937 random(1234);
    const std::string path = video_test::TempPath("video-mutated.mp4");
    int refused = 0;
    for (int i = 0; i < 24; ++i)
    {
        // Each round starts from a fresh copy of the intact movie, so damage does not pile up from
        // one mutation to the next.
        std::vector<uint8_t> bytes = movie;
        fuzz_support::Mutate(bytes, random);
        video_test::WriteBytes(path, bytes);
        std::string error;
        // The helper makes its own playback and waits for a bounded number of rounds. A hang
        // therefore comes back as an outcome that fails the check below, and the test still ends.
        const video_test::OpenOutcome outcome = video_test::OpenAndReadFirstFrames(path, &error);
        EXPECT_TRUE(outcome == video_test::kOpenPlayed || outcome == video_test::kOpenRefused)
            << "mutation " << i << " outcome " << outcome << " " << error;
        refused += outcome == video_test::kOpenRefused;
    }
    // If no mutation were refused, the damage would not be reaching anything the loader depends on
    // and the loop would prove little.
    EXPECT_GT(refused, 0);
}

TEST_F(VideoPlaybackConcurrent, RateChoosesMultiplierAndSeekTolerances)
{
    ASSERT_TRUE(Loader().OpenWithURL(video_test::MoviePath().c_str()));
    Loader().Play();
    ASSERT_TRUE(WaitReady());
    // The expected tolerance is half the player's rate, on the side playback moves towards: 3.0
    // plays at 0.75, so 0.375 after, and -2.0 gives 1.0 before. The cases build on each other, so
    // their order is part of the test.
    struct Case
    {
        float rate;
        int32_t multiplier;
        float playerRate;
        double before, after;
    };
    // From multiplier 1: 1.5 stays, 3 goes to 4; from 4, 0.5 goes back to 1; -2 stays at 1.
    for (const Case& c : {Case{1.5f, 1, 1.5f, 0, 0.75}, Case{3.0f, 4, 0.75f, 0, 0.375}, Case{0.5f, 1, 0.5f, 0, 0.25},
             Case{-2.0f, 1, -2.0f, 1.0, 0}})
    {
        Loader().SetPlaybackRate(c.rate);
        EXPECT_EQ(c.multiplier, Loader().GetCompositionRateMultiplier()) << c.rate;
        EXPECT_FLOAT_EQ(c.playerRate, Loader().GetPlayer()->rate()) << c.rate;
        // The last recorded seek belongs to the rate change just made. It is copied, so later
        // seeks that extend the history cannot disturb it.
        const AVPlayer::SeekRecord seek = Loader().GetPlayer()->SeekHistory().back();
        EXPECT_NEAR(c.before, CMTimeGetSeconds(seek.toleranceBefore), 1e-6) << c.rate;
        EXPECT_NEAR(c.after, CMTimeGetSeconds(seek.toleranceAfter), 1e-6) << c.rate;
        // The seek must finish before the next case, since the next rate change starts from the
        // multiplier and time this one leaves.
        video_test::PumpUntil(
            *m_Playback, [] { return false; }, 3);
    }
    // While paused the rate is only stored; the next play applies it.
    Loader().Pause();
    // An unchanged number of seeks shows that the new rate did not touch the paused player.
    const size_t seeks = Loader().GetPlayer()->SeekHistory().size();
    Loader().SetPlaybackRate(1.0f);
    EXPECT_EQ(seeks, Loader().GetPlayer()->SeekHistory().size());
    Loader().Play();
    EXPECT_FLOAT_EQ(1.0f, Loader().GetPlayer()->rate());
}

TEST_F(VideoPlaybackConcurrent, UrlFormsAndBackslashes)
{
    std::string backslashed = video_test::MoviePath();
    for (char& c : backslashed)
        if (c == '/')
            c = '\\';
    {
        LogCapture log;
        ASSERT_TRUE(Loader().OpenWithURL(backslashed.c_str()));
        EXPECT_EQ(1u, log.CountOfType(LogType_Warning));
        EXPECT_TRUE(log.Contains(
            "URL passed to VideoPlayer contains '\\' which is explicitly forbidden by RFC 2396. "
            "They were changed to '/'.\n" +
            backslashed + "\n"));
    }
    ASSERT_TRUE(WaitReady());
    // Once the slashes are corrected, the URL must be the very one the plain path would give.
    EXPECT_EQ(NSURL::fileURLWithPath(video_test::MoviePath())->absoluteString,
        Loader().GetPlayerItem()->asset()->URL()->absoluteString);
    Loader().Close();

    Loader().SetReadyCallback(&OnReady, &m_Events);
    // The file scheme is recognised whatever its letter case.
    ASSERT_TRUE(Loader().OpenWithURL(("FiLe://" + video_test::MoviePath()).c_str()));
    ASSERT_TRUE(WaitReady());
    // The count is 2 because the first open already reported ready through the callback registered
    // in SetUp.
    EXPECT_EQ(2, m_Events.ready);
    Loader().Close();

    Loader().SetErrorCallback(&OnError, &m_Events);
    ASSERT_TRUE(Loader().OpenWithURL("movie://nowhere"));
    ASSERT_TRUE(video_test::PumpUntil(*m_Playback, [this] { return !m_Events.errors.empty(); }));
    EXPECT_EQ("Player failed to load \"file://movie://nowhere\"", m_Events.errors[0]);
}

TEST_F(VideoPlaybackConcurrent, BackgroundErrorsWaitForFlushAndRouteChanges)
{
    // Joining the thread guarantees that the report was made before the check. The list must still
    // be empty, because an error from another thread is held until Update delivers it on the main
    // thread.
    std::thread([this] { Loader().ReportError("from %s", "elsewhere"); }).join();
    EXPECT_TRUE(m_Events.errors.empty());
    m_Playback->Update();
    ASSERT_EQ(1u, m_Events.errors.size());
    EXPECT_EQ("from elsewhere", m_Events.errors[0]);
    // This error is still waiting when Close runs, and the Update after that must not deliver it.
    std::thread([this] { Loader().ReportError("dropped"); }).join();
    Loader().Close();
    m_Playback->Update();
    EXPECT_EQ(1u, m_Events.errors.size());

    ASSERT_TRUE(Loader().OpenWithURL(video_test::MoviePath().c_str()));
    Loader().Play();
    ASSERT_TRUE(WaitReady());
    // The capture starts once the movie is playing, so the count of 0 below concerns the route
    // change and not messages from opening.
    LogCapture log;
    std::thread([] { AVAudioSessionPostRouteChange(1); }).join();
    video_test::PumpUntil(
        *m_Playback, [] { return false; }, 2);
    EXPECT_EQ(0u, log.Count());
    // Losing the output device is the reason that restarts playback; the change with another
    // reason above had to leave the log empty.
    std::thread([] { AVAudioSessionPostRouteChange(AVAudioSessionRouteChangeReasonOldDeviceUnavailable); }).join();
    video_test::PumpUntil(
        *m_Playback, [] { return false; }, 2);
    EXPECT_TRUE(log.Contains("Restarting video playback after audio device change"));
    EXPECT_FLOAT_EQ(1.0f, Loader().GetPlayer()->rate());
}

TEST_F(VideoPlaybackConcurrent, LargeDataRequestIsAnsweredInChunksUpToTheLimit)
{
    // With manual timers the pool's clean-up runs when the test fires it, so buffers cannot vanish
    // before they are counted.
    MediaKitSetManualTimers(true);
    const std::string path = video_test::TempPath("video-large.bin");
    video_test::WriteBytes(path, std::vector<uint8_t>(21 * 1048576, 0x11));
    // A length of 0 does not mean an empty region, since the request for the first bytes below is
    // answered from the file.
    ASSERT_TRUE(Loader().OpenWithFile(path.c_str(), 0, 0));
    {
        // The request asks for 20 MiB but is finished after two responses of 4 MiB each, 8 MiB in
        // all. The requests live in this block, so their response data is let go at its end,
        // before the pool is counted.
        AVAssetResourceLoadingRequest request(NSURL::URLWithString("ludexvideo://x"), false, 0, int64_t(20) * 1048576);
        ASSERT_TRUE(Loader().resourceLoaderShouldWaitForLoadingOfRequestedResource(nullptr, &request));
        EXPECT_TRUE(request.isFinished());
        ASSERT_EQ(2u, request.responses().size());
        EXPECT_EQ(4194304u, request.responses()[0]->length);
        EXPECT_EQ(4194304u, request.responses()[1]->length);
        AVAssetResourceLoadingRequest other(NSURL::URLWithString("http://x"), false, 0, 16);
        EXPECT_FALSE(Loader().resourceLoaderShouldWaitForLoadingOfRequestedResource(nullptr, &other));
        // The file is exactly 21 MiB, so this offset is the first one past its last byte and there
        // is nothing to answer with.
        AVAssetResourceLoadingRequest past(NSURL::URLWithString("ludexvideo://x"), false, 21 * 1048576, 16);
        EXPECT_FALSE(Loader().resourceLoaderShouldWaitForLoadingOfRequestedResource(nullptr, &past));
    }
    // The platform is done with the data: the buffers are back in their pool.
    EXPECT_GE(AVFoundationVideoPlayback::GetPooledReadBufferCount(5), 2);
    video_test::PumpUntil(
        *m_Playback, [] { return false; }, 10);
    m_Playback.reset();
    // The pool is shared and outlives the playback. Repeated timer ticks must empty it even when
    // no playback is left to use it.
    for (int tick = 0; tick < 12; ++tick)
        MediaKitFireTimers();
    EXPECT_EQ(0, AVFoundationVideoPlayback::GetPooledReadBufferCount());
    // The timer mode belongs to the whole kit, not to this playback, so it is switched back for
    // the tests that follow.
    MediaKitSetManualTimers(false);
    std::remove(path.c_str());
}

TEST_F(VideoPlaybackConcurrent, DirectlyPlayedTrackKeepsVolumeWhileMuted)
{
    // The table entry is changed before the open, because the way a track is played is settled
    // while the movie becomes ready.
    AudioTrackOutput& track = m_Playback->GetAudioTrackOutputs()[0];
    track.providerOnly = false;  // enabled without a target: played directly
    ASSERT_TRUE(Loader().OpenWithURL(video_test::MoviePath().c_str()));
    ASSERT_TRUE(WaitReady());
    ASSERT_EQ(1u, Loader().GetDirectAudioInfoCount());
    EXPECT_EQ(1.0f, Loader().GetDirectAudioVolume(0));
    EXPECT_FALSE(Loader().HasEnabledAudioSource(0));
    EXPECT_EQ(nullptr, Loader().GetSampleProvider(0));
    // The mix is fetched from the player item at each call, so the value seen is the one in force
    // even if a setter has put a new mix in place.
    auto mixVolume = [this] { return Loader().GetPlayerItem()->audioMix()->inputParameters.at(0).volume; };

    Loader().SetDirectAudioMute(true, 0);
    EXPECT_EQ(0.0f, mixVolume());
    // While muted, a new volume is stored but the mix stays at 0. Unmuting then applies the stored
    // 0.5 and not the earlier 1.0.
    Loader().SetDirectAudioVolume(0.5f, 0);
    EXPECT_EQ(0.5f, Loader().GetDirectAudioVolume(0));
    EXPECT_EQ(0.0f, mixVolume());
    Loader().SetDirectAudioMute(false, 0);
    EXPECT_EQ(0.5f, mixVolume());
    EXPECT_FALSE(Loader().GetDirectAudioMute(0));
}

// A movie of two audio and two video tracks: each audio track's tap carries its own tone, and the frames
// come from the first video track.
TEST_F(VideoPlaybackConcurrent, TwoAudioTracksTapTheirOwnTonesAndTheFirstVideoTrackIsShown)
{
    // The table is matched to audio tracks by index, so a second entry is needed for the second
    // track to get a provider of its own.
    m_Playback->GetAudioTrackOutputs().push_back(m_Playback->GetAudioTrackOutputs()[0]);
    ASSERT_TRUE(Loader().OpenWithURL(video_test::TwoTrackMoviePath().c_str()));
    Loader().Play();
    ASSERT_TRUE(WaitReady());
    ASSERT_EQ(2u, Loader().GetAudioTrackCount());
    ASSERT_EQ(2u, Loader().GetPlayerItem()->asset()->tracksWithMediaType(AVMediaTypeVideo).size());
    EXPECT_EQ("eng", std::string(Loader().GetAudioLanguageCode(0).c_str()));
    EXPECT_EQ("fra", std::string(Loader().GetAudioLanguageCode(1).c_str()));
    AudioSampleProvider* providers[2] = {Loader().GetSampleProvider(0), Loader().GetSampleProvider(1)};
    ASSERT_NE(nullptr, providers[0]);
    ASSERT_NE(nullptr, providers[1]);
    std::vector<float> samples[2];
    for (AudioSampleProvider* provider : providers)
        provider->SetConsumerAttached(true);
    for (double t : {0.4, 0.8, 1.2})
    {
        Advance(t - CMTimeGetSeconds(Loader().GetCurrentTime()));
        uint32_t top = 0, bottom = 0;
        ASSERT_TRUE(Frame(t, top, bottom)) << t;
        ExpectColorNear(TestPatternColor(t), top, "top");
        ExpectColorNear(0xFF000000u, bottom, "bottom");
        for (int i = 0; i < 2; ++i)
        {
            std::vector<float> block(providers[i]->GetQueuedFrameCount());
            block.resize(providers[i]->ConsumeSampleFrames(block.data(), uint32_t(block.size())));
            samples[i].insert(samples[i].end(), block.begin(), block.end());
        }
    }
    // About 1.2 seconds were played, near 53,000 samples per track; half a second's worth is the
    // least that gives a dependable frequency.
    ASSERT_GT(samples[0].size(), 22050u);
    ASSERT_GT(samples[1].size(), 22050u);
    EXPECT_NEAR(440.0, MeasureFrequency(samples[0], 1, 44100), 8.0);
    // The tolerance doubles with the tone, so both tracks are held to the same relative accuracy
    // of about 1.8 percent. Swapped or mixed taps would miss it by far.
    EXPECT_NEAR(880.0, MeasureFrequency(samples[1], 1, 44100), 16.0);
    for (AudioSampleProvider* provider : providers)
        provider->Release();
}

// A tapped track and a directly played one: the direct track's volume and mute change its own mix entry
// only, and the tapped track keeps delivering its samples.
TEST_F(VideoPlaybackConcurrent, ADirectTracksVolumeLeavesTheOtherTracksTapInTheMix)
{
    // The copy differs from the first entry in one flag, so track 0 is tapped for its provider and
    // track 1 is played directly.
    AudioTrackOutput direct = m_Playback->GetAudioTrackOutputs()[0];
    direct.providerOnly = false;
    m_Playback->GetAudioTrackOutputs().push_back(direct);
    ASSERT_TRUE(Loader().OpenWithURL(video_test::TwoTrackMoviePath().c_str()));
    Loader().Play();
    ASSERT_TRUE(WaitReady());
    ASSERT_EQ(2u, Loader().GetDirectAudioInfoCount());
    EXPECT_TRUE(Loader().HasEnabledAudioSource(0));
    EXPECT_FALSE(Loader().HasEnabledAudioSource(1));
    AudioSampleProvider* tapped = Loader().GetSampleProvider(0);
    ASSERT_NE(nullptr, tapped);
    tapped->SetConsumerAttached(true);

    Loader().SetDirectAudioVolume(0.5f, 1);
    // This is a copy of the mix as it stood after the volume change. The effect of the later mute
    // has to be read from the player item again.
    const std::vector<AVAudioMixInputParameters> mixed = Loader().GetPlayerItem()->audioMix()->inputParameters;
    ASSERT_EQ(2u, mixed.size());
    // Changing track 1 must keep the entry of track 0 with its tap; a mix holding the changed
    // track alone would silence the provider.
    EXPECT_NE(nullptr, mixed[0].audioTapProcessor);
    EXPECT_EQ(nullptr, mixed[1].audioTapProcessor);
    EXPECT_EQ(0.5f, mixed[1].volume);
    Loader().SetDirectAudioMute(true, 1);
    EXPECT_EQ(0.0f, Loader().GetPlayerItem()->audioMix()->inputParameters.at(1).volume);
    EXPECT_EQ(0.5f, Loader().GetDirectAudioVolume(1));

    Advance(0.5);
    // Half a second gives about 22,000 samples, and half of that is asked for.
    EXPECT_GT(tapped->GetQueuedFrameCount(), 11025u) << "the tap still takes the first track's samples";
    tapped->Release();
}

TEST_F(VideoPlaybackConcurrent, TasksQueuedAroundStopOutputNeverRun)
{
    int ran = 0;
    // This task is queued before the stop and the next one after it. The flush must run neither,
    // so stopping both discards what waits and refuses what comes later.
    Loader().UpdateQueueAdd([&] { ++ran; });
    Loader().StopOutput();
    Loader().UpdateQueueAdd([&] { ++ran; });
    Loader().UpdateQueueFlush();
    EXPECT_EQ(0, ran);
    EXPECT_TRUE(Loader().IsTerminated());
}

TEST_F(VideoPlaybackConcurrent, LoadFinishingAfterItsLoaderIsGoneLeavesTheMemoryAlone)
{
    // The kit's loading queue is held until the loader is gone. The loader lives in the test's own
    // storage, which is then blanked except for the owner's record where the loader kept it (as if
    // the memory were in use again), and must stay as it is when the load finishes.
    alignas(AVFoundationMediaLoader) static unsigned char storage[sizeof(AVFoundationMediaLoader)];
    PlayerPriv priv;
    std::promise<void> gate;
    std::shared_future<void> released = gate.get_future().share();
    dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [released] { released.wait(); });
    AVFoundationMediaLoader* loader = new (storage) AVFoundationMediaLoader(&priv, false);
    // The result is only stored here and checked after the gate is open, so a failure cannot end
    // the test while the queue is held.
    const bool opened = loader->OpenWithURL(video_test::MoviePath().c_str());
    PlayerPriv* const kept = &priv;
    // The size of the storage stands for "not found", since no pointer can begin there.
    size_t keptAt = sizeof(storage);
    // Looks for the owner's pointer at each properly aligned position and compares bytes, so the
    // test needs no knowledge of the loader's layout.
    for (size_t at = 0; at + sizeof(kept) <= sizeof(storage); at += alignof(PlayerPriv*))
        if (std::memcmp(storage + at, &kept, sizeof(kept)) == 0)
            keptAt = at;
    loader->StopOutput();
    // An object made by placement new is ended by calling its destructor directly; the storage
    // itself must not be deleted.
    loader->~AVFoundationMediaLoader();
    std::memset(storage, 0, sizeof(storage));
    if (keptAt < sizeof(storage))
        std::memcpy(storage + keptAt, &kept, sizeof(kept));
    // The snapshot is taken before the gate opens, so any byte the finishing load changes shows up
    // in the final comparison.
    const std::vector<unsigned char> blanked(storage, storage + sizeof(storage));
    gate.set_value();
    // The load must have run to its end before the comparison, or an untouched storage would prove
    // nothing.
    MediaKitWaitIdle();
    EXPECT_TRUE(opened);
    // The owner's record must have been found; otherwise the storage would be all zeros and would
    // not look like memory in use again.
    ASSERT_LT(keptAt, sizeof(storage));
    EXPECT_TRUE(std::equal(blanked.begin(), blanked.end(), storage));
}
