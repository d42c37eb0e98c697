// Test movies written by code: MPEG-4 video of a test pattern and an AAC tone in an MP4 file.
//
// The pattern: the top half of every frame shows TestPatternColor(t) for the frame's time t, which
// steps through red, green, blue and white every half second; the bottom half is black.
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
    double toneFrequency = 440.0;  // 0 writes no audio track
    double toneFrom = 0.0;         // the track is silent before this time
};

// The BGRA colour of the pattern's top half at the time (0xAARRGGBB).
uint32_t TestPatternColor(double seconds);
// Writes the movie; false with the reason in `error`.
bool WriteTestVideo(const std::string& path, const TestVideoOptions& options, std::string& error);
