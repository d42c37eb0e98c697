// The player's own command-line options, taken out before the rest goes to the engine:
//   ludex-player --bundle DIR [--data-dir DIR] [--frames N | --seconds S] [--realtime] [--fps N]
//                [--input FILE | --input -] [--device MODEL] [--ios-version V] [--screen WxH]
//                [--api gles3|gles2|metal|none] [--screenshot PATTERN [--screenshot-every N]]
//                [--audio-out FILE.wav] [--random-seed N] [--frame-stats FILE] [-- ENGINE-ARGS]
// Arguments that are not player options (such as "-batchmode") go to the engine as well.
#pragma once

#include <cstdint>

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Utilities/dynamic_array.h"

struct PlayerOptions
{
    static constexpr int64_t kDefaultFrames = 60;

    core::string bundle;  // absolute
    core::string dataFolder;
    int64_t frames = -1;    // -1: no limit
    double seconds = -1.0;  // -1: no limit
    bool realTime = false;
    int framesPerSecond = 60;
    core::string input;  // "-": standard input
    core::string device;
    core::string systemVersion;
    // The main screen in pixels (at scale 1); 0: the platform's default screen.
    int screenWidth = 0;
    int screenHeight = 0;
    // -1 the player settings' list, 0 none (no graphics device), 2 or 3 that OpenGL ES version, 4 the
    // Metal stand-in (frames are recorded, not drawn).
    int renderingAPI = -1;
    // A file name with at most one integer conversion (out/f%04d.png) that takes the frame number.
    core::string screenshotPattern;
    int64_t screenshotEvery = 1;
    // The WAV file the mixed sound is written to; empty: no output.
    core::string audioOut;
    // The file each frame's device statistics go to (draws, batches ...); empty: none.
    core::string frameStats;
    // The seed of the engine's global random numbers; -1: unpredictable. An input script file makes it
    // kScriptRandomSeed unless one is given, so the same script draws the same numbers.
    int64_t randomSeed = -1;
    static constexpr int64_t kScriptRandomSeed = 0;
    bool help = false;
    // The engine's details on the console (the driver's extensions, unload statistics, start-up traces).
    bool verbose = false;
    // The program name, then every argument that is not a player option.
    dynamic_array<const char*> engineArguments;
};

// False with an error text when an option is unknown, lacks its value or has a bad one. The
// bundle must be a folder. Without --frames, --seconds or --input the run lasts kDefaultFrames.
bool ParsePlayerOptions(int argc, const char* const* argv, PlayerOptions& options, core::string& error);
const char* PlayerUsage();

// Whether the pattern has no conversion but at most one "%d" (flags "0" and a width of up to two
// digits allowed) and "%%" for a percent sign.
bool IsScreenshotPattern(const char* pattern);
