/*
 * Draws renderers flat into a texture through the META pass of their shaders, giving the albedo or
 * emission that global illumination takes as input. The synchronous calls render to a temporary
 * target, read it back into an Image, then copy or dilate and downsample it into the caller's
 * output; the asynchronous ones leave the target with the caller and request a GPU readback. Both
 * go through RenderToTemporaryTarget, which sets the device state, draws the items twice and
 * restores the state. Settings reach the shaders through the global property sheet and, for each
 * item, through the builtin parameters, so they must be written before the draws they govern.
 */
#include "Runtime/GI/AlbedoRenderer.h"

#include <cstring>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GI/DynamicPropertySheet.h"
#include "Runtime/GI/GIUtilities.h"
#include "Runtime/GI/TextureOperations.h"
#include "Runtime/GfxDevice/BuiltinShaderParamsNames.h"
#include "Runtime/GfxDevice/ColorSpace.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/ImageReference.h"
#include "Runtime/Graphics/AsyncGPUReadback.h"
#include "Runtime/Graphics/DrawUtil.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/SharedPropertySheet.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderLabShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"

namespace
{
    const char* const kAlbedoSource = "Runtime/GI/AlbedoRenderer";
    // Four 16-bit floats.
    constexpr GraphicsFormat kEmissionFormat = 48;
    constexpr uint32_t kHiddenMaterialFlags = 61;
    constexpr float kMaxOutputValue = 0.97f;

    // The global properties of the META pass.
    struct MetaProperties
    {
        // The names are turned into indexes once, when the single instance is built, so that
        // drawing works with plain integers.
        int32_t vertexControl = FastPropertyName("ludex_MetaVertexControl").index;
        int32_t fragmentControl = FastPropertyName("ludex_MetaFragmentControl").index;
        int32_t oneOverOutputBoost = FastPropertyName("ludex_OneOverOutputBoost").index;
        int32_t maxOutputValue = FastPropertyName("ludex_MaxOutputValue").index;
        int32_t useLinearSpace = FastPropertyName("ludex_UseLinearSpace").index;
        // A negative index stands for a builtin that wasn't found; DrawItem then skips that
        // parameter.
        int lightmapST = -1;
        int dynamicLightmapST = -1;
        MetaProperties()
        {
            FindBuiltinVector("ludex_LightmapST", &lightmapST);
            FindBuiltinVector("ludex_DynamicLightmapST", &dynamicLightmapST);
        }
    };
    const MetaProperties& GetMetaProperties()
    {
        // Built on the first call rather than at program start, so the names aren't looked up
        // during static initialisation. The language makes this first construction happen once
        // even with several threads.
        static const MetaProperties s_Properties;
        return s_Properties;
    }

    // The hidden material of the "Standard" shader (else of the error shader), made on first use and
    // made again when that shader was replaced.
    Material* StandardMaterial()
    {
        static PPtr<Material> s_Material;
        Shader* shader = ScriptMapper::FindShader("Standard");
        if (shader == nullptr)
            shader = Shader::GetDefault();
        // Null covers both the first call and a material that no longer resolves; either way a new
        // one is made below.
        Material* kept = s_Material;
        // Comparing shaders catches a "Standard" lookup that now gives another shader, such as
        // when the default shader was used earlier and the real one has since become available.
        if (kept != nullptr && kept->GetShader() == shader)
            return kept;
        if (kept != nullptr)
            Object::DestroyObject(kept);
        // With no shader at all the result is null, and null is what gets stored, so the next call
        // tries again.
        Material* material = shader != nullptr ? Material::CreateMaterial(shader, kHiddenMaterialFlags) : nullptr;
        s_Material = PPtr<Material>(material);
        return material;
    }

    // What to draw with when an entry has no usable META pass of its own. A null material means
    // there is nothing to fall back to, and a pass of -1 means the material was found but has no
    // META pass.
    struct Fallback
    {
        Material* material = nullptr;
        int pass = -1;
        int subShader = 0;
    };

