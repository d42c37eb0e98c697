/*
 * Draws a wire box and a framed texture straight through the graphics device, using a few
 * materials that are made when first needed. Each drawing function first calls a Setup function,
 * which fills a material, applies its first pass and answers the channel mask that the
 * immediate-mode calls need. An answer of -1 means there is nothing to draw with, and the caller
 * must stop there. The materials and property IDs are shared static state without locking. Device
 * matrices and the viewport are put back after drawing, since the camera's own rendering relies on
 * them.
 */
#include "Runtime/GI/GIDebugVisualisation.h"

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GI/GISystemTextures.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/GfxDevice/BuiltinShaderParamsNames.h"
#include "Runtime/GfxDevice/ColorSpace.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"

namespace
{
    const uint32_t kDebugMaterialHideFlags = 61;
    constexpr GraphicsFormat kDebugFormatRGB9e5 = 73;

    ColorRGBAf Color8(int r, int g, int b, int a)
    {
        return ColorRGBAf(float(r) / 255.0f, float(g) / 255.0f, float(b) / 255.0f, float(a) / 255.0f);
    }

    // Made on first use and kept (by instance ID, so that a destroyed one is made again); a missing
    // shader is looked for again next time, and a material whose shader went is made again.
    Material* GetDebugMaterial(PPtr<Material>& slot, const char* shaderName)
    {
        Material* kept = slot;
        if (kept != nullptr && kept->GetShader() != nullptr)
            return kept;
        if (kept != nullptr)
            Object::DestroyObject(kept);
        // Emptied before the shader lookup, so a failed lookup does not leave the slot pointing at
        // the destroyed material.
        slot = PPtr<Material>();
        Shader* shader = ScriptMapper::FindShader(shaderName);
        if (shader == nullptr)
            return nullptr;
        Material* material = Material::CreateMaterial(shader, kDebugMaterialHideFlags);
        if (material != nullptr)
            material->SetName(shader->GetName());
        slot = PPtr<Material>(material);
        return material;
    }

    PPtr<Material> s_TextureUVMaterial;
    PPtr<Material> s_ColorMaterial;
    PPtr<Material> s_UV1sAsPositionsMaterial;

    struct DebugPropertyIds
    {
        FastPropertyName mainTex, staticUV1, decodeHDR, convertToLinear, exposure, color;
        int lightmapST = -1, dynamicLightmapST = -1;
    };

    const DebugPropertyIds& GetPropertyIds()
    {
        static DebugPropertyIds ids;
        // The first property stands for the whole set: all the names are looked up together, on
        // the first call.
        if (!ids.mainTex.IsValid())
        {
            ids.mainTex.Init("_MainTex");
            ids.staticUV1.Init("_StaticUV1");
            ids.decodeHDR.Init("_Decode_HDR");
            ids.convertToLinear.Init("_ConvertToLinearSpace");
            ids.exposure.Init("_Exposure");
            ids.color.Init("_Color");
            FindBuiltinVector("ludex_LightmapST", &ids.lightmapST);
            FindBuiltinVector("ludex_DynamicLightmapST", &ids.dynamicLightmapST);
        }
        return ids;
    }

    int32_t ApplyFirstPass(Material& material)
    {
        // The material's values must be set before this call, as the pass is applied with what the
        // material holds at that moment.
        return material.SetPassWithShader(0, GetGlobalPassContext(), 0);
    }

