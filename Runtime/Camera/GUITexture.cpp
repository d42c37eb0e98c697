/*
 * Turns a texture and a rectangle into a quad or nine-slice grid, copies it into the device's
 * dynamic vertex buffer and draws that chunk again for each pass that applies. An element derives
 * its rectangle from its transform and rounds it to whole pixels itself, while the free draw
 * functions snap through s_GUISnap. That state is global, so matrices, screen size and colour flag
 * must be set before the draws that rely on them. The element keeps its texture values in a
 * property sheet, rebuilt when the texture's size or mip shift changes; the free functions write
 * theirs into the material.
 */
#include "Runtime/Camera/GUITexture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GfxDevice/ColorSpace.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/TextureSettings.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/Serialize/SettingsFieldTypes.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderLabShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Transform/Transform.h"

LUDEX_IMPLEMENT_CLASS_FULL(GUITexture, GUIElement, 131, "", &ProduceObjectOfType<GUITexture>, false, false,
    &GUITexture::InitializeClass, nullptr, &GUITexture::CleanupClass)
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(GUITexture)

namespace
{
    const uint32_t kGUITextureHideFlags = 61;
    ProfilerMarker s_GUITextureDraw(0, "GUITexture.Draw", 8);

    // The built-in shader and material by instance id, so a destroyed one is looked up again.
    int32_t s_GUIShader = 0;
    int32_t s_GUIMaterial = 0;

    // Shared by the snapping functions and the colour handling of the free draw functions. The two
    // matrices have to be inverses of each other, or a snapped point would come back somewhere
    // else.
    struct GUIPixelSnapState
    {
        Matrix4x4f guiToClip = Matrix4x4f::identity;
        Matrix4x4f clipToGUI = Matrix4x4f::identity;
        // Zero until a size is set, which leaves snapping off and points unchanged.
        Vector2f screenSize = Vector2f(0.0f, 0.0f);
        // False before InitializeClass turns it on. When on, vertex colours skip the CPU
        // conversion and the material flag asks the shader to do it in linear colour space.
        bool manualSRGB = false;
    };
    GUIPixelSnapState s_GUISnap;

    const ShaderTexturePropertyName& GUIMainTexName()
    {
        // Function statics are initialised in order on the first call, so the four indices exist
        // before s_Name copies them.
        static FastPropertyName s_MainTex("_MainTex"), s_ST("_MainTex_ST"), s_Texel("_MainTex_TexelSize"),
            s_HDR("_MainTex_HDR");
        static const ShaderTexturePropertyName s_Name(s_MainTex.index, s_ST.index, s_Texel.index, s_HDR.index);
        return s_Name;
    }

    bool IsGUIPowerOfTwo(int v)
    {
        // Clearing the lowest set bit leaves zero only for a power of two: 64 & 63 is 0, while 96
        // & 95 is 64. The first test keeps out zero, which would pass the bit test.
        return v > 0 && (v & (v - 1)) == 0;
    }

    int GUIMipShiftOf(const Texture& texture)
    {
        // The global mip limit counts only for a texture that has mips; without them the full size
        // stays in use, so the shift is 0.
        return texture.HasMipMap() ? Texture::GetMasterTextureLimit() : 0;
    }

    uint8_t GUIColorByte(float v)
    {
        // Rounds to nearest after clamping, so 0.5 gives floor(127.5 + 0.5) = 128 and values above
        // 1 stay at 255 instead of wrapping in the byte cast.
        return uint8_t(std::floor(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f));
    }

    void SetGUIGridIndices(GUITextureGeometry& g)
    {
        int n = 0;
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
            {
                // The vertex at the cell's first corner; a + 4 is the same column one row on. Row
                // 1, column 2 gives a = 6 and the triangles 6, 10, 7 and 7, 10, 11. The nine cells
                // fill all 54 indices.
                const uint16_t a = uint16_t(4 * row + column);
                const uint16_t cell[6] = {a, uint16_t(a + 4), uint16_t(a + 1), uint16_t(a + 1), uint16_t(a + 4),
                    uint16_t(a + 5)};
                std::memcpy(g.indices + n, cell, sizeof(cell));
                n += 6;
            }
        g.indexCount = n;
    }