    // Gives 0 when there is no compiled shader or it has no subshaders, so the result can be
    // stored without a further check.
    int ActiveSubShaderIndex(const Material& material)
    {
        Shader* shader = material.GetShader();
        const ShaderLabShader* compiled = shader != nullptr ? shader->GetShaderLabShader() : nullptr;
        return compiled != nullptr && compiled->GetSubShaderCount() > 0 ? compiled->firstUsableSubShader : 0;
    }

    // Tries the builtin default material, then the hidden one. If the default has no META pass,
    // the hidden material takes over together with its own pass index. When neither can serve, the
    // default stays with pass -1 and DrawEntry reports the entries that needed it.
    Fallback FindFallback()
    {
        Fallback fallback;
        fallback.material = GetBuiltinDefaultMaterial(0);
        if (fallback.material == nullptr)
            fallback.material = StandardMaterial();
        if (fallback.material == nullptr)
            return fallback;
        fallback.pass = GetMetaPassIndex(*fallback.material);
        if (fallback.pass < 0)
        {
            if (Material* standard = StandardMaterial())
            {
                fallback.material = standard;
                fallback.pass = GetMetaPassIndex(*standard);
            }
        }
        // Asked for last, because the material may have been swapped above and the index must
        // belong to the final one.
        fallback.subShader = ActiveSubShaderIndex(*fallback.material);
        return fallback;
    }

    // The entry's META pass in its own shader's active subshader, else the fallback's.
    void ResolveMetaPass(Material*& material, int& pass, int& subShader, const Fallback& fallback)
    {
        Shader* shader = material != nullptr ? material->GetShader() : nullptr;
        const ShaderLabShader* compiled = shader != nullptr ? shader->GetShaderLabShader() : nullptr;
        // Stays -1 for an empty slot, a missing shader, a shader without subshaders or one without
        // a META pass, and all of these lead to the fallback below.
        pass = -1;
        if (compiled != nullptr && compiled->GetSubShaderCount() > 0)
        {
            // The pass index is meaningful just within one subshader, so the two are taken from
            // the same compiled shader and handed on together.
            subShader = compiled->firstUsableSubShader;
            pass = GetSubShaderMetaPassIndex(compiled->GetActiveSubShader());
        }
        // Replaces all three values at once; mixing the entry's material with the fallback's pass
        // index would select an unrelated pass.
        if (pass < 0)
        {
            material = fallback.material;
            pass = fallback.pass;
            subShader = fallback.subShader;
        }
    }

    // Bit 0 of the material's flags allows realtime emission, bit 1 baked, and bit 2 blocks both.
    // With material flags 1, 1 & 5 = 1 passes the realtime test; with 5, 5 & 5 = 5 fails it. Flags
    // of 3 emit in either kind, as 3 & 5 = 1 and 3 & 6 = 2. The requested kind must be set in the
    // render flags as well.
    bool EmitsInPass(const Material& material, int32_t flags)
    {
        const uint32_t lightmapFlags = material.m_LightmapFlags;
        return ((flags & kAlbedoRenderRealtimeEmission) != 0 && (lightmapFlags & 5u) == 1u) ||
            ((flags & kAlbedoRenderBakedEmission) != 0 && (lightmapFlags & 6u) == 2u);
    }

    // One draw of an item. The material may be null, in which case the fallback is used, and
    // subMesh already includes the static batch's offset.
    struct ItemEntry
    {
        Material* material;
        int32_t subMesh;
    };

    // What a mesh renderer item draws.
    struct ItemGeometry
    {
        // The pointers in this struct are borrowed from the renderer and no reference is taken, so
        // it should not be kept beyond the drawing of its item.
        Matrix4x4f matrix;
        Mesh* mesh = nullptr;
        Mesh* additional = nullptr;
        const ShaderPropertySheet* custom = nullptr;
        const Object* object = nullptr;
    };

