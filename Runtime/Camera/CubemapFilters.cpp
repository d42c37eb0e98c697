/*
 * Blends two cubemaps, or blurs a cubemap's mip chain, by drawing a full-screen quad into each
 * face and mip. Both operations fetch their materials first and give up before changing device
 * state if one is missing; then a CubeFilterScope holds the matrices while a CubeFaceDrawer draws.
 * The blur alternates between two textures, odd mips going into b and even mips into a, so
 * afterwards the chain is split until the odd mips are copied back or the whole chain is remapped.
 * Materials are shared between calls through a static table of instance IDs.
 */
#include "Runtime/Camera/CubemapFilters.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TextureSettings.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Utilities/RuntimeStatic.h"

// Directions to the corners of each face, in the order +X, -X, +Y, -Y, +Z, -Z. Corners 0 to 3
// belong to the quad positions (0,0), (1,0), (1,1) and (0,1), and DrawCubeFace relies on that
// order. They are not unit length, which a cubemap lookup does not need.
const Vector3f kCubeFaceCorners[6][4] = {
    {Vector3f(1, 1, 1), Vector3f(1, 1, -1), Vector3f(1, -1, -1), Vector3f(1, -1, 1)},
    {Vector3f(-1, 1, -1), Vector3f(-1, 1, 1), Vector3f(-1, -1, 1), Vector3f(-1, -1, -1)},
    {Vector3f(-1, 1, -1), Vector3f(1, 1, -1), Vector3f(1, 1, 1), Vector3f(-1, 1, 1)},
    {Vector3f(-1, -1, 1), Vector3f(1, -1, 1), Vector3f(1, -1, -1), Vector3f(-1, -1, -1)},
    {Vector3f(-1, 1, 1), Vector3f(1, 1, 1), Vector3f(1, -1, 1), Vector3f(-1, -1, 1)},
    {Vector3f(1, 1, -1), Vector3f(-1, 1, -1), Vector3f(-1, -1, -1), Vector3f(1, -1, -1)},
};

namespace
{
    // The values index both the shader names and the material table, so the order must match.
    enum CubeFilterMaterial
    {
        kCubeBlend = 0,
        kCubeCopy = 1,
        kCubeBlur = 2,
        kCubeFilterMaterialCount = 3,
    };

    const char* const kCubeFilterShaders[kCubeFilterMaterialCount] = {"Hidden/CubeBlend", "Hidden/CubeCopy",
        "Hidden/CubeBlur"};

    // Instance IDs, so that a material destroyed elsewhere is made again.
    int32_t s_Materials[kCubeFilterMaterialCount] = {};

    // Only forgets the IDs; destroying the materials is left to ClearCubemapFilterMaterials.
    void ForgetCubemapFilterMaterials(void*)
    {
        std::fill(std::begin(s_Materials), std::end(s_Materials), 0);
    }

    RegisterRuntimeInitializeAndCleanup s_CubemapFilterMaterialsRegistration(nullptr, &ForgetCubemapFilterMaterials);

    // A power of two, 2^-16, so repeated subtraction from a depth near 1 is exact in a float.
    constexpr float kDepthStep = 1.0f / 65536.0f;

    struct CubeFilterProperties
    {
        int32_t mainTex, texel, level, scale, radius, texA, texB, value;
    };

    const CubeFilterProperties& Properties()
    {
        // The initialisers are positional and must follow the member order. Being a function-local
        // static, the names are resolved on first use, not during static initialisation.
        static const CubeFilterProperties properties = {FastPropertyName("_MainTex").index,
            FastPropertyName("_Texel").index, FastPropertyName("_Level").index, FastPropertyName("_Scale").index,
            FastPropertyName("_Radius").index, FastPropertyName("_TexA").index, FastPropertyName("_TexB").index,
            FastPropertyName("_value").index};
        return properties;
    }

    int MipCount(const RenderTexture& texture)
    {
        return texture.GetMipMap() ? std::max(texture.GetMipmapCount(), 1) : 1;
    }

    // Cube faces are square, so the width is enough. For a width of 8, mip 3 is one texel and mip
    // 4 gives 0, which ends the loops that use this.
    bool MipExists(const RenderTexture& texture, int mip)
    {
        return (texture.GetWidth() >> mip) >= 1;
    }

