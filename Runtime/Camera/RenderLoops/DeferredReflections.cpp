/*
 * Builds the reflections of a deferred camera in a target of their own, then blends that target
 * into the lighting target. RenderDeferredReflections first lays the default reflection over the
 * G-buffer pixels, then draws the enabled probes over it in sorted order, each as a full-screen
 * quad or as a box, depending on how it meets the near and far planes. RenderReflectionsToEmissive
 * must run afterwards with the target the first step handed out. Both steps use one material and
 * rewrite its blend factors, so the factors have to be set before each kind of draw. The cube, box
 * and position of the current reflection travel through the device's built-in shader values, which
 * each probe overwrites.
 */
#include "Runtime/Camera/RenderLoops/DeferredReflections.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/ReflectionProbe.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Camera/RenderLoops/DeferredDepthPasses.h"
#include "Runtime/Camera/RenderLoops/DeferredRenderLoop.h"
#include "Runtime/Camera/RenderLoops/DeferredUtils.h"
#include "Runtime/Camera/RenderLoops/DrawBatcher.h"
#include "Runtime/Camera/RenderLoops/RenderLoopPrivate.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceStates.h"
#include "Runtime/Graphics/DrawUtil.h"
#include "Runtime/Graphics/GeneratedTextures.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/TextureSettings.h"
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Transform/Transform.h"

namespace
{
    // Indices of built-in vector parameters. Of the second cube's position only w carries a value
    // here: the blend distance.
    enum ReflectionBuiltin
    {
        kVecSpecCube0HDR = 100,
        kVecSpecCube0BoxMax = 101,
        kVecSpecCube0BoxMin = 102,
        kVecSpecCube0ProbePosition = 103,
        kVecSpecCube1ProbePosition = 107,
    };
    constexpr uint8_t kReflectionStencilKeep = 0;
    constexpr uint8_t kReflectionStencilZero = 1;

    ProfilerMarker s_ReflectionsMarker(0, "RenderDeferred.Reflections", 8);
    ProfilerMarker s_DefaultReflectionMarker(0, "RenderDeferred.DefaultReflection", 8);
    ProfilerMarker s_ProbeQuadMarker(0, "RenderDeferred.ReflProbeQuad", 8);
    ProfilerMarker s_ToEmissiveMarker(0, "RenderDeferred.ReflectionsToEmissive", 8);

    // An instance ID instead of a pointer, so a mesh that has since been destroyed is noticed at
    // the next lookup. 0 means none is cached.
    int32_t s_BoxMesh = 0;

    // Resolves the cached ID and falls back to the built-in lookup when the object is gone or is
    // not a mesh. A failed lookup stores 0, so the next call tries again; the result can be null
    // and callers have to check it.
    Mesh* BoxMesh()
    {
        Object* existing = s_BoxMesh != 0 ? Object::FindInstanceIDInMemory(s_BoxMesh, false) : nullptr;
        if (existing != nullptr && existing->Is<Mesh>())
            return static_cast<Mesh*>(existing);
        Mesh* mesh = LookupBuiltinMesh("Cube.fbx");
        s_BoxMesh = mesh != nullptr ? mesh->GetInstanceID() : 0;
        return mesh;
    }

    void SetCube(BuiltinShaderParamValues& builtins, TextureID texture)
    {
        // The record is written in place, so the values have to be flagged dirty by hand
        // afterwards.
        BuiltinTextureRecord& record = builtins.GetWritableTextureParam(kBuiltinTexSpecCube0);
        record.words[0] = uint64_t(uint32_t(texture));
        record.words[1] = kTexDimCUBE;
        builtins.SetDirty(true);
    }