    // Appends to entries without clearing them, which is the caller's job. False means that the ID
    // gives no mesh renderer; true still allows a null mesh or no materials, so the caller checks
    // both.
    bool CollectMeshRenderer(int32_t instanceID, dynamic_array<ItemEntry>& entries, ItemGeometry& geometry)
    {
        MeshRenderer* renderer = GetMeshRendererFromInstanceID(instanceID);
        if (renderer == nullptr)
            return false;
        geometry.object = renderer;
        geometry.matrix = renderer->GetWorldMatrixForRendering();
        const StaticBatchInfo batch = renderer->GetStaticBatchInfo();
        // For a batch whose first sub-mesh is 4 and whose count is 2, three materials draw
        // sub-meshes 4, 5 and 5. A count of 0 turns the clamp off, so slot i then draws the first
        // sub-mesh plus i.
        for (int32_t i = 0; i < renderer->GetMaterialCount(); ++i)
        {
            // Slots past the static batch's sub-meshes draw its last one.
            const int32_t slot = batch.subMeshCount != 0 && i >= batch.subMeshCount ? batch.subMeshCount - 1 : i;
            const int32_t id = renderer->GetMaterial(i);
            // An ID of 0 or one that isn't a material gives null. The entry is added all the same,
            // so that part of the mesh still gets drawn with the fallback.
            Material* material = id != 0
                ? dynamic_ludex_cast<Material>(Object::IDToPointerThreadSafe(id, false))
                : nullptr;
            entries.push_back(ItemEntry{material, int32_t(batch.firstSubMesh) + slot});
        }
        geometry.mesh = renderer->GetCachedMesh();
        geometry.additional = renderer->GetCachedAdditionalStreams();
        SharedPropertySheet* custom = renderer->GetCustomProperties();
        geometry.custom = custom != nullptr ? &custom->sheet : nullptr;
        return true;
    }

    const char* NameOf(const Object* object)
    {
        return object != nullptr ? object->GetName() : "N/A";
    }

    // Chooses the pass, filters by emission, binds the material, then applies the renderer's own
    // data and draws. A failure skips just this entry, and the item's other sub-meshes still draw.
    void DrawEntry(const ItemEntry& entry, const ItemGeometry& geometry, const Fallback& fallback, int32_t flags,
        bool emissionPass)
    {
        Material* material = entry.material;
        int pass = -1, subShader = 0;
        ResolveMetaPass(material, pass, subShader, fallback);
        // Reached when the entry has no META pass and the fallback has none either.
        if (material == nullptr || pass < 0)
        {
            ConsolePrintf("GI: material '%s' does not have Meta pass, and could not find default material. Object "
                          "'%s' will not be affecting GI.\n",
                material != nullptr ? material->GetName() : "", NameOf(geometry.object));
            return;
        }
        // Tests the material after the fallback was applied, so a replaced entry is judged by the
        // fallback's emission flags and not by its own.
        if (emissionPass && !EmitsInPass(*material, flags))
            return;
        // Returns the vertex channels that the shader needs, which the mesh draw takes below, or
        // -1 when the pass couldn't be set up.
        const int channels = material->SetPassWithShader(pass, GetGlobalPassContext(), subShader);
        if (channels == -1)
        {
            ::LogFormattedWithMode(kLogModeError, kAlbedoSource, __LINE__,
                geometry.object != nullptr ? geometry.object->GetInstanceID() : 0,
                "GI: Setting up material '%s' failed. Does your shader have compilation errors? Object '%s' will not "
                "be affecting GI.",
                material->GetName(), NameOf(geometry.object));
            return;
        }
        GfxDevice& device = GetGfxDevice();
        // Follows the material setup, so that the renderer's overrides are applied on top of the
        // material's values.
        if (geometry.custom != nullptr)
            device.SetShaderPropertiesShared(*geometry.custom);
        device.SetWorldMatrix(geometry.matrix);
        // The mesh is dereferenced without a test here because DrawItem returns early when it is
        // null.
        DrawUtil::DrawMeshRaw(uint32_t(channels), *geometry.mesh, entry.subMesh, geometry.additional);
    }

