// The vertices of sprites whose meshes carry channels besides position and texcoord0 (normals,
// tangents, colours, further texture coordinates): the output keeps those channels, in one stream.
#pragma once

#include <cstdint>

#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"

struct SharedMeshData;

// True when the mesh has a channel other than position, texcoord0 and the blend channels.
bool SpriteMeshHasOwnChannels(const VertexData& vertices);

struct SpriteVertexLayout
{
    VertexChannelsInfo channels = {};  // every channel in stream 0
    uint32_t stride = 0;
};

// The mesh's channels without the blend channels, plus the normal, tangent and colour the shader asks
// for and the mesh lacks, and texcoord0 when the shader asks for a texture coordinate and the mesh has
// none there.
SpriteVertexLayout MakeSpriteVertexLayout(const VertexData& vertices, uint32_t requestedChannels);

// Writes the mesh's vertices in the layout and its indices offset by baseVertex: positions flipped, then
// through the matrix; float normals and tangents through the matrix's rotation-scale part with the flips;
// colours tinted; other channels as stored. A channel of the layout the mesh lacks gets the normal
// (0, 0, -1), the tangent (1, 0, 0, -1), the tint, or zeros.
void CopySpriteVerticesWithChannels(const SharedMeshData& mesh, const SpriteVertexLayout& layout,
    const Matrix4x4f& matrix, bool flipX, bool flipY, ColorRGBA32 tint, uint32_t baseVertex, uint8_t* vertexOut,
    uint16_t* indexOut);