    // Reads the G-buffer pixels only (bit 7); with marking also only those inside the volume (bit 4),
    // whose mark is cleared as they are drawn.
    const DeviceStencilState* GBufferStencil(GfxDevice& device, bool marked)
    {
        GfxStencilState desc = {};
        desc.stencilEnable = 1;
        desc.readMask = marked ? kDeferredStencilNonBackground | kDeferredStencilVolume : kDeferredStencilNonBackground;
        // Limits writes to the volume bit, so that zeroing a mark leaves the other stencil bits
        // alone. Unmarked draws keep the stencil through their operations, which makes their full
        // write mask harmless.
        desc.writeMask = marked ? kDeferredStencilVolume : 0xFF;
        desc.stencilFuncFront = desc.stencilFuncBack = kFuncEqual;
        const uint8_t op = marked ? kReflectionStencilZero : kReflectionStencilKeep;
        desc.stencilPassOpFront = desc.stencilPassOpBack = op;
        // Fail and depth-fail use the same operation as pass: a mark is cleared wherever the box
        // is rasterized, even if the pixel is rejected, and does not leak into the next probe's
        // test.
        desc.stencilFailOpFront = desc.stencilFailOpBack = op;
        desc.stencilZFailOpFront = desc.stencilZFailOpBack = op;
        return device.CreateStencilState(desc);
    }

    // Device states made once per reflections pass and shared by its draws.
    struct ReflectionStates
    {
        const DeviceRasterState* cullFront;
        const DeviceDepthState* greater;
        const DeviceDepthState* always;
        const DeviceStencilState* stencilOff;
    };

    ReflectionStates CreateReflectionStates(GfxDevice& device)
    {
        GfxRasterState raster = {};
        raster.cullMode = kCullFront;
        raster.depthClip = 1;
        GfxDepthState greater = {};
        greater.depthFunc = kFuncGreater;
        GfxDepthState always = {};
        always.depthFunc = kFuncAlways;
        GfxStencilState off = {};
        off.readMask = off.writeMask = 0xFF;
        off.stencilFuncFront = off.stencilFuncBack = kFuncAlways;
        return ReflectionStates{device.CreateRasterState(raster), device.CreateDepthState(greater),
            device.CreateDepthState(always), device.CreateStencilState(off)};
    }

    // Fills the G-buffer pixels with the default cube, whose parameters the caller has already
    // set. The view and projection replaced for the quad come back when the scope object ends.
    void DrawDefaultReflection(GfxDevice& device, Camera& camera, Material& material, const ReflectionStates& states,
        float quadDepth, ShaderPassContext& pass)
    {
        DeferredMarkerScope marker(s_DefaultReflectionMarker, device);
        DeviceViewProjMatricesState matrices(device);
        LoadFullScreenOrthoMatrix(device, -1.0f, camera.GetFarClipPlane());
        const int channels = ApplyActiveMaterialPass(material, 0, pass);
        // Set after the material's pass is applied, so that these are the states in force at the
        // draw. Depth is ignored; the stencil alone picks the pixels.
        device.SetDepthState(states.always);
        SetRenderLoopStencilState(device, GBufferStencil(device, false), kDeferredStencilNonBackground);
        const float rect[4] = {0, 0, 1, 1};
        if (channels >= 0)
            DrawFullScreenQuadAtDepth(device, camera, uint32_t(channels), rect, quadDepth);
    }

    // Where a probe's box lies between the near and far planes, which decides how DrawProbe draws
    // it.
    struct ProbeSpan
    {
        Matrix4x4f matrix;
        bool spansView;
        bool crosses;
        bool reachesNear;
    };

    // Treats the box as a sphere around its centre and compares the sphere's extent along the view
    // axis with the planes. Half extents (1, 1, 0) with blend distance 1 grow to (2, 2, 1), radius
    // 3. At depth 10 it covers 7 to 13 and, with planes at 0.3 and 1000, touches neither. At depth
    // 2 it covers -1 to 5 and reaches the near plane; with the far plane at 4 it would span the
    // whole view. The sphere encloses the box, so a box may count as crossing a plane it only
    // comes close to.
    ProbeSpan MeasureProbe(const ReflectionProbe& probe, const Vector3f& viewAxis, const Vector3f& cameraPosition,
        float quadDepth, float farPlane)
    {
        const float blend = probe.GetBlendDistance();
        const Vector3f center = probe.GetBoxCenter();
        const Vector3f extents = probe.GetHalfExtents();
        const Vector3f grown = extents + Vector3f(blend, blend, blend);
        ProbeSpan span;
        // Half extents are doubled to the full size for a cube one unit wide. The box is aligned
        // to the world axes, hence no rotation.
        span.matrix.SetTRS(center, Quaternionf::identity, grown * 2.0f);
        const float radius = Magnitude(grown);
        const float depth = Dot(center - cameraPosition, viewAxis);
        // The small margin makes a box count as reaching the far plane slightly early: with a far
        // plane of 1000, from 999 on.
        const bool farReached = farPlane * 0.999f <= depth + radius;
        span.reachesNear = quadDepth >= depth - radius;
        span.spansView = farReached && span.reachesNear;
        span.crosses = farReached || span.reachesNear;
        return span;
    }