    // The set-up both operations share: full-screen matrices, restored with the back buffer.
    struct CubeFilterScope
    {
        // The matrices member saves the device state in the initialiser list, before the body
        // overwrites it.
        explicit CubeFilterScope(GfxDevice& d) : device(d), matrices(d)
        {
            LoadFullScreenOrthoMatrix(device, -1.0f, 100.0f);
            // Still the caller's world matrix, because LoadFullScreenOrthoMatrix does not change
            // it.
            world = device.GetWorldMatrix();
            device.SetWorldMatrix(Matrix4x4f::identity);
        }
        // This body runs before the matrices member is destroyed, so the render target is reset
        // first, and the projection, view and clip planes come back after it.
        ~CubeFilterScope()
        {
            device.SetWorldMatrix(world);
            RenderTexture::SetActive(nullptr);
        }
        CubeFilterScope(const CubeFilterScope&) = delete;
        CubeFilterScope& operator=(const CubeFilterScope&) = delete;

        GfxDevice& device;
        DeviceMatricesState matrices;
        Matrix4x4f world;
    };

    // Draws faces of the mask with a material, applying its pass when it changes.
    struct CubeFaceDrawer
    {
        GfxDevice& device;
        ShaderPropertySheet passState{kMemTempAlloc};
        Material* current = nullptr;
        // A negative value, as before the first Use, makes Draw skip the quad.
        int channels = -1;
        float depth = 1.0f - kDepthStep;

        // The pass is not applied again for the same material, so values stored on the material
        // itself must be set before the first Use.
        void Use(Material& material)
        {
            if (current == &material)
                return;
            current = &material;
            channels = material.SetPassWithShader(0, GetGlobalPassContext(), 0);
        }
        void Draw(RenderTexture& target, int mip, int face)
        {
            // DrawCubeFace empties the sheet itself; the skipped case must do so here, or this
            // face's values would carry over to the next.
            if (channels >= 0)
                DrawCubeFace(device, passState, target, mip, face, depth);
            else
                passState.Clear();
            // Each draw of this drawer lies slightly nearer than the one before, unless the caller
            // resets the depth.
            depth -= kDepthStep;
        }
    };

    void SetSource(ShaderPropertySheet& sheet, int32_t name, RenderTexture& texture)
    {
        sheet.SetTexture(ShaderTexturePropertyName(name), &texture);
    }

    // The level is the mip read from the source and may be fractional, while mip is the one
    // written. Properties are set anew for each face because Draw leaves the sheet empty.
    void CopyMip(CubeFaceDrawer& drawer, Material& copy, RenderTexture& source, float level, RenderTexture& target,
        int mip, uint32_t faceMask)
    {
        drawer.Use(copy);
        for (int face = 0; face < 6; ++face)
        {
            if ((faceMask & (1u << face)) == 0)
                continue;
            SetSource(drawer.passState, Properties().mainTex, source);
            drawer.passState.SetFloat(Properties().level, level);
            drawer.Draw(target, mip, face);
        }
    }

    // The blur into mip i, and the copy that gives an even first mip its odd source in B.
    // Whether mip i was the 1x1 mip.
    bool BlurMips(CubeFaceDrawer& drawer, Material& blur, Material& copy, RenderTexture& a, RenderTexture& b, int mode,
        uint32_t faceMask, int firstMip, int lastMip)
    {
        const int size = a.GetWidth();
        bool reachedEnd = false;
        // The unsigned comparison turns a lastMip of -1 into the largest value, which means no
        // limit.
        for (int i = 1; (size >> i) >= 1 && uint32_t(i) <= uint32_t(lastMip); ++i)
        {
            const int s = size >> i;
            if (i >= firstMip)
            {
                drawer.Use(blur);
                // Each mip reads the level above it from the texture that was written last. With
                // width 8 and firstMip 1, mip 1 goes from a to b, mip 2 from b to a and mip 3 from
                // a to b.
                const bool odd = (i & 1) != 0;
                for (int face = 0; face < 6; ++face)
                {
                    if ((faceMask & (1u << face)) == 0)
                        continue;
                    ShaderPropertySheet& state = drawer.passState;
                    // One texel of the mip being written: 0.25 for mip 1 of a map 8 wide.
                    state.SetFloat(Properties().texel, 1.0f / float(s));
                    state.SetFloat(Properties().scale, 1.0f);
                    state.SetFloat(Properties().radius, 3.0f);
                    state.SetFloat(Properties().level, float(i - 1));
                    SetSource(state, Properties().mainTex, odd ? a : b);
                    drawer.Draw(odd ? b : a, i, face);
                }
            }
            else if (i == firstMip - 1 && &a != &b && (i & 1) != 0 && (mode & 1) == 0)
            {
                // With firstMip 2, the first blur reads mip 1 of b, which no blur has written, so
                // it is filled from a here. An odd firstMip reads from a and needs no copy. Bit 0
                // of mode turns the copy off.
                CopyMip(drawer, copy, a, float(firstMip - 1), b, i, faceMask);
            }
            // Overwritten on each pass, so it reflects the last mip visited; a map of width 1
            // never enters the loop and gives false.
            reachedEnd = s == 1;
        }
        return reachedEnd;
    }