    void DrawItem(const AlbedoRenderItem& item, int32_t flags, bool emissionPass, const Fallback& fallback,
        dynamic_array<ItemEntry>& entries)
    {
        // The array is scratch space shared by the items of one DrawItems call; leftovers would
        // draw the previous item's sub-meshes again.
        entries.clear();
        ItemGeometry geometry;
        // A terrain item would take its GI material and mesh from the terrain module, which this engine has not.
        if (!CollectMeshRenderer(item.instanceID, entries, geometry) || geometry.mesh == nullptr || entries.empty())
            return;
        const MetaProperties& ids = GetMetaProperties();
        ShaderPropertyContext context;
        // The same scale and offset goes into both the static and the dynamic parameter, so it
        // takes effect whichever UV set the vertex control selects.
        const Vector4f scaleOffset(item.lightmapScaleOffset[0], item.lightmapScaleOffset[1],
            item.lightmapScaleOffset[2], item.lightmapScaleOffset[3]);
        if (ids.lightmapST >= 0)
            context.builtins->SetVectorParam(ids.lightmapST, scaleOffset);
        if (ids.dynamicLightmapST >= 0)
            context.builtins->SetVectorParam(ids.dynamicLightmapST, scaleOffset);
        // Marks the parameters as changed after both writes and before the first draw, since the
        // values differ from item to item.
        context.builtins->SetDirty(true);
        for (const ItemEntry& entry : entries)
            DrawEntry(entry, geometry, fallback, flags, emissionPass);
    }

    // Writes to the global sheet, so the values stay in force beyond the current draw until they
    // are written again.
    void SetMetaControls(const Vector4f& vertex, const Vector4f& fragment)
    {
        ShaderPropertySheet& globals = GetGlobalPassContext().properties;
        const MetaProperties& ids = GetMetaProperties();
        globals.SetVector(ids.vertexControl, vertex);
        globals.SetVector(ids.fragmentControl, fragment);
    }

    // Without lightmap settings the boost is 1, whose reciprocal is also 1, so the output isn't
    // scaled.
    float AlbedoBoost()
    {
        LightmapSettings* settings = GetLightmapSettingsIfExists();
        return settings != nullptr ? settings->GetGISettings().m_AlbedoBoost : 1.0f;
    }

    // A texel of width x height (or half) bytes a texel, packed rows.
    void CopyRows(const ImageReference& image, uint8_t* output, size_t texelBytes)
    {
        // Source rows are fetched one at a time because an image may pad them, while the output is
        // packed. With width 3 and 4 bytes a texel, rows start at 0, 12 and 24. The output must
        // hold width * height * texelBytes.
        const size_t rowBytes = size_t(image.width) * texelBytes;
        for (int32_t y = 0; y < image.height; ++y)
            std::memcpy(output + size_t(y) * rowBytes, image.GetRow(y), rowBytes);
    }

    bool HasDevice()
    {
        if (IsNullGfxDevice() || GetGfxDevice().GetRenderer() == kGfxRendererNull)
        {
            ::LogFormattedWithMode(kLogModeError, kAlbedoSource, __LINE__, 0,
                "Error: Global Illumination requires a graphics device to render albedo.");
            return false;
        }
        return true;
    }

    // Renders, reads back and finishes in one call. False leaves output untouched. True means that
    // the readback worked, even if output is null and the finishing step therefore wrote nothing.
    bool RenderSynchronous(bool emissionPass, int32_t width, int32_t height,
        const dynamic_array<AlbedoRenderItem>& items, uint8_t* output, int32_t downsampleCount, int32_t dilateCount,
        int32_t flags, bool postProcess, const int32_t* const* chartMask)
    {
        // The image follows the pass, not the flags, so that its texels are the size the post-processing reads.
        Image image(width, height, emissionPass ? kTexFormatRGBAHalf : kTexFormatARGB32, kMemTempAlloc);
        // The swizzle is requested for albedo alone, whose image has its alpha byte first; the
        // half-float emission image is used as read.
        if (image.image == nullptr || !AlbedoRenderer::RenderAndRead(emissionPass, items, flags, image, !emissionPass))
            return false;
        if (emissionPass)
            AlbedoRenderer::FinishEmission(image, output, downsampleCount, dilateCount, postProcess, chartMask);
        else
            AlbedoRenderer::FinishAlbedo(image, output, downsampleCount, dilateCount, postProcess, chartMask);
        return true;
    }
}

