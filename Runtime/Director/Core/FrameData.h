// The record handed down a playable tree at each evaluation.
#pragma once

#include <cstdint>

class Playable;
class PlayableOutput;

enum PlayableEvaluationType
{
    kFrameUpdate = 0,
    kPlayNotify = 1,
    kStopNotify = 2,
    kManualEvaluate = 3,
    kDestroyNotify = 4,
};

enum PlayState
{
    kPlayStatePaused = 0,
    kPlayStatePlaying = 1,
    kPlayStateDelayed = 2,
};

// Flags of the frame record as behaviours see it.
enum FrameDataFlags
{
    kFrameFlagEvaluate = 0x01,
    kFrameFlagSeekOccurred = 0x02,
    kFrameFlagTimeLooped = 0x04,
    kFrameFlagTimeHeld = 0x08,
    kFrameFlagEffectivePlayStateDelayed = 0x10,
    kFrameFlagEffectivePlayStatePlaying = 0x20,
};

struct FrameData
{
    uint64_t frameId = 0;
    double deltaTime = 0.0;
    uint64_t dspClock = 0;
    int32_t sampleRate = 0;
    void* playerData = nullptr;
    float effectiveWeight = 1.0f;
    float weight = 1.0f;
    double effectiveParentDelay = 0.0;
    float effectiveParentSpeed = 1.0f;
    int32_t parentPlayState = kPlayStatePlaying;
    float effectiveSpeed = 1.0f;
    int32_t effectivePlayState = kPlayStatePlaying;
    int32_t evaluationType = kFrameUpdate;
    int32_t inJob = 0;
    PlayableOutput* output = nullptr;
};

// The frame record as behaviour callbacks receive it (a fixed interop layout).
struct ManagedFrameData
{
    uint64_t frameId;
    double deltaTime;
    float weight;
    float effectiveWeight;
    double effectiveParentDelay;
    float effectiveParentSpeed;
    float effectiveSpeed;
    int32_t flags;
    // The output handle: node pointer and version (null output: both zero).
    void* outputNode;
    uint32_t outputVersion;
};

// One step of the walk, on the stack; a child's context starts as a copy of its parent's.
struct PlayableVisitContext
{
    FrameData* data = nullptr;
    Playable* node = nullptr;
    Playable* parent = nullptr;
    int32_t port = 0;
    double localDeltaTime = 0.0;
    float weight = 1.0f;
    bool topologyChanged = false;
};
