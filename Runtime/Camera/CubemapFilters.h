// GPU filters on cube-map render textures: blending two cube maps into a third, and the blurred
// mip chain of a reflection probe, each face of each mip drawn as a quad whose texture coordinates
// are the face's corner directions.
#pragma once

#include <cstdint>

#include "Runtime/Math/Vector3.h"

class GfxDevice;
class Material;
class RenderTexture;
class ShaderPropertySheet;

// Corner directions c0..c3 of the faces +X, -X, +Y, -Y, +Z, -Z.
extern const Vector3f kCubeFaceCorners[6][4];

// Draws one quad into (target, mip, face) with the pass state's properties, which are cleared.
void DrawCubeFace(GfxDevice& device, ShaderPropertySheet& passState, RenderTexture& target, int mip, int face,
    float depth);

// Every mip of the target from A and B weighed by t (clamped to 0..1); false without its shader.
bool BlendCubemaps(RenderTexture& a, RenderTexture& b, RenderTexture& target, float t);

// The blurred mip chain of A, with B the same size as scratch: -1 without the shaders, else
// whether the chain was completed for face 5. lastMip is compared unsigned: -1 has no limit.
int FilterCubemapMips(RenderTexture& a, RenderTexture& b, int mode, uint32_t faceMask, int firstMip, int lastMip,
    bool remap);

// The level mip k of an n-sized cube is re-sampled at when the chain is remapped.
float CubemapRemapLevel(int size, int mip);

// The materials are made on first use and kept; this forgets them, destroying them (tests). The
// engine's shutdown forgets them without destroying (the objects go with the world).
void ClearCubemapFilterMaterials();
// Material 0 blend, 1 copy, 2 blur: made on first use from its shader (null without it) and kept.
Material* GetCubemapFilterMaterial(int index);
// The instance ID kept for material 0 blend, 1 copy, 2 blur (0 when none is kept).
int32_t GetKeptCubemapFilterMaterialID(int index);
