// The media loader's answers before a movie is ready, its failed opens, its read-chunk choice, and the
// audio-track table's output set-up, also to an audio source made at run time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Modules/Audio/AudioManager.h"
#include "Modules/Audio/AudioSampleProvider.h"
#include "Modules/Audio/AudioSource.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Modules/Video/Media/AVFoundation/AVFoundationMediaLoader.h"

// The expected values fit one rule: bits per second over frames per second, rounded up to a power
// of two, then held between 131072 and 16777216.
TEST(VideoMediaLoader, ReadChunkFollowsDataRatePerFrame)
{
    struct Case
    {
        double bitsPerSecond, framesPerSecond;
        uint64_t chunk;
    };
    // 4e7 at 25 is 1,600,000 per frame, which rounds up to 2097152. 5e8 at 25 is 20,000,000, whose
    // next power is 33554432, so the ceiling cuts it to 16777216. A rate of zero gives the floor,
    // and zero frames per second gives the ceiling.
    for (const Case& c : {Case{2e6, 25, 131072}, Case{4e7, 25, 2097152}, Case{5e8, 25, 16777216},
             Case{1e10, 1, 16777216}, Case{0, 25, 131072}, Case{3 * 1048576.0, 1, 4194304}, Case{1e6, 0, 16777216}})
        EXPECT_EQ(c.chunk, AVFoundationMediaLoader::ReadChunkSizeFor(c.bitsPerSecond, c.framesPerSecond))
            << c.bitsPerSecond << " / " << c.framesPerSecond;
}

TEST(VideoMediaLoader, QueriesBeforeReadinessAndFailedOpens)
{
    for (bool splitAlpha : {false, true})
    {
        AVFoundationVideoPlayback playback(splitAlpha);
        AVFoundationMediaLoader& loader = playback.GetLoader();
        EXPECT_EQ(0u, loader.GetWidth());
        EXPECT_EQ(0u, loader.GetHeight());
        EXPECT_EQ(0.0, loader.GetFrameRate());
        EXPECT_EQ(0.0, loader.GetDuration());
        EXPECT_EQ(1000000000, loader.GetTimeScale());
        EXPECT_EQ(splitAlpha ? 1 : 0, loader.GetPixelFormat());
        EXPECT_FALSE(loader.IsReady());
        EXPECT_EQ(0, CMTimeCompare(kCMTimeZero, loader.GetCurrentTime()));
        // A loop flag set before a movie is open does not stick, so the getter still answers
        // false.
        loader.SetLoop(true);
        EXPECT_FALSE(loader.GetLoop());
        EXPECT_EQ(0, loader.GetAudioChannelCount(0));
        EXPECT_EQ(nullptr, loader.GetSampleProvider(3));
        EXPECT_EQ(0.0f, loader.GetDirectAudioVolume(0));
        // Index 5 has no track behind it; the setter must ignore it and the getter must answer
        // false.
        loader.SetDirectAudioMute(true, 5);
        EXPECT_FALSE(loader.GetDirectAudioMute(5));
        EXPECT_FALSE(loader.CanStep());

        EXPECT_FALSE(loader.OpenWithFile("", 0, 0));
        EXPECT_EQ(2, loader.GetStatus());
        // Status is put back to 0 so that the 2 checked after the second open can only come from
        // that open.
        loader.SetStatus(0);
        EXPECT_FALSE(loader.OpenWithURL(""));
        EXPECT_EQ(2, loader.GetStatus());
        // Playing after a failed open starts nothing, so the play state stays 0, but the request
        // is remembered: IsPlaying answers true until Stop clears it.
        loader.Play();
        EXPECT_EQ(0, loader.GetPlayState());
        EXPECT_TRUE(loader.IsPlaying());
        loader.Stop();
        EXPECT_FALSE(loader.IsPlaying());
    }
    EXPECT_TRUE(AVFoundationMediaLoader::SchemeSupported("ludexvideo"));
    EXPECT_FALSE(AVFoundationMediaLoader::SchemeSupported("LudexVideo"));
}

TEST(VideoMediaLoader, ErrorOnTheMainThreadReachesTheOwnerWhole)
{
    AVFoundationVideoPlayback playback(false);
    AVFoundationMediaLoader& loader = playback.GetLoader();
    std::vector<std::string> errors;
    loader.SetErrorCallback(
        [](void* target, const core::string& message) {
            static_cast<std::vector<std::string>*>(target)->emplace_back(message.c_str(), message.size());
        },
        &errors);
    // The long URL makes a message of over 5000 characters, so formatting into a short fixed
    // buffer would show as a cut text.
    const std::string url = "https://example.invalid/" + std::string(5000, 'a') + ".mp4";
    loader.ReportError("Error decoding %s\n%s", url.c_str(), "The operation could not be completed");
    // There is no Update before this check: an error reported on the main thread must arrive
    // within the ReportError call.
    ASSERT_EQ(1u, errors.size());
    EXPECT_EQ("Error decoding " + url + "\nThe operation could not be completed", errors[0]);
}

