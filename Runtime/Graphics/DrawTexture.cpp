/*
 * Draws a texture into a rectangle as a grid of up to nine quads, so that borders keep their size
 * while the middle stretches. Arguments are checked first, then the texture and rounded-rectangle
 * vectors are written into the material, and positions and texture coordinates are cut at matching
 * edges. Each selected pass is then bound and the same grid sent through the device's immediate
 * mode. The pass must be bound before the quads begin, because binding yields the vertex channels
 * they are opened with.
 */
#include "Runtime/Graphics/DrawTexture.h"

#include <algorithm>

#include "Runtime/Camera/GUITexture.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPassContext.h"

namespace
{
    // Edges of the three slices along one axis: the borders keep their size, the middle stretches;
    // borders longer than the extent share it in proportion.
    void SliceEdges(float start, float extent, float low, float high, float out[4])
    {
        // A negative border counts as none, which keeps the first two edges from running
        // backwards.
        low = std::max(low, 0.0f);
        high = std::max(high, 0.0f);
        if (low + high > extent && low + high > 0.0f)
        {
            // With an extent of 30 and borders of 20 and 40, k is 0.5, so the borders become 10
            // and 20 and the middle slice has no width. A negative extent gives k = 0. The test
            // for a positive sum above keeps this from dividing by zero.
            const float k = std::max(extent, 0.0f) / (low + high);
            low *= k;
            high *= k;
        }
        out[0] = start;
        out[1] = start + low;
        out[2] = start + extent - high;
        out[3] = start + extent;
    }

    void EmitQuad(GfxDevice& device, const ColorRGBAf& color, float x0, float y0, float x1, float y1, float u0,
        float v0, float u1, float v1)
    {
        // Corners go round the outline, not row by row; a zigzag order would make the quad cross
        // itself.
        const float xs[4] = {x0, x1, x1, x0};
        const float ys[4] = {y0, y0, y1, y1};
        const float us[4] = {u0, u1, u1, u0};
        const float vs[4] = {v0, v0, v1, v1};
        for (int i = 0; i < 4; ++i)
        {
            device.ImmediateColor(color.r, color.g, color.b, color.a);
            device.ImmediateTexCoordAll(us[i], vs[i], 0.0f);
            device.ImmediateVertex(xs[i], ys[i], 0.0f);
        }
    }
}

void DrawTexture(const DrawTextureArguments& a)
{
    if (a.texture == nullptr)
    {
        LUDEX_LOG_ERROR("DrawGUITexture: texture is null");
        return;
    }
    if (a.material == nullptr)
    {
        LUDEX_LOG_ERROR("DrawGUITexture: material is null");
        return;
    }
    const int passCount = a.material->GetPassCount();
    // A material with no passes still accepts -1, and the pass loop then runs zero times.
    if (a.pass >= passCount || a.pass < -1)
    {
        LUDEX_LOG_ERROR("Invalid pass number (%d) for Graphics.DrawTexture. Material=%s, npasses=%d", a.pass,
            a.material->GetName(), passCount);
        return;
    }
    // Comes after the argument checks, so bad arguments are logged even without a device, and
    // before the material is touched.
    if (IsNullGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    static FastPropertyName s_MainTex("_MainTex");
    static FastPropertyName s_Rect("_Rect"), s_BorderWidths("_BorderWidths"), s_CornerRadiuses("_CornerRadiuses");
    a.material->SetTexture(s_MainTex.index, a.texture);
    const GUIRoundedRectValues rounded = ComputeGUIRoundedRectValues(a.screenRect, a.borderWidths, a.cornerRadiuses);
    if (a.material->HasProperty(s_Rect.index))
        a.material->SetVector(s_Rect.index, rounded.rect);
    if (a.material->HasProperty(s_BorderWidths.index))
        a.material->SetVector(s_BorderWidths.index, rounded.borderWidths);
    if (a.material->HasProperty(s_CornerRadiuses.index))
        a.material->SetVector(s_CornerRadiuses.index, rounded.cornerRadiuses);

    // A size of at least 1 keeps the border divisions below from dividing by zero.
    const float tw = float(std::max(a.texture->GetDataWidth(), 1)), th = float(std::max(a.texture->GetDataHeight(), 1));
    const Rectf& r = a.screenRect;
    const Rectf& s = a.sourceRect;
    float xs[4], ys[4];
    // One border texel takes one unit of the rectangle. When borders are shrunk to fit, the
    // texture coordinates are not, so the whole border is still shown, only squeezed.
    SliceEdges(r.x, r.width, float(a.leftBorder), float(a.rightBorder), xs);
    SliceEdges(r.y, r.height, float(a.topBorder), float(a.bottomBorder), ys);
    // The rectangle's top is the source's top row, the highest texture coordinate.
    const float us[4] = {s.x, s.x + float(std::max(a.leftBorder, 0)) / tw,
        s.GetXMax() - float(std::max(a.rightBorder, 0)) / tw, s.GetXMax()};
    // For a full source 64 texels high with top and bottom borders of 8, this gives 1, 0.875,
    // 0.125 and 0.
    const float vs[4] = {s.GetYMax(), s.GetYMax() - float(std::max(a.topBorder, 0)) / th,
        s.y + float(std::max(a.bottomBorder, 0)) / th, s.y};

    // Pass -1 draws with every pass of the material in turn.
    const int firstPass = a.pass < 0 ? 0 : a.pass, endPass = a.pass < 0 ? passCount : a.pass + 1;
    for (int pass = firstPass; pass < endPass; ++pass)
    {
        const int channels = a.material->SetPassWithShader(pass, GetGlobalPassContext(), 0);
        // A negative result means there is nothing to draw with for this pass; later passes are
        // still tried.
        if (channels < 0)
            continue;
        const Matrix4x4f world = device.GetWorldMatrix();
        // The corners are already in their final place, so a world matrix left by an earlier draw
        // must not move them.
        device.SetWorldMatrix(Matrix4x4f::identity);
        device.ImmediateBegin(kPrimitiveQuads, uint32_t(channels));
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
            {
                const float x0 = xs[column], x1 = xs[column + 1], y0 = ys[row], y1 = ys[row + 1];
                const float u0 = us[column], u1 = us[column + 1], v0 = vs[row], v1 = vs[row + 1];
                // Without borders only the centre quad remains; the outer slices have zero width
                // or height.
                if (x1 <= x0 || y1 <= y0)
                    continue;
                EmitQuad(device, a.color, x0, y0, x1, y1, u0, v0, u1, v1);
            }
        // The quads are closed before the saved matrix returns, so they are drawn under identity.
        device.ImmediateEnd();
        device.SetWorldMatrix(world);
    }
}
