/*
 * Supplies the pieces deferred lighting is put together from: a list of lights with their shadow
 * jobs, stencil bits that let a light skip layers, light volumes to mark and draw, and the
 * surfaces and materials behind them. DeferredLightList::Build may start shadow work that Release
 * later waits for, so the two come in pairs. GetLayersExcludedByLights yields the kind of mask
 * BuildLayerStencilTable takes, and GetLayerStencilBits reads that table for one light. Meshes and
 * the fallback cookie are kept in file-level variables as instance IDs and resolved on use. The
 * mesh lookup must be set before LoadLightShapeMeshes can fill the shapes.
 */
#include "Runtime/Camera/RenderLoops/DeferredUtils.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Camera/RenderLoops/RenderLoopPrivate.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Shadows.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceStates.h"
#include "Runtime/Graphics/DrawUtil.h"
#include "Runtime/Graphics/GeneratedTextures.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderLabShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"

namespace
{
    // The position in this array is also the index into s_LightShapes and the shape number
    // GetLightShapeMesh takes, so the order must stay in step with the kLightShape constants.
    const char* const kDeferredLightShapeNames[3] = {"icosahedron.fbx", "icosphere.fbx", "pyramid.fbx"};
    int32_t s_LightShapes[3] = {};
    int32_t s_KeptSpotCookie = 0;
    BuiltinMeshLookup s_BuiltinMeshLookup = nullptr;

    // Turns a kept ID back into a pointer; null for ID 0, for an object no longer in memory and
    // for one of another type.
    template<class T>
    T* LoadedObject(int32_t instanceID)
    {
        if (instanceID == 0)
            return nullptr;
        Object* object = Object::FindInstanceIDInMemory(instanceID, false);
        return object != nullptr && object->Is<T>() ? static_cast<T*>(object) : nullptr;
    }

    // Front and back faces get the same rules because the volume is drawn with culling off and
    // both must take part in the count.
    GfxStencilState MarkStencilBothFaces(uint8_t readMask, uint8_t writeMask, uint8_t func, uint8_t pass, uint8_t fail,
        uint8_t depthFail)
    {
        GfxStencilState state{};
        state.stencilEnable = 1;
        state.readMask = readMask;
        state.writeMask = writeMask;
        state.stencilFuncFront = state.stencilFuncBack = func;
        state.stencilPassOpFront = state.stencilPassOpBack = pass;
        state.stencilFailOpFront = state.stencilFailOpBack = fail;
        state.stencilZFailOpFront = state.stencilZFailOpBack = depthFail;
        return state;
    }

    constexpr uint8_t kMarkStencilKeep = 0;
    constexpr uint8_t kMarkStencilInvert = 5;
}

// Overwrites `list` without releasing it, so a list that was built before must go through Release
// first. The main light goes to list.mainLight and stays out of the entries.
void DeferredLightList::Build(DeferredLightList& list, const ActiveLights& lights, CullResults& cull,
    PersistentShadowMaps* maps, const MinMaxAABB& receiverBounds)
{
    list = DeferredLightList();
    const ActiveLight* main = lights.hasMainLight && !lights.lights.empty() ? &lights.lights[0] : nullptr;
    // Only the front of the light array is visited, as many lights as the three counts add up to.
    // Counts of 1, 2 and 3 with ten lights give 6 candidates; with four lights the size caps it at
    // 4.
    const size_t candidates = std::min<size_t>(lights.lights.size(),
        size_t(lights.counts[kDirectionalLightCount] + lights.counts[kOnscreenSpotLightCount] +
            lights.counts[kOnscreenPointLightCount]));
    if (candidates > 0)
    {
        // Sized for the worst case, where no candidate is skipped. The memory is raw, so the
        // entries are constructed before SetupLight assigns to them.
        list.entries = static_cast<DeferredLightEntry*>(
            LUDEX_MALLOC(kMemTempJobAlloc, candidates * sizeof(DeferredLightEntry)));
        for (size_t i = 0; i < candidates; ++i)
            new (&list.entries[i]) DeferredLightEntry();
    }
    for (size_t i = 0; i < candidates; ++i)
    {
        const ActiveLight& light = lights.lights[i];
        if (!light.onScreen || &light == main || light.light == nullptr)
            continue;
        // The count moves on only for a light that is kept, so the entries have no gaps.
        SetupLight(list.entries[list.count++], light, cull, maps, receiverBounds);
    }
    // Unlike the entries, the main light is set up without an onScreen test.
    if (main != nullptr && main->light != nullptr)
        SetupLight(list.mainLight, *main, cull, maps, receiverBounds);
}