    // 16 vertices from four columns and four rows.
    void SetGUIGrid(GUITextureGeometry& g, const float xs[4], const float us[4], const float ys[4], const float vs[4],
        ColorRGBA32 color)
    {
        // Rows follow the order of ys, so the caller decides whether row 0 is the lower or the
        // upper edge. Both callers pass the bottom edge first, which pairs it with the lowest v
        // and keeps the winding of the fixed index pattern.
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                g.vertices[row * 4 + column] = GUITextureVertex{xs[column], ys[row], 0.0f, color, us[column], vs[row]};
        g.vertexCount = 16;
        SetGUIGridIndices(g);
    }

    // Copies the geometry into a fresh chunk and releases it with the counts written, which must
    // happen before DrawGUIChunk. Returns false, with nothing copied, when no chunk or no memory
    // for it is available; callers then skip drawing.
    bool WriteGUIChunk(GfxDevice& device, const GUITextureGeometry& g)
    {
        DynamicVBO& vbo = device.GetDynamicVBO();
        void* vertices = nullptr;
        void* indices = nullptr;
        if (!vbo.GetChunk(sizeof(GUITextureVertex), uint32_t(g.vertexCount), 2, uint32_t(g.indexCount),
                kPrimitiveTriangles, &vertices, &indices) ||
            vertices == nullptr || indices == nullptr)
            return false;
        std::memcpy(vertices, g.vertices, sizeof(GUITextureVertex) * size_t(g.vertexCount));
        std::memcpy(indices, g.indices, sizeof(uint16_t) * size_t(g.indexCount));
        vbo.ReleaseChunk(uint32_t(g.vertexCount), uint32_t(g.indexCount));
        return true;
    }

    void DrawGUIChunk(GfxDevice& device)
    {
        // The offsets must follow GUITextureVertex: three floats take bytes 0 to 11, the colour 12
        // to 15 and the two texture coordinates 16 to 23. A change to the struct needs the same
        // change here.
        VertexChannelsInfo layout = {};
        layout.channels[kVertexPosition] = ChannelInfo{0, 0, kVertexFormatFloat32, 3};
        layout.channels[kVertexColor] = ChannelInfo{0, 12, kVertexFormatUNorm8, 4};
        layout.channels[kVertexTexCoord0] = ChannelInfo{0, 16, kVertexFormatFloat32, 2};
        s_GUITextureDraw.Begin();
        // Draws the chunk last written and does not consume it in this code, so the pass loops
        // call this repeatedly after a single write.
        device.GetDynamicVBO().DrawChunk(device.GetVertexDeclaration(layout));
        s_GUITextureDraw.End();
    }

    Vector3f GUIPositionAndScale(const Component& component, Vector3f& scale)
    {
        // An element without a game object or transform falls back to position 0 and scale 1,
        // which GetScreenRect turns into a camera-sized rectangle centred on the camera
        // rectangle's origin.
        GameObject* go = component.GetGameObjectPtr();
        const Transform* transform = go != nullptr ? go->QueryTransform() : nullptr;
        scale = transform != nullptr ? transform->GetLossyScale() : Vector3f(1.0f, 1.0f, 1.0f);
        return transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
    }

    ColorRGBA32 ColorForGUIShader(ColorRGBA32 c)
    {
        // Converts only in linear colour space with the manual flag off. With the flag on, the
        // shader receives the colour unconverted, and converting here too would darken it twice.
        if (GetActiveColorSpace() != kColorSpaceLinear || s_GUISnap.manualSRGB)
            return c;
        // Each channel goes byte to float, through the gamma curve and back to a rounded byte.
        // Alpha is passed on as it is, since it is coverage and not a gamma-encoded colour.
        auto convert = [](uint8_t v) { return GUIColorByte(GammaToLinearSpace(float(v) / 255.0f)); };
        return ColorRGBA32(convert(c.r), convert(c.g), convert(c.b), c.a);
    }

    void SetGUIRoundedRectValues(Material& material, const Rectf& snapped, const Vector4f& borderWidths,
        const Vector4f& cornerRadiuses)
    {
        static FastPropertyName s_Rect("_Rect"), s_Borders("_BorderWidths"), s_Corners("_CornerRadiuses");
        // Expects the rectangle already snapped, so that the values the shader gets describe the
        // same edges as the vertices.
        const GUIRoundedRectValues values = ComputeGUIRoundedRectValues(snapped, borderWidths, cornerRadiuses);
        // Arrays of four floats each.
        material.SetFloatArray(s_Rect.index, values.rect.GetPtr(), 4);
        material.SetFloatArray(s_Corners.index, values.cornerRadiuses.GetPtr(), 4);
        material.SetFloatArray(s_Borders.index, values.borderWidths.GetPtr(), 4);
    }
}

