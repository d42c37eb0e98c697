// Tracker modules (MOD, S3M, XM, IT) over libopenmpt: the type a module's bytes carry, and the
// whole-file render of its song into 32-bit float stereo.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Platform/SoundKit/WavFile.h"

// The tracker type (FMOD_SOUND_TYPE_MOD, _S3M, _XM or _IT) whose signature the bytes carry, else
// FMOD_SOUND_TYPE_UNKNOWN.
int32_t TrackerTypeOfData(const uint8_t* data, size_t size);
inline bool IsTrackerSoundType(int32_t type)
{
    return type == FMOD_SOUND_TYPE_MOD || type == FMOD_SOUND_TYPE_S3M || type == FMOD_SOUND_TYPE_XM ||
        type == FMOD_SOUND_TYPE_IT;
}

// Renders a whole module of the given tracker type once through (no repeats) at 44,100 Hz:
// FMOD_ERR_FILE_BAD when it is empty, the decoder cannot load it, or it renders past the kit's limit;
// FMOD_ERR_FORMAT when the bytes are not a module of that type.
FMOD_RESULT DecodeTracker(const uint8_t* data, size_t size, int32_t type, WavClip& clip);