void DeferredLightList::SetupLight(DeferredLightEntry& entry, const ActiveLight& light, CullResults& cull,
    PersistentShadowMaps* maps, const MinMaxAABB& receiverBounds)
{
    entry = DeferredLightEntry();
    // Points into the ActiveLights array, which must therefore outlive the list and not reallocate
    // meanwhile.
    entry.light = &light;
    entry.persistentShadowMap = maps != nullptr ? PersistentShadowMaps::Find(*maps, light.light->instanceID) : nullptr;
    const QualitySettings* quality = GetQualitySettingsPtr();
    // A persistent shadow map takes precedence: a job is prepared only without one, and then only
    // if the light has a shadow record and the quality level has shadows on.
    if (entry.persistentShadowMap == nullptr && light.shadowRecordIndex != -1 && quality != nullptr &&
        quality->GetCurrent().shadows != 0)
        entry.shadowJob = PrepareShadowMap(cull, light, receiverBounds);
}

// Clears what it frees, so a second call on the same list finds nothing left to do.
void DeferredLightList::Release(DeferredLightList& list)
{
    auto finish = [](DeferredLightEntry& entry) {
        if (entry.shadowJob == nullptr)
            return;
        // The job may still be running; its reference is dropped only after the fence is done.
        SyncFence(entry.shadowJob->fence);
        entry.shadowJob->Release();
        entry.shadowJob = nullptr;
    };
    for (uint32_t i = 0; i < list.count; ++i)
        finish(list.entries[i]);
    finish(list.mainLight);
    if (list.entries != nullptr)
        LUDEX_FREE(kMemTempJobAlloc, list.entries);
    list.entries = nullptr;
    list.count = 0;
}

// Gives the first four layers in the mask, lowest first, the stencil bits 3 down to 0; the rest
// keep -1. Mask 0x106 (layers 1, 2 and 8) gives bits 3, 2 and 1, with a count of 3.
void BuildLayerStencilTable(LayerStencilTable& table, uint32_t mask)
{
    table.mask = mask;
    table.count = 0;
    for (int32_t& bit : table.bits)
        bit = -1;
    for (int layer = 0; layer < 32 && table.count < 4; ++layer)
        if ((mask & (1u << layer)) != 0)
            table.bits[layer] = 3 - table.count++;
}

// Returns the layers that at least one light leaves out. Masks 0xFFFFFFFF and 0xFFFFFFFE give 1,
// so layer 0 needs a stencil bit. A light with mask 0 is passed over, as it would otherwise mark
// all 32 layers as excluded; without lights the result is 0.
uint32_t GetLayersExcludedByLights(const ActiveLights& lights)
{
    uint32_t lit = ~0u;
    for (const ActiveLight& light : lights.lights)
        if (light.cullingMask != 0)
            lit &= light.cullingMask;
    return ~lit;
}

// Collects the bits of the layers this light leaves out. With the table for mask 0x106, a light
// mask of 0xFFFFFFFD excludes layer 1, which has bit 3, so the result is 8. An excluded layer that
// got no bit in the table adds nothing.
int32_t GetLayerStencilBits(uint32_t lightCullingMask, const LayerStencilTable& table)
{
    if (lightCullingMask == ~0u)
        return 0;
    int32_t bits = 0;
    for (int layer = 0; layer < 32; ++layer)
        if ((lightCullingMask & (1u << layer)) == 0 && table.bits[layer] >= 0)
            bits |= 1 << table.bits[layer];
    return bits;
}