    void RemapMips(CubeFaceDrawer& drawer, Material& copy, RenderTexture& a, RenderTexture& b, uint32_t faceMask,
        int firstMip)
    {
        const int size = a.GetWidth();
        // Completes the chain in b, which so far holds only the blurred odd mips. With width 16
        // and firstMip 1, mips 0, 2 and 4 are copied beside 1 and 3. This must finish before the
        // second loop overwrites a.
        for (int j = 0; (size >> j) >= 1; ++j)
            if (j < firstMip || (j & 1) == 0)
                CopyMip(drawer, copy, a, float(j), b, j, faceMask);
        // Remap levels are fractional, so sampling has to blend neighbouring mips.
        b.SetFilterMode(kTexFilterTrilinear);
        for (int k = 1; (size >> k) >= 1; ++k)
            CopyMip(drawer, copy, b, CubemapRemapLevel(size, k), a, k, faceMask);
    }
}

// The index is not checked and must be below kCubeFilterMaterialCount. Returns null when the
// shader is not found or no material is created; nothing is stored then, so the next call tries
// again.
Material* GetCubemapFilterMaterial(int index)
{
    if (s_Materials[index] != 0)
    {
        Object* existing = Object::FindInstanceIDInMemory(s_Materials[index], false);
        // The type is checked as well, so an ID that now names another kind of object is dropped.
        if (existing != nullptr && existing->Is<Material>())
            return static_cast<Material*>(existing);
        s_Materials[index] = 0;
    }
    Shader* shader = ScriptMapper::FindShader(kCubeFilterShaders[index]);
    if (shader == nullptr)
        return nullptr;
    Material* material = Material::CreateMaterial(shader, 61);
    if (material != nullptr)
        s_Materials[index] = material->GetInstanceID();
    return material;
}

// Gives the source level for a remapped mip, a piecewise linear form of log2(x) - 1. For size 128
// and mip 3, r is 0.5^1.9 = 0.268 and x is 68.6; the exponent is 6, so the level is 5 + 4.6 / 64 =
// 5.07.
float CubemapRemapLevel(int size, int mip)
{
    if ((size >> mip) == 1)
        return 7.0f;
    const double r = std::pow(double(mip) / 6.0, 1.9);
    const double x = 2.0 * double(size) * r;
    // Below one texel (maps under 16 texels) no exponent fits: the level stays at -1, its value at x = 1.
    // From one texel up the level follows the curve, below 0 too (a 16-texel map's mip 1 is at -0.937).
    if (x < 1.0)
        return -1.0f;
    int exponent = 0;
    // The exponent stops at 8, so from x = 512 up the level grows linearly with x.
    while (exponent < 8 && std::ldexp(1.0, exponent + 1) <= x)
        ++exponent;
    const double power = std::ldexp(1.0, exponent);
    return float(double(exponent - 1) + (x - power) / power);
}

