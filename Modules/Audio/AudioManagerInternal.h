// What the audio manager's sources share.
#pragma once

#include "Modules/Audio/AudioManager.h"

inline constexpr const char* kAudioManagerFile = "Modules/Audio/Public/AudioManager";

#define AUDIO_REPORT(expr) CheckFMODResult((expr), kAudioManagerFile, __LINE__, #expr)
#define AUDIO_VALIDATE(expr, message) ValidateFMODResult((expr), __LINE__, kAudioManagerFile, (message))