bool AlbedoRenderer::RenderAlbedo(int32_t width, int32_t height, const dynamic_array<AlbedoRenderItem>& items,
    uint8_t* output, int32_t downsampleCount, int32_t dilateCount, int32_t flags, bool postProcess,
    const int32_t* const* chartMask)
{
    if (!HasDevice())
        return false;
    return RenderSynchronous(false, width, height, items, output, downsampleCount, dilateCount, flags, postProcess,
        chartMask);
}

bool AlbedoRenderer::RenderEmission(int32_t width, int32_t height, const dynamic_array<AlbedoRenderItem>& items,
    uint8_t* output, int32_t downsampleCount, int32_t dilateCount, int32_t flags, bool postProcess,
    const int32_t* const* chartMask)
{
    return RenderSynchronous(true, width, height, items, output, downsampleCount, dilateCount, flags, postProcess,
        chartMask);
}

// Takes no output or post-processing arguments: it ends once the readback is requested, and
// turning the pixels into final data is a separate step.
bool AlbedoRenderer::RenderAlbedoAsync(int32_t width, int32_t height, const dynamic_array<AlbedoRenderItem>& items,
    AlbedoReadbackTarget& target, int32_t flags)
{
    if (!HasDevice())
        return false;
    return RenderAndRequestReadback(false, width, height, items, flags, target);
}

bool AlbedoRenderer::RenderEmissionAsync(int32_t width, int32_t height, const dynamic_array<AlbedoRenderItem>& items,
    AlbedoReadbackTarget& target, int32_t flags)
{
    return RenderAndRequestReadback(true, width, height, items, flags, target);
}

// The two counts and the chart mask matter just with postProcess. Without it the image is copied
// at full size, so a 64 x 64 image needs 64 * 64 * 4 = 16384 bytes of output.
void AlbedoRenderer::FinishAlbedo(const ImageReference& image, uint8_t* output, int32_t downsampleCount,
    int32_t dilateCount, bool postProcess, const int32_t* const* chartMask)
{
    if (output == nullptr || image.image == nullptr)
        return;
    if (postProcess)
        TextureOperations::DilateAndDownsampleRGBA8(image, downsampleCount, dilateCount, output, chartMask);
    else
        CopyRows(image, output, 4);
}

// Same steps as for albedo, but a texel is four 16-bit floats, or 8 bytes, so an unprocessed 64 x
// 64 image needs 32768 bytes.
void AlbedoRenderer::FinishEmission(const ImageReference& image, uint8_t* output, int32_t downsampleCount,
    int32_t dilateCount, bool postProcess, const int32_t* const* chartMask)
{
    if (output == nullptr || image.image == nullptr)
        return;
    if (postProcess)
        TextureOperations::DilateAndDownsampleRGBAHalf(image, downsampleCount, dilateCount, output, chartMask);
    else
        CopyRows(image, output, 8);
}

