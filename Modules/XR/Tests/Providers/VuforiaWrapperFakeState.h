// What the tests' stand-in for the Vuforia wrapper library answers and records; the library
// exports its state through "vuforia_fake_state".
#pragma once

#include <cstdint>

struct VuforiaWrapperFakeState
{
    bool connected = true;
    int32_t displaySize[2] = {1280, 720};
    float fieldOfView[2] = {0.6f, 0.8f};
    int32_t gridSize[2] = {3, 2};
    float leftPose[7] = {-0.03f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    float rightPose[7] = {0.03f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    int32_t distortionChanged = 1;
    int poseQueries = 0;
    int gridQueries = 0;
    float gridFieldOfView = 0.0f;
    int releases = 0;
    int begins = 0;
    int ends = 0;
    int prepares = 0;
    int32_t renderingMode = -1;
};

typedef VuforiaWrapperFakeState* (*VuforiaFakeStateFunction)();