GUIRoundedRectValues ComputeGUIRoundedRectValues(const Rectf& rect, const Vector4f& borderWidths,
    const Vector4f& cornerRadiuses)
{
    GUIRoundedRectValues out;
    // Negative sizes become 0 first, because std::clamp below needs an upper bound that is not
    // under its lower bound.
    const float w = std::max(rect.width, 0.0f), h = std::max(rect.height, 0.0f);
    out.rect = Vector4f(rect.x, rect.y, w, h);
    // Half the shorter side, so two corners on one side cannot overlap. A 100 x 40 rectangle has a
    // limit of 20, and a radius of 30 becomes 20.
    const float limit = std::min(w / 2.0f, h / 2.0f);
    for (int i = 0; i < 4; ++i)
        out.cornerRadiuses[i] = std::clamp(cornerRadiuses[i], 0.0f, limit);
    // Stands when all four widths are zero, giving a border as wide as the rectangle, which fills
    // it. One nonzero width replaces all four values, so the remaining zeros then mean no border
    // at those indices.
    out.borderWidths = Vector4f(w, h, w, h);
    // Indices 0 and 2 are measured against the width, 1 and 3 against the height. In a 100 x 40
    // rectangle with radius 20 everywhere, the even widths may reach 80 and the odd ones 20.
    if (borderWidths.x != 0.0f || borderWidths.y != 0.0f || borderWidths.z != 0.0f || borderWidths.w != 0.0f)
        for (int i = 0; i < 4; ++i)
            out.borderWidths[i] = std::clamp(borderWidths[i], 0.0f,
                std::max((i % 2 == 0 ? w : h) - out.cornerRadiuses[i], 0.0f));
    return out;
}

GUITexture::GUITexture(MemLabelId label, ObjectCreationMode mode)
    : GUIElement(label, mode), m_CachedMipShift(Texture::GetMasterTextureLimit())
{
}

GUITexture::~GUITexture()
{
    // The sheet is owned by the element and freed with the label it was allocated under in
    // BuildPropertySheet.
    LUDEX_DELETE(m_PropertySheet, kMemShader);
}

void GUITexture::InitializeClass()
{
    // The screen size is not touched here, so identity matrices alone do not switch snapping on.
    s_GUISnap.guiToClip = Matrix4x4f::identity;
    s_GUISnap.clipToGUI = Matrix4x4f::identity;
    s_GUISnap.manualSRGB = true;
}

void GUITexture::CleanupClass()
{
    // Forgets the ids, so the next request looks the shader up and makes a material again.
    s_GUIShader = 0;
    s_GUIMaterial = 0;
}

void GUITexture::AwakeFromLoad(int32_t awakeMode)
{
    Super::AwakeFromLoad(awakeMode);
    // Runs after the base class, when m_Texture has been read and can be resolved.
    BuildPropertySheet();
}

void GUITexture::Reset()
{
    Super::Reset();
    m_LeftBorder = m_RightBorder = m_TopBorder = m_BottomBorder = 0;
    m_Color = ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f);
    m_PixelInset = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
}

Texture* GUITexture::GetTexture() const
{
    return m_Texture;
}

void GUITexture::SetTexture(Texture* texture)
{
    // Stores the id, not the pointer; 0 stands for no texture. With a null texture
    // BuildPropertySheet returns early and the former sheet stays, but RenderGUIElement draws
    // nothing.
    m_Texture.SetInstanceID(texture != nullptr ? texture->GetInstanceID() : 0);
    BuildPropertySheet();
}

