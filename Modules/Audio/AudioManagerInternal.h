// What the audio manager's sources share.
#pragma once

#include "Modules/Audio/AudioManager.h"

inline constexpr const char* kAudioManagerFile = "Modules/Audio/Public/AudioManager";

#define AUDIO_REPORT(expr) CheckFMODResult((expr), kAudioManagerFile, __LINE__, #expr)
// The same, reported in the words of the kit call's full form where the stand-in takes fewer arguments.
#define AUDIO_REPORT_TEXT(expr, text) CheckFMODResult((expr), kAudioManagerFile, __LINE__, (text))
#define AUDIO_VALIDATE(expr, message) ValidateFMODResult((expr), __LINE__, kAudioManagerFile, (message))