// On success the returned buffer is still the active target. The caller has to give it back or
// keep it, deactivate it, and end the frame if outBeganFrame is true. On null no frame was begun
// and no device state was changed.
RenderTexture* AlbedoRenderer::RenderToTemporaryTarget(GfxDevice& device, bool emissionPass, int32_t width,
    int32_t height, const dynamic_array<AlbedoRenderItem>& items, int32_t flags, bool& outBeganFrame)
{
    outBeganFrame = false;
    // Emission uses a float format so that values above 1 survive, which 8-bit channels would
    // clip.
    const GraphicsFormat format = emissionPass ? kEmissionFormat : GetGraphicsCaps().GetDefaultFormat(0);
    const bool sRGB = !emissionPass && IsSRGBFormat(format);
    // A texel that no triangle touches keeps this colour: black in both passes, with alpha 0 for
    // albedo and 1 for emission.
    const ColorRGBAf clear = emissionPass ? ColorRGBAf(0, 0, 0, 1) : ColorRGBAf(0, 0, 0, 0);
    RenderTexture* target = GetRenderBufferManager().GetTempBuffer(width, height, 0, int(format), 0, 1);
    if (target == nullptr)
        return nullptr;
    // Nested use is possible: a frame that is already open is left alone, and the flag keeps the
    // caller from ending a frame it didn't begin.
    if (!device.IsInsideFrame())
    {
        device.BeginFrame();
        outBeganFrame = true;
    }
    // Read before it is overwritten, so the caller's setting can be put back at the end.
    const bool savedSRGB = device.GetSRGBWrite();
    device.SetSRGBWrite(sRGB);
    RenderTexture::SetActive(target, 0, -1, 0, 0);
    // Must follow the activation, or the clear would hit whichever target was bound before.
    device.Clear(kGfxClearAll, clear, 1.0f, 0);

    // Held as copies, not references, because the device's own matrices are overwritten below and
    // again by the draws.
    const Matrix4x4f world = device.GetWorldMatrix(), view = device.GetViewMatrix(),
                     projection = device.GetProjectionMatrix();
    const bool inverted = device.GetInvertProjectionMatrix();
    // Set ahead of the projection here, and restored in that order too, so a device that applies
    // the flag while taking the matrix uses the right one.
    device.SetInvertProjectionMatrix(false);
    Matrix4x4f ortho;
    // Maps the unit square onto the whole target, which suits lightmap coordinates from 0 to 1: in
    // a target 256 texels wide, x = 0.25 lands at column 64.
    ortho.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 1.0f);
    device.SetProjectionMatrix(ortho);
    device.SetViewMatrix(Matrix4x4f::identity);
    device.SetWorldMatrix(Matrix4x4f::identity);

    DrawItems(flags, items, emissionPass);
    // Again in wireframe, so that triangles thinner than a texel still cover their texels.
    const bool wireframe = device.GetWireframe();
    device.SetWireframe(true);
    DrawItems(flags, items, emissionPass);
    device.SetWireframe(wireframe);

    device.SetSRGBWrite(savedSRGB);
    device.SetInvertProjectionMatrix(inverted);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(view);
    // The world matrix needs restoring even though identity was set above, since DrawEntry
    // replaces it for each mesh it draws.
    device.SetWorldMatrix(world);
    return target;
}

// The image's size decides the size of the render target, and its format must fit the pass. The
// swizzle assumes 4 bytes a texel, so it may not be asked for with a half-float image.
bool AlbedoRenderer::RenderAndRead(bool emissionPass, const dynamic_array<AlbedoRenderItem>& items, int32_t flags,
    ImageReference& image, bool swizzle)
{
    GfxDevice& device = GetGfxDevice();
    bool beganFrame = false;
    RenderTexture* target = RenderToTemporaryTarget(device, emissionPass, image.width, image.height, items, flags,
        beganFrame);
    if (target == nullptr)
        return false;
    // Has to happen before the buffer is released, as a released buffer may be handed out again.
    // The result is kept instead of returned at once, so the cleanup below runs on failure too.
    const bool read = device.ReadbackImage(image, 0, 0, image.width, image.height, 0, 0);
    GetRenderBufferManager().ReleaseTempBuffer(target);
    if (beganFrame)
        device.EndFrame();
    if (swizzle)
    {
        // A, R, G, B bytes to R, G, B, A.
        for (int32_t y = 0; y < image.height; ++y)
        {
            uint8_t* row = image.GetRow(y);
            for (int32_t x = 0; x < image.width; ++x)
            {
                uint8_t* texel = row + size_t(x) * 4;
                // Saved first because the move overwrites byte 0. Bytes 255, 10, 20, 30 become 10,
                // 20, 30, 255.
                const uint8_t alpha = texel[0];
                // Source and destination overlap by two bytes, which memmove allows and memcpy
                // does not.
                std::memmove(texel, texel + 1, 3);
                texel[3] = alpha;
            }
        }
    }
    RenderTexture::SetActive(nullptr);
    return read;
}