    void DrawUnitQuad(GfxDevice& device, int32_t channels)
    {
        // The same numbers serve as position and texture coordinate. DrawTexture's projection
        // stretches this unit square over the viewport, so the viewport alone decides where the
        // quad lands and how large it is.
        static const float kCorners[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
        device.ImmediateBegin(kPrimitiveQuads, uint32_t(channels));
        for (const auto& corner : kCorners)
        {
            device.ImmediateTexCoordAll(corner[0], corner[1], 0.0f);
            device.ImmediateVertex(corner[0], corner[1], 0.0f);
        }
        device.ImmediateEnd();
    }

    void DrawLineBatch(GfxDevice& device, int32_t channels, const Vector3f* points, int count)
    {
        // Every two points make one separate line, so the count must be even and a shared corner
        // has to be given twice.
        device.ImmediateBegin(kPrimitiveLines, uint32_t(channels));
        for (int i = 0; i < count; ++i)
            device.ImmediateVertex(points[i].x, points[i].y, points[i].z);
        device.ImmediateEnd();
    }
}

void GetGIDebugTextureDecodeSettings(int32_t kind, Vector4f& decode, float& convertToLinear, float& staticUV1)
{
    // The decode parameter is both input and output: this kind leaves the caller's values in
    // place, while the other kinds overwrite them below.
    if (kind == kGITextureTypeBaked)
    {
        convertToLinear = 0.0f;
        staticUV1 = 1.0f;
        return;
    }
    decode = Vector4f(-1.0f, 1.0f, 0.0f, 0.0f);
    if (kind == kGITextureTypeIrradiance && !GetGraphicsCaps().IsFormatSupported(kDebugFormatRGB9e5, kUsageSample))
        decode.x = 5.0f;
    const bool linearised = kind == kGITextureTypeEmissive || kind == kGITextureTypeIrradiance;
    // In linear colour space no kind asks for the conversion.
    convertToLinear = linearised && GetActiveColorSpace() == kColorSpaceGamma ? 1.0f : 0.0f;
    const bool staticUVs = kind == kGITextureTypeBakedDirectional || (kind >= 8 && kind <= 14);
    staticUV1 = staticUVs ? 1.0f : 0.0f;
}

int32_t GetGIDebugUVSet(int32_t kind)
{
    // Kinds from the baked one up to 14 use the static set, except the input workspace: kind 3
    // answers 1, kind 5 answers 0 and kind 15 answers 1 again.
    if (kind == kGITextureTypeInputWorkspace || kind < kGITextureTypeBaked || kind > 14)
        return 1;
    return 0;
}

void SetLightmapSTBuiltins(const Vector4f& scaleOffset)
{
    const DebugPropertyIds& ids = GetPropertyIds();
    BuiltinShaderParamValues& builtins = GetGfxDevice().GetBuiltinParamValues();
    // Both vectors get the same value, so a debug shader finds it whether it reads the static or
    // the dynamic lightmap UVs.
    builtins.SetVectorParam(ids.lightmapST, scaleOffset);
    builtins.SetVectorParam(ids.dynamicLightmapST, scaleOffset);
}

GfxDeviceStateScope::GfxDeviceStateScope()
{
    GfxDevice& device = GetGfxDevice();
    m_Viewport = device.GetViewport();
    m_World = device.GetWorldMatrix();
    m_View = device.GetViewMatrix();
    m_Projection = device.GetProjectionMatrix();
}

GfxDeviceStateScope::~GfxDeviceStateScope()
{
    // Runs on every way out of the enclosing block, which DrawTexture needs because it returns
    // early when a pass cannot be set up.
    GfxDevice& device = GetGfxDevice();
    device.SetViewport(m_Viewport);
    device.SetProjectionMatrix(m_Projection);
    device.SetViewMatrix(m_View);
    device.SetWorldMatrix(m_World);
}

namespace GIDebug
{
    void GetDrawnTextureSize(int32_t width, int32_t height, int32_t screenWidth, int32_t screenHeight, float scale,
        int32_t& outWidth, int32_t& outHeight)
    {
        outWidth = width;
        outHeight = height;
        // A texture without area leaves here too, which keeps the two divisions by width and
        // aspect away from zero.
        if (scale <= 0.0f || width <= 0 || height <= 0)
            return;
        const float aspect = float(height) / float(width);
        const int32_t maxHeight = int32_t((float(screenHeight) - 10.0f + 0.5f) * scale);
        const int32_t maxWidth = int32_t((float(screenWidth) - 10.0f + 0.5f) * scale);
        const int32_t widthBound = int32_t(aspect * float(maxWidth));
        // The tighter of the two limits wins. A 1024 x 512 texture on a 1920 x 1080 screen at
        // scale 1 has aspect 0.5, maxHeight 1070 and maxWidth 1910; the width limit allows a
        // height of 955, so the result is 1910 x 955. Small textures are enlarged in the same way.
        outHeight = maxHeight < widthBound ? maxHeight : widthBound;
        outWidth = int32_t(float(outHeight) / aspect);
    }

    void DrawBounds(const AABB& bounds)
    {
        GfxDevice& device = GetGfxDevice();
        const Matrix4x4f world = device.GetWorldMatrix();
        // The bounds are already in world space, so an object's matrix left on the device would
        // move them a second time. The view and projection stay those of the camera.
        device.SetWorldMatrix(Matrix4x4f::identity);
        const int32_t channels = SetupColorPass(Color8(51, 111, 244, 95));
        if (channels != -1)
        {
            const Vector3f& c = bounds.GetCenter();
            const Vector3f& e = bounds.GetExtent();
            // Each half extent grows by one percent, 10 becoming 10.1, so the lines do not lie
            // exactly in the faces of a box-shaped object.
            const Vector3f lo = c - e - e * 0.01f, hi = c + e + e * 0.01f;
            // Four edges as point pairs, running round the bottom and ending where they began.
            const Vector3f bottom[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z},
                {hi.x, lo.y, hi.z}, {lo.x, lo.y, hi.z}, {lo.x, lo.y, hi.z}, {lo.x, lo.y, lo.z}};
            DrawLineBatch(device, channels, bottom, 8);
            Vector3f top[8];
            for (int i = 0; i < 8; ++i)
                top[i] = Vector3f(bottom[i].x, hi.y, bottom[i].z);
            DrawLineBatch(device, channels, top, 8);
            // The even entries are the four different corners; the odd ones repeat them as line
            // ends. These uprights bring the box to its twelve edges.
            for (int i = 0; i < 8; i += 2)
            {
                const Vector3f edge[2] = {bottom[i], top[i]};
                DrawLineBatch(device, channels, edge, 2);
            }
        }
        // Outside the channel check, so the matrix is restored even when the colour pass failed.
        device.SetWorldMatrix(world);
    }

