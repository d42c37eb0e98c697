// Opens a movie file with a playback object and reads its first frames, with bounded waiting: the
// check shared by the fuzz target and the damaged-input tests.
#pragma once

#include <string>
#include <vector>

#include "Modules/Video/Media/AVFoundation/AVFoundationMediaLoader.h"

namespace video_test
{
    enum OpenOutcome
    {
        kOpenPlayed = 0,    // ready, and frames were copied
        kOpenRefused = 1,   // one of the loader's errors, and not ready
        kOpenNoAnswer = 2,  // neither ready nor refused after the rounds: a hang
        kOpenOddError = 3,  // an error that is not the loader's
    };

    inline bool IsLoaderError(const std::string& message)
    {
        for (const char* prefix : {"Player failed to load \"", "Error decoding ", "No video tracks found in ",
                 "Player failed to play to end \"", "Player failed to create playback item for ["})
            if (message.rfind(prefix, 0) == 0)
                return true;
        return false;
    }

    inline OpenOutcome OpenAndReadFirstFrames(const std::string& path, std::string* firstError = nullptr)
    {
        struct Errors
        {
            std::vector<std::string> messages;
            static void On(void* target, const core::string& message)
            {
                static_cast<Errors*>(target)->messages.push_back(message.c_str());
            }
        } errors;
        OpenOutcome outcome = kOpenNoAnswer;
        {
            AVFoundationVideoPlayback playback;
            AVFoundationMediaLoader& loader = playback.GetLoader();
            loader.SetErrorCallback(&Errors::On, &errors);
            if (!loader.OpenWithURL(path.c_str()))
                return kOpenOddError;
            loader.Play();
            for (int round = 0; round < 60 && outcome == kOpenNoAnswer; ++round)
            {
                MediaKitWaitIdle();
                playback.Update();
                if (loader.IsReady())
                    outcome = kOpenPlayed;
                else if (!errors.messages.empty())
                    outcome = kOpenRefused;
            }
            if (outcome == kOpenPlayed)
            {
                const uint32_t w = loader.GetWidth(), h = loader.GetHeight();
                std::vector<uint8_t> pixels(size_t(w) * h * 4);
                for (int step = 0; step < 4; ++step)
                {
                    MediaKitAdvance(0.05);
                    MediaKitWaitIdle();
                    playback.Update();
                    playback.CopyFrame(CMTimeGetSeconds(loader.GetCurrentTime()), pixels.data(), w, h);
                }
            }
        }
        MediaKitWaitIdle();
        for (const std::string& m : errors.messages)
            if (!IsLoaderError(m))
                outcome = kOpenOddError;
        if (firstError && !errors.messages.empty())
            *firstError = errors.messages[0];
        return outcome;
    }
}