void DrawCubeFace(GfxDevice& device, ShaderPropertySheet& passState, RenderTexture& target, int mip, int face,
    float depth)
{
    // The target must be bound before the clear and the draw, which both act on the active face
    // and mip.
    RenderTexture::SetActive(&target, mip, face);
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (caps.clearCubeFaceBeforeDraw || caps.clearCubeFaceMipBeforeDraw)
        device.Clear(kGfxClearAll, ColorRGBAf(1.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0);
    device.SetShaderPropertiesCopied(passState);
    // Emptied once handed over, so callers must set every property again for the next face.
    passState.Clear();
    const Vector3f* c = kCubeFaceCorners[face];
    // Position and the first texture coordinate.
    device.ImmediateBegin(kPrimitiveQuads, (1u << 0) | (1u << 4));
    const float xs[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    const float ys[4] = {0.0f, 1.0f, 1.0f, 0.0f};
    // Walks the quad as (0,0), (0,1), (1,1), (1,0), which takes the table's corners in the order
    // 0, 3, 2, 1.
    const int corners[4] = {0, 3, 2, 1};
    for (int v = 0; v < 4; ++v)
    {
        const Vector3f& direction = c[corners[v]];
        // The coordinate applies to the vertex that follows, so it has to come first.
        device.ImmediateTexCoordAll(direction.x, direction.y, direction.z);
        device.ImmediateVertex(xs[v], ys[v], depth);
    }
    device.ImmediateEnd();
}

bool BlendCubemaps(RenderTexture& a, RenderTexture& b, RenderTexture& target, float t)
{
    Material* blend = GetCubemapFilterMaterial(kCubeBlend);
    if (blend == nullptr)
        return false;
    const CubeFilterProperties& names = Properties();
    // Set on the material before drawer.Use applies its pass.
    blend->SetTexture(names.texA, &a);
    blend->SetTexture(names.texB, &b);
    blend->SetFloat(names.value, std::min(std::max(t, 0.0f), 1.0f));

    GfxDevice& device = GetGfxDevice();
    CubeFilterScope scope(device);
    CubeFaceDrawer drawer{device};
    drawer.Use(*blend);
    // With automatic mip generation only the base level is drawn here, as with a single mip.
    const bool oneMip = MipCount(target) == 1 || (target.GetDesc().flags & kRTFlagAutoGenerateMips) != 0;
    for (int mip = 0; MipExists(target, mip); ++mip)
    {
        for (int face = 0; face < 6; ++face)
        {
            drawer.passState.SetFloat(names.level, float(mip));
            // Undoes the drawer's stepping, so all faces are drawn at the same depth.
            drawer.depth = 1.0f - kDepthStep;
            drawer.Draw(target, mip, face);
        }
        if (oneMip)
            break;
    }
    return true;
}

// Returns -1 when a material is missing, 1 when this call finished the chain and set a to
// trilinear, and 0 otherwise. On 0 the filter modes changed below are not put back.
int FilterCubemapMips(RenderTexture& a, RenderTexture& b, int mode, uint32_t faceMask, int firstMip, int lastMip,
    bool remap)
{
    Material* copy = GetCubemapFilterMaterial(kCubeCopy);
    Material* blur = GetCubemapFilterMaterial(kCubeBlur);
    if (copy == nullptr || blur == nullptr)
        return -1;
    GfxDevice& device = GetGfxDevice();
    a.SetFilterMode(kTexFilterNearest);
    b.SetFilterMode(kTexFilterNearest);
    // A frame is ended below only if it was begun here, so the call works both inside and outside
    // a frame.
    const bool beganFrame = !device.IsInsideFrame();
    if (beganFrame)
        device.BeginFrame();
    bool result = false;
    {
        // The inner block ends the scope before EndFrame, so the device state is restored while
        // the frame is still open.
        CubeFilterScope scope(device);
        CubeFaceDrawer drawer{device};
        const bool reachedEnd = BlurMips(drawer, *blur, *copy, a, b, mode, faceMask, firstMip, lastMip);
        const int size = a.GetWidth();
        if (reachedEnd && remap)
        {
            RemapMips(drawer, *copy, a, b, faceMask, firstMip);
            // Bit 5 is the last face in drawing order, so when faces are spread over several calls
            // only one that includes it reports completion.
            result = (faceMask & 32u) != 0;
        }
        else if (&a != &b && size >= 2)
        {
            int lastCopied = -1;
            // Even mips were blurred into a directly, so only the odd ones are fetched from b.
            for (int i = 1; (size >> i) >= 1; i += 2)
            {
                if (i < firstMip || uint32_t(i) > uint32_t(lastMip))
                    continue;
                CopyMip(drawer, *copy, b, float(i), a, i, faceMask);
                lastCopied = i;
            }
            result = lastCopied >= 0 && (size >> lastCopied) == 1 && (faceMask & 32u) != 0;
        }
    }
    if (result)
        a.SetFilterMode(kTexFilterTrilinear);
    if (beganFrame)
        device.EndFrame();
    return result ? 1 : 0;
}

// Returns the stored ID without checking that the material still exists; 0 means none is kept or
// the index is out of range.
int32_t GetKeptCubemapFilterMaterialID(int index)
{
    return index >= 0 && index < kCubeFilterMaterialCount ? s_Materials[index] : 0;
}

void ClearCubemapFilterMaterials()
{
    for (int32_t& id : s_Materials)
    {
        // A material already gone from memory is not destroyed again; its ID is just reset.
        if (Object* existing = id != 0 ? Object::FindInstanceIDInMemory(id, false) : nullptr)
            Object::DestroyObject(existing);
        id = 0;
    }
}