void SetBuiltinMeshLookup(BuiltinMeshLookup lookup)
{
    s_BuiltinMeshLookup = lookup;
}

Mesh* LookupBuiltinMesh(const char* name)
{
    return s_BuiltinMeshLookup != nullptr ? s_BuiltinMeshLookup(name) : nullptr;
}

void LoadLightShapeMeshes()
{
    for (int i = 0; i < 3; ++i)
    {
        // A mesh still in memory is kept. A failed lookup stores 0, so the next call tries that
        // shape again.
        if (LoadedObject<Mesh>(s_LightShapes[i]) != nullptr || s_BuiltinMeshLookup == nullptr)
            continue;
        Mesh* mesh = s_BuiltinMeshLookup(kDeferredLightShapeNames[i]);
        s_LightShapes[i] = mesh != nullptr ? mesh->GetInstanceID() : 0;
    }
}

Mesh* GetLightShapeMesh(int32_t shape)
{
    return shape >= 0 && shape < 3 ? LoadedObject<Mesh>(s_LightShapes[shape]) : nullptr;
}

void SetLightCookie(const SharedLightData& light, Material& material)
{
    if (light.hasCookie && light.cookieBinding.texture.textureID != 0)
    {
        material.SetTextureFromBinding(PropertyIdFromName("_LightTexture0"), light.cookieBinding.texture);
        return;
    }
    // The settings' default spot cookie is fetched once and kept by handle; one that has gone (or
    // none yet) is fetched again rather than drawn from a stale pointer.
    Texture* cookie = LoadedObject<Texture>(s_KeptSpotCookie);
    if (cookie == nullptr)
    {
        const RenderSettings* settings = GetRenderSettingsPtr();
        cookie = settings != nullptr ? settings->GetSpotCookie() : nullptr;
        s_KeptSpotCookie = cookie != nullptr ? cookie->GetInstanceID() : 0;
    }
    // The white texture is not remembered, so the settings are asked again next time.
    if (cookie == nullptr)
        cookie = GetWhiteTexture();
    material.SetTexture(PropertyIdFromName("_LightTexture0"), cookie);
}

// Sets up the state for marking a volume but draws nothing: the caller draws the geometry with the
// returned channels. Without a material it returns 0 before touching device state.
uint32_t MarkLightVolumeStencil(GfxDevice& device, ShaderKeywordSet& keywords, int32_t excludedBits,
    int32_t baseReference)
{
    Material* material = Material::GetStencilWriteMaterial();
    if (material == nullptr)
        return 0;
    ShaderPassContext& pass = GetGlobalPassContext();
    // The context is global, so the caller's keywords are swapped in just for applying the pass
    // and then put back.
    const ShaderKeywordSet saved = pass.keywords;
    pass.keywords = keywords;
    const int channels = ApplyActiveMaterialPass(*material, 0, pass);
    pass.keywords = saved;
    GfxBlendState blend{};
    for (GfxRenderTargetBlendState& target : blend.renderTarget)
        target = {15, kBlendOne, kBlendZero, kBlendOne, kBlendZero, kBlendOpAdd, kBlendOpAdd};
    // Marking must leave the colour in target 0 alone. RestoreDefaultBlendState brings its write
    // mask back for later drawing.
    blend.renderTarget[0].writeMask = 0;
    blend.separateMRTBlend = 1;
    device.SetBlendState(device.CreateBlendState(blend));
    GfxRasterState raster{};
    raster.cullMode = kCullOff;
    raster.depthClip = 1;
    device.SetRasterState(device.CreateRasterState(raster));
    GfxDepthState depth{};
    depth.depthWrite = 0;
    depth.depthFunc = kFuncLEqual;
    device.SetDepthState(device.CreateDepthState(depth));
    // Faces that fail the depth test flip bit 0x10, which the G-buffer's write mask 0xCF leaves
    // free. For a surface inside the volume only the back face fails, so 0xC0 becomes 0xD0. In
    // front of the volume both faces fail and the flips cancel; behind it both pass and nothing
    // changes. With excluded bits, pixels whose whole stencil value equals the reference are
    // skipped.
    const GfxStencilState stencil = MarkStencilBothFaces(0xFF, 0x10, excludedBits != 0 ? kFuncNotEqual : kFuncAlways,
        kMarkStencilKeep, kMarkStencilKeep, kMarkStencilInvert);
    SetRenderLoopStencilState(device, device.CreateStencilState(stencil), excludedBits | baseReference);
    // A failed pass reports a negative number, which would turn into a huge channel mask if cast
    // directly.
    return channels < 0 ? 0u : uint32_t(channels);
}