TEST(VideoMediaComponent, AudioTrackOutputSetUp)
{
    AVFoundationVideoPlayback playback;
    // This is a reference to the playback's own table, so the checks on tracks[0] below see what
    // the set-up wrote there.
    dynamic_array<AudioTrackOutput>& tracks = playback.GetAudioTrackOutputs();
    AudioTrackOutput providerOnly;
    providerOnly.enabled = true;
    providerOnly.providerOnly = true;
    AudioTrackOutput disabled;
    tracks.push_back(providerOnly);
    tracks.push_back(disabled);

    // A sample rate of 0 is accepted for an enabled track, but no provider is made until a call
    // brings a real rate.
    EXPECT_TRUE(playback.SetupAudioTrackOutput(0, 2, 0));
    EXPECT_EQ(nullptr, tracks[0].sampleProvider);
    EXPECT_FALSE(playback.SetupAudioTrackOutput(1, 2, 48000));
    EXPECT_FALSE(playback.IsAudioTrackEnabled(7));
    EXPECT_FALSE(playback.HasAudioTrackOutput(1));
    EXPECT_TRUE(playback.HasAudioTrackOutput(0));

    ASSERT_TRUE(playback.SetupAudioTrackOutput(0, 2, 48000));
    EXPECT_TRUE(tracks[0].providerReady);
    EXPECT_EQ(nullptr, tracks[0].channel);
    AudioSampleProvider* provider = playback.GetAudioSampleProviderHandle(0);
    ASSERT_NE(nullptr, provider);
    EXPECT_EQ(provider->GetId(), playback.GetAudioSampleProviderId(0));
    EXPECT_EQ(2, provider->GetChannelCount());
    EXPECT_EQ(48000u, provider->GetSampleRate());
    EXPECT_EQ(0u, playback.GetAudioSampleProviderId(1));

    provider->SetConsumerAttached(true);
    // Eight floats are four frames of two channels, hence the count of 4 queued below.
    const float frames[8] = {};
    ASSERT_EQ(4u, provider->QueueSampleFrames(frames, 4));
    EXPECT_EQ(4u, provider->GetAvailableFrameCount());
    // The reset changes what the provider offers, not what it holds: the available count drops to
    // 0 while the four frames stay queued.
    playback.ResetAudioSampleProviders();
    EXPECT_EQ(0u, provider->GetAvailableFrameCount());
    EXPECT_EQ(4u, provider->GetQueuedFrameCount());
    // The id is taken while the provider is alive, because clearing the table ends it and the
    // pointer must not be used afterwards.
    const AudioSampleProvider::ProviderId id = provider->GetId();
    playback.ClearAudioTrackOutputs();
    EXPECT_FALSE(AudioSampleProvider::Exists(id));
}

TEST(VideoMediaComponent, AudioTrackRoutedToAnAudioSourceMadeAtRunTime)
{
    Physics2DTests::EnsureEngineStarted();
    AudioManager* audio = CreateAudioManagerIfMissing();
    ASSERT_NE(nullptr, audio);
    if (audio->IsAudioDisabled())
    {
        AudioOutputSettings settings;
        // One update covers a sixtieth of a second; a sample rate of 48000, for example, would
        // give 800 frames.
        settings.framesPerUpdate = uint32_t(settings.sampleRate / 60);
        ASSERT_TRUE(audio->StartAudio(settings));
    }
    AudioSource* source = Physics2DTests::Produce<AudioSource>();
    // An object made at run time has a negative instance id, so the routing must not treat a
    // negative id as "no source".
    ASSERT_LT(source->GetInstanceID(), 0);
    AVFoundationVideoPlayback playback;
    dynamic_array<AudioTrackOutput>& tracks = playback.GetAudioTrackOutputs();
    AudioTrackOutput routed;
    routed.enabled = true;
    routed.routeToAudioSource = true;
    routed.audioSource = source->GetInstanceID();
    tracks.push_back(routed);

    EXPECT_TRUE(playback.HasAudioTrackOutput(0));
    EXPECT_TRUE(playback.SetupAudioTrackOutput(0, 2, 48000));
    EXPECT_NE(nullptr, tracks[0].channel) << "the track plays through the source";
    // The table is cleared while the source still exists, so the channel is let go before its
    // source is destroyed.
    playback.ClearAudioTrackOutputs();

    Object::DestroyObject(source);
    EXPECT_FALSE(playback.HasAudioTrackOutput(0));
}
