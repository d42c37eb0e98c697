// What the audio source's sources share.
#pragma once

#include "Modules/Audio/AudioManager.h"

inline constexpr const char* kAudioSourceFile = "./Modules/Audio/Public/AudioSource";

// Folds a missing manager and disabled audio into one null, so callers need a single test before
// touching the kit.
inline AudioManager* RunningAudio()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager && !manager->IsAudioDisabled() ? manager : nullptr;
}

#define SOURCE_REPORT(expr) CheckFMODResult((expr), kAudioSourceFile, __LINE__, #expr)
