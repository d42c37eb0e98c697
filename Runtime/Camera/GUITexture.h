// The textured screen-space GUI element, and the textured-quad drawer of the GUI: a 4-vertex quad or a
// 16-vertex nine-slice grid through "Hidden/Internal-GUITexture" or a caller's material, with pixel
// snapping through the GUI matrices the immediate-mode GUI sets. Main thread.
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/GUILayer.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"

class Material;
class Shader;
class ShaderPropertySheet;
class Texture;

// The 24-byte vertex of every GUI quad: position (z 0), colour, first texture coordinate.
struct GUITextureVertex
{
    float x, y, z;
    ColorRGBA32 color;
    float u, v;
};
static_assert(sizeof(GUITextureVertex) == 24, "GUI quad vertices are 24 bytes");

// Up to a nine-slice grid: vertex index = row x 4 + column; two triangles per cell, row-major.
struct GUITextureGeometry
{
    GUITextureVertex vertices[16];
    uint16_t indices[54];
    int vertexCount = 0;
    int indexCount = 0;
};

class GUITexture : public GUIElement
{
    LUDEX_DECLARE_OBJECT(GUITexture, GUIElement)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    GUITexture(MemLabelId label, ObjectCreationMode mode);
    ~GUITexture() override;

    static void InitializeClass();
    static void CleanupClass();

    void AwakeFromLoad(int32_t awakeMode) override;
    // Keeps the texture.
    void Reset() override;
    void RenderGUIElement(const Rectf& cameraRect, ShaderPassContext& context) override;
    // Position a viewport fraction of the camera rectangle, scale a fraction of its size, plus the
    // pixel inset; origin the camera rectangle's own bottom left.
    Rectf GetScreenRect(const Rectf& cameraRect) override;

    Texture* GetTexture() const;
    void SetTexture(Texture* texture);
    // "_MainTex" and "_MainTex_ST" for the built-in shader; null until the texture and the shader resolve.
    const ShaderPropertySheet* GetPropertySheet() const { return m_PropertySheet; }

    int32_t m_LeftBorder = 0;
    int32_t m_RightBorder = 0;
    int32_t m_TopBorder = 0;
    int32_t m_BottomBorder = 0;
    ColorRGBAf m_Color = ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f);
    Rectf m_PixelInset = Rectf(0.0f, 0.0f, 0.0f, 0.0f);

private:
    void BuildPropertySheet();

    PPtr<Texture> m_Texture;
    ShaderPropertySheet* m_PropertySheet = nullptr;
    int32_t m_CachedWidth = 0;
    int32_t m_CachedHeight = 0;
    int32_t m_CachedMipShift;
};

// The built-in "Hidden/Internal-GUITexture" shader and its material (hide flags 61), looked up on
// first use; null when the shader is missing.
Shader* GetGUITextureShader();
Material* GetGUITextureMaterial();

// "_MainTex_ST" scale for a texture drawn by the GUI: (1, 1) unless a padded non-power-of-two 2D
// texture needs its coordinates scaled to the data it holds.
Vector2f GetGUITextureScale(const Texture& texture, int dataWidth, int dataHeight, int mipShift);

// The element's grid over its rectangle, snapped to whole pixels; borders in texels of a
// textureWidth x textureHeight image.
void BuildGUITextureGeometry(const Rectf& rect, int textureWidth, int textureHeight, int left, int right, int top,
    int bottom, ColorRGBA32 color, GUITextureGeometry& out);

// Draws the texture into a GUI-space rectangle (y downwards) with every pass of the material (pass
// -1) or one pass; a null material is the built-in one. Borders in texels, source rect in texture
// coordinates. Missing texture or material and a pass the material lacks are logged.
void DrawGUITexture(const Rectf& rect, Texture* texture, ColorRGBA32 color, Material* material, int pass);
void DrawGUITexture(const Rectf& rect, Texture* texture, int left, int right, int top, int bottom, ColorRGBA32 color,
    Material* material, int pass);
void DrawGUITexture(const Rectf& rect, Texture* texture, const Rectf& sourceRect, int left, int right, int top,
    int bottom, ColorRGBA32 color, const Vector4f& borderWidths, const Vector4f& cornerRadiuses, Material* material,
    int pass);
// The rounded-rectangle values of a draw into the rectangle: (x, y, w, h) with w and h at least 0, each
// corner radius within [0, min(w, h) / 2], and the border widths (all zero: the whole rectangle, (w, h, w, h))
// each within the side less the radius of its index.
struct GUIRoundedRectValues
{
    Vector4f rect, borderWidths, cornerRadiuses;
};
GUIRoundedRectValues ComputeGUIRoundedRectValues(const Rectf& rect, const Vector4f& borderWidths,
    const Vector4f& cornerRadiuses);
// The quad or grid the full form sends, after snapping.
void BuildDrawGUITextureGeometry(const Rectf& rect, const Texture& texture, const Rectf& sourceRect, int left,
    int right, int top, int bottom, ColorRGBA32 color, GUITextureGeometry& out);

// Pixel snapping through the GUI-to-clip matrix and the GUI screen size; without a positive size
// points come back unchanged.
void SetGUIPixelSnapMatrices(const Matrix4x4f& guiToClip, const Matrix4x4f& clipToGUI);
void SetGUIPixelSnapScreenSize(float width, float height);
Vector2f SnapPointToGUIPixels(const Vector2f& point, Vector2f* pixel = nullptr);
Rectf SnapRectToGUIPixels(const Rectf& rect, Rectf* pixelRect = nullptr);
// On after the class starts: colours reach the GUI texture shader unconverted and it converts them.
void SetGUIManualSRGB(bool on);
bool GetGUIManualSRGB();