void GUITexture::BuildPropertySheet()
{
    // Called for its effect on the remembered shader and material; the sheet below is built from
    // the texture alone.
    GetGUITextureMaterial();
    Texture* texture = m_Texture;
    if (texture == nullptr)
        return;
    // These three values are what RenderGUIElement compares on each draw to notice a texture that
    // was resized or whose mip limit changed.
    m_CachedWidth = texture->GetDataWidth();
    m_CachedHeight = texture->GetDataHeight();
    m_CachedMipShift = GUIMipShiftOf(*texture);
    // The sheet is replaced, not updated, so a pointer taken from GetPropertySheet earlier is no
    // longer valid after this.
    LUDEX_DELETE(m_PropertySheet, kMemShader);
    m_PropertySheet = LUDEX_NEW(ShaderPropertySheet, kMemShader)(kMemShader);
    m_PropertySheet->SetTexture(GUIMainTexName(), texture);
    m_PropertySheet->SetTextureScaleOffset(GUIMainTexName(),
        GetGUITextureScale(*texture, m_CachedWidth, m_CachedHeight, m_CachedMipShift), Vector2f(0.0f, 0.0f));
}

Rectf GUITexture::GetScreenRect(const Rectf& cameraRect)
{
    Vector3f s;
    const Vector3f p = GUIPositionAndScale(*this, s);
    const float w = cameraRect.width, h = cameraRect.height;
    Rectf r;
    // The position marks the centre and the scale the extent, hence half the scale on either side.
    // With an 800 x 600 camera, position (0.5, 0.5), scale (0, 0) and inset (-64, -32, 128, 64),
    // the result is (336, 268, 128, 64).
    r.x = (p.x - s.x / 2.0f) * w + m_PixelInset.x;
    r.y = (p.y - s.y / 2.0f) * h + m_PixelInset.y;
    // The far edge is worked out first and the near edge subtracted, so the inset's origin shifts
    // the rectangle while its size only widens it.
    r.width = (p.x + s.x / 2.0f) * w + (m_PixelInset.x + m_PixelInset.width) - r.x;
    r.height = (p.y + s.y / 2.0f) * h + (m_PixelInset.y + m_PixelInset.height) - r.y;
    return r;
}

