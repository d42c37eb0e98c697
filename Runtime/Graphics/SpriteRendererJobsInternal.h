// What the sprite renderer jobs' sources share.
#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Graphics/SpriteRendererJobs.h"

// The key of a node's texture sheet.

inline uint64_t SpriteSheetKey(const SpriteRenderNodeData& data)
{
    return data.properties ? data.properties->GetHash() : 0;
}
