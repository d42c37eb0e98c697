// Feeds arbitrary bytes as a movie file: the loader either plays its first frames or refuses it with
// one of its errors, within a bounded number of update rounds.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "Modules/Video/Tests/VideoOpenCheck.h"
#include "Testing/FuzzEngineStart.h"
#include "Testing/FuzzSupport.h"
#include "Tools/VideoWriter/VideoWriter.h"

namespace
{
    // Writes two half-second 16x16 movies of 4 frames each (8 per second), one with a 440 Hz tone
    // and one with a tone frequency of 0, and returns their bytes as starting inputs.
    fuzz_support::Seeds VideoSeeds()
    {
        fuzz_support::Seeds seeds;
        TestVideoOptions small;
        small.width = 16;
        small.height = 16;
        small.framesPerSecond = 8;
        small.seconds = 0.5;
        small.sampleRate = 8000;
        for (double tone : {440.0, 0.0})
        {
            small.toneFrequency = tone;
            const std::string path = fuzz_support::ScratchPath("video-seed", ".mp4");
            std::string error;
            // A movie that can't be written is left out, so the list may hold fewer than two seeds
            // or none.
            if (!WriteTestVideo(path, small, error))
                continue;
            std::vector<uint8_t> bytes;
            if (FILE* f = std::fopen(path.c_str(), "rb"))
            {
                int c;
                while ((c = std::fgetc(f)) != EOF)
                    bytes.push_back(uint8_t(c));
                std::fclose(f);
            }
            std::remove(path.c_str());
            seeds.push_back(bytes);
        }
        return seeds;
    }
}

LUDEX_FUZZ_SEEDS(VideoSeeds())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The static initializer runs once per process, on the first input; later inputs reuse the
    // started core and the manual clock.
    static const bool started = [] {
        fuzz_engine::StartCore();
        MediaKitSetManualClock(true);
        return true;
    }();
    (void)started;
    const std::string path = fuzz_support::ScratchPath("video-input", ".mp4");
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    // Empty input skips fwrite, and the empty file is still opened as a movie.
    const bool written = size == 0 || std::fwrite(data, 1, size, f) == size;
    std::fclose(f);
    if (!written)
        return 0;
    const video_test::OpenOutcome outcome = video_test::OpenAndReadFirstFrames(path);
    std::remove(path.c_str());
    // Only these two outcomes count as findings, and abort is how the fuzzer learns of one.
    if (outcome == video_test::kOpenNoAnswer || outcome == video_test::kOpenOddError)
        std::abort();
    return 0;
}