    void SetProbeBuiltins(BuiltinShaderParamValues& builtins, const ReflectionProbe& probe)
    {
        const Vector3f center = probe.GetBoxCenter();
        const Vector3f extents = probe.GetHalfExtents();
        bool usedDefault = false;
        const Texture* texture = GetTextureOrBlackCube(probe.GetTexture(), &usedDefault);
        SetCube(builtins, texture != nullptr ? texture->GetTextureID() : GetBlackCubeTextureID());
        builtins.SetVectorParam(kVecSpecCube0HDR, probe.GetTextureHDRDecodeValues());
        // The shader gets the box without the blend distance, while the drawn volume includes it.
        const Vector3f lo = center - extents, hi = center + extents;
        builtins.SetVectorParam(kVecSpecCube0BoxMin, Vector4f(lo.x, lo.y, lo.z, 1.0f));
        builtins.SetVectorParam(kVecSpecCube0BoxMax, Vector4f(hi.x, hi.y, hi.z, 1.0f));
        const Transform* transform = probe.GetGameObjectPtr() != nullptr
            ? probe.GetGameObjectPtr()->QueryComponent<Transform>()
            : nullptr;
        // A probe without a game object or transform uses its box centre. The w component below
        // switches box projection on or off.
        const Vector3f position = transform != nullptr ? transform->GetPosition() : center;
        builtins.SetVectorParam(kVecSpecCube0ProbePosition,
            Vector4f(position.x, position.y, position.z, probe.GetBoxProjection() ? 1.0f : 0.0f));
        // A blend distance of 0 is passed as 0.001, so the shader does not receive zero.
        builtins.SetVectorParam(kVecSpecCube1ProbePosition,
            Vector4f(0, 0, 0, std::max(probe.GetBlendDistance(), 0.001f)));
    }

    // Draws one probe in one of three ways. A box spanning near to far becomes a full-screen quad.
    // A box clear of both planes is drawn twice, first to mark the pixels inside it in the
    // stencil, then to shade them. A box touching just one plane is drawn once, unmarked.
    void DrawProbe(GfxDevice& device, Camera& camera, Material& material, const ReflectionStates& states,
        const ReflectionProbe& probe, const ProbeSpan& span, float quadDepth, ShaderPassContext& pass)
    {
        Mesh* box = BoxMesh();
        const int32_t lightAsQuad = PropertyIdFromName("_LightAsQuad");
        SetProbeBuiltins(device.GetBuiltinParamValues(), probe);
        // Restored on return, so the next probe starts from the camera's own matrices and not from
        // the quad's.
        DeviceViewProjMatricesState matrices(device);
        if (span.spansView)
            LoadFullScreenOrthoMatrix(device, -1.0f, camera.GetFarClipPlane());
        pass.properties.SetFloat(lightAsQuad, span.spansView ? 1.0f : 0.0f);
        const bool marked = !span.crosses && box != nullptr;
        if (marked)
        {
            // Marking has to come before the material's pass is applied, since the second draw of
            // the box needs the material's shader and blend.
            const uint32_t channels = MarkLightVolumeStencil(device, pass.keywords, 0, kDeferredStencilNonBackground);
            DrawUtil::DrawMesh(channels, *box, span.matrix, -1);
            RestoreDefaultBlendState(device);
        }
        const int channels = ApplyActiveMaterialPass(material, 0, pass);
        if (channels < 0)
            return;
        if (span.spansView)
        {
            DeferredMarkerScope marker(s_ProbeQuadMarker, device);
            // Forced culling is turned off so the quad is not dropped when the user has inverted
            // back faces; -1 lifts the override again.
            if (device.GetUserBackfaceMode())
                device.SetForceCullMode(kCullOff);
            const float rect[4] = {0, 0, 1, 1};
            DrawFullScreenQuadAtDepth(device, camera, uint32_t(channels), rect, quadDepth);
            device.SetForceCullMode(-1);
        }
        else if (box != nullptr)
        {
            // The camera may be inside the box, where its front faces are cut away by the near
            // plane. The back faces are drawn instead, with a greater depth test that passes where
            // the scene surface lies in front of them.
            if (span.reachesNear)
            {
                device.SetRasterState(states.cullFront);
                device.SetDepthState(states.greater);
            }
            // The reference has to hold exactly the bits GBufferStencil reads, because the test is
            // for equality.
            SetRenderLoopStencilState(device, GBufferStencil(device, marked),
                marked ? kDeferredStencilNonBackground | kDeferredStencilVolume : kDeferredStencilNonBackground);
            DrawUtil::DrawMesh(uint32_t(channels), *box, span.matrix, -1);
        }
    }