// Leaves the temporary buffer in target.renderTexture, because the GPU copy may still be reading
// it after the return. The holder of target must release it. That also applies when the request
// was refused: the result is false but the pointer is set, so the pointer and not the result tells
// whether there is a buffer to give back.
bool AlbedoRenderer::RenderAndRequestReadback(bool emissionPass, int32_t width, int32_t height,
    const dynamic_array<AlbedoRenderItem>& items, int32_t flags, AlbedoReadbackTarget& target)
{
    GfxDevice& device = GetGfxDevice();
    bool beganFrame = false;
    target.renderTexture = RenderToTemporaryTarget(device, emissionPass, width, height, items, flags, beganFrame);
    if (target.renderTexture == nullptr)
        return false;
    // A target without a request object for this pass counts as an invalid request, yet the frame
    // is still ended and the target deactivated.
    AsyncReadbackRequest* request = emissionPass ? target.emission : target.albedo;
    const int32_t status = request != nullptr
        ? request->RequestTextureMip(target.renderTexture, 0)
        : int32_t(kAsyncReadbackInvalid);
    if (beganFrame)
        device.EndFrame();
    RenderTexture::SetActive(nullptr);
    return status != kAsyncReadbackInvalid;
}

// Writes the META settings to the global sheet, draws the items in order and clears the controls
// again. It runs twice for one image, so it must leave nothing behind that would change the second
// run.
void AlbedoRenderer::DrawItems(int32_t flags, const dynamic_array<AlbedoRenderItem>& items, bool emissionPass)
{
    // Resolved once and shared by all the items, rather than looked up for each sub-mesh.
    const Fallback fallback = FindFallback();
    // Nothing has been written to the globals yet, so there is nothing to reset; the target simply
    // keeps its clear colour.
    if (fallback.material == nullptr)
        return;
    ShaderPropertySheet& globals = GetGlobalPassContext().properties;
    const MetaProperties& ids = GetMetaProperties();
    const bool staticUVs = (flags & kAlbedoRenderStaticLightmapUVs) != 0;
    // Albedo is switched on in the albedo pass whatever the flags say, and in the emission pass
    // just on request. An emission pass with the realtime flag alone sends (0, 1, 0, 0), and an
    // albedo pass with no flags sends (1, 0, 0, 0).
    const float albedo = (flags & kAlbedoRenderAlbedo) != 0 || !emissionPass ? 1.0f : 0.0f;
    const float emission = (flags & (kAlbedoRenderRealtimeEmission | kAlbedoRenderBakedEmission)) != 0 ? 1.0f : 0.0f;
    // The first vertex component selects the static lightmap UVs and the second the dynamic ones;
    // exactly one of them is 1 while drawing.
    SetMetaControls(staticUVs ? Vector4f(1, 0, 0, 0) : Vector4f(0, 1, 0, 0), Vector4f(albedo, emission, 0, 0));
    // Passed as a reciprocal, so a boost of 2 reaches the shader as 0.5.
    globals.SetFloat(ids.oneOverOutputBoost, 1.0f / AlbedoBoost());
    globals.SetFloat(ids.maxOutputValue, kMaxOutputValue);
    globals.SetFloat(ids.useLinearSpace, GetActiveColorSpace() == kColorSpaceLinear ? 1.0f : 0.0f);
    // One array serves all the items, so its storage can be reused instead of being allocated for
    // each.
    dynamic_array<ItemEntry> entries(kMemTempAlloc);
    for (const AlbedoRenderItem& item : items)
        DrawItem(item, flags, emissionPass, fallback, entries);
    // The sheet outlives this call, so controls left on would still be seen by whatever is drawn
    // next with these properties.
    SetMetaControls(Vector4f(0, 0, 0, 0), Vector4f(0, 0, 0, 0));
}