void RestoreDefaultBlendState(GfxDevice& device)
{
    GfxBlendState blend{};
    for (GfxRenderTargetBlendState& target : blend.renderTarget)
        target = {15, kBlendOne, kBlendZero, kBlendOne, kBlendZero, kBlendOpAdd, kBlendOpAdd};
    device.SetBlendState(device.CreateBlendState(blend));
}

namespace
{
    // The camera-space point (z forward) at `depth` through a viewport point of the projection.
    Vector3f FrustumPointAtDepth(const Matrix4x4f& projection, float x, float y, float depth)
    {
        // Unprojects a point on the near plane and stretches it along its ray to the wanted depth.
        // The divide by w is left out because it cancels in the ratio. The projection looks down
        // negative z, hence the sign flip: (0.1, 0, -0.5) at depth 5 has scale 10 and gives (1, 0,
        // 5).
        Matrix4x4f inverse;
        InvertMatrix4x4Full(projection, inverse);
        const Vector4f p = inverse.MultiplyVector4(Vector4f(2.0f * x - 1.0f, 2.0f * y - 1.0f, -1.0f, 1.0f));
        // Written as a negated comparison so that NaN also lands here, not just a z near zero.
        if (!(std::fabs(p.z) > 0.0000001f))
            return Vector3f(0.0f, 0.0f, depth);
        const float scale = depth / -p.z;
        return Vector3f(p.x * scale, p.y * scale, depth);
    }

    // The quad's corners: each vertex the corner, its normal the corner's camera-space point.
    template<typename CornerPoint>
    void DrawQuadWithCornerRays(GfxDevice& device, uint32_t channels, const float rect[4], CornerPoint point)
    {
        const float x = rect[0], y = rect[1], w = rect[2], h = rect[3];
        const float corners[4][2] = {{x, y}, {x, y + h}, {x + w, y + h}, {x + w, y}};
        device.ImmediateBegin(kPrimitiveQuads, channels);
        for (const auto& corner : corners)
        {
            const Vector3f ray = point(corner[0], corner[1]);
            device.ImmediateNormal(ray.x, ray.y, ray.z);
            device.ImmediateVertex(corner[0], corner[1], 0.0f);
        }
        device.ImmediateEnd();
    }
}