    // The squared diagonal orders boxes just as the diagonal would, without a square root. Null
    // counts as size 0.
    float BoxSizeSquared(const ReflectionProbe* probe)
    {
        if (probe == nullptr)
            return 0.0f;
        const Vector3f size = probe->GetBoxSize();
        return Dot(size, size);
    }
}

// Later probes blend over earlier ones, so lower importance sorts first and, at equal importance,
// the larger box does. Probes with importance and squared size (2, 20), (1, 4) and (1, 10) are
// drawn as (1, 10), (1, 4), (2, 20), which leaves a small probe visible inside a large one. Null
// is ranked as importance 1, size 0.
bool CompareReflectionProbes(const ReflectionProbe* a, const ReflectionProbe* b)
{
    const int16_t importanceA = a != nullptr ? a->GetImportance() : 1;
    const int16_t importanceB = b != nullptr ? b->GetImportance() : 1;
    if (importanceA != importanceB)
        return importanceA < importanceB;
    return BoxSizeSquared(a) > BoxSizeSquared(b);
}

// Stable: the draw order of probes that compare equal must not depend on how many there are (a
// plain introsort partitions ties once past its insertion-sort size).
void SortReflectionProbes(ReflectionProbe** probes, size_t count)
{
    std::stable_sort(probes, probes + count, CompareReflectionProbes);
}

// Null means no deferred reflections, and both render functions then return early. Mode 0 turns
// them off; any other mode uses the slot's shader, or the hidden built-in one if the slot names
// none.
Material* GetDeferredReflectionsMaterial()
{
    static int32_t s_BuiltinMaterial = 0;
    const GraphicsSettings* graphics = GetGraphicsSettingsPtr();
    if (graphics == nullptr)
        return nullptr;
    const BuiltinShaderSettings& slot = graphics->GetBuiltinShaderSettings(kBuiltinShaderDeferredReflections);
    if (slot.m_Mode == 0)
        return nullptr;
    if (slot.m_Shader == 0)
        return KeptHiddenShaderMaterial(s_BuiltinMaterial, "Hidden/Internal-DeferredReflections");
    return GetBuiltinShaderMaterial(kBuiltinShaderDeferredReflections, 1);
}

