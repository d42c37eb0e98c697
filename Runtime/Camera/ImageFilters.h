// Blits of a texture into a render texture (or the back buffer) through the built-in copy
// materials or a given material: a full-target quad drawn with orthographic matrices.
#pragma once

#include <cstdint>

#include "Runtime/Math/Vector2.h"

class Material;
class RenderTexture;
class Texture;
struct ShaderPassContext;

enum ImageFilterBlitFlags : uint32_t
{
    kBlitFlagSetRenderTarget = 1,
    kBlitFlagSetMainTexture = 2,
    kBlitFlagKeepViewport = 4,
};

enum BuiltinBlitMaterial
{
    kBlitMaterialCopy = 0,
    kBlitMaterialArraySlice = 1,
    kBlitMaterialCopyDepth = 2,
    kBlitMaterialConvertTexture = 3,
    kBlitMaterialFromTex2DToArraySlice = 8,
    kBuiltinBlitMaterialCount = 9,
};

namespace ImageFilters
{
    // The built-in material of the index, made on first use from its shader; null when the shader is
    // not loaded.
    Material* GetBlitMaterial(int index);
    // Forgets the built-in materials (destroying them).
    void ClearBlitMaterials();

    // Draws source into destination (null: the back buffer) with the built-in material for the
    // source's kind. A null source grabs the active target into destination; source == destination
    // does nothing.
    void Blit(ShaderPassContext& context, Texture* source, RenderTexture* destination, int sourceSlice,
        int destinationSlice, const Vector2f& scale, const Vector2f& offset, uint32_t flags);
    // Draws with the material's pass (-1: every pass) into the destination's face and slice.
    void BlitMaterial(ShaderPassContext& context, Texture* source, RenderTexture* destination, int destinationSlice,
        Material& material, int pass, uint32_t flags, int face, const Vector2f& scale, const Vector2f& offset);
}