// Without single-pass stereo the matrices stay as the caller set them. The stereo path installs
// its own and puts the view and projection back, but leaves the world matrix at identity.
void DrawFullScreenQuadAtDepth(GfxDevice& device, Camera& camera, uint32_t channels, const float rect[4], float depth,
    const float* rightEyeRect)
{
    if (device.GetSinglePassStereo() == 0)
    {
        DrawQuadWithCornerRays(device, channels, rect, [&camera, depth](float x, float y) {
            return camera.ViewportToCameraPoint(Vector3f(x, y, depth));
        });
        return;
    }
    // Each eye alone, over 0..1 of its own viewport, its rays from its own frustum.
    const int activeEye = device.GetStereoActiveEye();
    Matrix4x4f ortho;
    ortho.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
    device.SetWorldMatrix(Matrix4x4f::identity);
    for (int eye = 0; eye < 2; ++eye)
    {
        // The active eye is a bit mask: 3 draws both eyes in turn, 1 only eye 0.
        if ((activeEye & (1 << eye)) == 0)
            continue;
        const StereoscopicEye which = StereoscopicEye(eye);
        Matrix4x4f projection, view;
        device.GetStereoMatrix(which, kStereoMatrixProjection, projection);
        device.GetStereoMatrix(which, kStereoMatrixView, view);
        device.SetStereoActiveEye(1 << eye);
        device.SetStereoMatrix(which, kStereoMatrixProjection, ortho);
        device.SetStereoMatrix(which, kStereoMatrixView, Matrix4x4f::identity);
        // The rays need the eye's real frustum, while the device now holds the orthographic matrix
        // that places the quad.
        const Matrix4x4f& eyeProjection = camera.GetStereoProjectionMatrix(eye);
        DrawQuadWithCornerRays(device, channels, eye == 1 && rightEyeRect != nullptr ? rightEyeRect : rect,
            [&eyeProjection, depth](float x, float y) { return FrustumPointAtDepth(eyeProjection, x, y, depth); });
        device.SetStereoMatrix(which, kStereoMatrixProjection, projection);
        device.SetStereoMatrix(which, kStereoMatrixView, view);
    }
    device.SetStereoActiveEye(activeEye);
}

void DrawLightGeometry(GfxDevice& device, Camera& camera, const ActiveLight& light, const Vector3f& lightPosition,
    const Matrix4x4f& lightLocalToWorld, bool asQuad, uint32_t channels)
{
    const SharedLightData& data = *light.light;
    if (asQuad || data.m_Type == kLightDirectional)
    {
        const LightScreenRect& r = light.screenRects[0];
        const LightScreenRect& right = light.screenRects[1];
        const float rect[4] = {r.x, r.y, r.width, r.height};
        const float rightRect[4] = {right.x, right.y, right.width, right.height};
        // The depth only sets the length of the corner rays, since the quad's vertices stay at z
        // 0. A near plane of 0.3 gives rays that end at depth 0.3003.
        DrawFullScreenQuadAtDepth(device, camera, channels, rect, camera.GetNearClipPlane() * 1.001f, rightRect);
        return;
    }
    Matrix4x4f matrix;
    Mesh* mesh = nullptr;
    if (data.m_Type == kLightSpot)
    {
        mesh = GetLightShapeMesh(kLightShapePyramid);
        // The width at full range: range 10 with cotangent 2 scales the pyramid by 5, 5 and 10.
        // The cotangent must not be zero.
        const float s = data.m_Range / data.spotCotangent;
        Matrix4x4f scale;
        scale.SetScale(Vector3f(s, s, data.m_Range));
        MultiplyMatrices4x4(lightLocalToWorld, scale, matrix);
    }
    else
    {
        // The first screen rectangle decides the mesh, for both eyes in stereo too. A height of
        // 0.3 takes the icosphere, exactly 0.25 the icosahedron.
        mesh = GetLightShapeMesh(light.screenRects[0].height > 0.25f ? kLightShapeIcosphere : kLightShapeIcosahedron);
        matrix.SetTranslate(lightPosition);
        Matrix4x4f scale;
        scale.SetScale(Vector3f(data.m_Range, data.m_Range, data.m_Range));
        // Copied because `matrix` is also the output of the multiplication. The scale is applied
        // before the translation, so the light's position is not scaled.
        Matrix4x4f translated = matrix;
        MultiplyMatrices4x4(translated, scale, matrix);
    }
    if (mesh != nullptr)
        DrawUtil::DrawMesh(channels, *mesh, matrix, -1);
}