// Leaves outReflections null when there is no camera, material or target;
// RenderReflectionsToEmissive accepts that null and does nothing.
void RenderDeferredReflections(DeferredRenderLoop& loop, RenderTexture* cameraTarget, RenderTexture*& outReflections)
{
    outReflections = nullptr;
    RenderLoopContext& context = *loop.context;
    Material* material = GetDeferredReflectionsMaterial();
    if (context.camera == nullptr || material == nullptr)
        return;
    Camera& camera = *context.camera;
    GfxDevice& device = GetGfxDevice();
    DeferredMarkerScope marker(s_ReflectionsMarker, device);
    ShaderPassContext& pass = GetGlobalPassContext();
    const bool hdr = DeferredCameraRendersHDR(camera);
    outReflections = GetDeferredBuiltinTarget(camera, kDeferredTargetReflections, 0,
        Camera::GetDefaultColorFormat(hdr, true, false), "Deferred Reflections");
    if (outReflections == nullptr)
        return;
    RenderSurfaceBase* color = outReflections->GetColorSurface();
    // Binds the camera's deferred depth surface, whose depth and stencil the draws below test
    // against.
    RenderTexture::SetActiveMRT(1, &color, GetDeferredDepthSurface(camera, cameraTarget), outReflections, 0, -1,
        RenderLoopDepthSlice(device), 0);
    device.SetViewport(camera.GetScreenViewportRectInt());
    // Clears colour only, because the depth and stencil contents are still needed. Pixels that no
    // reflection covers stay black.
    device.Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    device.SetOddNegativeScale(false);
    DeviceBuiltinsRef builtins = DeviceBuiltinsRef::FromCurrentDevice();
    SetProbeSHDirect(builtins, pass.keywords, loop.environment.ambientVectors, true);
    camera.FireRenderEvent(kCameraEventBeforeReflections, pass);

    // Just beyond the near plane, so the quad is not clipped: 0.3 gives 0.3003. MeasureProbe uses
    // the same depth as its near limit.
    const float quadDepth = camera.GetNearClipPlane() * 1.001f;
    const Matrix4x4f& worldToCamera = camera.GetWorldToCameraMatrix();
    // The camera looks down its -z in view space.
    Vector3f viewAxis(-worldToCamera.Get(2, 0), -worldToCamera.Get(2, 1), -worldToCamera.Get(2, 2));
    const float length = Magnitude(viewAxis);
    // A degenerate matrix gives a zero axis instead of a division by zero. Each probe then
    // measures as depth 0.
    viewAxis = length > 1e-5f ? viewAxis / length : Vector3f(0, 0, 0);
    const ReflectionStates states = CreateReflectionStates(device);
    SetRenderLoopStencilState(device, states.stencilOff, 0);
    BoxMesh();

    ReflectionProbes* manager = GetReflectionProbesManager();
    bool noDefault = true;
    const Texture* defaultTexture = GetTextureOrBlackCube(manager != nullptr ? manager->GetDefaultReflection() : 0,
        &noDefault);
    BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    SetCube(values, defaultTexture != nullptr ? defaultTexture->GetTextureID() : GetBlackCubeTextureID());
    values.SetVectorParam(kVecSpecCube0HDR,
        manager != nullptr ? manager->GetDefaultReflectionHDRDecodeValues(defaultTexture) : Vector4f(1, 1, 0, 0));
    const float inf = std::numeric_limits<float>::infinity();
    // The default reflection has no bounds, so its box is infinite and the zero w in the position
    // below leaves box projection off.
    values.SetVectorParam(kVecSpecCube0BoxMin, Vector4f(-inf, -inf, -inf, 1.0f));
    values.SetVectorParam(kVecSpecCube0BoxMax, Vector4f(inf, inf, inf, 1.0f));
    values.SetVectorParam(kVecSpecCube0ProbePosition, Vector4f(0, 0, 0, 0));
    values.SetVectorParam(kVecSpecCube1ProbePosition, Vector4f(0, 0, 0, 1));
    pass.properties.SetFloat(PropertyIdFromName("_LightAsQuad"), 1.0f);
    const int32_t srcBlend = PropertyIdFromName("_SrcBlend"), dstBlend = PropertyIdFromName("_DstBlend");
    // One and zero overwrite the target, giving the probes a base to blend over.
    material->SetFloat(srcBlend, float(kBlendOne));
    material->SetFloat(dstBlend, float(kBlendZero));
    // Skipped when the texture lookup raises its flag; the target then keeps its cleared black
    // under the probes.
    if (!noDefault)
        DrawDefaultReflection(device, camera, *material, states, quadDepth, pass);

    // A copy, so that sorting does not reorder the manager's own list.
    dynamic_array<ReflectionProbe*> probes(kMemTempAlloc);
    if (manager != nullptr)
        probes.assign(manager->GetEnabledProbes().begin(), manager->GetEnabledProbes().end());
    SortReflectionProbes(probes.data(), probes.size());
    // From here on each probe is mixed in by its alpha: a probe value of 0.4 at alpha 0.25 over
    // 0.8 gives 0.1 + 0.6 = 0.7. Setting this before the default draw would blend that one too.
    material->SetFloat(srcBlend, float(kBlendSrcAlpha));
    material->SetFloat(dstBlend, float(kBlendOneMinusSrcAlpha));
    const Vector3f cameraPosition = camera.GetPosition();
    for (ReflectionProbe* probe : probes)
    {
        if (probe == nullptr)
            continue;
        const ProbeSpan span = MeasureProbe(*probe, viewAxis, cameraPosition, quadDepth, camera.GetFarClipPlane());
        DrawProbe(device, camera, *material, states, *probe, span, quadDepth, pass);
    }
    // Keeps the last probe's stencil test from affecting what the event below runs.
    SetRenderLoopStencilState(device, states.stencilOff, 0);
    camera.FireRenderEvent(kCameraEventAfterReflections, pass);
}

