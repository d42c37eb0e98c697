// Writes the stored forms of a sprite's render record that the converting reader accepts, each with
// the type tree that describes it: version 1 (vertices and indices in place of the mesh fields),
// version 2 (the current fields with a stored skin) and the current version 3.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Graphics/SpriteDataAccess.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Utilities/dynamic_array.h"

class SpriteRenderData;
class TypeTree;

struct SpriteRenderDataOldVertex
{
    float pos[3];
    float uv[2];
};

void WriteSpriteRenderDataVersion1(const std::vector<SpriteRenderDataOldVertex>& vertices,
    const std::vector<uint16_t>& indices, const Rectf& textureRect, uint32_t settingsRaw, TypeTree& tree,
    dynamic_array<uint8_t>& bytes);
void WriteSpriteRenderDataVersion2(SpriteRenderData& data, const std::vector<BoneWeights4>& skin, TypeTree& tree,
    dynamic_array<uint8_t>& bytes);
void WriteSpriteRenderDataCurrent(SpriteRenderData& data, TypeTree& tree, dynamic_array<uint8_t>& bytes);
// Reads the bytes into the record against the tree, converting older forms.
void ReadSpriteRenderDataConverting(SpriteRenderData& data, const TypeTree& tree, const uint8_t* bytes, size_t size);
