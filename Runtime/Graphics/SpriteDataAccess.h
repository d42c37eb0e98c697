// Channel-level writes into a sprite's mesh block.
#pragma once

#include <cstddef>
#include <cstdint>

// BoneWeights4: the blend weights and indices of one vertex, as stored with old sprites and written
// into channels 12 and 13.
#include "Runtime/Graphics/Mesh/VariableBoneCountWeights.h"

struct SharedMeshData;

namespace SpriteDataAccess
{
    // Writes channel `channel` of every vertex from `values` (valueCount elements of the channel's
    // element type, packed), adding the channel first when the block lacks it; channel 12 writes
    // the blend weights and indices together. The caller has made the block private. False, with an
    // error, for an unknown channel or too few values.
    bool SetChannelData(SharedMeshData& mesh, int channel, const void* values, size_t valueCount);
}