// Draws the material's second pass as a full-screen quad that reads the reflections target. A
// material with fewer than two passes is skipped.
void RenderReflectionsToEmissive(DeferredRenderLoop& loop, RenderTexture* reflections, RenderTexture* lightingTarget)
{
    RenderLoopContext& context = *loop.context;
    Material* material = GetDeferredReflectionsMaterial();
    if (context.camera == nullptr || material == nullptr || reflections == nullptr || material->GetPassCount() < 2)
        return;
    Camera& camera = *context.camera;
    GfxDevice& device = GetGfxDevice();
    DeferredMarkerScope marker(s_ToEmissiveMarker, device);
    ShaderPassContext& pass = GetGlobalPassContext();
    const bool hdr = DeferredCameraRendersHDR(camera);
    // HDR adds source and target. LDR multiplies them, which amounts to adding where light is
    // stored as 2^-x: 0.5 * 0.25 = 0.125, or 2^-1 * 2^-2 = 2^-3. Both factors must be written
    // here, as the material still holds the alpha blend of the probes.
    material->SetFloat(PropertyIdFromName("_SrcBlend"), float(hdr ? kBlendOne : kBlendDstColor));
    material->SetFloat(PropertyIdFromName("_DstBlend"), float(hdr ? kBlendOne : kBlendZero));
    reflections->SetAsTextureProperty(PropertyIdFromName("_CameraReflectionsTexture"), pass);
    pass.properties.SetFloat(PropertyIdFromName("_LightAsQuad"), 1.0f);
    // Without a lighting target the colour surface is null, which stands for the back buffer.
    RenderSurfaceBase* color = lightingTarget != nullptr ? lightingTarget->GetColorSurface() : nullptr;
    RenderTexture::SetActiveMRT(1, &color, GetDeferredDepthSurface(camera, camera.GetCurrentTargetTexture()),
        lightingTarget, 0, -1, RenderLoopDepthSlice(device), 0);
    device.SetViewport(camera.GetScreenViewportRectInt());
    // The lighting target's contents are kept: it already holds the G-buffer pass's emission, which
    // the reflections add to.
    // The camera's view and projection, and so their product, come back for the lights drawn next.
    DeviceViewProjMatricesState matrices(device);
    LoadFullScreenOrthoMatrix(device, -1.0f, camera.GetFarClipPlane());
    // Pass 1 does the transfer; the default reflection and the probes use pass 0.
    const int channels = ApplyActiveMaterialPass(*material, 1, pass);
    const float rect[4] = {0, 0, 1, 1};
    if (channels >= 0)
        DrawFullScreenQuadAtDepth(device, camera, uint32_t(channels), rect, camera.GetNearClipPlane() * 1.001f);
}
