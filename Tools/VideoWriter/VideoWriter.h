// Test movies written by code: MPEG-4 video of a test pattern and an AAC tone in an MP4 file, optionally
// with a second tone track and a second video track after the first ones.
//
// The pattern: the top half of every frame shows TestPatternColor(t) for the frame's time t, which
// steps through red, green, blue and white every half second; the bottom half is black. A second video
// track is grey all over (kSecondVideoTrackColor).
#pragma once

#include <cstdint>
#include <string>

struct TestVideoOptions
{
    int width = 64;
    int height = 64;
    int framesPerSecond = 25;
    double seconds = 2.0;
    int sampleRate = 44100;
    double toneFrequency = 440.0;      // 0 writes no audio track
    double toneFrom = 0.0;             // the track is silent before this time
    double secondToneFrequency = 0.0;  // a second audio track of this tone (in "fra"); 0 writes none
    bool secondVideoTrack = false;
};

constexpr uint32_t kSecondVideoTrackColor = 0xFF808080u;

// The BGRA colour of the pattern's top half at the time (0xAARRGGBB).
uint32_t TestPatternColor(double seconds);
// Writes the movie; false with the reason in `error`.
bool WriteTestVideo(const std::string& path, const TestVideoOptions& options, std::string& error);
