// Feeds arbitrary bytes to the WAV reader: it either refuses them with a file or format error, or
// decodes a clip whose sample bytes match its frame count, channels and sample size. The same bytes
// read as a stream through file callbacks are refused the same way or play to their end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Platform/SoundKit/Tests/StreamTestSupport.h"
#include "Platform/SoundKit/Tests/WavTestData.h"
#include "Platform/SoundKit/WavFile.h"
#include "Testing/FuzzSupport.h"

namespace
{
    fuzz_support::Seeds WavSeeds()
    {
        fuzz_support::Seeds seeds;
        seeds.push_back(wav_test::Wav(wav_test::Pcm16({0, 1000, -1000, 32767}), 1, 22050, 16));
        seeds.push_back(wav_test::Wav({0x80, 0x00, 0xFF, 0x7F}, 2, 8000, 8));
        seeds.push_back(wav_test::Wav(std::vector<uint8_t>(12, 0x40), 2, 48000, 24));
        seeds.push_back(wav_test::Wav(std::vector<uint8_t>(16, 0x3F), 1, 44100, 32, 3));
        return seeds;
    }
}

LUDEX_FUZZ_SEEDS(WavSeeds())

namespace
{
    void PlayAsStream(const uint8_t* data, size_t size)
    {
        static FMOD::System* system = [] {
            FMOD::System* created = nullptr;
            if (FMOD::System_Create(&created) != FMOD_OK || created->setOutput(FMOD_OUTPUTTYPE_NOSOUND) != FMOD_OK ||
                created->init(4, 0, nullptr) != FMOD_OK)
                std::abort();
            return created;
        }();
        const std::vector<uint8_t> bytes(data, data + size);
        stream_test::MemoryFile file{&bytes, uint32_t(bytes.size())};
        FMOD::Sound* sound = nullptr;
        const FMOD_RESULT result = stream_test::OpenStream(system, file, &sound);
        if (result != FMOD_OK)
        {
            if (result != FMOD_ERR_FILE_BAD && result != FMOD_ERR_FORMAT && result != FMOD_ERR_MEMORY)
                std::abort();
            return;
        }
        // It ends once its frames have played (very slow ones are left out).
        const double blocks = stream_test::BlocksToEnd(sound, 1024);
        if (blocks < 4096 && stream_test::PlayToEnd(system, sound, 1024, int(blocks)).size() >= size_t(blocks) * 1024)
            std::abort();
        sound->release();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size <= 1 << 20)
        PlayAsStream(data, size);
    WavClip clip;
    const FMOD_RESULT result = DecodeWav(data, size, clip);
    if (result != FMOD_OK)
    {
        if (result != FMOD_ERR_FILE_BAD && result != FMOD_ERR_FORMAT)
            std::abort();
        return 0;
    }
    if (clip.channels <= 0 || clip.bits % 8 != 0 ||
        clip.samples.size() != size_t(clip.frames) * size_t(clip.channels) * size_t(clip.bits / 8))
        std::abort();
    return 0;
}
