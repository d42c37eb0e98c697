// The file callbacks the kit reads a web download through: what each answers while the download
// runs, after it fails, and when its size never becomes known.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "Modules/Audio/AudioClip.h"
#include "Modules/Audio/Public/AudioModule.h"
#include "Modules/Audio/Tests/SoundTestSupport.h"
#include "Platform/SoundKit/Tests/WavTestData.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Testing/LogCapture.h"

namespace
{
    // A download whose bytes, size and failure the test sets.
    class ScriptedDownload : public IWWWStream
    {
    public:
        bool HasError() const override { return error; }
        bool IsDownloadComplete() const override { return sizeKnown && downloaded == size; }
        void Lock() override {}
        void Unlock() override {}
        const uint8_t* GetData() const override { return bytes.data(); }
        uint32_t GetDownloadedBytes() const override { return downloaded; }
        float GetProgress() const override { return 0.25f; }
        bool IsSizeKnown() const override { return sizeKnown; }
        uint32_t GetSize() const override { return size; }
        bool AreHeadersDone() const override { return false; }
        void AddRef() override {}
        void Release() override {}

        std::vector<uint8_t> bytes = std::vector<uint8_t>(100, 7);
        uint32_t size = 100;
        uint32_t downloaded = 40;
        bool sizeKnown = true;
        bool error = false;
    };

    std::string NameOf(IWWWStream& stream)
    {
        char name[32];
        snprintf(name, sizeof(name), "0x%p", static_cast<void*>(&stream));
        return name;
    }
}

TEST(AudioClipStreamTest, ReadsAndSeeksAnswerByWhatHasBeenDownloaded)
{
    ScriptedDownload download;
    uint32_t fileSize = 0;
    void* handle = nullptr;
    void* userData = nullptr;
    ASSERT_EQ(FMOD_OK, WWWStreamOpen(NameOf(download).c_str(), 0, &fileSize, &handle, &userData));
    EXPECT_EQ(100u, fileSize);
    EXPECT_EQ(&download, userData);

    uint8_t buffer[64] = {};
    uint32_t read = 0;
    EXPECT_EQ(FMOD_OK, WWWStreamRead(handle, buffer, 64, &read, nullptr));
    EXPECT_EQ(40u, read);
    EXPECT_EQ(7, buffer[39]);
    // Past the downloaded bytes: not ready while the download runs, the end once it failed.
    EXPECT_EQ(FMOD_ERR_NOTREADY, WWWStreamRead(handle, buffer, 64, &read, nullptr));
    download.error = true;
    EXPECT_EQ(FMOD_ERR_FILE_EOF, WWWStreamRead(handle, buffer, 64, &read, nullptr));
    download.error = false;
    // No seek before the download is whole; then none past its end.
    EXPECT_EQ(FMOD_ERR_FILE_COULDNOTSEEK, WWWStreamSeek(handle, 10, nullptr));
    download.downloaded = 100;
    EXPECT_EQ(FMOD_ERR_FILE_EOF, WWWStreamSeek(handle, 101, nullptr));
    EXPECT_EQ(FMOD_OK, WWWStreamSeek(handle, 100, nullptr));
    EXPECT_EQ(FMOD_ERR_FILE_EOF, WWWStreamRead(handle, buffer, 64, &read, nullptr));
    EXPECT_EQ(FMOD_OK, WWWStreamClose(handle, nullptr));

    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, WWWStreamRead(nullptr, buffer, 64, &read, nullptr));
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, WWWStreamSeek(nullptr, 0, nullptr));
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, WWWStreamClose(nullptr, nullptr));
    download.error = true;
    EXPECT_EQ(FMOD_ERR_FILE_EOF, WWWStreamOpen(NameOf(download).c_str(), 0, &fileSize, &handle, &userData));

    LogCapture log;
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, WWWStreamOpen("stream", 0, &fileSize, &handle, &userData));
    EXPECT_TRUE(log.Contains("Error obtaining IWWWStream from formatted string: stream"));
}

// Waits the five seconds the open allows for the size to become known.
TEST(AudioClipStreamTest, AnOpenWhoseSizeNeverBecomesKnownTimesOut)
{
    ScriptedDownload download;
    download.sizeKnown = false;
    uint32_t fileSize = 0;
    void* handle = nullptr;
    void* userData = nullptr;
    LogCapture log;
    EXPECT_EQ(FMOD_ERR_HTTP_TIMEOUT, WWWStreamOpen(NameOf(download).c_str(), 0, &fileSize, &handle, &userData));
    EXPECT_EQ(nullptr, handle);
    EXPECT_TRUE(log.Contains(
        "Playback of audio clip not yet possible; headers are not done, 40/? (25.00%) bytes "
        "downloaded but size is still not known"));
}

// A clip taking a download makes room for its queued audio up front.
class AudioClipStreamClipTest : public SoundTests::SoundLayerTest
{
};

TEST_F(AudioClipStreamClipTest, AClipOfADownloadReservesItsQueuedData)
{
    ScriptedDownload download;
    AudioClip* clip = AudioClip::CreateFromStream(&download, "http://127.0.0.1/music/clip.ogg", false, false, 0);
    ASSERT_NE(nullptr, clip);
    ASSERT_NE(nullptr, clip->GetLegacyData());
    EXPECT_TRUE(clip->GetLegacyData()->m_IsLegacyStream);
    EXPECT_EQ(0u, clip->GetLegacyData()->m_QueuedData.size());
    EXPECT_GE(clip->GetLegacyData()->m_QueuedData.capacity(), 65536u);
    DestroyObjectHighLevel(clip);
}

// The read and seek callbacks of a script's sound, called for a sound of a clip read from data, report
// the clip and hand the kit nothing.
TEST_F(AudioClipStreamClipTest, AScriptSoundsCallbacksOnAClipReadFromDataReportTheCall)
{
    const std::vector<uint8_t> wav = wav_test::Wav(wav_test::Pcm16(wav_test::Sine16(440, 48000, 480, 0.5)), 1, 48000,
        16);
    AudioClip* clip = MakeClip(WriteFile("plain.wav", wav), wav.size(), SampleClip::kDecompressOnLoad);
    ASSERT_TRUE(clip->LoadFromResource());
    FMOD_SOUND* sound = reinterpret_cast<FMOD_SOUND*>(clip->GetSoundHandle().GetInstance()->m_Sound);
    ASSERT_EQ(clip, SampleClip::ClipOfKitSound(sound));
    LogCapture log;
    float samples[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    EXPECT_EQ(FMOD_ERR_FILE_EOF, SampleClip::ScriptPCMReadCallback(sound, samples, sizeof(samples)));
    EXPECT_EQ(FMOD_ERR_FILE_COULDNOTSEEK, SampleClip::ScriptPCMSetPositionCallback(sound, 0, 10, FMOD_TIMEUNIT_PCM));
    EXPECT_EQ(4.0f, samples[3]);
    EXPECT_TRUE(log.Contains(
        "Trying to call static FMOD_RESULT AudioClip::ScriptPCMReadCallback(FMOD_SOUND *, void "
        "*, unsigned int) on non-legacy AudioClip!"));
    EXPECT_TRUE(log.Contains(
        "Trying to call static FMOD_RESULT AudioClip::ScriptPCMSetPositionCallback(FMOD_SOUND *, "
        "int, unsigned int, FMOD_TIMEUNIT) on non-legacy AudioClip!"));
}
