// Immediate-mode views of one GI texture of an object: its world bounds as a wire box and the
// texture framed in the screen's top-left corner, drawn with small hidden materials made from
// the debug shaders ("Hidden/GIDebug/TextureUV", "Unlit/Color", "Hidden/GIDebug/UV1sAsPositions").
// Main thread, while rendering.
#pragma once

#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector4.h"

class AABB;
class Object;
class Texture;

// How the texture pass shows a GI texture kind: kind 5 keeps the given decode values; any other
// decodes as (-1, 1, 0, 0), or RGBM (x 5) for irradiance the device cannot sample as RGB9e5.
// Albedo and emission are linearised in gamma space; the baked kinds read the static UVs.
void GetGIDebugTextureDecodeSettings(int32_t kind, Vector4f& decode, float& convertToLinear, float& staticUV1);
// The UV set a kind's overlay is laid out by: 0 static, 1 dynamic.
int32_t GetGIDebugUVSet(int32_t kind);
// The scale-offset into both built-in lightmap vectors.
void SetLightmapSTBuiltins(const Vector4f& scaleOffset);

// Saves the viewport and the world, view and projection matrices; restores them when it ends.
class GfxDeviceStateScope
{
public:
    GfxDeviceStateScope();
    ~GfxDeviceStateScope();
    GfxDeviceStateScope(const GfxDeviceStateScope&) = delete;
    GfxDeviceStateScope& operator=(const GfxDeviceStateScope&) = delete;

private:
    RectInt m_Viewport;
    Matrix4x4f m_World;
    Matrix4x4f m_View;
    Matrix4x4f m_Projection;
};

namespace GIDebug
{
    // The drawn size of a texture: at scale above 0 the largest that fits the screen less 10
    // pixels (times the scale), keeping the aspect; else the texture's own.
    void GetDrawnTextureSize(int32_t width, int32_t height, int32_t screenWidth, int32_t screenHeight, float scale,
        int32_t& outWidth, int32_t& outHeight);

    void DrawBounds(const AABB& bounds);
    // The framed texture; the terrain overlay is not drawn, as there are no terrains.
    void DrawTexture(Texture* texture, Object* object, int32_t kind, float scale);

    // Pass set-ups: the pass's channel mask, or -1 when the material is missing or its pass fails.
    int32_t SetupTextureUVPass(Texture* texture, int32_t kind, const Vector4f& scaleOffset, const Vector4f& decode,
        float exposure);
    int32_t SetupColorPass(const ColorRGBAf& color);
    // uvSet 0 static, 1 dynamic; -1 answers -1 at once.
    int32_t SetupUV1sAsPositionsPass(const ColorRGBAf& color, const Vector4f& scaleOffset, int32_t uvSet);
}