    void DrawTexture(Texture* texture, Object* object, int32_t kind, float scale)
    {
        (void)object;
        ScreenManager& screen = GetScreenManager();
        if (texture == nullptr || !screen.IsRegistered())
            return;
        GfxDevice& device = GetGfxDevice();
        GfxDeviceStateScope scope;
        // The frame's colour tells the two sizings apart: white when the texture is fitted to the
        // screen, amber when it is shown at its own size.
        const ColorRGBAf frame = scale > 0.0f ? Color8(255, 255, 255, 255) : Color8(242, 184, 68, 255);
        int32_t w = 0, h = 0;
        GetDrawnTextureSize(texture->GetDataWidth(), texture->GetDataHeight(), screen.GetWidth(), screen.GetHeight(),
            scale, w, h);

        Matrix4x4f projection;
        projection.SetOrtho(0.0f, 1.0f, 1.0f, 0.0f, -1.0f, 1.0f);
        device.SetProjectionMatrix(projection);
        device.SetViewMatrix(Matrix4x4f::identity);
        device.SetWorldMatrix(Matrix4x4f::identity);

        const int32_t frameChannels = SetupColorPass(frame);
        if (frameChannels == -1)
            return;
        // The frame is a filled quad one pixel larger on each side than the texture drawn over it,
        // so it must come first. With w = 100 it covers pixels 4 to 105 across, and the texture 5
        // to 104.
        device.SetViewport(RectInt(4, 4, w + 2, h + 2));
        DrawUnitQuad(device, frameChannels);

        LightmapSettings* lightmaps = GetLightmapSettingsIfExists();
        // These values matter for the baked kind only; SetupTextureUVPass replaces them for the
        // others.
        const Vector4f decode = lightmaps != nullptr
            ? lightmaps->GetLightmapDecodeValues()
            : GetTextureDecodeValues(0, false);
        const int32_t textureChannels = SetupTextureUVPass(texture, kind, Vector4f(1, 1, 0, 0), decode, 0.0f);
        if (textureChannels == -1)
            return;
        device.SetViewport(RectInt(5, 5, w, h));
        DrawUnitQuad(device, textureChannels);
    }

    int32_t SetupTextureUVPass(Texture* texture, int32_t kind, const Vector4f& scaleOffset, const Vector4f& decode,
        float exposure)
    {
        // Copied because the settings function changes the values in place.
        Vector4f decodeValues = decode;
        float convertToLinear = 0.0f, staticUV1 = 0.0f;
        GetGIDebugTextureDecodeSettings(kind, decodeValues, convertToLinear, staticUV1);
        SetLightmapSTBuiltins(scaleOffset);
        Material* material = GetDebugMaterial(s_TextureUVMaterial, "Hidden/GIDebug/TextureUV");
        if (material == nullptr)
            return -1;
        const DebugPropertyIds& ids = GetPropertyIds();
        material->SetTexture(ids.mainTex.index, texture);
        material->SetFloat(ids.staticUV1.index, staticUV1);
        material->SetVector(ids.decodeHDR.index, decodeValues);
        material->SetFloat(ids.convertToLinear.index, convertToLinear);
        material->SetFloat(ids.exposure.index, exposure);
        return ApplyFirstPass(*material);
    }

    int32_t SetupColorPass(const ColorRGBAf& color)
    {
        Material* material = GetDebugMaterial(s_ColorMaterial, "Unlit/Color");
        // Callers have to test for -1 before drawing: cast to an unsigned mask, it would ask for
        // every channel.
        if (material == nullptr)
            return -1;
        material->SetColor(GetPropertyIds().color.index, color);
        return ApplyFirstPass(*material);
    }

    int32_t SetupUV1sAsPositionsPass(const ColorRGBAf& color, const Vector4f& scaleOffset, int32_t uvSet)
    {
        // Checked first, so that no material is made for an overlay without a UV set.
        if (uvSet == -1)
            return -1;
        Material* material = GetDebugMaterial(s_UV1sAsPositionsMaterial, "Hidden/GIDebug/UV1sAsPositions");
        if (material == nullptr)
            return -1;
        const DebugPropertyIds& ids = GetPropertyIds();
        material->SetColor(ids.color.index, color);
        // The shader flag runs opposite to the set number: set 0, the static one, turns it on.
        material->SetFloat(ids.staticUV1.index, uvSet == 0 ? 1.0f : 0.0f);
        SetLightmapSTBuiltins(scaleOffset);
        return ApplyFirstPass(*material);
    }
}