void GUITexture::RenderGUIElement(const Rectf& cameraRect, ShaderPassContext& context)
{
    Texture* texture = m_Texture;
    if (texture == nullptr)
        return;
    // Covers a changed size or mip limit as well as a texture that could not be resolved when the
    // sheet was last built.
    if (texture->GetDataWidth() != m_CachedWidth || texture->GetDataHeight() != m_CachedHeight ||
        GUIMipShiftOf(*texture) != m_CachedMipShift || m_PropertySheet == nullptr)
        BuildPropertySheet();
    Shader* shader = GetGUITextureShader();
    const ShaderLabShader* lab = shader != nullptr ? shader->GetShaderLabShader() : nullptr;
    if (lab == nullptr || lab->GetSubShaderCount() == 0 || IsNullGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();

    // Constructed before the pixel and world matrices below are set, and alive until the method
    // returns, including the early return when no chunk is available.
    DeviceMatricesState saved(device);
    // Starts at (0, 0) because GetScreenRect uses just the camera rectangle's size, not its
    // position.
    LoadPixelMatrix(Rectf(0.0f, 0.0f, cameraRect.width, cameraRect.height), device, true);
    device.SetWorldMatrix(Matrix4x4f::identity);
    const ColorRGBA32 color(GUIColorByte(m_Color.r), GUIColorByte(m_Color.g), GUIColorByte(m_Color.b),
        GUIColorByte(m_Color.a));
    GUITextureGeometry geometry;
    BuildGUITextureGeometry(GetScreenRect(cameraRect), m_CachedWidth, m_CachedHeight, m_LeftBorder, m_RightBorder,
        m_TopBorder, m_BottomBorder, color, geometry);
    if (!WriteGUIChunk(device, geometry))
        return;
    const SubShader& subShader = lab->GetActiveSubShader();
    // A negative result from ApplyPass skips the draw of that pass; the others still draw the same
    // chunk.
    for (int p = 0; p < subShader.GetPassCount(); ++p)
        if (subShader.GetPass(p)->ApplyPass(0, m_PropertySheet, context, shader, p, nullptr, nullptr) >= 0)
            DrawGUIChunk(device);
}

template<class TransferFunction>
void GUITexture::Transfer(TransferFunction& transfer)
{
    // The names and the order of these calls define the stored layout, so renaming or moving one
    // affects data already saved.
    Super::Transfer(transfer);
    transfer.Transfer(m_Texture, "m_Texture");
    ColorRGBAField color{m_Color};
    transfer.Transfer(color, "m_Color");
    RectfField inset{m_PixelInset};
    transfer.Transfer(inset, "m_PixelInset");
    transfer.Transfer(m_LeftBorder, "m_LeftBorder");
    transfer.Transfer(m_RightBorder, "m_RightBorder");
    transfer.Transfer(m_TopBorder, "m_TopBorder");
    transfer.Transfer(m_BottomBorder, "m_BottomBorder");
}
LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(GUITexture)

Shader* GetGUITextureShader()
{
    PPtr<Shader> remembered;
    // An id of 0 or of a destroyed shader resolves to null and falls through to the lookup by
    // name. A failed lookup stores 0, so a later call tries again.
    remembered.SetInstanceID(s_GUIShader);
    if (Shader* shader = remembered)
        return shader;
    Shader* shader = ScriptMapper::FindShader("Hidden/Internal-GUITexture");
    s_GUIShader = shader != nullptr ? shader->GetInstanceID() : 0;
    return shader;
}

Material* GetGUITextureMaterial()
{
    Shader* shader = GetGUITextureShader();
    if (shader == nullptr)
        return nullptr;
    PPtr<Material> remembered;
    remembered.SetInstanceID(s_GUIMaterial);
    Material* material = remembered;
    // The material is reused only while it still refers to the current shader; after the shader
    // was looked up anew, a material of the old one is replaced.
    if (material != nullptr && material->GetShaderPPtr() == shader->GetInstanceID())
        return material;
    material = Material::CreateMaterial(shader, kGUITextureHideFlags);
    s_GUIMaterial = material != nullptr ? material->GetInstanceID() : 0;
    return material;
}

Vector2f GetGUITextureScale(const Texture& texture, int dataWidth, int dataHeight, int mipShift)
{
    if (texture.GetDimension() != kTexDim2D || (IsGUIPowerOfTwo(dataWidth) && IsGUIPowerOfTwo(dataHeight)) ||
        texture.CanUseNonPowerOfTwoSize() || texture.GetUsageMode() == 6)
        return Vector2f(1.0f, 1.0f);
    // Keeps the shifts defined, since shifting an int by a negative amount or by its full width is
    // not.
    const int shift = std::clamp(mipShift, 0, 30);
    const int allocatedWidth = texture.GetGLWidth() >> shift, allocatedHeight = texture.GetGLHeight() >> shift;
    // Data of 100 x 60 in an allocation of 128 x 64 gives (0.78125, 0.9375). A side shifted down
    // to 0 uses 1 and avoids the division by zero.
    return Vector2f(allocatedWidth < 1 ? 1.0f : float(dataWidth >> shift) / float(allocatedWidth),
        allocatedHeight < 1 ? 1.0f : float(dataHeight >> shift) / float(allocatedHeight));
}

void BuildGUITextureGeometry(const Rectf& rect, int textureWidth, int textureHeight, int left, int right, int top,
    int bottom, ColorRGBA32 color, GUITextureGeometry& out)
{
    // Edges are rounded, not the size, so rectangles that touch still share an edge. For x 10.4
    // and width 20.3 the edges are floor(10.9) = 10 and floor(31.2) = 31.
    const float x0 = std::floor(rect.x + 0.5f), y0 = std::floor(rect.y + 0.5f);
    const float x1 = std::floor(rect.x + rect.width + 0.5f), y1 = std::floor(rect.y + rect.height + 0.5f);
    const float tw = float(std::max(textureWidth, 1)), th = float(std::max(textureHeight, 1));
    // A border texel covers one pixel whatever the rectangle's size; the middle column and row
    // take up the stretch. A left border of 8 in a 64-wide texture ends at x0 + 8 and u 0.125.
    const float xs[4] = {x0, x0 + float(left), x1 - float(right), x1};
    const float us[4] = {0.0f, float(left) / tw, 1.0f - float(right) / tw, 1.0f};
    const float ys[4] = {y0, y0 + float(bottom), y1 - float(top), y1};
    const float vs[4] = {0.0f, float(bottom) / th, 1.0f - float(top) / th, 1.0f};
    SetGUIGrid(out, xs, us, ys, vs, color);
}

void BuildDrawGUITextureGeometry(const Rectf& rect, const Texture& texture, const Rectf& src, int left, int right,
    int top, int bottom, ColorRGBA32 color, GUITextureGeometry& out)
{
    const Vector2f texel = texture.GetTexelSize();
    // The share of the coordinate range the image data covers. With a texel size of 1/128 and 100
    // data texels it is 0.78125, and the source rectangle is scaled by it.
    const float eu = texel.x * float(texture.GetDataWidth()), ev = texel.y * float(texture.GetDataHeight());
    const Rectf r = SnapRectToGUIPixels(rect);
    const float uLeft = eu * src.x, uRight = eu * (src.x + src.width);
    const float vBottom = ev * src.y, vTop = ev * (src.y + src.height);
    if (left == 0 && right == 0 && top == 0 && bottom == 0)
    {
        // GUI y runs downwards, so r.y + r.height is the lower edge and takes vBottom. The indices
        // follow the grid's pattern, with a row stride of 2 instead of 4.
        const GUITextureVertex quad[4] = {{r.x, r.y + r.height, 0.0f, color, uLeft, vBottom},
            {r.x + r.width, r.y + r.height, 0.0f, color, uRight, vBottom}, {r.x, r.y, 0.0f, color, uLeft, vTop},
            {r.x + r.width, r.y, 0.0f, color, uRight, vTop}};
        const uint16_t indices[6] = {0, 2, 1, 1, 2, 3};
        std::memcpy(out.vertices, quad, sizeof(quad));
        std::memcpy(out.indices, indices, sizeof(indices));
        out.vertexCount = 4;
        out.indexCount = 6;
        return;
    }
    // The inner corners are snapped too, so the seams between slices fall on whole pixels like the
    // outer edges. One point carries the left and bottom borders, the other the right and top
    // ones.
    const Vector2f lowerInner = SnapPointToGUIPixels(Vector2f(r.x + float(left), r.y + r.height - float(bottom)));
    const Vector2f upperInner = SnapPointToGUIPixels(Vector2f(r.x + r.width - float(right), r.y + float(top)));
    const float xs[4] = {r.x, lowerInner.x, upperInner.x, r.x + r.width};
    const float us[4] = {uLeft, uLeft + float(left) * texel.x, uRight - float(right) * texel.x, uRight};
    const float ys[4] = {r.y + r.height, lowerInner.y, upperInner.y, r.y};
    const float vs[4] = {vBottom, vBottom + float(bottom) * texel.y, vTop - float(top) * texel.y, vTop};
    SetGUIGrid(out, xs, us, ys, vs, color);
}

void DrawGUITexture(const Rectf& rect, Texture* texture, ColorRGBA32 color, Material* material, int pass)
{
    // Zero borders select the plain quad, and zero border widths make ComputeGUIRoundedRectValues
    // use the whole rectangle.
    DrawGUITexture(rect, texture, Rectf(0.0f, 0.0f, 1.0f, 1.0f), 0, 0, 0, 0, color, Vector4f(0, 0, 0, 0),
        Vector4f(0, 0, 0, 0), material, pass);
}

void DrawGUITexture(const Rectf& rect, Texture* texture, int left, int right, int top, int bottom, ColorRGBA32 color,
    Material* material, int pass)
{
    DrawGUITexture(rect, texture, Rectf(0.0f, 0.0f, 1.0f, 1.0f), left, right, top, bottom, color, Vector4f(0, 0, 0, 0),
        Vector4f(0, 0, 0, 0), material, pass);
}

void DrawGUITexture(const Rectf& rect, Texture* texture, const Rectf& sourceRect, int left, int right, int top,
    int bottom, ColorRGBA32 color, const Vector4f& borderWidths, const Vector4f& cornerRadiuses, Material* material,
    int pass)
{
    Material* builtin = GetGUITextureMaterial();
    if (texture == nullptr)
    {
        LUDEX_LOG_ERROR("DrawGUITexture: texture is null");
        return;
    }
    GUITextureGeometry geometry;
    BuildDrawGUITextureGeometry(rect, *texture, sourceRect, left, right, top, bottom, ColorForGUIShader(color),
        geometry);
    if (material == nullptr)
        material = builtin;
    if (material == nullptr)
    {
        LUDEX_LOG_ERROR("DrawGUITexture: material is null");
        return;
    }
    static FastPropertyName s_ManualSRGB("_ManualTex2SRGB");
    // From here on the values go into the material itself, so a caller's material still holds this
    // texture, scale and rectangle after the draw.
    material->BuildProperties();
    material->SetTexture(GUIMainTexName().name, texture);
    material->SetTextureScaleAndOffset(GUIMainTexName().name,
        GetGUITextureScale(*texture, texture->GetDataWidth(), texture->GetDataHeight(), GUIMipShiftOf(*texture)),
        Vector2f(0.0f, 0.0f));
    // Is 1 in exactly the case where linear colour space is active and ColorForGUIShader left the
    // colour unconverted; both tests have to change together.
    material->SetFloat(s_ManualSRGB.index,
        s_GUISnap.manualSRGB && GetActiveColorSpace() == kColorSpaceLinear ? 1.0f : 0.0f);
    // Repeats the snapping done for the geometry, so both start from the same rectangle as long as
    // s_GUISnap is not changed in between.
    SetGUIRoundedRectValues(*material, SnapRectToGUIPixels(rect), borderWidths, cornerRadiuses);
    const int passCount = material->GetPassCount();
    // With three passes, -1 to 2 are accepted. The material's properties have already been set
    // when a wrong pass is rejected.
    if (pass >= passCount || pass < -1)
    {
        LUDEX_LOG_ERROR("Invalid pass number (%d) for Graphics.DrawTexture. Material=%s, npasses=%d", pass,
            material->GetName(), passCount);
        return;
    }
    if (IsNullGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    if (!WriteGUIChunk(device, geometry))
        return;
    // Pass -1 runs from 0 to passCount; pass 2 runs from 2 to 3, a single round.
    for (int i = pass < 0 ? 0 : pass; i < (pass < 0 ? passCount : pass + 1); ++i)
        if (material->SetPassWithShader(i, GetGlobalPassContext(), 0) >= 0)
            DrawGUIChunk(device);
}

void SetGUIPixelSnapMatrices(const Matrix4x4f& guiToClip, const Matrix4x4f& clipToGUI)
{
    s_GUISnap.guiToClip = guiToClip;
    s_GUISnap.clipToGUI = clipToGUI;
}

void SetGUIPixelSnapScreenSize(float width, float height)
{
    s_GUISnap.screenSize = Vector2f(width, height);
}

Vector2f SnapPointToGUIPixels(const Vector2f& point, Vector2f* pixel)
{
    const Vector2f size = s_GUISnap.screenSize;
    if (size.x <= 0.0f || size.y <= 0.0f)
    {
        if (pixel != nullptr)
            *pixel = point;
        return point;
    }
    // The w of the result is not divided out, so the matrices have to be affine with w staying 1.
    const Vector4f c = s_GUISnap.guiToClip.MultiplyVector4(Vector4f(point.x, point.y, 0.0f, 1.0f));
    // Maps clip -1..1 to 0..size and rounds with 0.48, so an exact half goes down: 10.5 becomes 10
    // and 10.6 becomes 11. At width 800, clip x 0 gives pixel 400.
    const Vector2f px(std::floor(size.x * (c.x + 1.0f) * 0.5f + 0.48f),
        std::floor(size.y * (c.y + 1.0f) * 0.5f + 0.48f));
    if (pixel != nullptr)
        *pixel = px;
    // Reverses the mapping, pixel 400 of 800 giving clip 0 again, and keeps the clip depth so the
    // point returns to its own plane.
    const Vector4f back = s_GUISnap.clipToGUI.MultiplyVector4(
        Vector4f(px.x / size.x * 2.0f - 1.0f, px.y / size.y * 2.0f - 1.0f, c.z, 1.0f));
    return Vector2f(back.x, back.y);
}

Rectf SnapRectToGUIPixels(const Rectf& rect, Rectf* pixelRect)
{
    Vector2f p0, p1;
    const Vector2f a = SnapPointToGUIPixels(Vector2f(rect.x, rect.y), &p0);
    const Vector2f b = SnapPointToGUIPixels(Vector2f(rect.x + rect.width, rect.y + rect.height), &p1);
    // If the matrix flips y, the second corner has the smaller pixel y and this height is
    // negative.
    if (pixelRect != nullptr)
        *pixelRect = Rectf(p0.x, p0.y, p1.x - p0.x, p1.y - p0.y);
    // Corners are snapped separately, so the size can change by a pixel while neighbouring
    // rectangles keep a common edge.
    return Rectf(a.x, a.y, b.x - a.x, b.y - a.y);
}

void SetGUIManualSRGB(bool on)
{
    s_GUISnap.manualSRGB = on;
}

bool GetGUIManualSRGB()
{
    return s_GUISnap.manualSRGB;
}