// Returns -1 when there is no compiled shader or it has no subshaders, otherwise what setting the
// pass returns, which callers use as vertex channels.
int ApplyActiveMaterialPass(Material& material, int passIndex, ShaderPassContext& pass)
{
    Shader* shader = material.GetShader();
    const ShaderLabShader* compiled = shader != nullptr ? shader->GetShaderLabShader() : nullptr;
    if (compiled == nullptr || compiled->GetSubShaderCount() == 0)
        return -1;
    return material.SetPassWithShader(passIndex, pass, compiled->firstUsableSubShader);
}

Material* GetBuiltinShaderMaterial(int builtinShader, int minimumPasses)
{
    GraphicsSettings* settings = GetGraphicsSettingsPtr();
    if (settings == nullptr || builtinShader < 0 || builtinShader >= kBuiltinShaderTypeCount)
        return nullptr;
    // A shader short of the passes is reported before any material is made or re-pointed at it.
    Material* material = settings->GetBuiltinMaterial(builtinShader, minimumPasses);
    return material != nullptr && material->GetPassCount() >= minimumPasses ? material : nullptr;
}

RenderSurfaceBase* CameraColorSurface(RenderTexture* cameraTarget)
{
    return cameraTarget != nullptr
        ? cameraTarget->GetColorSurface()
        : GetGfxDevice().GetBackBufferColorSurface().object;
}

RenderSurfaceBase* SharedDepthSurface(RenderTexture* cameraTarget, RenderSurfaceBase* explicitDepth)
{
    if (explicitDepth != nullptr)
        return explicitDepth;
    return cameraTarget != nullptr
        ? cameraTarget->GetDepthSurface()
        : GetGfxDevice().GetBackBufferDepthSurface().object;
}

// The target's own format counts only when its depth buffer is the one in use. An explicit depth
// buffer, the back buffer or a target without a depth format gives 2.
int SharedDepthFormat(RenderTexture* cameraTarget, RenderSurfaceBase* explicitDepth)
{
    if (explicitDepth == nullptr && cameraTarget != nullptr && cameraTarget->GetDepthFormat() != 0)
        return cameraTarget->GetDepthFormat();
    return 2;
}

// Null tells SharedDepthSurface and SharedDepthFormat that nothing overrides the target's depth.
RenderSurfaceBase* ExplicitDepthBuffer(Camera& camera)
{
    return camera.GetUseTargetBuffers() ? camera.GetTargetDepthBuffer() : nullptr;
}

DeferredMarkerScope::DeferredMarkerScope(ProfilerMarker& marker, GfxDevice& device) : m_Marker(marker), m_Device(device)
{
    m_Marker.Begin();
    m_Device.BeginProfileEvent(&m_Marker);
}

// Ends in the reverse order of the constructor, so the device event stays nested inside the
// marker.
DeferredMarkerScope::~DeferredMarkerScope()
{
    m_Device.EndProfileEvent(&m_Marker);
    m_Marker.End();
}

// `kept` is the caller's storage for the material's ID. The name matters only when a material is
// made and is not compared on reuse, so different shaders need separate variables.
Material* KeptHiddenShaderMaterial(int32_t& kept, const char* shaderName)
{
    constexpr uint32_t kHiddenUnsavedFlags = 61;
    if (kept != 0)
    {
        Object* existing = Object::FindInstanceIDInMemory(kept, false);
        // Kept while its shader lives.
        if (existing != nullptr && existing->Is<Material>() && static_cast<Material*>(existing)->GetShader())
            return static_cast<Material*>(existing);
        // The material lost its shader, so it is destroyed before its ID is dropped; otherwise
        // nothing here could find it again.
        if (existing != nullptr)
            Object::DestroyObject(existing);
        // Cleared before the shader lookup, so after a failure the next call starts afresh.
        kept = 0;
    }
    Shader* shader = ScriptMapper::FindShader(shaderName);
    if (shader == nullptr)
        return nullptr;
    Material* material = Material::CreateMaterial(shader, kHiddenUnsavedFlags);
    if (material != nullptr)
        kept = material->GetInstanceID();
    return material;
}
