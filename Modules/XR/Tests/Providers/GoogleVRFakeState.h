// What the tests' stand-in for the viewer library answers and records; the library exports its
// state through "gvr_fake_state".
#pragma once

#include <array>
#include <cstdint>
#include <vector>

struct GoogleVRFakeState
{
    bool contextAvailable = true;
    // False: the library knows no viewer model (answers null).
    bool viewerModelKnown = true;
    // Per eye: left, right, bottom, top half-angles in degrees.
    float fieldOfView[2][4] = {{40.0f, 30.0f, 35.0f, 45.0f}, {30.0f, 40.0f, 35.0f, 45.0f}};
    int32_t renderTargetSize[2] = {128, 64};
    // Half the distance between the eyes, in metres.
    float eyeOffset = 0.032f;
    // Where the head is, in the library's right-handed frame.
    float headPosition[3] = {0.0f, 0.0f, 0.0f};
    bool multiviewSupported = false;
    int64_t timeNanos = 1000;
    int64_t lastPoseTime = 0;
    int contexts = 0;
    int swapChainsCreated = 0;
    int swapChainsLive = 0;
    int32_t lastBufferCount = 0;
    int32_t lastWidth = 0;
    int32_t lastHeight = 0;
    int32_t lastColorFormat = -1;
    int acquires = 0;
    int submits = 0;
    int recenters = 0;
    int pauses = 0;
    int resumes = 0;
    float lastSourceRect[4] = {};
    // The GL textures of the chain's buffers.
    uint32_t bufferTextures[2] = {};
    // The pixels of each buffer (RGBA, bottom row first) at the last submission.
    std::array<std::vector<uint8_t>, 2> submitted;
    int32_t submittedWidth = 0;
    int32_t submittedHeight = 0;
};

typedef GoogleVRFakeState* (*GoogleVRFakeStateFunction)();
