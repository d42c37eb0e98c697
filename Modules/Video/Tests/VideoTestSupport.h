// The test movie, written once per process into the tests' temporary folder, and a driver that
// pumps a playback object's update queue and the media kit's clock on the test's thread.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "Modules/Video/Media/AVFoundation/AVFoundationMediaLoader.h"
#include "Testing/TestPaths.h"
#include "Tools/VideoWriter/VideoWriter.h"

namespace video_test
{
    inline std::string TempPath(const std::string& name)
    {
        const char* dir = std::getenv("LUDEX_TEST_TMP");
        std::string base = dir && *dir ? dir : LudexTestBuildPath("test-tmp");
        std::system(("mkdir -p '" + base + "'").c_str());
        return base + "/" + name;
    }

    // The movie written under the name. Test processes run side by side and share the folder: each writes
    // its own copy and renames it into place, so no reader ever sees a file another process is still writing.
    inline std::string WrittenMovie(const char* name, const TestVideoOptions& options)
    {
        std::string p = TempPath(name);
        const std::string partial = p + "." + std::to_string(getpid()) + ".partial.mp4";
        std::string error;
        if (WriteTestVideo(partial, options, error))
            std::rename(partial.c_str(), p.c_str());
        else
            std::remove(partial.c_str());
        return p;
    }

    // 64x64, 25 frames a second, 2 seconds, a 440 Hz tone at 44,100 Hz.
    inline const std::string& MoviePath()
    {
        static std::string path = WrittenMovie("video-test-pattern.mp4", TestVideoOptions());
        return path;
    }

    // The same with an 880 Hz tone on a second audio track and a grey second video track.
    inline const std::string& TwoTrackMoviePath()
    {
        static std::string path = [] {
            TestVideoOptions options;
            options.secondToneFrequency = 880.0;
            options.secondVideoTrack = true;
            return WrittenMovie("video-test-two-tracks.mp4", options);
        }();
        return path;
    }

    inline std::vector<uint8_t> ReadBytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    // Lets kit threads finish and drains the queue until the condition holds or the rounds run out:
    // the given number, or without one 200 and then, for work the kit's own queues do not cover (a
    // loader's private queue, slower on a busy machine), up to ten seconds.
    template<typename F>
    bool PumpUntil(AVFoundationVideoPlayback& playback, F condition, int rounds = -1)
    {
        const bool waitLonger = rounds < 0;
        const int minimum = waitLonger ? 200 : rounds;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (int i = 0; i < minimum || (waitLonger && std::chrono::steady_clock::now() < deadline); ++i)
        {
            MediaKitWaitIdle();
            playback.Update();
            if (condition())
                return true;
            if (i >= minimum)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
}
